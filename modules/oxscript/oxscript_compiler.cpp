/*
 * Turns a finished parse tree into script tables and byte code. First each class node is paired
 * with a script object, then the class-level tables (base, members, constants, signals) are
 * filled, and functions come last, because a body may name members or constants of classes further
 * down. Each function grows in a CodeGen, which gathers words, constants, names and peak stack
 * use, and is then moved into an OXScriptFunction that the script owns. Expression methods return
 * the address of their result, negative for failure, and take temporaries from a level counter the
 * caller passes in.
 */
#include "modules/oxscript/oxscript_compiler.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"

#include <algorithm>

using namespace OXScriptOpcodes;

namespace {

typedef OXScriptParser P;

// Packs an operand into one word, the type above the low ADDR_BITS bits and the index below.
// Callers read a negative result as failure, so the type has to leave the sign bit clear.
int addr(AddressType p_type, int p_index = 0) {
	return int(make_address(p_type, uint32_t(p_index)));
}

// The unsigned cast keeps the shift free of sign extension. The index bits drop out, so a stack
// address with index 5 gives back ADDR_TYPE_STACK.
AddressType addr_type(int p_address) {
	return AddressType(uint32_t(p_address) >> ADDR_BITS);
}

// A temporary slot at the current level; the level rises past it.
int temp(int &r_level) {
	// At level 4 the result is slot 4 and the level becomes 5. Callers follow up with raise_stack
	// so that the frame has room for the slot.
	return addr(ADDR_TYPE_STACK, r_level++);
}

// The value operator of a binary or unary syntax operator; OP_MAX for none.
Variant::Operator value_operator(P::OperatorNode::Operator p_op) {
	typedef P::OperatorNode O;
	switch (p_op) {
		case O::OP_NEG: return Variant::OP_NEGATE;
		case O::OP_POS: return Variant::OP_POSITIVE;
		case O::OP_NOT: return Variant::OP_NOT;
		case O::OP_BIT_INVERT: return Variant::OP_BIT_NEGATE;
		case O::OP_IN: return Variant::OP_IN;
		case O::OP_EQUAL: return Variant::OP_EQUAL;
		case O::OP_NOT_EQUAL: return Variant::OP_NOT_EQUAL;
		case O::OP_LESS: return Variant::OP_LESS;
		case O::OP_LESS_EQUAL: return Variant::OP_LESS_EQUAL;
		case O::OP_GREATER: return Variant::OP_GREATER;
		case O::OP_GREATER_EQUAL: return Variant::OP_GREATER_EQUAL;
		// A compound assignment maps to the operator it applies, so a += b computes with OP_ADD.
		// Plain and initial assignments fall to the default because they compute nothing.
		case O::OP_ADD: case O::OP_ASSIGN_ADD: return Variant::OP_ADD;
		case O::OP_SUB: case O::OP_ASSIGN_SUB: return Variant::OP_SUBTRACT;
		case O::OP_MUL: case O::OP_ASSIGN_MUL: return Variant::OP_MULTIPLY;
		case O::OP_DIV: case O::OP_ASSIGN_DIV: return Variant::OP_DIVIDE;
		case O::OP_MOD: case O::OP_ASSIGN_MOD: return Variant::OP_MODULE;
		case O::OP_SHIFT_LEFT: case O::OP_ASSIGN_SHIFT_LEFT: return Variant::OP_SHIFT_LEFT;
		case O::OP_SHIFT_RIGHT: case O::OP_ASSIGN_SHIFT_RIGHT: return Variant::OP_SHIFT_RIGHT;
		case O::OP_BIT_AND: case O::OP_ASSIGN_BIT_AND: return Variant::OP_BIT_AND;
		case O::OP_BIT_OR: case O::OP_ASSIGN_BIT_OR: return Variant::OP_BIT_OR;
		case O::OP_BIT_XOR: case O::OP_ASSIGN_BIT_XOR: return Variant::OP_BIT_XOR;
		default: return Variant::OP_MAX;
	}
}

bool is_unary(P::OperatorNode::Operator p_op) {
	typedef P::OperatorNode O;
	return p_op == O::OP_NEG || p_op == O::OP_POS || p_op == O::OP_NOT || p_op == O::OP_BIT_INVERT;
}

// A range test on the enum: it holds as long as OP_INIT_ASSIGN comes first, OP_ASSIGN_BIT_XOR
// last, and nothing but assignments sits between them.
bool is_assignment(P::OperatorNode::Operator p_op) {
	return p_op >= P::OperatorNode::OP_INIT_ASSIGN && p_op <= P::OperatorNode::OP_ASSIGN_BIT_XOR;
}

// Both forms count, a[i] and a.name. As an assignment target either one is an element inside
// another value, which needs the read and write-back of _parse_chain_assignment.
bool is_index(const P::Node *p_node) {
	if (p_node->type != P::Node::TYPE_OPERATOR) {
		return false;
	}
	P::OperatorNode::Operator op = static_cast<const P::OperatorNode *>(p_node)->op;
	return op == P::OperatorNode::OP_INDEX || op == P::OperatorNode::OP_INDEX_NAMED;
}

// The destination word of an instruction whose result may hold an object or
// another counted value: a call result, a read element or property, a built
// value or container, a cast, a resumed yield's value. -1 for instructions
// whose results are plain (operators, tests, jumps) or that fill nothing.
// Operator results are left out on purpose: they are numbers and bools in
// the hot loops, where a clear after each statement would cost a dispatch.
int held_result_word(const int *p_code, int p_words) {
	// The word numbers mirror the operand order of the emit calls further down, so the two must
	// change together. GET is written as opcode, base, index, destination, hence 3. Instructions
	// of variable length put the destination last: a CALL_RETURN with two arguments has 7 words,
	// and its destination is word 6.
	switch (uint32_t(p_code[0])) {
		case OPCODE_GET:
		case OPCODE_GET_NAMED:
		case OPCODE_CAST_TO_BUILTIN:
		case OPCODE_CAST_TO_NATIVE:
		case OPCODE_CAST_TO_SCRIPT: return 3;
		case OPCODE_GET_MEMBER: return 2;
		case OPCODE_YIELD_RESUME:
		case OPCODE_ASSIGN: return 1;
		case OPCODE_ASSIGN_TYPED_BUILTIN:
		case OPCODE_ASSIGN_TYPED_NATIVE:
		case OPCODE_ASSIGN_TYPED_SCRIPT: return 2;
		case OPCODE_CONSTRUCT:
		case OPCODE_CONSTRUCT_ARRAY:
		case OPCODE_CONSTRUCT_DICTIONARY:
		case OPCODE_CALL_RETURN:
		case OPCODE_CALL_BUILT_IN:
		case OPCODE_CALL_SELF_BASE: return p_words - 1;
		default: return -1;
	}
}

// The highest temporary slot at or above p_level that the code from p_from
// on fills with such a result; -1 for none.
int held_temporary(const std::vector<int> &p_code, int p_from, int p_level) {
	int high = -1;
	// Steps from instruction to instruction by word count, so p_from must be the start of one;
	// from the middle, an operand would be taken for an opcode.
	for (int ip = p_from; ip < int(p_code.size());) {
		const int words = instruction_words(p_code.data() + ip);
		const int at = held_result_word(p_code.data() + ip, words);
		// Results written to a named local or a member carry another address type and are passed
		// over, since they have to outlive the statement.
		if (at >= 0 && addr_type(p_code[ip + at]) == ADDR_TYPE_STACK) {
			const int slot = int(uint32_t(p_code[ip + at]) & ADDR_MASK);
			high = slot >= p_level ? std::max(high, slot) : high;
		}
		ip += words;
	}
	return high;
}

// Resets the slots from p_level to p_high, when there are any, so that the
// values a statement left there are released once it is done.
void clear_temporaries(std::vector<int> &r_code, int p_level, int p_high) {
	// The instruction takes a first slot and a count: level 3 and high 5 clear the three slots 3,
	// 4 and 5. A high of -1, for nothing held, emits nothing.
	if (p_high >= p_level) {
		r_code.insert(r_code.end(), { int(OPCODE_CLEAR_STACK), p_level, p_high - p_level + 1 });
	}
}

} // namespace

// --- CodeGen ---

int OXScriptCompiler::CodeGen::add_constant(const Variant &p_value) {
	// The hash finds candidates and the comparison decides, since different values may share a
	// hash. Comparing the types as well keeps the integer 1 and the real 1.0 apart as two
	// constants. Entries are appended and never moved here, so an index already written into the
	// code stays right.
	uint32_t h = p_value.hash();
	auto range = constant_map.equal_range(h);
	for (auto it = range.first; it != range.second; ++it) {
		const Variant &c = constants[it->second];
		if (c.get_type() == p_value.get_type() && c.hash_compare(p_value)) {
			return it->second;
		}
	}
	int index = int(constants.size());
	constants.push_back(p_value);
	constant_map.emplace(h, index);
	return index;
}

// Names are interned: a repeated one gets its first index back, and instructions carry that index
// instead of the name.
int OXScriptCompiler::CodeGen::add_name(const StringName &p_name) {
	auto it = name_map.find(p_name);
	if (it != name_map.end()) {
		return it->second;
	}
	int index = int(names.size());
	names.push_back(p_name);
	name_map.emplace(p_name, index);
	return index;
}

// Searches from the innermost scope outwards and from the latest declaration back, so an inner
// local hides an outer one of the same name. The pointer leads into the scope list and is good
// until a scope or local is added or removed.
const OXScriptCompiler::CodeGen::Local *OXScriptCompiler::CodeGen::find_local(const StringName &p_name) const {
	for (auto s = scopes.rbegin(); s != scopes.rend(); ++s) {
		for (auto l = s->rbegin(); l != s->rend(); ++l) {
			if (l->name == p_name) {
				return &*l;
			}
		}
	}
	return nullptr;
}

// --- Errors ---

void OXScriptCompiler::_set_error(const String &p_message, const P::Node *p_node) {
	// Without a node the position is recorded as -1 for both line and column.
	_set_error_at(p_message, p_node ? p_node->line : -1, p_node ? p_node->column : -1);
}

void OXScriptCompiler::_set_error_at(const String &p_message, int p_line, int p_column) {
	// The first error wins: callers further up may report a vaguer one while the failure unwinds,
	// and that must not replace the cause.
	if (error_set) {
		return;
	}
	error_set = true;
	error = p_message;
	error_line = p_line;
	error_column = p_column;
}

// --- Entry ---

Error OXScriptCompiler::compile(const OXScriptParser *p_parser, OXScript *p_script, bool p_keep_state) {
	(void)p_keep_state;
	ERR_FAIL_NULL_V(p_parser, ERR_INVALID_PARAMETER);
	ERR_FAIL_NULL_V(p_script, ERR_INVALID_PARAMETER);
	const P::Node *root = p_parser->get_parse_tree();
	ERR_FAIL_NULL_V(root, ERR_INVALID_DATA);
	ERR_FAIL_COND_V(root->type != OXScriptParser::Node::TYPE_CLASS, ERR_INVALID_DATA);
	// Everything left from an earlier run is dropped, so the same compiler object can be used
	// again, also after a failure.
	error_set = false;
	error = String();
	error_line = -1;
	error_column = -1;
	parser = p_parser;
	// The path is read once here and later given to each function, so it has to be set on the
	// script before compiling.
	source = p_script->get_path();
	class_scripts.clear();
	compiling.clear();
	compiled.clear();
	const P::ClassNode *main = static_cast<const P::ClassNode *>(root);
	// The script objects of all classes exist before any is filled, so a base or a declared type
	// can point to a class that comes later in the source.
	_make_scripts(p_script, main);
	Error err = _parse_class_level(p_script, main);
	if (err != OK) {
		return err;
	}
	return _parse_class_blocks(p_script, main);
}

// Pairs a class node with its script and descends into the inner classes. An inner script of an
// earlier compile is taken over by name, so references held elsewhere still point at the object
// that gets recompiled. An inner class gone from the source stays behind in the old table and
// loses that reference on return.
void OXScriptCompiler::_make_scripts(OXScript *p_script, const P::ClassNode *p_class) {
	class_scripts[p_class] = p_script;
	NameMap<Ref<OXScript>> old = p_script->subclasses;
	p_script->subclasses.clear();
	for (const P::ClassNode *sub : p_class->subclasses) {
		NameMap<Ref<OXScript>>::Element e = old.find(sub->name);
		Ref<OXScript> inner = e ? e.value() : Ref<OXScript>(memnew(OXScript));
		p_script->subclasses.insert(sub->name, inner);
		_make_scripts(inner.ptr(), sub);
	}
}

// --- Class level ---

Error OXScriptCompiler::_resolve_base(OXScript *p_script, const P::ClassNode *p_class) {
	// The cases are an engine class, a class of the same source, a script of another file, and no
	// extends at all, which gives Reference. An extends that fits none of these leaves native_name
	// empty and is refused below.
	StringName native_name;
	const P::ClassNode *base_class = nullptr;
	const P::DataType &bt = p_class->base_type;
	if (bt.has_type && bt.kind == P::DataType::NATIVE) {
		native_name = bt.native_type;
	} else if (bt.has_type && bt.kind == P::DataType::CLASS) {
		base_class = bt.class_type;
	} else if (bt.has_type && bt.kind == P::DataType::OXSCRIPT) {
		return _set_script_base(p_script, p_class, bt);
	} else if (!p_class->extends_used) {
		native_name = "Reference";
	}
	if (base_class) {
		auto it = class_scripts.find(base_class);
		if (it == class_scripts.end()) {
			_set_error("Parser bug: invalid inheritance.", p_class);
			return ERR_BUG;
		}
		// The base's class level has to run first, because set_base puts the base's members at the
		// front and the script's own indices follow them. For a base that is already done the call
		// returns at once.
		Error err = _parse_class_level(it->second, base_class);
		if (err != OK) {
			return err;
		}
		p_script->set_base(Ref<OXScript>(it->second));
		return OK;
	}
	if (native_name.empty()) {
		_set_error("Parser bug: invalid inheritance.", p_class);
		return ERR_BUG;
	}
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	ERR_FAIL_NULL_V(language, ERR_BUG);
	// Handles missing from the globals are added on demand, but not below a running script call,
	// where growing the array could move it away from the frame using it.
	if (language->get_global_index(native_name) < 0 && OXScriptFunction::get_call_depth() == 0) {
		language->add_native_class_globals();
	}
	int index = language->get_global_index(native_name);
	Ref<OXScriptNativeClass> native;
	if (index >= 0) {
		native = Ref<OXScriptNativeClass>(Object::cast_to<OXScriptNativeClass>(language->get_global_array()[index].operator Object *()));
	}
	// A name that is no global and a global that is no engine class handle both end up here as a
	// null reference.
	ERR_FAIL_COND_V(native.is_null(), ERR_BUG);
	p_script->set_base(Ref<OXScript>());
	p_script->set_native(native);
	return OK;
}

// A base in another file (or an inner class of one): the parser loaded and
// compiled it. One that did not compile, or whose chain leads back to this
// script (a base recompiled against it), is refused rather than linked.
Error OXScriptCompiler::_set_script_base(OXScript *p_script, const P::ClassNode *p_class, const P::DataType &p_base) {
	// The cast gives null when the type is not one of this language's scripts, so the null test
	// must stand before the two that dereference base.
	Ref<OXScript> base(Object::cast_to<OXScript>(p_base.script_type.ptr()));
	if (base.is_null() || !base->is_valid() || base->inherits_script(p_script)) {
		_set_error("Parser bug: invalid inheritance.", p_class);
		return ERR_BUG;
	}
	p_script->set_base(base);
	return OK;
}

Error OXScriptCompiler::_parse_class_level(OXScript *p_script, const P::ClassNode *p_class) {
	// A class can be reached twice, once as a base and again from its owner's loop. The second
	// visit must not clear the finished tables.
	if (compiled.count(p_class)) {
		return OK;
	}
	// An open class reached again means a circle: with A extending B and B extending A, A opens, B
	// opens, and the step back to A fails here. An inner class that extends the class around it is
	// caught too, since the outer one stays open until its inner classes are done.
	if (compiling.count(p_class)) {
		_set_error("Cyclic class reference for '" + String(p_class->name) + "'.", p_class);
		return ERR_PARSE_ERROR;
	}
	compiling.insert(p_class);
	// Clearing the tables would drop the inner scripts that _make_scripts has just put there,
	// while class_scripts has plain pointers to them. This copy keeps them alive and is put back
	// afterwards.
	NameMap<Ref<OXScript>> subclasses = p_script->subclasses;
	p_script->_clear_tables();
	p_script->subclasses = subclasses;
	p_script->_owner = p_class->owner ? class_scripts[p_class->owner] : nullptr;
	p_script->tool = p_class->tool;
	p_script->name = p_class->name;
	// An inner script without a path takes its owner's; one that already has a path keeps it.
	if (p_script->path.empty() && p_script->_owner) {
		p_script->path = p_script->_owner->path;
	}
	Error err = _resolve_base(p_script, p_class);
	if (err != OK) {
		return err;
	}
	for (const P::Member &m : p_class->variables) {
		// With two members in the base chain, at 0 and 1, the first variable declared here gets
		// index 2. add_member creates the entry, and the reference below completes it in place.
		int index = p_script->add_member(m.identifier);
		OXScript::MemberInfo &info = p_script->member_indices.find(m.identifier).value();
		info.index = index;
		info.setter = m.setter;
		info.getter = m.getter;
		info.rpc_mode = m.rpc_mode;
		if (!_convert_type(m.data_type, info.data_type, p_class)) {
			_set_error_at("Parser bug: unresolved data type.", m.line, -1);
			return ERR_PARSE_ERROR;
		}
		info.property = _member_property(m, info.data_type);
	}
	// Follows the order of declaration. A constant is entered if its expression is a finished
	// value in the tree; other entries are passed over.
	for (const StringName &name : p_class->constant_order) {
		auto c = p_class->constants.find(name);
		if (c != p_class->constants.end() && c->second.expression && c->second.expression->type == P::Node::TYPE_CONSTANT) {
			p_script->set_constant(name, static_cast<const P::ConstantNode *>(c->second.expression)->value);
		}
	}
	for (const P::Signal &sig : p_class->_signals) {
		// A signal name has to be new along the script chain and in the engine class at its top,
		// which is why the base is resolved before this loop.
		if (p_script->has_signal(sig.name)) {
			_set_error_at("Signal '" + String(sig.name) + "' redefined (in current or parent class)", sig.line, -1);
			return ERR_PARSE_ERROR;
		}
		Ref<OXScriptNativeClass> native = p_script->get_native_base();
		if (native.is_valid() && ClassDB::has_signal(native->get_name(), sig.name)) {
			_set_error_at("Signal '" + String(sig.name) + "' redefined (original in native class '" + String(native->get_name()) + "')", sig.line, -1);
			return ERR_PARSE_ERROR;
		}
		p_script->signals.insert(sig.name, sig.arguments);
	}
	for (const P::ClassNode *sub : p_class->subclasses) {
		OXScript *inner = class_scripts[sub];
		// The inner class is finished before its script becomes a constant of this one. That
		// constant is how _parse_identifier finds an inner class by name.
		err = _parse_class_level(inner, sub);
		if (err != OK) {
			return err;
		}
		p_script->set_constant(sub->name, Variant(static_cast<Object *>(inner)));
	}
	// Reached on success alone. After a failure the class stays marked as open until compile
	// empties the set on its next run.
	compiling.erase(p_class);
	compiled.insert(p_class);
	return OK;
}

bool OXScriptCompiler::_is_compiling(const OXScript *p_script) const {
	// The map is keyed by class node, so a script has to be searched for among the values. Inner
	// classes of the same source are found as well.
	for (const auto &entry : class_scripts) {
		if (entry.second == p_script) {
			return true;
		}
	}
	return false;
}

bool OXScriptCompiler::_convert_type(const P::DataType &p_in, OXScriptDataType &r_out, const P::ClassNode *p_class) {
	// An absent type counts as success and leaves r_out untyped. False means a class or script
	// that was not found, or a kind with no counterpart here.
	r_out = OXScriptDataType();
	if (!p_in.has_type) {
		return true;
	}
	r_out.has_type = true;
	switch (p_in.kind) {
		case P::DataType::BUILTIN:
			r_out.kind = OXScriptDataType::BUILTIN;
			r_out.builtin_type = p_in.builtin_type;
			return true;
		case P::DataType::NATIVE:
			r_out.kind = OXScriptDataType::NATIVE;
			r_out.native_type = p_in.native_type;
			return true;
		case P::DataType::CLASS: {
			// The parser's node is replaced by the script paired with it, so the converted type no
			// longer depends on the parse tree.
			auto it = class_scripts.find(p_in.class_type);
			if (it == class_scripts.end()) {
				return false;
			}
			r_out.kind = OXScriptDataType::OXSCRIPT;
			r_out.script_type = it->second;
			return true;
		}
		case P::DataType::OXSCRIPT: {
			// A script of another file: the type holds no count, so the
			// script being compiled keeps it loaded.
			OXScript *script = Object::cast_to<OXScript>(p_in.script_type.ptr());
			if (!script) {
				return false;
			}
			r_out.kind = OXScriptDataType::OXSCRIPT;
			r_out.script_type = script;
			// Scripts of this same compile are left out: a counted reference from a script to
			// itself, or back and forth between an outer and an inner one, would form a ring whose
			// counts never reach zero.
			if (!_is_compiling(script)) {
				class_scripts.at(p_class)->_keep_loaded(Ref<OXScript>(script));
			}
			return true;
		}
		default:
			return false;
	}
}

// --- Functions ---

Error OXScriptCompiler::_parse_class_blocks(OXScript *p_script, const P::ClassNode *p_class) {
	// Two functions are made up when the source lacks them: _init, which carries the member
	// initializers, and _ready, provided the class has ready statements to run. The flags are
	// gathered over instance and static functions alike.
	bool has_init = false;
	bool has_ready = false;
	for (const std::vector<P::FunctionNode *> *list : { &p_class->functions, &p_class->static_functions }) {
		for (const P::FunctionNode *f : *list) {
			has_init = has_init || f->name == StringName("_init");
			has_ready = has_ready || f->name == StringName("_ready");
			Error err = _parse_function(p_script, p_class, f, false);
			if (err != OK) {
				return err;
			}
		}
	}
	if (!has_init) {
		Error err = _parse_function(p_script, p_class, nullptr, false);
		if (err != OK) {
			return err;
		}
	}
	if (!has_ready && p_class->ready && !p_class->ready->statements.empty()) {
		Error err = _parse_function(p_script, p_class, nullptr, true);
		if (err != OK) {
			return err;
		}
	}
	for (const P::ClassNode *sub : p_class->subclasses) {
		Error err = _parse_class_blocks(class_scripts[sub], sub);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Generates one function. A null p_func stands for a made-up one, and p_for_ready then chooses
// between _ready and _init. The code comes in a fixed order: base constructor call, member
// initializers or ready statements, default arguments, body, END.
Error OXScriptCompiler::_parse_function(OXScript *p_script, const P::ClassNode *p_class, const P::FunctionNode *p_func, bool p_for_ready) {
	CodeGen cg;
	cg.script = p_script;
	cg.class_node = p_class;
	cg.function_node = p_func;
	cg.is_static = p_func && p_func->_static;
	cg.scopes.emplace_back();
	int argc = p_func ? int(p_func->arguments.size()) : 0;
	// Arguments take slots 0 to argc - 1 in order, and locals and temporaries start at argc. The
	// type list may be shorter than the argument list; arguments beyond its end are untyped.
	for (int i = 0; i < argc; i++) {
		P::DataType type = i < int(p_func->argument_types.size()) ? p_func->argument_types[i] : P::DataType();
		cg.scopes.back().push_back({ p_func->arguments[i], i, type });
	}
	cg.raise_stack(argc);
	StringName fname = p_func ? p_func->name : StringName(p_for_ready ? "_ready" : "_init");
	bool is_init = fname == StringName("_init");
	bool is_ready = fname == StringName("_ready");
	int level = argc;
	if (is_init) {
		// A made-up constructor of a class that extends a script calls the base's _init without
		// arguments, ahead of its own initializers, so that the base's constructor has run before
		// them. It has no arguments itself, so slot 0 is free for the result.
		if (!p_func && p_class->extends_used && p_script->native.is_null()) {
			cg.raise_stack(1);
			cg.raise_call(0);
			cg.emit({ OPCODE_CALL_SELF_BASE, cg.add_name("_init"), 0, addr(ADDR_TYPE_STACK, 0) });
		}
		if (p_class->initializer && !_parse_block(cg, p_class->initializer, level)) {
			return ERR_PARSE_ERROR;
		}
	}
	// The ready statements go in front of a written _ready body, so the body finds the variables
	// they assign already filled.
	if (is_ready && p_class->ready && !p_class->ready->statements.empty() && !_parse_block(cg, p_class->ready, level)) {
		return ERR_PARSE_ERROR;
	}
	std::vector<int> defaults;
	if (p_func && !p_func->default_values.empty()) {
		// The code of the defaults lies in a row, each falling through into the next. For two
		// defaults the positions recorded are first, second, body; reversed they read body,
		// second, first, so that entry n suits a call leaving out n arguments. With one left out,
		// just the second default runs.
		cg.emit({ OPCODE_JUMP_TO_DEF_ARGUMENT });
		defaults.push_back(cg.pos());
		for (const P::Node *d : p_func->default_values) {
			int l = level;
			if (_parse_expression(cg, d, l, true) < 0) {
				return ERR_PARSE_ERROR;
			}
			defaults.push_back(cg.pos());
		}
		std::reverse(defaults.begin(), defaults.end());
	}
	if (p_func && p_func->body && !_parse_block(cg, p_func->body, level)) {
		return ERR_PARSE_ERROR;
	}
	cg.emit({ OPCODE_END });
	if (cg.stack_max > int(ADDR_MASK) || cg.constants.size() > ADDR_MASK || cg.names.size() > ADDR_MASK) {
		// An address holds a 24-bit index; a larger table cannot be named.
		_set_error("Function '" + String(fname) + "' is too large to compile.", p_func ? static_cast<const P::Node *>(p_func) : p_class);
		return ERR_COMPILATION_FAILED;
	}

	OXScriptFunction::Code code;
	code.name = fname;
	code.is_static = cg.is_static;
	code.rpc_mode = p_func ? int(p_func->rpc_mode) : 0;
	code.argument_count = argc;
	bool any_typed = false;
	for (int i = 0; i < argc; i++) {
		OXScriptDataType t;
		if (i < int(p_func->argument_types.size()) && !_convert_type(p_func->argument_types[i], t, p_class)) {
			_set_error("Parser bug: unresolved data type.", p_func);
			return ERR_PARSE_ERROR;
		}
		any_typed = any_typed || t.has_type;
		code.argument_types.push_back(t);
	}
	// An empty list stands for a function without a single typed argument.
	if (!any_typed) {
		code.argument_types.clear();
	}
	if (p_func) {
		_convert_type(p_func->return_type, code.return_type, p_class);
	} else {
		// A made-up function returns nothing, which is expressed as the declared type NIL.
		code.return_type.has_type = true;
		code.return_type.builtin_type = Variant::NIL;
	}
	code.code = std::move(cg.opcodes);
	code.constants = std::move(cg.constants);
	code.global_names = std::move(cg.names);
	code.default_arguments = std::move(defaults);
	// The sizes are the peaks gathered while generating, so a slot used without a raise_stack
	// could lie outside the frame.
	code.stack_size = cg.stack_max;
	code.call_size = cg.call_max;
	code.initial_line = p_func ? p_func->line : 0;
	OXScriptFunction *function = memnew(OXScriptFunction);
	// The script takes ownership in add_function; until then the object belongs to this method,
	// hence the memdelete when setup refuses the code.
	if (function->setup(std::move(code)) != OK) {
		memdelete(function);
		_set_error("Compiler bug: invalid code for '" + String(fname) + "'.", p_func ? static_cast<const P::Node *>(p_func) : p_class);
		return ERR_BUG;
	}
	function->set_source(source);
	p_script->add_function(function);
	return OK;
}

// --- Blocks ---

bool OXScriptCompiler::_parse_block(CodeGen &cg, const P::BlockNode *p_block, int p_level, int p_break, int p_continue) {
	// Names declared in the block vanish with its scope. The level is a copy, so the next block at
	// the same depth starts from p_level again and reuses the slots. p_break and p_continue are
	// code positions handed down to nested statements, negative where there is no such target.
	cg.scopes.emplace_back();
	int level = p_level;
	for (const P::Node *s : p_block->statements) {
		if (!_parse_statement(cg, s, level, p_break, p_continue)) {
			return false;
		}
	}
	cg.scopes.pop_back();
	return true;
}

// Generates one statement. Only a local variable raises r_level, since its slot must outlast the
// statement; expressions work on a copy, which lets the next statement reuse their temporaries.
bool OXScriptCompiler::_parse_statement(CodeGen &cg, const P::Node *p_node, int &r_level, int p_break, int p_continue) {
	typedef P::ControlFlowNode CF;
	switch (p_node->type) {
		// An assert emits nothing, so its condition is not evaluated at run time.
		case P::Node::TYPE_NEWLINE:
		case P::Node::TYPE_ASSERT:
		case P::Node::TYPE_BREAKPOINT:
			return true;
		case P::Node::TYPE_LOCAL_VAR: {
			// Declaring reserves a slot and emits no code. Statements that follow in the block
			// find the name and put their temporaries above it.
			const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(p_node);
			cg.scopes.back().push_back({ lv->name, r_level, lv->datatype });
			r_level++;
			cg.raise_stack(r_level);
			return true;
		}
		case P::Node::TYPE_CONTROL_FLOW:
			break;
		default: {
			int level = r_level;
			const int start = cg.pos();
			if (_parse_expression(cg, p_node, level, true) < 0) {
				return false;
			}
			// Without the clear, an object returned by a call would stay referenced from a dead
			// slot until something overwrote it or the frame ended.
			clear_temporaries(cg.opcodes, r_level, held_temporary(cg.opcodes, start, r_level));
			return true;
		}
	}
	const CF *cf = static_cast<const CF *>(p_node);
	switch (cf->cf_type) {
		case CF::CF_IF: {
			int level = r_level;
			const int start = cg.pos();
			int cond = _parse_expression(cg, cf->arguments[0], level);
			if (cond < 0) {
				return false;
			}
			// The condition's temporaries are released where both branches meet.
			const int held = held_temporary(cg.opcodes, start, r_level);
			cg.emit({ OPCODE_JUMP_IF_NOT, cond, 0 });
			// The target is the last word of a jump, hence pos() - 1. It is filled in once the
			// position after the body is known.
			int else_patch = cg.pos() - 1;
			if (!_parse_block(cg, cf->body, r_level, p_break, p_continue)) {
				return false;
			}
			if (cf->body_else) {
				cg.emit({ OPCODE_JUMP, 0 });
				int end_patch = cg.pos() - 1;
				cg.opcodes[else_patch] = cg.pos();
				if (!_parse_block(cg, cf->body_else, r_level, p_break, p_continue)) {
					return false;
				}
				cg.opcodes[end_patch] = cg.pos();
			} else {
				cg.opcodes[else_patch] = cg.pos();
			}
			clear_temporaries(cg.opcodes, r_level, held);
			return true;
		}
		case CF::CF_WHILE: {
			// Laid out from position 10, this gives a jump at 10 to the test at 14, the exit jump
			// at 12, and the test from 14 on. A break and a failed test both go to 12, so a single
			// word, 13, is patched with the end however many breaks there are. A continue goes
			// back to 14.
			cg.emit({ OPCODE_JUMP, cg.pos() + 4 });
			int break_jump = cg.pos();
			cg.emit({ OPCODE_JUMP, 0 });
			int continue_pos = cg.pos();
			int level = r_level;
			int cond = _parse_expression(cg, cf->arguments[0], level);
			if (cond < 0) {
				return false;
			}
			// The last test's temporaries are released once, where the loop ends.
			const int held = held_temporary(cg.opcodes, continue_pos, r_level);
			cg.emit({ OPCODE_JUMP_IF_NOT, cond, break_jump });
			if (!_parse_block(cg, cf->body, r_level, break_jump, continue_pos)) {
				return false;
			}
			cg.emit({ OPCODE_JUMP, continue_pos });
			cg.opcodes[break_jump + 1] = cg.pos();
			clear_temporaries(cg.opcodes, r_level, held);
			return true;
		}
		case CF::CF_FOR:
			return _parse_for(cg, cf, r_level, p_continue);
		case CF::CF_BREAK:
		case CF::CF_CONTINUE: {
			// Inside a match branch the continue target is the step to the next branch, while
			// break keeps the target of the surrounding loop.
			int target = cf->cf_type == CF::CF_BREAK ? p_break : p_continue;
			if (target < 0) {
				_set_error(cf->cf_type == CF::CF_BREAK ? "'break'' not within loop" : "'continue' not within loop", cf);
				return false;
			}
			cg.emit({ OPCODE_JUMP, target });
			return true;
		}
		case CF::CF_RETURN: {
			int value = addr(ADDR_TYPE_NIL);
			if (!cf->arguments.empty() && cf->arguments[0]) {
				int level = r_level;
				value = _parse_expression(cg, cf->arguments[0], level);
				if (value < 0) {
					return false;
				}
			}
			cg.emit({ OPCODE_RETURN, value });
			return true;
		}
		case CF::CF_MATCH:
			return _parse_match(cg, cf, r_level, p_break, p_continue);
		default:
			_set_error("Compiler bug: unknown statement.", cf);
			return false;
	}
}

bool OXScriptCompiler::_parse_for(CodeGen &cg, const P::ControlFlowNode *p_cf, int p_level, int p_continue_outer) {
	(void)p_continue_outer;
	// Three slots are set aside from p_level: loop variable, counter and container. The container
	// expression puts its temporaries above them, and the body, starting at p_level + 3, may reuse
	// those.
	int var_slot = p_level;
	int counter = addr(ADDR_TYPE_STACK, p_level + 1);
	int container = addr(ADDR_TYPE_STACK, p_level + 2);
	int level = p_level + 3;
	cg.raise_stack(level);
	const int start = cg.pos();
	int value = _parse_expression(cg, p_cf->arguments[1], level);
	if (value < 0) {
		return false;
	}
	// The container gets a slot of its own, so the loop goes on with it even if the body assigns
	// something else to the variable it came from.
	cg.emit({ OPCODE_ASSIGN, container, value });
	// Where the loop ends, its variable, counter and container are released
	// with the container expression's temporaries.
	const int held = std::max(held_temporary(cg.opcodes, start, p_level), p_level + 2);
	const P::IdentifierNode *id = static_cast<const P::IdentifierNode *>(p_cf->arguments[0]);
	cg.scopes.emplace_back();
	// The variable is declared after the container was evaluated, so in for x in x the second x
	// still means the outer one.
	cg.scopes.back().push_back({ id->name, var_slot, id->datatype });
	int var = addr(ADDR_TYPE_STACK_VARIABLE, var_slot);
	int p = cg.pos();
	// Counted from p, ITERATE_BEGIN takes words 0 to 4, the jump into the body 5, the exit jump 7
	// and ITERATE 9 to 13, so the body starts at 14. Both iterate instructions name p + 7 as the
	// way out, break goes there as well, and continue goes to p + 9 for the next element. The end
	// position is patched into p + 8.
	cg.emit({ OPCODE_ITERATE_BEGIN, counter, container, p + 7, var });
	cg.emit({ OPCODE_JUMP, p + 14 });
	cg.emit({ OPCODE_JUMP, 0 });
	cg.emit({ OPCODE_ITERATE, counter, container, p + 7, var });
	if (!_parse_block(cg, p_cf->body, p_level + 3, p + 7, p + 9)) {
		return false;
	}
	cg.emit({ OPCODE_JUMP, p + 9 });
	cg.opcodes[p + 8] = cg.pos();
	clear_temporaries(cg.opcodes, p_level, held);
	cg.scopes.pop_back();
	return true;
}

bool OXScriptCompiler::_parse_match(CodeGen &cg, const P::ControlFlowNode *p_cf, int p_level, int p_break, int p_continue) {
	(void)p_continue;
	const P::MatchNode *match = p_cf->match;
	// The matched value is evaluated once and kept in this slot. It is declared as a local whose
	// name starts with #, which no script identifier can, so a pattern naming it resolves through
	// find_local without clashing with a variable.
	int slot = p_level;
	int level = p_level + 1;
	cg.raise_stack(level);
	cg.scopes.emplace_back();
	cg.scopes.back().push_back({ "#match_value", slot, P::DataType() });
	const int start = cg.pos();
	int value = _parse_expression(cg, match->val_to_match, level);
	if (value < 0) {
		return false;
	}
	cg.emit({ OPCODE_ASSIGN, addr(ADDR_TYPE_STACK_VARIABLE, slot), value });
	// Where the match ends, the matched value is released with the
	// temporaries of the value and of the patterns.
	int held = std::max(held_temporary(cg.opcodes, start, p_level), slot);
	cg.emit({ OPCODE_JUMP, cg.pos() + 4 });
	int break_jump = cg.pos();
	cg.emit({ OPCODE_JUMP, 0 });
	for (const P::MatchNode::CompiledPatternBranch &branch : match->compiled_pattern_branches) {
		// Each test starts again just above the matched value, so the branches share their
		// temporary slots.
		int l = p_level + 1;
		const int test_start = cg.pos();
		int cond = _parse_expression(cg, branch.compiled_pattern, l);
		if (cond < 0) {
			return false;
		}
		held = std::max(held, held_temporary(cg.opcodes, test_start, p_level));
		// With this JUMP_IF at 40, a match goes to the body at 45 and a miss runs into the jump at
		// 43, which leads to the next branch. The body gets 43 as its continue target, so continue
		// moves on to the following branches, whereas a body that runs to its end goes to
		// break_jump and leaves the match.
		cg.emit({ OPCODE_JUMP_IF, cond, cg.pos() + 5 });
		int next_jump = cg.pos();
		cg.emit({ OPCODE_JUMP, 0 });
		if (!_parse_block(cg, branch.body, p_level + 1, p_break, next_jump)) {
			return false;
		}
		cg.emit({ OPCODE_JUMP, break_jump });
		cg.opcodes[next_jump + 1] = cg.pos();
	}
	cg.opcodes[break_jump + 1] = cg.pos();
	clear_temporaries(cg.opcodes, p_level, held);
	cg.scopes.pop_back();
	return true;
}

// --- Expressions ---

bool OXScriptCompiler::_is_native_property(CodeGen &cg, const StringName &p_name) const {
	// A script member of that name, inherited ones included, takes precedence over the engine's
	// property.
	if (cg.script->member_indices.find(p_name)) {
		return false;
	}
	Ref<OXScriptNativeClass> native = cg.script->get_native_base();
	return native.is_valid() && ClassDB::has_property(native->get_name(), p_name);
}

// The property-list entry of a member: an exported member with its export
// type, hint and usage; any other with the script-variable usage alone.
PropertyInfo OXScriptCompiler::_member_property(const P::Member &p_member, const OXScriptDataType &p_type) {
	if (p_member._export.type != Variant::NIL) {
		return p_member._export;
	}
	// A member typed with an engine class or a script is listed as NIL, the same as an untyped
	// one; a built-in type is passed on.
	Variant::Type type = p_type.has_type && p_type.kind == OXScriptDataType::BUILTIN ? p_type.builtin_type : Variant::NIL;
	return PropertyInfo(type, p_member.identifier, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_SCRIPT_VARIABLE);
}

// Finds inherited members too, as the table includes them. The result points into that table and
// is null for an unknown name.
const OXScript::MemberInfo *OXScriptCompiler::_find_member(CodeGen &cg, const StringName &p_name) const {
	NameMap<OXScript::MemberInfo>::ConstElement e = static_cast<const OXScript *>(cg.script)->member_indices.find(p_name);
	return e ? &e.value() : nullptr;
}

int OXScriptCompiler::_parse_constant(CodeGen &cg, const Variant &p_value, int &r_level) {
	// A container literal is built anew every time it runs, so that no two
	// runs, calls or instances share it.
	if (p_value.get_type() == Variant::ARRAY) {
		Array a = p_value;
		std::vector<int> words;
		for (int i = 0; i < a.size(); i++) {
			// Elements come first, so nested containers are complete when the outer one is built:
			// [1, [2]] first makes a temporary for [2], then an array from the constant 1 and that
			// temporary.
			int e = _parse_constant(cg, a[i], r_level);
			words.push_back(e);
		}
		int dst = temp(r_level);
		cg.raise_stack(r_level);
		cg.opcodes.push_back(OPCODE_CONSTRUCT_ARRAY);
		cg.opcodes.push_back(int(words.size()));
		cg.opcodes.insert(cg.opcodes.end(), words.begin(), words.end());
		cg.opcodes.push_back(dst);
		return dst;
	}
	if (p_value.get_type() == Variant::DICTIONARY) {
		Dictionary d = p_value;
		Array keys = d.keys();
		std::vector<int> words;
		for (int i = 0; i < keys.size(); i++) {
			words.push_back(_parse_constant(cg, keys[i], r_level));
			words.push_back(_parse_constant(cg, d[keys[i]], r_level));
		}
		int dst = temp(r_level);
		cg.raise_stack(r_level);
		cg.opcodes.push_back(OPCODE_CONSTRUCT_DICTIONARY);
		// The count is in pairs, not words: a dictionary of two entries writes 2 here, followed by
		// four operands.
		cg.opcodes.push_back(int(keys.size()));
		cg.opcodes.insert(cg.opcodes.end(), words.begin(), words.end());
		cg.opcodes.push_back(dst);
		return dst;
	}
	return addr(ADDR_TYPE_LOCAL_CONSTANT, cg.add_constant(p_value));
}

// Resolves a name in a fixed order: local, engine property, member, class constant, integer
// constant of the engine class, global, global script class. An earlier kind hides the later ones.
// Locals and members come back as the address of the variable itself, which lets _parse_assignment
// write through it.
int OXScriptCompiler::_parse_identifier(CodeGen &cg, const P::IdentifierNode *p_id, int &r_level) {
	const StringName &name = p_id->name;
	// Locals are ignored while a member initializer is compiled. That code runs inside _init,
	// whose parameters may share a member's name: in var hp = 1 the name has to mean the member,
	// even with _init(hp).
	if (!cg.initializer_mode) {
		if (const CodeGen::Local *l = cg.find_local(name)) {
			return addr(ADDR_TYPE_STACK_VARIABLE, l->slot);
		}
	}
	if (_is_native_property(cg, name)) {
		// An engine property has no address of its own, so its value is read into a temporary.
		// Writing to that would not change the object; it takes a SET_MEMBER.
		int dst = temp(r_level);
		cg.raise_stack(r_level);
		cg.emit({ OPCODE_GET_MEMBER, cg.add_name(name), dst });
		return dst;
	}
	if (const OXScript::MemberInfo *m = _find_member(cg, name)) {
		return addr(ADDR_TYPE_MEMBER, m->index);
	}
	OXScriptNativeClass *first_native = nullptr;
	// Looks in this script, then outwards through its enclosing scripts, then does the same for
	// each base. A constant found is addressed by its name, not its value. The first engine class
	// met on the way is kept for the integer constants below.
	for (OXScript *s = cg.script; s; s = s->_base) {
		for (OXScript *o = s; o; o = o->_owner) {
			if (o->constants.find(name)) {
				return addr(ADDR_TYPE_CLASS_CONSTANT, cg.add_name(name));
			}
			if (!first_native && o->native.is_valid()) {
				first_native = o->native.ptr();
			}
		}
	}
	if (first_native) {
		bool found = false;
		// The number is copied into the function's own constants, so no class lookup remains for
		// run time.
		int value = ClassDB::get_integer_constant(first_native->get_name(), name, &found);
		if (found) {
			return addr(ADDR_TYPE_LOCAL_CONSTANT, cg.add_constant(value));
		}
	}
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	int global = language ? language->get_global_index(name) : -1;
	if (global >= 0) {
		return addr(ADDR_TYPE_GLOBAL, global);
	}
	if (ScriptServer::is_global_class(name)) {
		return _parse_global_class(cg, p_id);
	}
	_set_error("Identifier not found: " + String(name), p_id);
	return -1;
}

// A global class name: its script, loaded now, is a constant of the function.
int OXScriptCompiler::_parse_global_class(CodeGen &cg, const P::IdentifierNode *p_id) {
	// Climbing to the outermost class makes the check below hold for inner classes too. Loading
	// the file's own class name would ask for the very script that is being compiled.
	const P::ClassNode *top = cg.class_node;
	while (top->owner) {
		top = top->owner;
	}
	if (top->classname_used && top->name == p_id->name) {
		_set_error("Using own name in class file is not allowed (creates a cyclic reference)", p_id);
		return -1;
	}
	Ref<Resource> script = ResourceLoader::load(ScriptServer::get_global_class_path(p_id->name));
	if (script.is_null()) {
		_set_error("Can't load global class " + String(p_id->name) + ", cyclic reference?", p_id);
		return -1;
	}
	return addr(ADDR_TYPE_LOCAL_CONSTANT, cg.add_constant(Variant(script.get_ref_ptr())));
}

// Evaluates the nodes from p_from on, left to right, and collects their addresses. The level rises
// along the way, so one argument's temporary is not overwritten by the code of the next.
bool OXScriptCompiler::_parse_arguments(CodeGen &cg, const std::vector<P::Node *> &p_nodes, size_t p_from, std::vector<int> &r_args, int &r_level) {
	for (size_t i = p_from; i < p_nodes.size(); i++) {
		int a = _parse_expression(cg, p_nodes[i], r_level);
		if (a < 0) {
			return false;
		}
		r_args.push_back(a);
	}
	cg.raise_call(int(r_args.size()));
	return true;
}

// Generates an expression and returns the address of its result, or -1 on failure. Variables,
// simple constants and self are returned as addresses without emitting an instruction. p_root says
// that the value will not be used, which lets a method call do without a result slot.
int OXScriptCompiler::_parse_expression(CodeGen &cg, const P::Node *p_node, int &r_level, bool p_root) {
	switch (p_node->type) {
		case P::Node::TYPE_IDENTIFIER:
			return _parse_identifier(cg, static_cast<const P::IdentifierNode *>(p_node), r_level);
		case P::Node::TYPE_CONSTANT:
			return _parse_constant(cg, static_cast<const P::ConstantNode *>(p_node)->value, r_level);
		case P::Node::TYPE_SELF:
			if (cg.is_static) {
				_set_error("'self' not present in static function!", p_node);
				return -1;
			}
			return addr(ADDR_TYPE_SELF);
		case P::Node::TYPE_ARRAY: {
			const P::ArrayNode *an = static_cast<const P::ArrayNode *>(p_node);
			std::vector<int> words;
			if (!_parse_arguments(cg, an->elements, 0, words, r_level)) {
				return -1;
			}
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			cg.opcodes.push_back(OPCODE_CONSTRUCT_ARRAY);
			cg.opcodes.push_back(int(words.size()));
			cg.opcodes.insert(cg.opcodes.end(), words.begin(), words.end());
			cg.opcodes.push_back(dst);
			return dst;
		}
		case P::Node::TYPE_DICTIONARY: {
			const P::DictionaryNode *dn = static_cast<const P::DictionaryNode *>(p_node);
			std::vector<int> words;
			for (const P::DictionaryNode::Pair &pair : dn->elements) {
				int k = _parse_expression(cg, pair.key, r_level);
				if (k < 0) {
					return -1;
				}
				int v = _parse_expression(cg, pair.value, r_level);
				if (v < 0) {
					return -1;
				}
				words.push_back(k);
				words.push_back(v);
			}
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			cg.opcodes.push_back(OPCODE_CONSTRUCT_DICTIONARY);
			cg.opcodes.push_back(int(dn->elements.size()));
			cg.opcodes.insert(cg.opcodes.end(), words.begin(), words.end());
			cg.opcodes.push_back(dst);
			return dst;
		}
		case P::Node::TYPE_CAST: {
			const P::CastNode *cn = static_cast<const P::CastNode *>(p_node);
			int src = _parse_expression(cg, cn->source_node, r_level);
			if (src < 0) {
				return -1;
			}
			OXScriptDataType t;
			if (!_convert_type(cn->cast_type, t, cg.class_node)) {
				_set_error("Parser bug: unresolved data type.", p_node);
				return -1;
			}
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			if (t.kind == OXScriptDataType::BUILTIN) {
				cg.emit({ OPCODE_CAST_TO_BUILTIN, int(t.builtin_type), src, dst });
			} else if (t.kind == OXScriptDataType::NATIVE) {
				OXScriptLanguage *language = OXScriptLanguage::get_singleton();
				// The instruction refers to an engine class through its global handle, so a class
				// that is not among the globals cannot be a cast target.
				int g = language ? language->get_global_index(t.native_type) : -1;
				if (g < 0) {
					_set_error("Invalid native class type '" + String(t.native_type) + "'.", p_node);
					return -1;
				}
				cg.emit({ OPCODE_CAST_TO_NATIVE, addr(ADDR_TYPE_GLOBAL, g), src, dst });
			} else {
				int script = addr(ADDR_TYPE_LOCAL_CONSTANT, cg.add_constant(Variant(static_cast<Object *>(t.script_type))));
				if (t.script_type && !t.script_type->name.empty() && cg.script->find_constant(t.script_type->name)) {
					script = addr(ADDR_TYPE_CLASS_CONSTANT, cg.add_name(t.script_type->name));
				}
				cg.emit({ OPCODE_CAST_TO_SCRIPT, script, src, dst });
			}
			return dst;
		}
		case P::Node::TYPE_OPERATOR:
			return _parse_operator(cg, static_cast<const P::OperatorNode *>(p_node), r_level, p_root);
		default:
			_set_error("Compiler bug: unknown expression.", p_node);
			return -1;
	}
}

// Operators with their own control flow or operand forms are handled in the switch, assignments
// after it, and what remains becomes a single OPERATOR instruction.
int OXScriptCompiler::_parse_operator(CodeGen &cg, const P::OperatorNode *p_op, int &r_level, bool p_root) {
	typedef P::OperatorNode O;
	const std::vector<P::Node *> &args = p_op->arguments;
	switch (p_op->op) {
		case O::OP_CALL:
		case O::OP_PARENT_CALL:
			return _parse_call(cg, p_op, r_level, p_root);
		case O::OP_YIELD: {
			if (args.size() == 2) {
				int object = _parse_expression(cg, args[0], r_level);
				if (object < 0) {
					return -1;
				}
				int signal = _parse_expression(cg, args[1], r_level);
				if (signal < 0) {
					return -1;
				}
				cg.emit({ OPCODE_YIELD_SIGNAL, object, signal });
			} else {
				cg.emit({ OPCODE_YIELD });
			}
			// The resume is an instruction of its own behind the yield, so execution continues
			// there and the value handed over lands in a new temporary.
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			cg.emit({ OPCODE_YIELD_RESUME, dst });
			return dst;
		}
		case O::OP_AND:
		case O::OP_OR: {
			bool is_and = p_op->op == O::OP_AND;
			// For and, whichever operand fails its test jumps to the closing ASSIGN_FALSE, so the
			// right side is skipped after a false left one. For or, tests and values are swapped.
			// The result is a bool, not one of the operands.
			Opcode test = is_and ? OPCODE_JUMP_IF_NOT : OPCODE_JUMP_IF;
			int level = r_level;
			int left = _parse_expression(cg, args[0], level);
			if (left < 0) {
				return -1;
			}
			cg.emit({ int(test), left, 0 });
			int patch1 = cg.pos() - 1;
			// The left value has been tested by now, so the right side may start from the same
			// level and overwrite it.
			level = r_level;
			int right = _parse_expression(cg, args[1], level);
			if (right < 0) {
				return -1;
			}
			cg.emit({ int(test), right, 0 });
			int patch2 = cg.pos() - 1;
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			cg.emit({ int(is_and ? OPCODE_ASSIGN_TRUE : OPCODE_ASSIGN_FALSE), dst });
			cg.emit({ OPCODE_JUMP, cg.pos() + 4 });
			cg.opcodes[patch1] = cg.pos();
			cg.opcodes[patch2] = cg.pos();
			cg.emit({ int(is_and ? OPCODE_ASSIGN_FALSE : OPCODE_ASSIGN_TRUE), dst });
			return dst;
		}
		case O::OP_TERNARY_IF: {
			int level = r_level;
			// The destination is reserved ahead of the operands, because both branches must write
			// the same slot and no temporary of theirs may fall on it. Each of the three parts
			// then starts from the level just above.
			int dst = temp(level);
			cg.raise_stack(level);
			int l = level;
			int cond = _parse_expression(cg, args[0], l);
			if (cond < 0) {
				return -1;
			}
			cg.emit({ OPCODE_JUMP_IF_NOT, cond, 0 });
			int else_patch = cg.pos() - 1;
			l = level;
			int t = _parse_expression(cg, args[1], l);
			if (t < 0) {
				return -1;
			}
			cg.emit({ OPCODE_ASSIGN, dst, t });
			cg.emit({ OPCODE_JUMP, 0 });
			int end_patch = cg.pos() - 1;
			cg.opcodes[else_patch] = cg.pos();
			l = level;
			int f = _parse_expression(cg, args[2], l);
			if (f < 0) {
				return -1;
			}
			cg.emit({ OPCODE_ASSIGN, dst, f });
			cg.opcodes[end_patch] = cg.pos();
			r_level = level;
			return dst;
		}
		case O::OP_IS:
		case O::OP_IS_BUILTIN: {
			int value = _parse_expression(cg, args[0], r_level);
			if (value < 0) {
				return -1;
			}
			// A built-in type goes into the instruction as a number, whereas a class is itself a
			// value that has to be evaluated.
			if (p_op->op == O::OP_IS_BUILTIN) {
				int dst = temp(r_level);
				cg.raise_stack(r_level);
				cg.emit({ OPCODE_IS_BUILTIN, value, int(static_cast<const P::TypeNode *>(args[1])->vtype), dst });
				return dst;
			}
			int type = _parse_expression(cg, args[1], r_level);
			if (type < 0) {
				return -1;
			}
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			cg.emit({ OPCODE_EXTENDS_TEST, value, type, dst });
			return dst;
		}
		case O::OP_INDEX:
		case O::OP_INDEX_NAMED: {
			// self.name is the member's own address when it has no getter. With one, the named
			// read below is emitted so that the getter can run. A static function has no instance
			// and is kept out.
			if (p_op->op == O::OP_INDEX_NAMED && args[0]->type == P::Node::TYPE_SELF && !cg.is_static) {
				const OXScript::MemberInfo *m = _find_member(cg, static_cast<const P::IdentifierNode *>(args[1])->name);
				if (m && m->getter.empty()) {
					return addr(ADDR_TYPE_MEMBER, m->index);
				}
			}
			int base = _parse_expression(cg, args[0], r_level);
			if (base < 0) {
				return -1;
			}
			const P::Node *index = args[1];
			// A constant string index is treated like a named one, so a["x"] and a.x give the same
			// GET_NAMED.
			StringName named;
			if (p_op->op == O::OP_INDEX_NAMED) {
				named = static_cast<const P::IdentifierNode *>(index)->name;
			} else if (index->type == P::Node::TYPE_CONSTANT && static_cast<const P::ConstantNode *>(index)->value.get_type() == Variant::STRING) {
				named = StringName(String(static_cast<const P::ConstantNode *>(index)->value));
			}
			if (!named.empty()) {
				int dst = temp(r_level);
				cg.raise_stack(r_level);
				cg.emit({ OPCODE_GET_NAMED, base, cg.add_name(named), dst });
				return dst;
			}
			int idx = _parse_expression(cg, index, r_level);
			if (idx < 0) {
				return -1;
			}
			int dst = temp(r_level);
			cg.raise_stack(r_level);
			cg.emit({ OPCODE_GET, base, idx, dst });
			return dst;
		}
		default:
			break;
	}
	if (is_assignment(p_op->op)) {
		return _parse_assignment(cg, p_op, r_level);
	}
	Variant::Operator vop = value_operator(p_op->op);
	if (vop == Variant::OP_MAX) {
		_set_error("Compiler bug: unknown operator.", p_op);
		return -1;
	}
	const bool unary = is_unary(p_op->op);
	ERR_FAIL_COND_V(args.size() != (unary ? 1u : 2u), -1);
	int a = _parse_expression(cg, args[0], r_level);
	if (a < 0) {
		return -1;
	}
	// A unary operator names its one operand twice.
	int b = unary ? a : _parse_expression(cg, args[1], r_level);
	if (b < 0) {
		return -1;
	}
	int dst = temp(r_level);
	cg.raise_stack(r_level);
	cg.emit({ OPCODE_OPERATOR, int(vop), a, b, dst });
	return dst;
}

// The first argument node tells the forms apart: a parent call, a built-in type's constructor, a
// built-in function, or a method on a base. Call arguments start at node 1 in the first three and
// at node 2 in the last, where node 1 is the method name.
int OXScriptCompiler::_parse_call(CodeGen &cg, const P::OperatorNode *p_op, int &r_level, bool p_root) {
	const std::vector<P::Node *> &args = p_op->arguments;
	ERR_FAIL_COND_V(args.empty(), -1);
	std::vector<int> words;
	// Has to run after the arguments are parsed: their code must not land in the middle of this
	// instruction, and the destination is then a slot above their temporaries.
	auto finish = [&](std::initializer_list<int> p_head, bool p_dst) {
		int dst = p_dst ? temp(r_level) : 0;
		cg.raise_stack(r_level);
		cg.opcodes.insert(cg.opcodes.end(), p_head);
		cg.opcodes.insert(cg.opcodes.end(), words.begin(), words.end());
		if (p_dst) {
			cg.opcodes.push_back(dst);
		}
		return p_dst ? dst : addr(ADDR_TYPE_NIL);
	};
	if (p_op->op == P::OperatorNode::OP_PARENT_CALL) {
		int name = cg.add_name(static_cast<const P::IdentifierNode *>(args[0])->name);
		if (!_parse_arguments(cg, args, 1, words, r_level)) {
			return -1;
		}
		return finish({ OPCODE_CALL_SELF_BASE, name, int(words.size()) }, true);
	}
	if (args[0]->type == P::Node::TYPE_TYPE) {
		if (!_parse_arguments(cg, args, 1, words, r_level)) {
			return -1;
		}
		return finish({ OPCODE_CONSTRUCT, int(static_cast<const P::TypeNode *>(args[0])->vtype), int(words.size()) }, true);
	}
	if (args[0]->type == P::Node::TYPE_BUILT_IN_FUNCTION) {
		if (!_parse_arguments(cg, args, 1, words, r_level)) {
			return -1;
		}
		return finish({ OPCODE_CALL_BUILT_IN, static_cast<const P::BuiltInFunctionNode *>(args[0])->function, int(words.size()) }, true);
	}
	if (args.size() < 2 || args[1]->type != P::Node::TYPE_IDENTIFIER) {
		_set_error("Attempt to call a non-identifier.", p_op);
		return -1;
	}
	int base;
	if (args[0]->type == P::Node::TYPE_SELF && cg.is_static) {
		// With no instance in a static function, a call on self is directed at the script class.
		base = addr(ADDR_TYPE_CLASS);
	} else {
		base = _parse_expression(cg, args[0], r_level);
		if (base < 0) {
			return -1;
		}
	}
	int name = cg.add_name(static_cast<const P::IdentifierNode *>(args[1])->name);
	if (!_parse_arguments(cg, args, 2, words, r_level)) {
		return -1;
	}
	int n = int(words.size());
	// As a statement, a call with two arguments is CALL, 2, base, name and two addresses, 6 words.
	// Where its value is used, CALL_RETURN adds the destination as a seventh. The short form
	// reports the NIL address, which callers still read as success.
	return p_root ? finish({ OPCODE_CALL, n, base, name }, false) : finish({ OPCODE_CALL_RETURN, n, base, name }, true);
}

// --- Assignments ---

int OXScriptCompiler::_parse_assign_right(CodeGen &cg, const P::OperatorNode *p_op, int p_current, int &r_level) {
	// Plain and initial assignments hand back the address of the value itself. A compound one
	// combines it with p_current first: x += 2 emits OPERATOR with OP_ADD, x, 2 and a new
	// temporary, and the caller stores that temporary.
	int value = _parse_expression(cg, p_op->arguments[1], r_level);
	if (value < 0 || p_op->op == P::OperatorNode::OP_ASSIGN || p_op->op == P::OperatorNode::OP_INIT_ASSIGN) {
		return value;
	}
	int dst = temp(r_level);
	cg.raise_stack(r_level);
	cg.emit({ OPCODE_OPERATOR, int(value_operator(p_op->op)), p_current, value, dst });
	return dst;
}

// Picks the store instruction by the target's declared type. Returning p_dst means that code using
// the assignment as a value reads the target, not the source.
int OXScriptCompiler::_emit_typed_assign(CodeGen &cg, const OXScriptDataType &t, int p_dst, int p_src, const P::Node *p_at) {
	if (!t.has_type) {
		cg.emit({ OPCODE_ASSIGN, p_dst, p_src });
	} else if (t.kind == OXScriptDataType::BUILTIN) {
		cg.emit({ OPCODE_ASSIGN_TYPED_BUILTIN, int(t.builtin_type), p_dst, p_src });
	} else if (t.kind == OXScriptDataType::NATIVE) {
		OXScriptLanguage *language = OXScriptLanguage::get_singleton();
		int g = language ? language->get_global_index(t.native_type) : -1;
		if (g < 0) {
			_set_error("Compiler bug: unresolved assign.", p_at);
			return -1;
		}
		cg.emit({ OPCODE_ASSIGN_TYPED_NATIVE, addr(ADDR_TYPE_GLOBAL, g), p_dst, p_src });
	} else {
		int script = addr(ADDR_TYPE_LOCAL_CONSTANT, cg.add_constant(Variant(static_cast<Object *>(t.script_type))));
		cg.emit({ OPCODE_ASSIGN_TYPED_SCRIPT, script, p_dst, p_src });
	}
	return p_dst;
}

// Targets take one of three ways: an index goes to the chain method, an engine property is written
// with SET_MEMBER, and a local or member is written at its address, which does not go through a
// member's setter.
int OXScriptCompiler::_parse_assignment(CodeGen &cg, const P::OperatorNode *p_op, int &r_level) {
	ERR_FAIL_COND_V(p_op->arguments.size() != 2, -1);
	const P::Node *target = p_op->arguments[0];
	// The mode covers both sides of this one assignment and is restored on the ways out below, or
	// later names would no longer find their locals.
	bool saved_mode = cg.initializer_mode;
	if (p_op->op == P::OperatorNode::OP_INIT_ASSIGN) {
		cg.initializer_mode = true;
	}
	int result = -1;
	if (is_index(target)) {
		result = _parse_chain_assignment(cg, p_op, r_level);
	} else if (target->type != P::Node::TYPE_IDENTIFIER) {
		_set_error("Compiler bug: unresolved assign.", p_op);
	} else {
		const P::IdentifierNode *id = static_cast<const P::IdentifierNode *>(target);
		// The pointer is used again after the right side has been parsed, which relies on
		// expressions neither opening scopes nor declaring locals.
		const CodeGen::Local *local = cg.initializer_mode ? nullptr : cg.find_local(id->name);
		if (!local && _is_native_property(cg, id->name)) {
			int current = 0;
			if (p_op->op != P::OperatorNode::OP_ASSIGN) {
				current = _parse_identifier(cg, id, r_level);
			}
			int value = current < 0 ? -1 : _parse_assign_right(cg, p_op, current, r_level);
			if (value >= 0) {
				cg.emit({ OPCODE_SET_MEMBER, cg.add_name(id->name), value });
				result = value;
			}
		} else {
			int dst = _parse_identifier(cg, id, r_level);
			int value = dst < 0 ? -1 : _parse_assign_right(cg, p_op, dst, r_level);
			if (value >= 0) {
				// A local's type comes from its declaration and a member's from the script's
				// table; for another kind of target the type stays empty and the store is untyped.
				OXScriptDataType type;
				if (local && !_convert_type(local->type, type, cg.class_node)) {
					_set_error("Compiler bug: unresolved assign.", p_op);
					cg.initializer_mode = saved_mode;
					return -1;
				}
				if (!local && addr_type(dst) == ADDR_TYPE_MEMBER) {
					type = _find_member(cg, id->name)->data_type;
				}
				result = _emit_typed_assign(cg, type, dst, value, p_op);
			}
		}
	}
	cg.initializer_mode = saved_mode;
	return result;
}

// Assigns into a nested value by reading down and writing back up. For a.b.x = 1 it emits
// GET_NAMED from a, b into t, then SET_NAMED t, x, 1, then SET_NAMED a, b, t. The last step
// matters when b is a vector or another value type: t is then a copy, and the change would be lost
// with it.
int OXScriptCompiler::_parse_chain_assignment(CodeGen &cg, const P::OperatorNode *p_op, int &r_level) {
	// The chain from the outermost index (the target) to the innermost.
	std::vector<const P::OperatorNode *> chain;
	const P::Node *n = p_op->arguments[0];
	while (is_index(n)) {
		chain.push_back(static_cast<const P::OperatorNode *>(n));
		n = chain.back()->arguments[0];
	}
	std::reverse(chain.begin(), chain.end());
	const P::Node *root = n;
	StringName root_property;
	int root_addr;
	// An engine property at the root is read into a temporary, so its name is kept for a final
	// store: position.x = 5 has to end with SET_MEMBER for position.
	if (root->type == P::Node::TYPE_IDENTIFIER && !cg.find_local(static_cast<const P::IdentifierNode *>(root)->name) &&
			_is_native_property(cg, static_cast<const P::IdentifierNode *>(root)->name)) {
		root_property = static_cast<const P::IdentifierNode *>(root)->name;
	}
	root_addr = _parse_expression(cg, root, r_level);
	if (root_addr < 0) {
		return -1;
	}
	// One level: its base, and its index (an address, or a name for a named index).
	struct Level {
		int base; // the value indexed
		bool named; // a named index
		int index; // the index address, or the name's table index
	};
	std::vector<Level> levels;
	int base = root_addr;
	for (size_t i = 0; i < chain.size(); i++) {
		Level l{ base, chain[i]->op == P::OperatorNode::OP_INDEX_NAMED, 0 };
		if (l.named) {
			l.index = cg.add_name(static_cast<const P::IdentifierNode *>(chain[i]->arguments[1])->name);
		} else {
			// Each index expression is evaluated once and its address kept, so the read and the
			// later write-back use the same index and side effects happen a single time.
			l.index = _parse_expression(cg, chain[i]->arguments[1], r_level);
			if (l.index < 0) {
				return -1;
			}
		}
		levels.push_back(l);
		// The last level is not read here, because a plain assignment overwrites that element
		// without needing its old value.
		if (i + 1 < chain.size()) {
			int copy = temp(r_level);
			cg.raise_stack(r_level);
			cg.emit({ int(l.named ? OPCODE_GET_NAMED : OPCODE_GET), l.base, l.index, copy });
			base = copy;
		}
	}
	const Level &last = levels.back();
	int current = 0;
	if (p_op->op != P::OperatorNode::OP_ASSIGN) {
		// For a compound assignment the old element is read before the right side is evaluated.
		current = temp(r_level);
		cg.raise_stack(r_level);
		cg.emit({ int(last.named ? OPCODE_GET_NAMED : OPCODE_GET), last.base, last.index, current });
	}
	int value = _parse_assign_right(cg, p_op, current, r_level);
	if (value < 0) {
		return -1;
	}
	cg.emit({ int(last.named ? OPCODE_SET_NAMED : OPCODE_SET), last.base, last.index, value });
	// Starts with the copy nearest the target and works back to the root. Storing an outer level
	// sooner would write back a value that does not yet contain the change.
	for (int i = int(levels.size()) - 2; i >= 0; i--) {
		cg.emit({ int(levels[i].named ? OPCODE_SET_NAMED : OPCODE_SET), levels[i].base, levels[i].index, levels[i + 1].base });
	}
	if (!root_property.empty()) {
		cg.emit({ OPCODE_SET_MEMBER, cg.add_name(root_property), root_addr });
	}
	return value;
}
