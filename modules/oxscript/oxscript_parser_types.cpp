// Type resolution of a parsed script: each class's base, the declared and
// inferred types of members and locals, the type of every expression, and
// the checks that do not depend on type compatibility.

#include "core/class_db.h"
#include "core/reference.h"
#include "modules/oxscript/oxscript_functions.h"
#include "modules/oxscript/oxscript_parser.h"

// Gives a parsed script tree its types and reports the first rule it breaks through _set_error.
// Inheritance has to be settled first, because member and name lookups walk base_type; the
// class-level pass then resolves the declared types of constants, members and signatures, and the
// block pass relies on those while it types statements and expressions. _reduce_node_type drives
// the expression work and stores each result on its node. The passes share current_class,
// current_function and current_block as the scope for name lookup, and error_set as the stop
// signal. Scripts are reached through the static resolver; while it is null, script names and
// paths do not resolve.
OXScriptParser::Resolver *OXScriptParser::resolver = nullptr;

namespace {

typedef OXScriptParser P;
typedef P::DataType DT;

// Longest base chain walked before a chain counts as a cycle.
constexpr int MAX_BASE_CHAIN = 1024;

// A has_type of false means "untyped" throughout, and checks let untyped values pass. The meta
// flag separates a type used as a value from an instance of it: the name of a class is meta, an
// object made from it is not.
DT builtin_type(Variant::Type p_type, bool p_meta = false) {
	DT t;
	t.has_type = true;
	t.kind = DT::BUILTIN;
	t.builtin_type = p_type;
	t.is_meta_type = p_meta;
	return t;
}

DT native_type(const StringName &p_class, bool p_meta = false) {
	DT t;
	t.has_type = true;
	t.kind = DT::NATIVE;
	t.native_type = p_class;
	t.is_meta_type = p_meta;
	return t;
}

DT class_type(P::ClassNode *p_class, bool p_meta = false) {
	DT t;
	t.has_type = true;
	t.kind = DT::CLASS;
	t.class_type = p_class;
	t.is_meta_type = p_meta;
	return t;
}

// Void is represented as the builtin type NIL. An untyped function is not void, so callers that
// treat the two differently test has_type as well.
bool is_void(const DT &p_type) {
	return p_type.has_type && p_type.kind == DT::BUILTIN && p_type.builtin_type == Variant::NIL;
}

// A native class by its name, also with the leading underscore that some
// registered classes carry.
StringName native_class_named(const StringName &p_name) {
	if (ClassDB::class_exists(p_name)) {
		return p_name;
	}
	// If "File" is not registered but "_File" is, the result is "_File", and that underscored name
	// is what ends up in the type. When neither exists the result is an empty StringName, which
	// callers compare against to detect failure.
	StringName underscored = "_" + String(p_name);
	return ClassDB::class_exists(underscored) ? underscored : StringName();
}

bool native_has_member(const StringName &p_class, const StringName &p_name) {
	bool constant = false;
	// Only integer constants and properties count as members here. Methods and signals are not
	// covered, so callers that care about them ask ClassDB separately.
	ClassDB::get_integer_constant(p_class, p_name, &constant);
	return constant || ClassDB::has_property(p_class, p_name);
}

// A default value of a type, on which operators are tried.
Variant default_value_of(const DT &p_type) {
	// Only an instance of a builtin type gets a constructed default. Everything else, including a
	// builtin type used as a value, is represented by a plain object, so operators see it as an
	// object whatever its class.
	if (p_type.kind == DT::BUILTIN && !p_type.is_meta_type) {
		Variant::CallError ce;
		return Variant::construct(p_type.builtin_type, nullptr, 0, ce);
	}
	// A fresh object each time: one kept for the whole run would outlive
	// the object registry and be reported as leaked at exit.
	Ref<Reference> object = memnew(Reference);
	return Variant(object.get_ref_ptr());
}

// Searches this class only, not its bases, with instance functions before static ones. Callers
// that want inherited functions have to walk base_type themselves.
const P::FunctionNode *find_function(const P::ClassNode *p_class, const StringName &p_name) {
	for (const std::vector<P::FunctionNode *> *list : { &p_class->functions, &p_class->static_functions }) {
		for (const P::FunctionNode *f : *list) {
			if (f->name == p_name) {
				return f;
			}
		}
	}
	return nullptr;
}

// Depends on the assignment operators forming one unbroken range in the enum, from OP_INIT_ASSIGN
// to OP_ASSIGN_BIT_XOR. An assignment operator added outside that range would be treated as an
// ordinary expression, and any other operator placed inside it would be taken for an assignment.
bool is_assignment(P::OperatorNode::Operator p_op) {
	return p_op >= P::OperatorNode::OP_INIT_ASSIGN && p_op <= P::OperatorNode::OP_ASSIGN_BIT_XOR;
}

// Whether a block ends on every path with a return: a return statement, an
// if whose both branches return, or a match whose every branch returns and
// one of whose branches matches anything.
bool block_returns(const P::BlockNode *p_block);

bool statement_returns(const P::Node *p_statement) {
	if (p_statement->type != P::Node::TYPE_CONTROL_FLOW) {
		return false;
	}
	const P::ControlFlowNode *cf = static_cast<const P::ControlFlowNode *>(p_statement);
	switch (cf->cf_type) {
		case P::ControlFlowNode::CF_RETURN:
			return true;
		case P::ControlFlowNode::CF_IF:
			// An if without an else can fall through, so it does not count even when its body
			// returns.
			return cf->body && cf->body_else && block_returns(cf->body) && block_returns(cf->body_else);
		case P::ControlFlowNode::CF_MATCH: {
			if (!cf->match || cf->match->branches.empty()) {
				return false;
			}
			// One wildcard or bind pattern in any branch is enough, because some branch is then
			// certain to run. With branches 1 and 2 that both return, the value 3 would match
			// neither, so the match does not count as returning until a catch-all branch is
			// present.
			bool catch_all = false;
			for (const P::PatternBranchNode *branch : cf->match->branches) {
				if (!block_returns(branch->body)) {
					return false;
				}
				for (const P::PatternNode *pattern : branch->patterns) {
					catch_all = catch_all || pattern->pt_type == P::PatternNode::PT_WILDCARD || pattern->pt_type == P::PatternNode::PT_BIND;
				}
			}
			return catch_all;
		}
		// Loops land here even when their body returns, since the body may run zero times. A
		// function whose only return sits inside a for or while is therefore taken as able to
		// reach its end without one.
		default:
			return false;
	}
}

bool block_returns(const P::BlockNode *p_block) {
	// One returning statement settles the whole block: whatever follows it cannot be reached, and
	// whatever precedes it either leaves earlier or falls through to it.
	for (const P::Node *statement : p_block->statements) {
		if (statement_returns(statement)) {
			return true;
		}
	}
	return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Inheritance

P::DataType OXScriptParser::_script_type(const Ref<Resource> &p_script, bool p_meta) const {
	// Builds the type of a loaded script. native_type holds the native class its instances are
	// built on, which later lets ClassDB lookups work for script types too. Without a resolver the
	// kind falls back to SCRIPT and native_type stays empty.
	DataType t;
	t.has_type = true;
	t.is_meta_type = p_meta;
	t.script_type = p_script;
	t.kind = resolver && resolver->get_script_kind(p_script) == Resolver::OWN_SCRIPT ? DataType::OXSCRIPT : DataType::SCRIPT;
	t.native_type = resolver ? resolver->get_instance_base_type(p_script) : StringName();
	return t;
}

// Fills in base_type for this class and then, recursively, for its inner classes. A class is
// settled before its inner classes, so a base that is an inner class may not have its own base
// yet; following chains, as _check_cycles does, has to wait until the whole tree is done.
void OXScriptParser::_determine_inheritance(ClassNode *p_class) {
	DataType base;
	if (!_resolve_extends(p_class, base)) {
		return;
	}
	bool script = base.kind == DataType::SCRIPT || base.kind == DataType::OXSCRIPT;
	// Later lookups read script_type or native_type according to the kind, so a base with that
	// part empty is refused here rather than stored.
	if ((script && base.script_type.is_null()) || (base.kind == DataType::NATIVE && base.native_type == StringName())) {
		_set_error("Could not determine inheritance", p_class->line);
		return;
	}
	// The extends helpers return scripts as meta types, since a script names a class. As a base it
	// describes what instances inherit, so the flag is cleared before the type is stored.
	base.is_meta_type = false;
	p_class->base_type = base;
	for (ClassNode *sub : p_class->subclasses) {
		_determine_inheritance(sub);
		if (error_set) {
			return;
		}
	}
}

bool OXScriptParser::_resolve_extends(ClassNode *p_class, DataType &r_base) {
	if (!p_class->extends_used) {
		// A class without an extends clause inherits Reference.
		r_base = native_type("Reference");
		return true;
	}
	// The file has precedence; any names that come with it are then read as inner classes of that
	// script, not as a class to look up.
	if (!p_class->extends_file.empty()) {
		return _extends_from_path(p_class, r_base);
	}
	if (p_class->extends_class.empty()) {
		_set_error("Could not determine inheritance", p_class->line);
		return false;
	}
	return _extends_from_name(p_class, r_base);
}

bool OXScriptParser::_extends_from_path(ClassNode *p_class, DataType &r_base) {
	String path = p_class->extends_file;
	if (path.is_rel_path()) {
		if (base_path.empty()) {
			_set_error("Could not resolve relative path for parent class: " + path, p_class->line);
			return false;
		}
		path = base_path.plus_file(path);
	}
	path = path.replace("///", "//").simplify_path();
	Ref<Resource> script;
	// Only scripts of the project are loaded as bases.
	Error err = resolver && path.begins_with("res://") ? resolver->load_script(path, script) : ERR_FILE_NOT_FOUND;
	// ERR_BUSY is reported apart from other failures because it points to a script that is still
	// being loaded, which usually means two scripts need each other.
	if (err == ERR_BUSY) {
		_set_error("Script not fully loaded (cyclic preload?): " + path, p_class->line);
		return false;
	}
	if (err != OK || script.is_null()) {
		_set_error("Could not load base class: " + path, p_class->line);
		return false;
	}
	r_base = _script_type(script, true);
	return _script_subclasses(p_class, 0, r_base);
}

// Follows the ".Inner" names of the extends chain from p_first on through
// the inner classes of the script in r_base.
bool OXScriptParser::_script_subclasses(ClassNode *p_class, size_t p_first, DataType &r_base) {
	// Each step replaces r_base with the inner script just found, so the next name is searched
	// inside it. For extends names A.B.C with A already loaded, p_first is 1: B is looked up in A,
	// then C in B. After a file path p_first is 0, because every name is then an inner class. The
	// resolver must be set, which holds since the script in r_base came from it.
	for (size_t i = p_first; i < p_class->extends_class.size(); i++) {
		const StringName &name = p_class->extends_class[i];
		Ref<Resource> sub = resolver->get_subclass(r_base.script_type, name);
		if (sub.is_null()) {
			_set_error("Could not find subclass: " + String(name), p_class->line);
			return false;
		}
		r_base = _script_type(sub, true);
	}
	return true;
}

bool OXScriptParser::_extends_from_name(ClassNode *p_class, DataType &r_base) {
	const StringName &first = p_class->extends_class[0];
	String path;
	// The order of lookup decides which class wins when names clash: global classes, then autoload
	// scripts, then native classes, and the enclosing classes last. A name found at one stage but
	// unusable there is an error, and the later stages are not tried.
	if (resolver && (resolver->get_global_class_path(first, path) || resolver->get_autoload_script_path(first, path))) {
		Ref<Resource> script;
		if (resolver->load_script(path, script) != OK || script.is_null()) {
			_set_error("Class '" + String(first) + "' could not be fully loaded (script error or cyclic inheritance).", p_class->line);
			return false;
		}
		r_base = _script_type(script, true);
		return _script_subclasses(p_class, 1, r_base);
	}
	StringName native = native_class_named(first);
	if (native != StringName()) {
		// Native classes have no inner classes, so a dotted name that starts with one cannot be
		// resolved.
		if (p_class->extends_class.size() > 1) {
			_set_error("Invalid inheritance (unknown class + subclasses)", p_class->line);
			return false;
		}
		r_base = native_type(native);
		return true;
	}
	// An inner class or a constant of this class or an enclosing one.
	for (ClassNode *outer = p_class->owner; outer; outer = outer->owner) {
		if (ClassNode *found = outer->get_subclass(first)) {
			for (size_t i = 1; i < p_class->extends_class.size(); i++) {
				ClassNode *next = found->get_subclass(p_class->extends_class[i]);
				if (!next) {
					_set_error("Could not find subclass: " + String(p_class->extends_class[i]), p_class->line);
					return false;
				}
				found = next;
			}
			// An inner class of the same script is stored as a pointer to its node, since the
			// script is still being parsed and has no loaded resource to refer to. The remaining
			// names were followed through the nodes in the same way.
			r_base = class_type(found);
			return true;
		}
		auto constant = outer->constants.find(first);
		if (constant == outer->constants.end()) {
			continue;
		}
		// The nearest enclosing class that has a constant of this name ends the search. Its value
		// must already be reduced to a constant node, and that constant must hold a script.
		const Node *expr = constant->second.expression;
		if (!expr || expr->type != Node::TYPE_CONSTANT) {
			_set_error("Could not resolve constant '" + String(first) + "'.", p_class->line);
			return false;
		}
		const Variant &value = static_cast<const ConstantNode *>(expr)->value;
		// The cast yields null for an object that is not a Resource, so such a constant ends in
		// the "not a class" error along with numbers and strings.
		Ref<Resource> script = value.get_type() == Variant::OBJECT ? Ref<Resource>(Object::cast_to<Resource>(static_cast<Object *>(value))) : Ref<Resource>();
		if (script.is_null() || !resolver || resolver->get_script_kind(script) == Resolver::NOT_A_SCRIPT) {
			_set_error("Constant is not a class: " + String(first), p_class->line);
			return false;
		}
		r_base = _script_type(script, true);
		return _script_subclasses(p_class, 1, r_base);
	}
	_set_error("Unknown class: '" + String(first) + "'", p_class->line);
	return false;
}

// A class that reaches itself through its bases is an error.
bool OXScriptParser::_check_cycles(ClassNode *p_class) {
	const ClassNode *base = p_class;
	// Follows the chain through inner classes of this script only; a script or native base ends
	// it. If A extends B and B extends A, the walk from A reaches B, then A again, and stops. A
	// class C that extends A never meets itself, because the walk circles between A and B, so the
	// step limit is what ends it.
	for (int steps = 0; base && base->base_type.kind == DataType::CLASS; steps++) {
		base = base->base_type.class_type;
		if (base == p_class || steps > MAX_BASE_CHAIN) {
			_set_error("Cyclic inheritance.", p_class->line);
			return false;
		}
	}
	for (ClassNode *sub : p_class->subclasses) {
		if (!_check_cycles(sub)) {
			return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// Names

// An unresolved type name becomes an inner class of this class or an
// enclosing one, a script held by a constant, a global class, the script
// of an autoloaded singleton or a native class.
bool OXScriptParser::_resolve_type(DataType &r_type, int p_line) {
	// Untyped and already resolved types pass through unchanged, so calling this again on the same
	// type does no further work. An unresolved type carries its written name in native_type until
	// one of the lookups below replaces the whole struct.
	if (!r_type.has_type || r_type.kind != DataType::UNRESOLVED) {
		return true;
	}
	StringName name = r_type.native_type;
	// Inner classes and constants are tried from the current class outwards, ahead of global and
	// native names. A constant that does not hold a script is passed over and the search
	// continues, unlike in an extends clause, where it is an error.
	for (ClassNode *c = current_class; c; c = c->owner) {
		if (ClassNode *sub = c->get_subclass(name)) {
			r_type = class_type(sub);
			return true;
		}
		auto constant = c->constants.find(name);
		if (constant != c->constants.end() && constant->second.expression && constant->second.expression->type == Node::TYPE_CONSTANT) {
			const Variant &value = static_cast<const ConstantNode *>(constant->second.expression)->value;
			Ref<Resource> script = value.get_type() == Variant::OBJECT ? Ref<Resource>(Object::cast_to<Resource>(static_cast<Object *>(value))) : Ref<Resource>();
			if (script.is_valid() && resolver && resolver->get_script_kind(script) != Resolver::NOT_A_SCRIPT) {
				r_type = _script_type(script, false);
				return true;
			}
		}
	}
	String path;
	// A registered global class that does not load is an error at once; falling through would
	// report the name as unknown and hide the real cause.
	if (resolver && resolver->get_global_class_path(name, path)) {
		Ref<Resource> script;
		Error err = resolver->load_script(path, script);
		if (err == ERR_BUSY) {
			_set_error("Class '" + String(name) + "' could not be fully loaded (script error or cyclic inheritance).", p_line);
			return false;
		}
		if (err != OK || script.is_null()) {
			_set_error("Class '" + String(name) + "' was found in global scope but its script could not be loaded.", p_line);
			return false;
		}
		r_type = _script_type(script, false);
		return true;
	}
	// An autoload whose script does not load is not an error here. The name may still be a native
	// class, and if it is not, the message at the end reports it.
	if (resolver && resolver->get_autoload_script_path(name, path)) {
		Ref<Resource> script;
		if (resolver->load_script(path, script) == OK && script.is_valid()) {
			r_type = _script_type(script, false);
			return true;
		}
	}
	StringName native = native_class_named(name);
	// Types named in a declaration describe instances, so none of the results in this method is
	// marked meta, unlike those of _lookup_global.
	if (native != StringName()) {
		r_type = native_type(native, false);
		return true;
	}
	_set_error("Identifier '" + String(name) + "' is not a valid type (not a script or class), or could not be found on base '" + class_type(current_class).to_string() + "'.", p_line);
	return false;
}

// Whether a base of the class (inner class chain, script, native class)
// already has a member or constant named p_name.
bool OXScriptParser::_member_in_base(const ClassNode *p_class, const StringName &p_name) const {
	DataType base = p_class->base_type;
	// The step limit keeps this walk finite whatever the chain looks like. Inner class bases are
	// stepped through one at a time; the first script or native base gives the final answer,
	// because the resolver and ClassDB are asked about it as a whole.
	for (int steps = 0; steps < MAX_BASE_CHAIN; steps++) {
		if (base.kind == DataType::CLASS && base.class_type) {
			const ClassNode *c = base.class_type;
			if (c->constants.count(p_name)) {
				return true;
			}
			// Only constants and variables are compared. A function, signal or inner class of the
			// same name in a base class node does not count as a clash.
			for (const Member &m : c->variables) {
				if (m.identifier == p_name) {
					return true;
				}
			}
			base = c->base_type;
			continue;
		}
		if ((base.kind == DataType::SCRIPT || base.kind == DataType::OXSCRIPT) && resolver && base.script_type.is_valid()) {
			return resolver->has_member(base.script_type, p_name) || native_has_member(base.native_type, p_name);
		}
		return base.kind == DataType::NATIVE && native_has_member(base.native_type, p_name);
	}
	return false;
}

// Whether the class itself declares p_name, with the name's type.
bool OXScriptParser::_class_has_name(const ClassNode *p_class, const StringName &p_name, DataType *r_type) const {
	// Leaves r_type untouched when it returns false. Bases are not searched here; callers walk
	// them and ask again for each class.
	auto constant = p_class->constants.find(p_name);
	if (constant != p_class->constants.end()) {
		*r_type = constant->second.type;
		// This flag is what makes _reduce_assignment reject a later assignment to the name.
		r_type->is_constant = true;
		return true;
	}
	for (const Member &m : p_class->variables) {
		if (m.identifier == p_name) {
			*r_type = m.data_type;
			return true;
		}
	}
	if (ClassNode *sub = p_class->get_subclass(p_name)) {
		*r_type = class_type(sub, true);
		return true;
	}
	// Functions and signals count as declared but have no value type, so the caller gets true with
	// an untyped result. That is different from false, which sends the search on to other scopes.
	if (find_function(p_class, p_name)) {
		*r_type = DataType();
		return true;
	}
	for (const Signal &s : p_class->_signals) {
		if (s.name == p_name) {
			*r_type = DataType();
			return true;
		}
	}
	return false;
}

// The member p_name of a value of type p_base; untyped when not found.
P::DataType OXScriptParser::_member_type(const DataType &p_base, const StringName &p_name) const {
	DataType base = p_base;
	// Inner class bases are searched node by node until the name turns up. A script or native base
	// is final and is answered through its native class alone, so a member declared in a loaded
	// script comes back untyped.
	for (int steps = 0; steps < MAX_BASE_CHAIN && base.has_type; steps++) {
		if (base.kind == DataType::CLASS && base.class_type) {
			DataType found;
			if (_class_has_name(base.class_type, p_name, &found)) {
				return found;
			}
			base = base.class_type->base_type;
			continue;
		}
		if (base.kind == DataType::NATIVE || base.kind == DataType::SCRIPT || base.kind == DataType::OXSCRIPT) {
			bool is_valid = false;
			Variant::Type t = ClassDB::get_property_type(base.native_type, p_name, &is_valid);
			// A property whose reported type is NIL has no usable type, so it is not returned as
			// one; unless a constant matches, the result is untyped.
			if (is_valid && t != Variant::NIL) {
				return builtin_type(t);
			}
			bool constant = false;
			ClassDB::get_integer_constant(base.native_type, p_name, &constant);
			if (constant) {
				DataType ct = builtin_type(Variant::INT);
				// Integer constants of a native class are marked constant, so an assignment to one
				// is refused like an assignment to a script constant.
				ct.is_constant = true;
				return ct;
			}
		}
		break;
	}
	return DataType();
}

// The declared return type of the method p_name called on a p_base value.
P::DataType OXScriptParser::_method_return_type(const DataType &p_base, const StringName &p_name) const {
	DataType base = p_base;
	// Calling new on a class gives an instance of that same class, so the type is returned with
	// only the meta flag cleared. An instance with a method called new does not take this path.
	if (base.is_meta_type && p_name == "new") {
		base.is_meta_type = false;
		return base;
	}
	for (int steps = 0; steps < MAX_BASE_CHAIN && base.has_type; steps++) {
		switch (base.kind) {
			case DataType::BUILTIN: {
				bool has_return = false;
				Variant::Type t = Variant::get_method_return_type(base.builtin_type, p_name, &has_return);
				return has_return ? builtin_type(t) : DataType();
			}
			case DataType::CLASS:
				if (!base.class_type) {
					return DataType();
				}
				if (const FunctionNode *f = find_function(base.class_type, p_name)) {
					// The return type can still be unresolved, for example while a member's type
					// is inferred, because members are checked before function signatures. Only
					// the written name is known then, so the call counts as untyped.
					return f->return_type.kind == DataType::UNRESOLVED ? DataType() : f->return_type;
				}
				base = base.class_type->base_type;
				break;
			case DataType::NATIVE:
			case DataType::SCRIPT:
			case DataType::OXSCRIPT: {
				// For a script type only methods of its native base are found this way; methods
				// the script defines give an untyped result. Index -1 of get_argument_info is the
				// return value.
				MethodBind *mb = ClassDB::get_method(base.native_type, p_name);
				if (!mb || !mb->has_return()) {
					return DataType();
				}
				Variant::Type t = mb->get_argument_info(-1).type;
				return t == Variant::OBJECT ? DataType() : builtin_type(t);
			}
			default:
				return DataType();
		}
	}
	return DataType();
}

// A name found outside the class: a global class, an autoloaded singleton,
// a language global or a native class. Sets the error of a script that
// does not load; false (no error) when the name is unknown.
bool OXScriptParser::_lookup_global(const StringName &p_name, int p_line, DataType &r_type) {
	String path;
	// Returns true once the name is recognised, even if its script did not load, so callers must
	// test error_set before they use r_type.
	if (resolver && resolver->get_global_class_path(p_name, path)) {
		Ref<Resource> script;
		Error err = resolver->load_script(path, script);
		if (err == ERR_BUSY) {
			_set_error("Class '" + String(p_name) + "' could not be fully loaded (script error or cyclic inheritance).", p_line);
		} else if (err != OK || script.is_null()) {
			_set_error("Class '" + String(p_name) + "' was found in global scope but its script could not be loaded.", p_line);
		} else {
			r_type = _script_type(script, true);
		}
		return true;
	}
	if (resolver && resolver->get_autoload_script_path(p_name, path)) {
		Ref<Resource> script;
		if (resolver->load_script(path, script) != OK || script.is_null()) {
			_set_error("Couldn't fully load singleton script '" + String(p_name) + "' (possible cyclic reference or parse error).", p_line);
		} else {
			// An autoload name refers to the running singleton, so its type is an instance. The
			// global and native class names in this method refer to the class itself and are meta.
			r_type = _script_type(script, false);
		}
		return true;
	}
	StringName native = native_class_named(p_name);
	if (native != StringName()) {
		r_type = native_type(native, true);
		return true;
	}
	// A language global is known to exist but its type is not, so it comes back as true with an
	// untyped result.
	r_type = DataType();
	return resolver && resolver->is_global_name(p_name);
}

// ---------------------------------------------------------------------------
// Class level

void OXScriptParser::_check_class_level_types(ClassNode *p_class) {
	// Type names are searched from current_class outwards, so it must be set before anything below
	// is resolved, and again after each inner class, whose check moves it.
	current_class = p_class;
	// constant_order sets the sequence of the checks, and so which error is reported when several
	// constants are wrong.
	for (const StringName &name : p_class->constant_order) {
		Constant &constant = p_class->constants[name];
		if (_member_in_base(p_class, name)) {
			_set_error("Member '" + String(name) + "' already exists in parent class.", constant.line);
			return;
		}
		if (!_resolve_type(constant.type, constant.line)) {
			return;
		}
	}
	for (Member &member : p_class->variables) {
		_check_member(p_class, member);
		if (error_set) {
			return;
		}
	}
	for (const std::vector<FunctionNode *> *list : { &p_class->functions, &p_class->static_functions }) {
		for (FunctionNode *f : *list) {
			_check_function_signature(f);
			if (error_set) {
				return;
			}
		}
	}
	for (ClassNode *sub : p_class->subclasses) {
		_check_class_level_types(sub);
		if (error_set) {
			return;
		}
		current_class = p_class;
	}
}

// Settles the member's type first and looks at its accessors afterwards. A member marked for
// inference takes the type of its initial expression, and having no expression or an untyped one
// is an error, since there is nothing to infer from.
void OXScriptParser::_check_member(ClassNode *p_class, Member &p_member) {
	if (_member_in_base(p_class, p_member.identifier)) {
		_set_error("Member '" + String(p_member.identifier) + "' already exists in parent class.", p_member.line);
		return;
	}
	if (p_member.data_type.infer_type) {
		DataType inferred = p_member.expression ? _reduce_node_type(p_member.expression) : DataType();
		if (error_set) {
			return;
		}
		if (!inferred.has_type) {
			_set_error("Assigned value does not have a set type, variable type cannot be inferred.", p_member.line);
			return;
		}
		// For a member inferred from 5, the literal's type is INT with is_constant set. Copied as
		// it stands, that would make a later assignment of 6 fail as a write to a constant.
		// infer_type is set again because the inferred type replaces the declared one that carried
		// it.
		inferred.is_constant = false;
		inferred.infer_type = true;
		p_member.data_type = inferred;
	} else if (!_resolve_type(p_member.data_type, p_member.line)) {
		return;
	}
	if (p_member.setter != StringName()) {
		_check_accessor(p_class, p_member, p_member.setter, true);
	}
	if (!error_set && p_member.getter != StringName()) {
		_check_accessor(p_class, p_member, p_member.getter, false);
	}
}

void OXScriptParser::_check_accessor(ClassNode *p_class, const Member &p_member, const StringName &p_name, bool p_setter) {
	// The accessor must be declared in this very class; one inherited from a base is reported as
	// not defined. Only its existence, static flag and argument count are examined, not the types
	// of its argument or result.
	const FunctionNode *f = find_function(p_class, p_name);
	const char *kind = p_setter ? "Setter" : "Getter";
	if (!f) {
		_set_error(String(kind) + " function is not defined.", p_member.line);
		return;
	}
	String see = " See '" + String(p_name) + "()' definition at line " + itos(f->line) + ".";
	if (f->_static) {
		_set_error(String(kind) + " can't be a static function." + see, p_member.line);
	} else if (p_setter && f->arguments.size() != 1) {
		_set_error("Setter function needs to receive exactly 1 argument." + see, p_member.line);
	} else if (!p_setter && !f->arguments.empty()) {
		_set_error("Getter function can't receive arguments." + see, p_member.line);
	}
}

void OXScriptParser::_check_function_signature(FunctionNode *p_function) {
	for (DataType &arg : p_function->argument_types) {
		if (!_resolve_type(arg, p_function->line)) {
			return;
		}
	}
	// Tested before the return type is resolved, so a constructor declared to return a class is
	// rejected without that name being looked up. No return type, or void, is accepted.
	if (p_function->name == "_init" && p_function->return_type.has_type && !is_void(p_function->return_type)) {
		_set_error("Constructor cannot return a value.", p_function->line);
		return;
	}
	_resolve_type(p_function->return_type, p_function->line);
}

// ---------------------------------------------------------------------------
// Blocks

void OXScriptParser::_check_class_blocks_types(ClassNode *p_class) {
	// Needs the class-level pass to have finished for the whole tree, since bodies may refer to
	// members and functions of other inner classes whose types must already be resolved.
	current_class = p_class;
	for (const std::vector<FunctionNode *> *list : { &p_class->functions, &p_class->static_functions }) {
		for (FunctionNode *f : *list) {
			_check_function_types(f);
			if (error_set) {
				return;
			}
		}
	}
	// The initializer and ready blocks belong to no function. With a stale pointer, their names
	// could match the last function's parameters and a return in them would be held to its return
	// type.
	current_function = nullptr;
	for (BlockNode *block : { p_class->initializer, p_class->ready }) {
		if (block && !_check_block_types(block)) {
			return;
		}
	}
	for (ClassNode *sub : p_class->subclasses) {
		_check_class_blocks_types(sub);
		if (error_set) {
			return;
		}
		current_class = p_class;
	}
}

void OXScriptParser::_check_function_types(FunctionNode *p_function) {
	current_function = p_function;
	if (!p_function->body) {
		return;
	}
	if (!_check_block_types(p_function->body)) {
		return;
	}
	// Only a declared, non-void return type demands a return on every path. Untyped functions and
	// _init are exempt.
	p_function->body->has_return = block_returns(p_function->body);
	const DataType &ret = p_function->return_type;
	if (ret.has_type && !is_void(ret) && p_function->name != "_init" && !p_function->body->has_return) {
		_set_error("Non-void function must return a value in all possible paths.", p_function->line);
	}
}

bool OXScriptParser::_check_block_types(BlockNode *p_block) {
	// Name lookup starts at current_block and goes up through parent_block, so the outer block
	// must be put back when this one ends. The loop breaks on error instead of returning so that
	// the restore still happens.
	BlockNode *outer = current_block;
	current_block = p_block;
	for (Node *statement : p_block->statements) {
		_check_statement(statement);
		if (error_set) {
			break;
		}
	}
	p_block->has_return = !error_set && block_returns(p_block);
	current_block = outer;
	return !error_set;
}

void OXScriptParser::_check_statement(Node *p_statement) {
	switch (p_statement->type) {
		case Node::TYPE_LOCAL_VAR:
			_check_local_var(static_cast<LocalVarNode *>(p_statement));
			return;
		case Node::TYPE_ASSERT:
			_reduce_node_type(static_cast<AssertNode *>(p_statement)->condition);
			return;
		case Node::TYPE_CONTROL_FLOW: {
			ControlFlowNode *cf = static_cast<ControlFlowNode *>(p_statement);
			// Return statements are handled apart because their rules depend on the enclosing
			// function; the value expression is reduced there.
			if (cf->cf_type == ControlFlowNode::CF_RETURN) {
				_check_return(cf);
				return;
			}
			// The loop variable of a for is a local of its body.
			size_t first = cf->cf_type == ControlFlowNode::CF_FOR ? 1 : 0;
			// For a for loop, argument 0 is the loop variable. It is not in scope outside the
			// body, so reducing it here could report it as undeclared; only what the loop runs
			// over is reduced.
			for (size_t i = first; i < cf->arguments.size() && !error_set; i++) {
				_reduce_node_type(cf->arguments[i]);
			}
			if (cf->cf_type == ControlFlowNode::CF_MATCH && cf->match) {
				_check_match_patterns(cf->match);
				// The compiled pattern is the ordinary expression that tests a branch, so it is
				// reduced like any other. Branch bodies are checked in this loop, which is why
				// cf->body is skipped for a match below.
				for (const MatchNode::CompiledPatternBranch &branch : cf->match->compiled_pattern_branches) {
					if (!error_set && branch.compiled_pattern) {
						_reduce_node_type(branch.compiled_pattern);
					}
					if (!error_set && branch.body) {
						_check_block_types(branch.body);
					}
				}
			}
			if (!error_set && cf->body && cf->cf_type != ControlFlowNode::CF_MATCH) {
				_check_block_types(cf->body);
			}
			if (!error_set && cf->body_else) {
				_check_block_types(cf->body_else);
			}
			return;
		}
		case Node::TYPE_OPERATOR:
			// Assignments are accepted only as whole statements. The same operator nested in an
			// expression reaches _reduce_operator_type, which reports it as an error.
			if (is_assignment(static_cast<OperatorNode *>(p_statement)->op)) {
				_reduce_assignment(static_cast<OperatorNode *>(p_statement));
				return;
			}
			_reduce_node_type(p_statement);
			return;
		case Node::TYPE_NEWLINE:
		case Node::TYPE_BREAKPOINT:
		case Node::TYPE_BLOCK:
			return;
		default:
			_reduce_node_type(p_statement);
			return;
	}
}

void OXScriptParser::_check_local_var(LocalVarNode *p_local) {
	if (p_local->datatype.infer_type) {
		DataType inferred = p_local->assign ? _reduce_node_type(p_local->assign) : DataType();
		if (error_set) {
			return;
		}
		if (!inferred.has_type) {
			_set_error("Assigned value does not have a set type, variable type cannot be inferred.", p_local->line);
			return;
		}
		// As with members, a local inferred from a literal must lose the constant flag, or the
		// first later assignment to it would be refused.
		inferred.is_constant = false;
		inferred.infer_type = true;
		p_local->datatype = inferred;
		return;
	}
	_resolve_type(p_local->datatype, p_local->line);
}

// An array or dictionary pattern cannot match a value whose type is known
// to be something else.
void OXScriptParser::_check_match_patterns(MatchNode *p_match) {
	// Reads the type stored on the node instead of reducing the expression again. If a match is
	// made on the constant 5, the stored type is INT and an array pattern in any branch is an
	// error; an untyped value lets both kinds of pattern through.
	DataType value = p_match->val_to_match ? p_match->val_to_match->get_datatype() : DataType();
	if (error_set || !value.has_type || value.kind != DataType::BUILTIN) {
		return;
	}
	for (const PatternBranchNode *branch : p_match->branches) {
		for (const PatternNode *pattern : branch->patterns) {
			if (pattern->pt_type == PatternNode::PT_ARRAY && value.builtin_type != Variant::ARRAY) {
				_set_error("Cannot match an array pattern with a non-array expression.", pattern->line, pattern->column);
				return;
			}
			if (pattern->pt_type == PatternNode::PT_DICTIONARY && value.builtin_type != Variant::DICTIONARY) {
				_set_error("Cannot match an dictionary pattern with a non-dictionary expression.", pattern->line, pattern->column);
				return;
			}
		}
	}
}

void OXScriptParser::_check_return(ControlFlowNode *p_return) {
	Node *value = p_return->arguments.empty() ? nullptr : p_return->arguments[0];
	if (value) {
		// The value is reduced before the function is considered, so errors inside it are found
		// even in functions with no declared return type.
		_reduce_node_type(value);
		if (error_set) {
			return;
		}
	}
	if (!current_function || !current_function->return_type.has_type) {
		return;
	}
	// Only the presence of a value is compared with the declaration. Whether its type fits the
	// return type is not tested here.
	if (is_void(current_function->return_type) && value) {
		_set_error("Void function cannot return a value.", p_return->line, p_return->column);
	} else if (!is_void(current_function->return_type) && !value) {
		_set_error("Non-void function must return a value.", p_return->line, p_return->column);
	}
}

// ---------------------------------------------------------------------------
// Expressions

P::DataType OXScriptParser::_reduce_node_type(Node *p_node) {
	// After the first error, further calls return untyped without touching the node, so callers
	// can reduce several children in a row and test error_set once at the end.
	if (!p_node || error_set) {
		return DataType();
	}
	DataType result;
	switch (p_node->type) {
		case Node::TYPE_IDENTIFIER:
			result = _reduce_identifier_type(static_cast<IdentifierNode *>(p_node));
			break;
		case Node::TYPE_TYPE:
			// A builtin type name used as a value stands for the type, hence the meta flag.
			result = builtin_type(static_cast<TypeNode *>(p_node)->vtype, true);
			break;
		case Node::TYPE_CONSTANT: {
			const Variant &value = static_cast<ConstantNode *>(p_node)->value;
			if (value.get_type() != Variant::OBJECT) {
				result = builtin_type(value.get_type());
				result.is_constant = true;
				break;
			}
			Object *object = value;
			if (!object) {
				// A null object constant has no class to ask about, so it stays untyped.
				break;
			}
			Ref<Resource> res = Ref<Resource>(Object::cast_to<Resource>(object));
			if (res.is_valid() && resolver && resolver->get_script_kind(res) != Resolver::NOT_A_SCRIPT) {
				// A constant holding a script stands for the class itself. The meta flag lets
				// _method_return_type turn a call to new on it into an instance type. Other
				// objects get the native type of their own class.
				result = _script_type(res, true);
			} else {
				result = native_type(object->get_class_name());
			}
			break;
		}
		case Node::TYPE_ARRAY:
			for (Node *element : static_cast<ArrayNode *>(p_node)->elements) {
				_reduce_node_type(element);
			}
			result = builtin_type(Variant::ARRAY);
			break;
		case Node::TYPE_DICTIONARY:
			for (const DictionaryNode::Pair &pair : static_cast<DictionaryNode *>(p_node)->elements) {
				_reduce_node_type(pair.key);
				_reduce_node_type(pair.value);
			}
			result = builtin_type(Variant::DICTIONARY);
			break;
		case Node::TYPE_SELF:
			result = class_type(current_class);
			break;
		case Node::TYPE_OPERATOR:
			result = _reduce_operator_type(static_cast<OperatorNode *>(p_node));
			break;
		case Node::TYPE_CAST: {
			CastNode *cast = static_cast<CastNode *>(p_node);
			_reduce_node_type(cast->source_node);
			if (!error_set && _resolve_type(cast->cast_type, cast->line)) {
				result = cast->cast_type;
			}
			break;
		}
		default:
			break;
	}
	if (error_set) {
		return DataType();
	}
	// Storing the type on the node is what lets other steps, such as the call and match checks,
	// read it later through get_datatype without reducing the node again.
	p_node->set_datatype(result);
	return result;
}

P::DataType OXScriptParser::_reduce_identifier_type(IdentifierNode *p_id) {
	const StringName &name = p_id->name;
	// This name stands for the value being matched inside compiled patterns and is not declared in
	// any scope. Leaving it untyped avoids an undeclared identifier error and lets any comparison
	// with it pass.
	if (String(name) == "#match_value") {
		return DataType();
	}
	for (BlockNode *b = current_block; b; b = b->parent_block) {
		auto found = b->variables.find(name);
		if (found != b->variables.end()) {
			found->second->assignments++;
			return found->second->datatype;
		}
	}
	if (current_function) {
		for (size_t i = 0; i < current_function->arguments.size(); i++) {
			if (current_function->arguments[i] == name) {
				// A parameter without an entry in argument_types is still found, only untyped; the
				// search must not move on to a member of the same name.
				return i < current_function->argument_types.size() ? current_function->argument_types[i] : DataType();
			}
		}
	}
	for (ClassNode *c = current_class; c; c = c->owner) {
		DataType found;
		if (_class_has_name(c, name, &found)) {
			return found;
		}
	}
	// The bases of the class: inner classes, scripts, native classes.
	DataType base = current_class->base_type;
	for (int steps = 0; steps < MAX_BASE_CHAIN && base.has_type; steps++) {
		if (base.kind == DataType::CLASS && base.class_type) {
			DataType found;
			if (_class_has_name(base.class_type, name, &found)) {
				return found;
			}
			base = base.class_type->base_type;
			continue;
		}
		// The resolver can tell that a script has the name but not its type, so the identifier is
		// accepted as untyped. The native base is consulted only when the script itself does not
		// have it.
		bool script = (base.kind == DataType::SCRIPT || base.kind == DataType::OXSCRIPT) && base.script_type.is_valid() && resolver;
		if (script && (resolver->has_member(base.script_type, name) || resolver->has_function_or_signal(base.script_type, name))) {
			return DataType();
		}
		if (native_has_member(base.native_type, name)) {
			return _member_type(base, name);
		}
		// A method or signal name used alone is valid but has no value type.
		if (ClassDB::has_method(base.native_type, name) || ClassDB::has_signal(base.native_type, name)) {
			return DataType();
		}
		break;
	}
	DataType global;
	// A script that did not load has already set its own error, so the undeclared identifier
	// message is kept for names that no lookup recognised.
	if (_lookup_global(name, p_id->line, global) || error_set) {
		return global;
	}
	_set_error("Identifier '" + String(name) + "' is not declared in the current scope.", p_id->line, p_id->column);
	return DataType();
}

P::DataType OXScriptParser::_get_operation_type(Variant::Operator p_op, const DataType &p_a, const DataType &p_b, bool &r_valid) const {
	// An untyped operand makes the outcome unknowable, so the operation counts as valid with an
	// untyped result. Otherwise the operator is run on sample values and the result's type is read
	// off: INT plus REAL evaluates to a REAL.
	r_valid = true;
	if (!p_a.has_type || !p_b.has_type) {
		return DataType();
	}
	Variant result;
	Variant::evaluate(p_op, default_value_of(p_a), default_value_of(p_b), result, r_valid);
	if (!r_valid) {
		return DataType();
	}
	if (result.get_type() == Variant::OBJECT) {
		return DataType();
	}
	return builtin_type(result.get_type());
}

P::DataType OXScriptParser::_reduce_operator_type(OperatorNode *p_op) {
	typedef OperatorNode O;
	std::vector<Node *> &args = p_op->arguments;
	switch (p_op->op) {
		case O::OP_CALL:
		case O::OP_PARENT_CALL:
			return _reduce_call_type(p_op);
		case O::OP_YIELD: {
			if (args.size() < 2) {
				return DataType();
			}
			DataType object = _reduce_node_type(args[0]);
			DataType signal = _reduce_node_type(args[1]);
			// Untyped values, nulls and native, class or script types all pass; only a builtin
			// type known to be neither object nor null is refused.
			bool not_object = object.has_type && object.kind == DataType::BUILTIN && object.builtin_type != Variant::OBJECT && object.builtin_type != Variant::NIL;
			if (!error_set && not_object) {
				_set_error("First argument of 'yield()' must be an object.", p_op->line, p_op->column);
			} else if (!error_set && signal.has_type && (signal.kind != DataType::BUILTIN || signal.builtin_type != Variant::STRING)) {
				_set_error("Second argument of 'yield()' must be a string.", p_op->line, p_op->column);
			}
			return DataType();
		}
		case O::OP_IS:
		case O::OP_IS_BUILTIN:
			// Both operands are reduced so that errors in them surface, but the result is a
			// boolean whatever they are.
			for (Node *arg : args) {
				_reduce_node_type(arg);
			}
			return builtin_type(Variant::BOOL);
		case O::OP_INDEX:
			_reduce_node_type(args[0]);
			_reduce_node_type(args[1]);
			// Indexing with a literal string is read as access to a named member. On a dictionary,
			// d["size"] still comes out untyped, because _member_type finds no members on builtin
			// types. Other index values give no type.
			if (!error_set && args[1]->type == Node::TYPE_CONSTANT && static_cast<ConstantNode *>(args[1])->value.get_type() == Variant::STRING) {
				return _member_type(args[0]->get_datatype(), String(static_cast<ConstantNode *>(args[1])->value));
			}
			return DataType();
		case O::OP_INDEX_NAMED: {
			DataType base = _reduce_node_type(args[0]);
			// The name on the right is not reduced: it belongs to the base value, and looking it
			// up in the current scope would report it as undeclared.
			if (error_set || !base.has_type || args[1]->type != Node::TYPE_IDENTIFIER) {
				return DataType();
			}
			return _member_type(base, static_cast<IdentifierNode *>(args[1])->name);
		}
		case O::OP_TERNARY_IF: {
			DataType value;
			for (size_t i = 0; i < args.size(); i++) {
				DataType t = _reduce_node_type(args[i]);
				value = i == 1 ? t : value;
			}
			return value;
		}
		default:
			break;
	}
	if (is_assignment(p_op->op)) {
		_set_error("Assignment inside expression is not allowed (parser bug?).", p_op->line, p_op->column);
		return DataType();
	}
	Variant::Operator vop;
	DataType a = args.empty() ? DataType() : _reduce_node_type(args[0]);
	// A unary operator has one argument, which then serves as both operands, because the
	// evaluation takes two.
	DataType b = args.size() < 2 ? a : _reduce_node_type(args[1]);
	if (error_set || !get_value_operator(p_op->op, vop)) {
		return DataType();
	}
	bool valid;
	// The validity flag is dropped on purpose of the result alone: operands that do not fit
	// together give an untyped expression here, without an error. Only compound assignments report
	// a bad pair.
	return _get_operation_type(vop, a, b, valid);
}

P::DataType OXScriptParser::_reduce_call_type(OperatorNode *p_op) {
	std::vector<Node *> &args = p_op->arguments;
	if (args.empty()) {
		return DataType();
	}
	Node *callee = args[0];
	// Which arguments are values: a parent call and a call on a base start
	// with the method name.
	size_t first_value = 1;
	// A call on a base such as a.f(x) has the arguments a, f, x: a is reduced, f is skipped as a
	// method name and x is reduced from index 2. A constructor or built-in function has its values
	// from index 1, and so does a parent call, whose argument 0 is the method name.
	if (p_op->op == OperatorNode::OP_PARENT_CALL) {
		first_value = 1;
	} else if (callee->type != Node::TYPE_TYPE && callee->type != Node::TYPE_BUILT_IN_FUNCTION) {
		_reduce_node_type(callee);
		first_value = 2;
	}
	for (size_t i = first_value; i < args.size() && !error_set; i++) {
		_reduce_node_type(args[i]);
	}
	if (error_set) {
		return DataType();
	}
	if (callee->type == Node::TYPE_TYPE) {
		// Calling a type constructs a value, so the meta flag that _reduce_node_type gives to the
		// bare type name is absent here.
		return builtin_type(static_cast<TypeNode *>(callee)->vtype);
	}
	if (callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
		MethodInfo info = OXScriptFunctions::get_info(OXScriptFunctions::Function(static_cast<BuiltInFunctionNode *>(callee)->function));
		Variant::Type t = info.return_info.type;
		// Neither NIL nor OBJECT says which type the caller will receive, so both become untyped.
		return t == Variant::NIL || t == Variant::OBJECT ? DataType() : builtin_type(t);
	}
	if (p_op->op == OperatorNode::OP_PARENT_CALL || args.size() < 2 || args[1]->type != Node::TYPE_IDENTIFIER) {
		return DataType();
	}
	// The callee was reduced above, so its stored type is current and serves as the base on which
	// the method is looked up.
	return _method_return_type(callee->get_datatype(), static_cast<IdentifierNode *>(args[1])->name);
}

P::DataType OXScriptParser::_reduce_assignment(OperatorNode *p_op) {
	if (p_op->arguments.size() < 2) {
		return DataType();
	}
	Node *target = p_op->arguments[0];
	// The target is reduced like any expression, which also reports an undeclared name on the
	// left-hand side.
	DataType target_type = _reduce_node_type(target);
	DataType value_type = _reduce_node_type(p_op->arguments[1]);
	if (error_set) {
		return DataType();
	}
	// OP_INIT_ASSIGN is exempt because it gives a name its first value; every other assignment to
	// a constant is refused.
	if (target_type.is_constant && p_op->op != OperatorNode::OP_INIT_ASSIGN) {
		_set_error("Cannot assign a new value to a constant.", p_op->line, p_op->column);
		return DataType();
	}
	Variant::Operator vop;
	// Plain assignments end here without comparing the two types. Only compound ones go on, since
	// they perform an operation that may not exist for the operands.
	if (p_op->op == OperatorNode::OP_ASSIGN || p_op->op == OperatorNode::OP_INIT_ASSIGN || !get_value_operator(p_op->op, vop)) {
		return target_type;
	}
	bool valid;
	_get_operation_type(vop, target_type, value_type, valid);
	// For an INT target and a STRING value with +=, the trial addition is invalid and both type
	// names go into the message. If either side is untyped, the operation counts as valid and no
	// error is raised.
	if (!valid) {
		_set_error("Invalid operand types ('" + target_type.to_string() + "' and '" + value_type.to_string() + "') to assignment operator '" + Variant::get_operator_name(vop) + "'.", p_op->line, p_op->column);
	}
	return target_type;
}
