#include "modules/oxscript/oxscript_function.h"

#include "core/class_db.h"
#include "core/object_db.h"
#include "core/variant_internal.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_functions.h"

#include <alloca.h>
#include <pthread.h>

#include <algorithm>
#include <new>

using namespace OXScriptOpcodes;

typedef Variant::CallError CallError;

namespace {

// Script calls nested on this thread.
thread_local int t_call_depth = 0;
// The lowest stack address a new frame may reach on this thread; 0 until
// first asked, 1 when the thread's stack bounds are unknown.
thread_local uintptr_t t_stack_floor = 0;

// Native stack kept free below the deepest script frame for the engine
// code that script code calls.
constexpr uintptr_t NATIVE_STACK_RESERVE = 64 * 1024;

uintptr_t _stack_floor() {
	if (unlikely(t_stack_floor == 0)) {
		t_stack_floor = 1;
		pthread_attr_t attr;
		if (pthread_getattr_np(pthread_self(), &attr) == 0) {
			void *low = nullptr;
			size_t size = 0;
			if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
				t_stack_floor = uintptr_t(low) + NATIVE_STACK_RESERVE;
			}
			pthread_attr_destroy(&attr);
		}
	}
	return t_stack_floor;
}

// True when p_bytes more fit on this thread's stack above the reserve.
bool _native_stack_fits(size_t p_bytes) {
	uintptr_t here = uintptr_t(__builtin_frame_address(0));
	uintptr_t floor = _stack_floor();
	return here > floor && here - floor > p_bytes;
}

// One value of each number type, copied to retype a destination: a copy
// between plain values is inline, so hot arithmetic never leaves this file.
const Variant INT_PROTOTYPE = int64_t(0);
const Variant FLOAT_PROTOTYPE = 0.0;
const Variant BOOL_PROTOTYPE = false;

// Result writers that reuse the destination's payload when it already
// holds the type.
_FORCE_INLINE_ void _put_int(Variant *r_dst, int64_t p_value) {
	if (r_dst->get_type() != Variant::INT) {
		*r_dst = INT_PROTOTYPE;
	}
	*VariantInternal::get_int(r_dst) = p_value;
}

_FORCE_INLINE_ void _put_float(Variant *r_dst, double p_value) {
	if (r_dst->get_type() != Variant::REAL) {
		*r_dst = FLOAT_PROTOTYPE;
	}
	*VariantInternal::get_float(r_dst) = p_value;
}

_FORCE_INLINE_ void _put_bool(Variant *r_dst, bool p_value) {
	if (r_dst->get_type() != Variant::BOOL) {
		*r_dst = BOOL_PROTOTYPE;
	}
	*VariantInternal::get_bool(r_dst) = p_value;
}

// Integer and float arithmetic and comparisons without the operator table.
// Gives exactly what Variant::evaluate gives for these pairs (integer
// arithmetic wraps, x / -1 and x % -1 included); false leaves every other
// case to it, a zero integer divisor among them.
_FORCE_INLINE_ bool _operate_fast(uint32_t p_op, const Variant *p_a, const Variant *p_b, Variant *r_dst) {
	const Variant::Type ta = p_a->get_type();
	const Variant::Type tb = p_b->get_type();
	if (ta == Variant::INT && tb == Variant::INT) {
		const int64_t x = *VariantInternal::get_int(p_a);
		const int64_t y = *VariantInternal::get_int(p_b);
		switch (p_op) {
			case Variant::OP_ADD: _put_int(r_dst, int64_t(uint64_t(x) + uint64_t(y))); return true;
			case Variant::OP_SUBTRACT: _put_int(r_dst, int64_t(uint64_t(x) - uint64_t(y))); return true;
			case Variant::OP_MULTIPLY: _put_int(r_dst, int64_t(uint64_t(x) * uint64_t(y))); return true;
			case Variant::OP_DIVIDE:
				if (y == 0) {
					return false;
				}
				_put_int(r_dst, y == -1 ? int64_t(0 - uint64_t(x)) : x / y);
				return true;
			case Variant::OP_MODULE:
				if (y == 0) {
					return false;
				}
				_put_int(r_dst, y == -1 ? 0 : x % y);
				return true;
			case Variant::OP_BIT_AND: _put_int(r_dst, x & y); return true;
			case Variant::OP_BIT_OR: _put_int(r_dst, x | y); return true;
			case Variant::OP_BIT_XOR: _put_int(r_dst, x ^ y); return true;
			case Variant::OP_EQUAL: _put_bool(r_dst, x == y); return true;
			case Variant::OP_NOT_EQUAL: _put_bool(r_dst, x != y); return true;
			case Variant::OP_LESS: _put_bool(r_dst, x < y); return true;
			case Variant::OP_LESS_EQUAL: _put_bool(r_dst, x <= y); return true;
			case Variant::OP_GREATER: _put_bool(r_dst, x > y); return true;
			case Variant::OP_GREATER_EQUAL: _put_bool(r_dst, x >= y); return true;
			default: return false;
		}
	}
	double x;
	double y;
	if (ta == Variant::REAL) {
		x = *VariantInternal::get_float(p_a);
	} else if (ta == Variant::INT) {
		x = double(*VariantInternal::get_int(p_a));
	} else {
		return false;
	}
	if (tb == Variant::REAL) {
		y = *VariantInternal::get_float(p_b);
	} else if (tb == Variant::INT) {
		y = double(*VariantInternal::get_int(p_b));
	} else {
		return false;
	}
	switch (p_op) {
		case Variant::OP_ADD: _put_float(r_dst, x + y); return true;
		case Variant::OP_SUBTRACT: _put_float(r_dst, x - y); return true;
		case Variant::OP_MULTIPLY: _put_float(r_dst, x * y); return true;
		case Variant::OP_DIVIDE: _put_float(r_dst, x / y); return true;
		case Variant::OP_EQUAL: _put_bool(r_dst, x == y); return true;
		case Variant::OP_NOT_EQUAL: _put_bool(r_dst, x != y); return true;
		case Variant::OP_LESS: _put_bool(r_dst, x < y); return true;
		case Variant::OP_LESS_EQUAL: _put_bool(r_dst, x <= y); return true;
		case Variant::OP_GREATER: _put_bool(r_dst, x > y); return true;
		case Variant::OP_GREATER_EQUAL: _put_bool(r_dst, x >= y); return true;
		default: return false;
	}
}

// The words of the assignment that follows the OPERATOR at p_code when the
// pair is `x = x + y` through a temporary (the temporary being neither
// operand), else 0. The assignment after an OPERATOR is always inside the
// code, since code cannot end on an OPERATOR.
_FORCE_INLINE_ int _string_append_words(const int *p_code) {
	const int a = p_code[2];
	const int b = p_code[3];
	const int tmp = p_code[4];
	if (tmp == a || tmp == b) {
		return 0;
	}
	const int *next = p_code + 5;
	if (next[0] == OPCODE_ASSIGN && next[1] == a && next[2] == tmp) {
		return 3;
	}
	if (next[0] == OPCODE_ASSIGN_TYPED_BUILTIN && next[1] == Variant::STRING && next[2] == a && next[3] == tmp) {
		return 4;
	}
	return 0;
}

// x = x + y; tmp = x for two Strings, appending to x's buffer in place. The
// temporary's share of x's buffer (left by the last round of a loop) is
// dropped first, so x's buffer is its own and grows without a copy.
void _append_in_place(Variant *r_target, const Variant *p_tail, Variant *r_tmp) {
	String *target = VariantInternal::get_string(r_target);
	if (r_tmp->get_type() == Variant::STRING && VariantInternal::get_string(r_tmp)->ptr() == target->ptr()) {
		*r_tmp = Variant();
	}
	*target += *VariantInternal::get_string(p_tail);
	*r_tmp = *r_target;
}

// dst = src. Numbers move through their 8-byte payload, so that a copy of a
// value just written by the fast paths is not a wider load of a narrower store.
_FORCE_INLINE_ void _assign(Variant *r_dst, const Variant *p_src) {
	switch (p_src->get_type()) {
		case Variant::INT: _put_int(r_dst, *VariantInternal::get_int(p_src)); break;
		case Variant::REAL: _put_float(r_dst, *VariantInternal::get_float(p_src)); break;
		default: *r_dst = *p_src; break;
	}
}

// The types a frame's slots mostly hold; none has a destructor.
constexpr uint32_t BARE_TYPES = (1u << Variant::NIL) | (1u << Variant::BOOL) | (1u << Variant::INT) | (1u << Variant::REAL);
static_assert(Variant::VARIANT_MAX <= 32, "a type must fit a bit of a 32-bit set");

// True when the value's type is one of BARE_TYPES.
_FORCE_INLINE_ bool _is_bare(const Variant *p_value) {
	return (BARE_TYPES >> uint32_t(p_value->get_type())) & 1u;
}

// Ends the lives of a frame's p_count slots.
_FORCE_INLINE_ void _destroy_slots(Variant *p_slots, int p_count) {
	for (int i = 0; i < p_count; i++) {
		p_slots[i].~Variant();
	}
}

// dst = a result about to be dropped: numbers through their payload,
// everything else moved.
_FORCE_INLINE_ void _take(Variant *r_dst, Variant &p_src) {
	switch (p_src.get_type()) {
		case Variant::INT: _put_int(r_dst, *VariantInternal::get_int(&p_src)); break;
		case Variant::REAL: _put_float(r_dst, *VariantInternal::get_float(&p_src)); break;
		default: *r_dst = std::move(p_src); break;
	}
}

_FORCE_INLINE_ bool _truth(const Variant *p_value) {
	if (p_value->get_type() == Variant::BOOL) {
		return *VariantInternal::get_bool(p_value);
	}
	return p_value->booleanize();
}

// The object a value holds, or null.
Object *_object_of(const Variant *p_value) {
	return p_value->get_type() == Variant::OBJECT ? p_value->get_object() : nullptr;
}

// True when p_object has an OXScript instance whose chain holds p_script.
bool _object_has_script(const Object *p_object, const OXScript *p_script) {
	OXScriptInstance *instance = OXScriptInstance::of(p_object);
	return instance && p_script && instance->get_oxscript()->inherits_script(p_script);
}

// The value of self or of the class address: the object, counted when it
// is a Reference. The first counted value of a Reference that no holder has
// taken yet would become its only holder and free it at the end of the
// call, so such an object (one still being constructed) reads as nil.
Variant _object_value(Object *p_object) {
	if (p_object->is_reference() && !static_cast<Reference *>(p_object)->is_referenced()) {
		ERR_PRINT("A Reference that no holder has taken yet cannot be used as a value by its script; it reads as nil.");
		return Variant();
	}
	return Variant(p_object);
}

// Calls p_visit(k) for each operand word k of the instruction at p_code
// that is an address; p_words is the instruction's word count.
template <class F>
void _for_each_address(const int *p_code, int p_words, F p_visit) {
	int from = 1; // the first address word
	int to = p_words; // one past the last
	switch (uint32_t(p_code[0])) {
		case OPCODE_OPERATOR: from = 2; break;
		case OPCODE_IS_BUILTIN: p_visit(1); from = 3; break;
		case OPCODE_SET_NAMED:
		case OPCODE_GET_NAMED: p_visit(1); from = 3; break;
		case OPCODE_SET_MEMBER:
		case OPCODE_GET_MEMBER:
		case OPCODE_ASSIGN_TYPED_BUILTIN:
		case OPCODE_CAST_TO_BUILTIN:
		case OPCODE_CONSTRUCT_ARRAY:
		case OPCODE_CONSTRUCT_DICTIONARY: from = 2; break;
		case OPCODE_CONSTRUCT:
		case OPCODE_CALL_BUILT_IN:
		case OPCODE_CALL_SELF_BASE: from = 3; break;
		case OPCODE_CALL:
		case OPCODE_CALL_RETURN: p_visit(2); from = 4; break;
		case OPCODE_JUMP_IF:
		case OPCODE_JUMP_IF_NOT: to = 2; break;
		case OPCODE_ITERATE_BEGIN:
		case OPCODE_ITERATE: p_visit(1); p_visit(2); from = 4; break;
		case OPCODE_JUMP:
		case OPCODE_LINE:
		case OPCODE_CLEAR_STACK: to = 0; break;
		default: break; // every operand is an address
	}
	for (int k = from; k < to; k++) {
		p_visit(k);
	}
}

} // namespace

// The frame of one running call.
struct OXScriptFunction::Frame {
	Variant *bases[ADDR_TYPE_MAX + 1]; // where index 0 of each address type is
	uint32_t limits[ADDR_TYPE_MAX + 1]; // indexes below this resolve through bases
	Variant *stack = nullptr; // the function's stack slots
	const Variant **call_args = nullptr; // argument pointers for calls made
	OXScriptInstance *instance = nullptr; // the instance, null for a static call
	OXScript *script = nullptr; // the instance's script, or the function's own
	CallState *state = nullptr; // the resumed state, null for a fresh call
	int defarg = 0; // trailing arguments the caller omitted
	int line = 0; // the current line
	// True while every slot and the three values below hold values of
	// BARE_TYPES, so that none needs a destructor at the end. Only the
	// instructions run under OX_BARE_CASE keep it; each of them tells when it
	// leaves another type, as _resolve_slow does when it makes self or the
	// class value.
	bool bare = true;
	// The three values live in unions so that a bare frame skips their
	// destructors.
	union {
		Variant self; // the owner object, made on first use
	};
	union {
		Variant class_value; // the script object, made on first use
	};
	union {
		Variant nil; // what the nil address names
	};

	Frame() {
		new (&self) Variant();
		new (&class_value) Variant();
		new (&nil) Variant();
	}
	~Frame() {
		if (!bare) {
			self.~Variant();
			class_value.~Variant();
			nil.~Variant();
		}
	}
};

// --- Installing code ---

Error OXScriptFunction::_verify() const {
	const int size = int(code.size());
	const int names = int(global_names.size());
	std::vector<bool> starts(size + 1, false);
	std::vector<int> targets;
	bool has_default_jump = false;
	int ip = 0;
	int last = -1;
	while (ip < size) {
		const int *w = code.data() + ip;
		const uint32_t op = uint32_t(w[0]);
		ERR_FAIL_COND_V(op >= OPCODE_MAX, ERR_INVALID_DATA);
		int words = opcode_fixed_words(op);
		int n = 0;
		if (words == 0) {
			// The count operand sits before the addresses; read it only when present.
			const int count_at = (op == OPCODE_CALL_BUILT_IN || op == OPCODE_CALL_SELF_BASE || op == OPCODE_CONSTRUCT) ? 2 : 1;
			ERR_FAIL_COND_V(ip + count_at >= size, ERR_INVALID_DATA);
			n = w[count_at];
			ERR_FAIL_COND_V(n < 0 || n > int(ADDR_MASK), ERR_INVALID_DATA);
			switch (op) {
				case OPCODE_CONSTRUCT: words = 4 + n; break;
				case OPCODE_CONSTRUCT_ARRAY: words = 3 + n; break;
				case OPCODE_CONSTRUCT_DICTIONARY: words = 3 + 2 * n; break;
				case OPCODE_CALL: words = 4 + n; break;
				case OPCODE_CALL_RETURN: words = 5 + n; break;
				default: words = 4 + n; break; // CALL_BUILT_IN, CALL_SELF_BASE
			}
			if (op != OPCODE_CONSTRUCT_ARRAY && op != OPCODE_CONSTRUCT_DICTIONARY) {
				ERR_FAIL_COND_V(n > _call_size, ERR_INVALID_DATA);
			}
		}
		ERR_FAIL_COND_V(words > size - ip, ERR_INVALID_DATA);
		starts[ip] = true;
		switch (op) {
			case OPCODE_OPERATOR: ERR_FAIL_COND_V(uint32_t(w[1]) >= uint32_t(Variant::OP_MAX), ERR_INVALID_DATA); break;
			case OPCODE_SET_NAMED:
			case OPCODE_GET_NAMED: ERR_FAIL_COND_V(w[2] < 0 || w[2] >= names, ERR_INVALID_DATA); break;
			case OPCODE_SET_MEMBER:
			case OPCODE_GET_MEMBER:
			case OPCODE_CALL_SELF_BASE: ERR_FAIL_COND_V(w[1] < 0 || w[1] >= names, ERR_INVALID_DATA); break;
			case OPCODE_CALL:
			case OPCODE_CALL_RETURN: ERR_FAIL_COND_V(w[3] < 0 || w[3] >= names, ERR_INVALID_DATA); break;
			case OPCODE_ASSIGN_TYPED_BUILTIN:
			case OPCODE_CAST_TO_BUILTIN:
			case OPCODE_CONSTRUCT: ERR_FAIL_COND_V(uint32_t(w[1]) >= uint32_t(Variant::VARIANT_MAX), ERR_INVALID_DATA); break;
			case OPCODE_CALL_BUILT_IN: ERR_FAIL_COND_V(uint32_t(w[1]) >= uint32_t(OXScriptFunctions::FUNC_MAX), ERR_INVALID_DATA); break;
			case OPCODE_JUMP: targets.push_back(w[1]); break;
			case OPCODE_JUMP_IF:
			case OPCODE_JUMP_IF_NOT: targets.push_back(w[2]); break;
			case OPCODE_ITERATE_BEGIN:
			case OPCODE_ITERATE: targets.push_back(w[3]); break;
			case OPCODE_JUMP_TO_DEF_ARGUMENT: has_default_jump = true; break;
			case OPCODE_CLEAR_STACK: ERR_FAIL_COND_V(w[1] < 0 || w[2] < 0 || int64_t(w[1]) + w[2] > _stack_size, ERR_INVALID_DATA); break;
			default: break;
		}
		last = int(op);
		ip += words;
	}
	// Execution never runs past the end: the last instruction leaves the function or jumps.
	ERR_FAIL_COND_V(last != OPCODE_END && last != OPCODE_RETURN && last != OPCODE_JUMP && last != OPCODE_CALL_SELF, ERR_INVALID_DATA);
	ERR_FAIL_COND_V(has_default_jump && default_arguments.empty(), ERR_INVALID_DATA);
	targets.insert(targets.end(), default_arguments.begin(), default_arguments.end());
	for (int target : targets) {
		ERR_FAIL_COND_V(target < 0 || target >= size || !starts[target], ERR_INVALID_DATA);
	}
	return OK;
}

void OXScriptFunction::_index_call_sites() {
	call_site_index.assign(code.size(), -1);
	int sites = 0;
	for (int ip = 0; ip < int(code.size());) {
		const uint32_t op = uint32_t(code[ip]);
		if (op == OPCODE_CALL || op == OPCODE_CALL_RETURN) {
			call_site_index[ip] = sites++;
		}
		ip += instruction_words(code.data() + ip);
	}
	call_sites.reset(new CallSite[size_t(sites)]);
}

Error OXScriptFunction::setup(Code &&p_code) {
	name = p_code.name;
	_static = p_code.is_static;
	rpc_mode = p_code.rpc_mode;
	_argument_count = p_code.argument_count;
	argument_types = std::move(p_code.argument_types);
	return_type = p_code.return_type;
	code = std::move(p_code.code);
	constants = std::move(p_code.constants);
	global_names = std::move(p_code.global_names);
	default_arguments = std::move(p_code.default_arguments);
	_default_arg_count = default_arguments.empty() ? 0 : int(default_arguments.size()) - 1;
	_stack_size = p_code.stack_size;
	_call_size = p_code.call_size;
	_initial_line = p_code.initial_line;

	Error err = OK;
	if (_stack_size < 0 || _stack_size > int(ADDR_MASK) || _call_size < 0 || _call_size > int(ADDR_MASK) ||
			_argument_count < 0 || _argument_count > _stack_size || _default_arg_count > _argument_count ||
			(!argument_types.empty() && int(argument_types.size()) != _argument_count)) {
		err = ERR_INVALID_DATA;
	} else if (!code.empty()) {
		err = _verify();
	}
	if (err != OK) {
		code.clear();
		run_code.clear();
		call_site_index.clear();
		call_sites.reset();
		_address_types = 0;
		_function_changed();
		return err;
	}
	_index_call_sites();
	_encode_addresses();
	_function_changed();
	return OK;
}

// Call sites remember whether their target takes their argument count;
// new code in a function they may have found makes them look again.
void OXScriptFunction::_function_changed() {
	OXScript::function_epoch.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t OXScriptFunction::_encode_address(uint32_t p_address) const {
	const uint32_t type = p_address >> ADDR_BITS;
	const uint32_t index = p_address & ADDR_MASK;
	if ((type == ADDR_TYPE_STACK || type == ADDR_TYPE_STACK_VARIABLE) && index < uint32_t(_stack_size)) {
		return index * uint32_t(sizeof(Variant));
	}
	if (type == ADDR_TYPE_LOCAL_CONSTANT && index < constants.size()) {
		return RUN_CONSTANT | (index * uint32_t(sizeof(Variant)));
	}
	return RUN_OTHER | (std::min(type, uint32_t(ADDR_TYPE_MAX)) << ADDR_BITS) | index;
}

void OXScriptFunction::_encode_addresses() {
	run_code = code;
	_address_types = 0;
	for (int ip = 0; ip < int(code.size());) {
		const int words = instruction_words(code.data() + ip);
		_for_each_address(code.data() + ip, words, [&](int k) {
			const uint32_t word = _encode_address(uint32_t(code[ip + k]));
			run_code[ip + k] = int(word);
			if (word & RUN_OTHER) {
				_address_types |= 1u << ((word >> ADDR_BITS) & 0x7f);
			}
		});
		ip += words;
	}
}

// --- Read accessors ---

Variant OXScriptFunction::get_constant(int p_idx) const {
	if (p_idx < 0 || p_idx >= int(constants.size())) {
		return "<errconst>";
	}
	return constants[p_idx];
}

StringName OXScriptFunction::get_global_name(int p_idx) const {
	if (p_idx < 0 || p_idx >= int(global_names.size())) {
		return "<errgname>";
	}
	return global_names[p_idx];
}

int OXScriptFunction::get_default_argument_addr(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(default_arguments.size()), -1);
	return default_arguments[p_idx];
}

OXScriptDataType OXScriptFunction::get_argument_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(argument_types.size()), OXScriptDataType());
	return argument_types[p_idx];
}

std::vector<std::pair<StringName, int>> OXScriptFunction::debug_get_stack_member_state(int p_line) const {
	std::vector<StringName> order; // identifiers by first appearance
	std::vector<std::vector<int>> positions; // their position stacks, in the same order
	for (const StackDebug &sd : stack_debug) {
		if (sd.line > p_line) {
			break;
		}
		auto it = std::find(order.begin(), order.end(), sd.identifier);
		size_t at = size_t(it - order.begin());
		if (it == order.end()) {
			order.push_back(sd.identifier);
			positions.emplace_back();
		}
		if (sd.added) {
			positions[at].push_back(sd.pos);
		} else if (!positions[at].empty()) {
			positions[at].pop_back();
		}
	}
	std::vector<std::pair<StringName, int>> result;
	for (size_t i = 0; i < order.size(); i++) {
		if (!positions[i].empty()) {
			result.emplace_back(order[i], positions[i].back());
		}
	}
	return result;
}

int OXScriptFunction::get_call_depth() {
	return t_call_depth;
}

// --- Entering and leaving calls ---

bool OXScriptFunction::_check_arguments(const Variant **p_args, int p_argcount, Variant *p_stack, CallError &r_error) const {
	for (int i = 0; i < p_argcount; i++) {
		const Variant &value = *p_args[i];
		if (i >= int(argument_types.size()) || !argument_types[i].has_type) {
			p_stack[i] = value;
			continue;
		}
		const OXScriptDataType &type = argument_types[i];
		bool ok = true;
		if (type.kind == OXScriptDataType::BUILTIN) {
			if (value.get_type() == type.builtin_type) {
				p_stack[i] = value;
			} else if (Variant::can_convert_strict(value.get_type(), type.builtin_type)) {
				const Variant *from[1] = { &value };
				CallError ce;
				p_stack[i] = Variant::construct(type.builtin_type, from, 1, ce, true);
				ok = ce.error == CallError::CALL_OK;
			} else {
				ok = false;
			}
			if (!ok) {
				r_error.expected = type.builtin_type;
			}
		} else {
			// Classes accept nil and null objects; other objects must match.
			Object *object = _object_of(&value);
			if (value.get_type() != Variant::NIL && value.get_type() != Variant::OBJECT) {
				ok = false;
			} else if (object && type.kind == OXScriptDataType::NATIVE) {
				ok = ClassDB::is_parent_class(object->get_class_name(), type.native_type);
			} else if (object) {
				ok = _object_has_script(object, type.script_type);
			}
			if (ok) {
				p_stack[i] = value;
			} else {
				r_error.expected = Variant::OBJECT;
			}
		}
		if (!ok) {
			r_error.error = CallError::CALL_INVALID_ARGUMENT;
			r_error.argument = i;
			return false;
		}
	}
	return true;
}

Variant OXScriptFunction::call(OXScriptInstance *p_instance, const Variant **p_args, int p_argcount, CallError &r_error, CallState *p_state) {
	Variant ret;
	_checked_call(p_instance, p_args, p_argcount, r_error, p_state, ret);
	return ret;
}

void OXScriptFunction::_checked_call(OXScriptInstance *p_instance, const Variant **p_args, int p_argcount, CallError &r_error, CallState *p_state, Variant &r_ret) {
	r_error.error = CallError::CALL_OK;
	if (code.empty()) {
		r_ret = Variant();
		return;
	}
	if (!p_state) {
		if (!p_instance && !_static) {
			// Member code needs an owner; without one the call is refused.
			r_error.error = CallError::CALL_INSTANCE_IS_NULL;
			r_ret = Variant();
			return;
		}
		if (p_argcount > _argument_count) {
			r_error.error = CallError::CALL_TOO_MANY_ARGUMENTS;
			r_error.argument = _argument_count;
			r_ret = Variant();
			return;
		}
		if (p_argcount < _argument_count - _default_arg_count) {
			r_error.error = CallError::CALL_TOO_FEW_ARGUMENTS;
			r_error.argument = _argument_count - _default_arg_count;
			r_ret = Variant();
			return;
		}
	}
	_call(p_instance, p_args, p_argcount, r_error, p_state, r_ret);
}

bool OXScriptFunction::_accepts_count(int p_argcount) const {
	return !code.empty() && p_argcount <= _argument_count && p_argcount >= _argument_count - _default_arg_count;
}

void OXScriptFunction::_call(OXScriptInstance *p_instance, const Variant **p_args, int p_argcount, CallError &r_error, CallState *p_state, Variant &r_ret) {
	OXScriptLanguage *const language = OXScriptLanguage::get_singleton();
	const int depth_limit = language ? language->get_max_call_stack() : 1024;
	if (unlikely(t_call_depth >= depth_limit)) {
		ERR_PRINT("Script call depth limit (" + itos(depth_limit) + ") reached calling '" + String(name) + "'; the call returns nil.");
		r_ret = Variant();
		return;
	}
	const size_t stack_bytes = p_state ? 0 : sizeof(Variant) * size_t(_stack_size);
	const size_t call_bytes = sizeof(const Variant *) * size_t(_call_size);
	if (unlikely(!_native_stack_fits(stack_bytes + call_bytes + 64))) {
		ERR_PRINT("Native stack exhausted calling script function '" + String(name) + "'; the call returns nil.");
		r_ret = Variant();
		return;
	}

	Frame f;
	if (p_state) {
		f.bare = false;
		f.stack = p_state->stack;
		f.instance = p_instance;
		f.script = p_state->script.ptr();
		f.defarg = p_state->defarg;
		f.line = p_state->line;
		f.state = p_state;
	} else {
		// Cache-line aligned, so that how slots straddle lines does not
		// depend on where the native stack happens to stand.
		f.stack = reinterpret_cast<Variant *>((uintptr_t(alloca(stack_bytes + 64)) + 63) & ~uintptr_t(63));
		const int copied = argument_types.empty() ? p_argcount : 0; // untyped arguments are copied as they are
		for (int i = 0; i < copied; i++) {
			new (&f.stack[i]) Variant(*p_args[i]);
			if (!_is_bare(p_args[i])) {
				f.bare = false;
			}
		}
		for (int i = copied; i < _stack_size; i++) {
			new (&f.stack[i]) Variant();
		}
		if (!copied && p_argcount) {
			f.bare = false; // converted values of any type
			if (!_check_arguments(p_args, p_argcount, f.stack, r_error)) {
				_destroy_slots(f.stack, _stack_size);
				r_ret = Variant();
				return;
			}
		}
		f.instance = p_instance;
		f.script = p_instance ? p_instance->get_oxscript() : _script;
		f.defarg = _argument_count - p_argcount;
		f.line = _initial_line;
	}
	f.call_args = static_cast<const Variant **>(alloca(call_bytes + 1));

	// A zero limit sends every address of its type to _resolve_slow, which
	// never reads the base; so only the bases of types the code uses are
	// set. Stack slots and local constants in range never come here (their
	// run addresses are offsets), and those out of range must reach
	// _resolve_slow's report.
	for (uint32_t &limit : f.limits) {
		limit = 0;
	}
	if ((_address_types & (1u << ADDR_TYPE_MEMBER)) && f.instance) {
		f.bases[ADDR_TYPE_MEMBER] = f.instance->members.data();
		f.limits[ADDR_TYPE_MEMBER] = uint32_t(f.instance->members.size());
	}
	if ((_address_types & (1u << ADDR_TYPE_GLOBAL)) && language) {
		f.bases[ADDR_TYPE_GLOBAL] = language->get_global_array();
		f.limits[ADDR_TYPE_GLOBAL] = uint32_t(language->get_global_count());
	}
	f.bases[ADDR_TYPE_NIL] = &f.nil;
	f.limits[ADDR_TYPE_NIL] = 1;

	t_call_depth++;
	_run(f, r_ret);
	t_call_depth--;

	// Values moved into a new state by a yield are nil here already.
	if (!f.bare) {
		_destroy_slots(f.stack, _stack_size);
	}
	if (p_state) {
		p_state->stack_live = false;
	}
}

// --- Addresses ---

Variant *OXScriptFunction::_resolve_slow(Frame &p_frame, uint32_t p_address) const {
	const uint32_t type = p_address >> ADDR_BITS;
	const uint32_t index = p_address & ADDR_MASK;
	const int64_t idx = index; // for the index reports
	switch (type) {
		case ADDR_TYPE_SELF:
			p_frame.bare = false;
			if (p_frame.instance && p_frame.self.get_type() == Variant::NIL) {
				p_frame.self = _object_value(p_frame.instance->get_owner());
			}
			p_frame.bases[ADDR_TYPE_SELF] = &p_frame.self;
			p_frame.limits[ADDR_TYPE_SELF] = 1;
			return &p_frame.self;
		case ADDR_TYPE_CLASS:
			p_frame.bare = false;
			if (p_frame.script && p_frame.class_value.get_type() == Variant::NIL) {
				p_frame.class_value = _object_value(p_frame.script);
			}
			p_frame.bases[ADDR_TYPE_CLASS] = &p_frame.class_value;
			p_frame.limits[ADDR_TYPE_CLASS] = 1;
			return &p_frame.class_value;
		case ADDR_TYPE_NIL:
			return &p_frame.nil;
		case ADDR_TYPE_MEMBER:
			ERR_FAIL_COND_V(!p_frame.instance, nullptr);
			ERR_FAIL_INDEX_V(idx, int64_t(p_frame.instance->members.size()), nullptr);
			return nullptr;
		case ADDR_TYPE_CLASS_CONSTANT: {
			const Variant *value = nullptr;
			if (index < global_names.size() && p_frame.script) {
				value = p_frame.script->find_constant(global_names[index]);
			}
			if (!value) {
				ERR_FAIL_V(__null);
			}
			// Constants are only read by compiled code.
			return const_cast<Variant *>(value);
		}
		case ADDR_TYPE_LOCAL_CONSTANT:
			ERR_FAIL_INDEX_V(idx, int64_t(constants.size()), nullptr);
			return nullptr;
		case ADDR_TYPE_STACK:
		case ADDR_TYPE_STACK_VARIABLE:
			ERR_FAIL_INDEX_V(idx, int64_t(_stack_size), nullptr);
			return nullptr;
		case ADDR_TYPE_GLOBAL:
			ERR_FAIL_INDEX_V(idx, int64_t(p_frame.limits[ADDR_TYPE_GLOBAL]), nullptr);
			return nullptr;
		default: // named globals and unknown types
			ERR_FAIL_V(__null);
	}
}

// --- Calls made by the code ---

_FORCE_INLINE_ OXScriptFunction *OXScriptFunction::_cached_target(int p_ip, const OXScript *p_script, const StringName &p_name, int p_argcount, bool &r_fits) const {
	CallSite &site = call_sites[call_site_index[p_ip]];
	const uint64_t epoch = OXScript::function_epoch.load(std::memory_order_acquire);
	uint32_t version = site.version.load(std::memory_order_acquire);
	if (likely(!(version & 1))) {
		const OXScript *script = site.script.load(std::memory_order_relaxed);
		const uint64_t resolved = site.epoch.load(std::memory_order_relaxed);
		OXScriptFunction *target = site.target.load(std::memory_order_relaxed);
		const bool fits = site.fits.load(std::memory_order_relaxed);
		std::atomic_thread_fence(std::memory_order_acquire);
		if (likely(site.version.load(std::memory_order_relaxed) == version && script == p_script && resolved == epoch)) {
			r_fits = fits;
			return target;
		}
	}
	return _resolve_target(site, version, epoch, p_script, p_name, p_argcount, r_fits);
}

OXScriptFunction *OXScriptFunction::_resolve_target(CallSite &r_site, uint32_t p_version, uint64_t p_epoch, const OXScript *p_script, const StringName &p_name, int p_argcount, bool &r_fits) const {
	OXScriptFunction *found = p_script->find_function(p_name);
	r_fits = found && found->_accepts_count(p_argcount);
	// Another thread writing the site meanwhile keeps its entry.
	if (!(p_version & 1) && r_site.version.compare_exchange_strong(p_version, p_version + 1, std::memory_order_acquire)) {
		std::atomic_thread_fence(std::memory_order_release);
		r_site.script.store(p_script, std::memory_order_relaxed);
		r_site.epoch.store(p_epoch, std::memory_order_relaxed);
		r_site.target.store(found, std::memory_order_relaxed);
		r_site.fits.store(r_fits, std::memory_order_relaxed);
		r_site.version.store(p_version + 2, std::memory_order_release);
	}
	return found;
}

bool OXScriptFunction::_call_parent(Frame &p_frame, const StringName &p_name, const Variant **p_args, int p_argcount, Variant *r_dst) const {
	for (const OXScript *s = _script ? _script->get_base() : nullptr; s; s = s->get_base()) {
		if (OXScriptFunction *f = s->get_own_function(p_name)) {
			CallError error;
			Variant result = f->call(p_frame.instance, p_args, p_argcount, error);
			if (error.error != CallError::CALL_OK) {
				return false;
			}
			*r_dst = std::move(result);
			return true;
		}
	}
	const bool is_init = p_name == "_init";
	if (!_script || _script->get_native_base().is_null()) {
		return is_init;
	}
	if (is_init) {
		return true;
	}
	if (!p_frame.instance) {
		return false;
	}
	Object *owner = p_frame.instance->get_owner();
	MethodBind *method = ClassDB::get_method(owner->get_class_name(), p_name);
	if (!method) {
		return false;
	}
	CallError error;
	Variant result = method->call(owner, p_args, p_argcount, error);
	if (error.error != CallError::CALL_OK) {
		return false;
	}
	*r_dst = std::move(result);
	return true;
}

OXScriptFunctionState *OXScriptFunction::_suspend(Frame &p_frame, int p_resume_ip) {
	OXScriptFunctionState *st = memnew(OXScriptFunctionState);
	st->function = this;
	CallState &cs = st->state;
	cs.stack = static_cast<Variant *>(::operator new(sizeof(Variant) * size_t(std::max(_stack_size, 1)), std::align_val_t(64)));
	for (int i = 0; i < _stack_size; i++) {
		new (&cs.stack[i]) Variant(std::move(p_frame.stack[i]));
	}
	cs.stack_size = _stack_size;
	cs.stack_live = true;
	cs.script = Ref<OXScript>(p_frame.script);
	cs.function_name = name;
	cs.instance = p_frame.instance;
	cs.instance_id = p_frame.instance ? p_frame.instance->get_owner()->get_instance_id() : 0;
	cs.ip = p_resume_ip;
	cs.line = p_frame.line;
	cs.defarg = p_frame.defarg;
	cs.thread_id = Thread::get_caller_id();
	return st;
}

// The connection to a counted source holds the state; the state's stack
// must not hold the source back. Dropping the slots may free the source
// (and its connection) when nothing else holds it: then no one can emit
// the signal any more, and the state goes with its last outside holder.
void OXScriptFunction::_release_awaited(CallState &p_state, Object *p_source) {
	if (!p_source->is_reference()) {
		return;
	}
	p_state.awaited_id = p_source->get_instance_id();
	for (int i = 0; i < p_state.stack_size; i++) {
		if (p_state.stack[i].get_type() == Variant::OBJECT && _object_of(&p_state.stack[i]) == p_source) {
			p_state.awaited_slots.push_back(i);
		}
	}
	for (int slot : p_state.awaited_slots) {
		p_state.stack[slot] = Variant();
	}
}

// --- The instruction loop ---

#if defined(__GNUC__) && !defined(OX_NO_COMPUTED_GOTO)
#define OX_COMPUTED_GOTO
#endif

// Resolves the run address at pc + m_offset into m_var: a stack slot or a
// local constant directly, anything else through the frame's tables; an
// address that cannot be resolved ends the function.
#define OX_ADDR(m_var, m_offset)                                                                        \
	Variant *m_var;                                                                                     \
	{                                                                                                   \
		const uint32_t _word = uint32_t(pc[(m_offset)]);                                                \
		if (likely(!(_word & RUN_OTHER))) {                                                             \
			m_var = reinterpret_cast<Variant *>(((_word & RUN_CONSTANT) ? constant_base : stack_base) + \
					(_word & RUN_OFFSET_MASK));                                                         \
		} else {                                                                                        \
			const uint32_t _type = (_word >> ADDR_BITS) & 0x7f;                                         \
			const uint32_t _index = _word & ADDR_MASK;                                                  \
			if (likely(_index < f.limits[_type])) {                                                     \
				m_var = f.bases[_type] + _index;                                                        \
			} else {                                                                                    \
				m_var = _resolve_slow(f, _word & ~RUN_OTHER);                                           \
				if (unlikely(!m_var)) {                                                                 \
					goto end;                                                                           \
				}                                                                                       \
			}                                                                                           \
		}                                                                                               \
	}

// An instruction under OX_CASE may leave any value in a slot, so it marks
// the frame as not bare; one under OX_BARE_CASE leaves only BARE_TYPES in
// slots unless it marks the frame itself.
// A computed goto runs no destructors of the scope it leaves, so every value
// with a destructor that an opcode makes lives in an inner block (or is a
// temporary of one statement) that has ended before OX_NEXT.
#ifdef OX_COMPUTED_GOTO
#define OX_SWITCH() goto *dispatch_table[pc[0]];
#define OX_CASE(m_name) \
	ox_op_##m_name:     \
	f.bare = false;
#define OX_BARE_CASE(m_name) ox_op_##m_name:
#define OX_NEXT() goto *dispatch_table[pc[0]]
#else
#define OX_SWITCH() switch (uint32_t(pc[0]))
#define OX_CASE(m_name)      \
	case OPCODE_##m_name: \
		f.bare = false;
#define OX_BARE_CASE(m_name) case OPCODE_##m_name:
#define OX_NEXT() continue
#endif

void OXScriptFunction::_run(Frame &f, Variant &r_ret) {
#ifdef OX_COMPUTED_GOTO
	static const void *const dispatch_table[OPCODE_MAX] = {
#define OX_OPCODE_LABEL(m_name, m_words) &&ox_op_##m_name,
		OX_OPCODES(OX_OPCODE_LABEL)
#undef OX_OPCODE_LABEL
	};
#endif
	const int *const cp = run_code.data();
	char *const stack_base = reinterpret_cast<char *>(f.stack);
	char *const constant_base = reinterpret_cast<char *>(const_cast<Variant *>(constants.data()));
	const int *pc = cp + (f.state ? f.state->ip : 0);

	for (;;) {
		OX_SWITCH() {
			OX_BARE_CASE(OPERATOR) {
				OX_ADDR(a, 2);
				OX_ADDR(b, 3);
				OX_ADDR(dst, 4);
				const uint32_t op = uint32_t(pc[1]);
				if (op == Variant::OP_ADD && a->get_type() == Variant::STRING && b->get_type() == Variant::STRING) {
					const int assign_words = _string_append_words(pc);
					if (assign_words) {
						f.bare = false;
						_append_in_place(a, b, dst);
						pc += 5 + assign_words;
						OX_NEXT();
					}
				}
				if (!_operate_fast(op, a, b, dst)) {
					// Evaluated into a fresh value: a failed operator leaves nil,
					// not what the slot held before, or what it produced (the
					// message of a failed string format).
					bool valid;
					Variant result;
					Variant::evaluate(Variant::Operator(op), *a, *b, result, valid);
					if (!_is_bare(&result)) {
						f.bare = false;
					}
					*dst = std::move(result);
				}
				// An assignment of the result, as `x = x op y` makes, runs here
				// without a dispatch of its own.
				if (pc[5] == OPCODE_ASSIGN && pc[7] == pc[4]) {
					OX_ADDR(target, 6);
					_assign(target, dst);
					pc += 8;
					OX_NEXT();
				}
				pc += 5;
				OX_NEXT();
			}
			OX_BARE_CASE(EXTENDS_TEST) {
				OX_ADDR(value, 1);
				OX_ADDR(klass, 2);
				OX_ADDR(dst, 3);
				bool result = false;
				Object *object = _object_of(value);
				Object *class_object = _object_of(klass);
				if (object && class_object) {
					if (OXScript *script = Object::cast_to<OXScript>(class_object)) {
						result = _object_has_script(object, script);
					} else if (OXScriptNativeClass *native = Object::cast_to<OXScriptNativeClass>(class_object)) {
						result = ClassDB::is_parent_class(object->get_class_name(), native->get_name());
					}
				}
				*dst = result;
				pc += 4;
				OX_NEXT();
			}
			OX_BARE_CASE(IS_BUILTIN) {
				OX_ADDR(value, 1);
				OX_ADDR(dst, 3);
				*dst = int(value->get_type()) == pc[2];
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(SET) {
				OX_ADDR(base, 1);
				OX_ADDR(index, 2);
				OX_ADDR(value, 3);
				bool valid;
				base->set(*index, *value, &valid);
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(GET) {
				OX_ADDR(base, 1);
				OX_ADDR(index, 2);
				OX_ADDR(dst, 3);
				bool valid;
				*dst = base->get(*index, &valid);
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(SET_NAMED) {
				OX_ADDR(base, 1);
				OX_ADDR(value, 3);
				bool valid;
				base->set_named(global_names[pc[2]], *value, &valid);
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(GET_NAMED) {
				OX_ADDR(base, 1);
				OX_ADDR(dst, 3);
				bool valid;
				*dst = base->get_named(global_names[pc[2]], &valid);
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(SET_MEMBER) {
				OX_ADDR(value, 2);
				if (!f.instance) {
					goto end;
				}
				bool valid;
				ClassDB::set_property(f.instance->get_owner(), global_names[pc[1]], *value, &valid);
				pc += 3;
				OX_NEXT();
			}
			OX_CASE(GET_MEMBER) {
				OX_ADDR(dst, 2);
				if (!f.instance) {
					goto end;
				}
				ClassDB::get_property(f.instance->get_owner(), global_names[pc[1]], *dst);
				pc += 3;
				OX_NEXT();
			}
			OX_BARE_CASE(ASSIGN) {
				OX_ADDR(dst, 1);
				OX_ADDR(src, 2);
				if (unlikely(!_is_bare(src))) {
					f.bare = false;
				}
				_assign(dst, src);
				pc += 3;
				OX_NEXT();
			}
			OX_BARE_CASE(ASSIGN_TRUE) {
				OX_ADDR(dst, 1);
				*dst = true;
				pc += 2;
				OX_NEXT();
			}
			OX_BARE_CASE(ASSIGN_FALSE) {
				OX_ADDR(dst, 1);
				*dst = false;
				pc += 2;
				OX_NEXT();
			}
			// The three share the marking of the last.
			OX_BARE_CASE(ASSIGN_TYPED_BUILTIN)
			OX_BARE_CASE(ASSIGN_TYPED_NATIVE)
			OX_CASE(ASSIGN_TYPED_SCRIPT) {
				OX_ADDR(dst, 2);
				OX_ADDR(src, 3);
				*dst = *src;
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(CAST_TO_BUILTIN) {
				OX_ADDR(src, 2);
				OX_ADDR(dst, 3);
				const Variant *from[1] = { src };
				CallError error;
				*dst = Variant::construct(Variant::Type(pc[1]), from, 1, error, false);
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(CAST_TO_NATIVE) {
				OX_ADDR(klass, 1);
				OX_ADDR(src, 2);
				OX_ADDR(dst, 3);
				Object *object = _object_of(src);
				OXScriptNativeClass *native = Object::cast_to<OXScriptNativeClass>(_object_of(klass));
				if (object && (!native || !ClassDB::is_parent_class(object->get_class_name(), native->get_name()))) {
					*dst = Variant();
				} else {
					*dst = *src;
				}
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(CAST_TO_SCRIPT) {
				OX_ADDR(klass, 1);
				OX_ADDR(src, 2);
				OX_ADDR(dst, 3);
				Object *object = _object_of(src);
				OXScript *script = Object::cast_to<OXScript>(_object_of(klass));
				if (object && _object_has_script(object, script)) {
					*dst = *src;
				} else {
					*dst = Variant();
				}
				pc += 4;
				OX_NEXT();
			}
			OX_CASE(CONSTRUCT) {
				const int n = pc[2];
				for (int i = 0; i < n; i++) {
					OX_ADDR(arg, 3 + i);
					f.call_args[i] = arg;
				}
				OX_ADDR(dst, 3 + n);
				CallError error;
				*dst = Variant::construct(Variant::Type(pc[1]), f.call_args, n, error, false);
				pc += 4 + n;
				OX_NEXT();
			}
			OX_CASE(CONSTRUCT_ARRAY) {
				const int n = pc[1];
				{
					Array array;
					array.resize(n);
					for (int i = 0; i < n; i++) {
						OX_ADDR(element, 2 + i);
						array.set(i, *element);
					}
					OX_ADDR(dst, 2 + n);
					*dst = array;
				}
				pc += 3 + n;
				OX_NEXT();
			}
			OX_CASE(CONSTRUCT_DICTIONARY) {
				const int n = pc[1];
				{
					Dictionary dictionary;
					for (int i = 0; i < n; i++) {
						OX_ADDR(key, 2 + 2 * i);
						OX_ADDR(value, 3 + 2 * i);
						dictionary[*key] = *value;
					}
					OX_ADDR(dst, 2 + 2 * n);
					*dst = dictionary;
				}
				pc += 3 + 2 * n;
				OX_NEXT();
			}
			OX_BARE_CASE(CALL)
			OX_BARE_CASE(CALL_RETURN) {
				const bool keep = pc[0] == OPCODE_CALL_RETURN;
				const int n = pc[1];
				const StringName &method = global_names[pc[3]];
				for (int i = 0; i < n; i++) {
					OX_ADDR(arg, 4 + i);
					f.call_args[i] = arg;
				}
				Variant *dst = nullptr;
				if (keep) {
					OX_ADDR(d, 4 + n);
					dst = d;
				}
				// Calls on self, on the script and on objects with an OXScript
				// instance go straight to the function this site resolved.
				OXScriptInstance *callee_instance = nullptr;
				const OXScript *callee_script = nullptr;
				Variant *base = nullptr;
				const uint32_t base_word = uint32_t(pc[2]);
				const uint32_t base_type = (base_word & RUN_OTHER) ? (base_word >> ADDR_BITS) & 0x7f : uint32_t(ADDR_TYPE_STACK);
				if (base_type == ADDR_TYPE_SELF && f.instance) {
					callee_instance = f.instance;
					callee_script = f.instance->get_oxscript();
				} else if (base_type == ADDR_TYPE_CLASS) {
					callee_script = f.script;
				} else {
					OX_ADDR(b, 2);
					base = b;
					if (Object *object = _object_of(b)) {
						callee_instance = OXScriptInstance::of(object);
						callee_script = callee_instance ? callee_instance->get_oxscript() : nullptr;
					}
				}
				bool fits = false;
				OXScriptFunction *target = callee_script ? _cached_target(int(pc - cp), callee_script, method, n, fits) : nullptr;
				if (!target && !base) {
					OX_ADDR(b, 2);
					base = b;
				}
				if (target) {
					// The callee writes its result straight into the destination.
					// A target the site found to take this many arguments is
					// entered without checking the count again.
					CallError error;
					Variant unused;
					Variant &result = dst ? *dst : unused;
					if (likely(fits && (callee_instance || target->_static))) {
						target->_call(callee_instance, f.call_args, n, error, nullptr, result);
					} else {
						target->_checked_call(callee_instance, f.call_args, n, error, nullptr, result);
					}
				} else {
					CallError error;
					Variant result = base->call(method, f.call_args, n, error);
					if (error.error != CallError::CALL_OK) {
						result = Variant();
					}
					if (dst) {
						_take(dst, result);
					}
				}
				if (dst && !_is_bare(dst)) {
					f.bare = false;
				}
				pc += 4 + n + (keep ? 1 : 0);
				OX_NEXT();
			}
			OX_CASE(CALL_BUILT_IN) {
				const int n = pc[2];
				for (int i = 0; i < n; i++) {
					OX_ADDR(arg, 3 + i);
					f.call_args[i] = arg;
				}
				OX_ADDR(dst, 3 + n);
				{
					CallError error;
					Variant result;
					// A failed built-in may leave its message as the result.
					OXScriptFunctions::call(OXScriptFunctions::Function(pc[1]), f.call_args, n, result, error);
					_take(dst, result);
				}
				pc += 4 + n;
				OX_NEXT();
			}
			OX_CASE(CALL_SELF_BASE) {
				const int n = pc[2];
				for (int i = 0; i < n; i++) {
					OX_ADDR(arg, 3 + i);
					f.call_args[i] = arg;
				}
				OX_ADDR(dst, 3 + n);
				if (!_call_parent(f, global_names[pc[1]], f.call_args, n, dst)) {
					goto end;
				}
				pc += 4 + n;
				OX_NEXT();
			}
			OX_CASE(YIELD) {
				r_ret = Variant(static_cast<Object *>(_suspend(f, int(pc - cp) + 1)));
				goto done;
			}
			OX_CASE(YIELD_SIGNAL) {
				OX_ADDR(object_value, 1);
				OX_ADDR(signal_value, 2);
				Object *object = _object_of(object_value);
				if (!object) {
					goto end;
				}
				const StringName signal = String(*signal_value);
				OXScriptFunctionState *st = _suspend(f, int(pc - cp) + 3);
				Variant state_value(static_cast<Object *>(st));
				Vector<Variant> binds;
				binds.push_back(state_value);
				if (object->connect(signal, st, "_signal_callback", binds, Object::CONNECT_ONESHOT) != OK) {
					goto end;
				}
				_release_awaited(st->state, object);
				r_ret = state_value;
				goto done;
			}
			OX_CASE(YIELD_RESUME) {
				OX_ADDR(dst, 1);
				if (!f.state) {
					goto end;
				}
				*dst = f.state->result;
				pc += 2;
				OX_NEXT();
			}
			OX_BARE_CASE(JUMP) {
				pc = cp + pc[1];
#ifdef OX_COMPUTED_GOTO
				// The jump back to a loop's next step goes on to it directly.
				if (likely(pc[0] == OPCODE_ITERATE)) {
					goto ox_op_ITERATE;
				}
#endif
				OX_NEXT();
			}
			OX_BARE_CASE(JUMP_IF) {
				OX_ADDR(condition, 1);
				pc = _truth(condition) ? cp + pc[2] : pc + 3;
				OX_NEXT();
			}
			OX_BARE_CASE(JUMP_IF_NOT) {
				OX_ADDR(condition, 1);
				pc = _truth(condition) ? pc + 3 : cp + pc[2];
				OX_NEXT();
			}
			OX_BARE_CASE(JUMP_TO_DEF_ARGUMENT) {
				pc = cp + default_arguments[f.defarg];
				OX_NEXT();
			}
			OX_BARE_CASE(RETURN) {
				OX_ADDR(value, 1);
				_assign(&r_ret, value);
				goto done;
			}
			OX_BARE_CASE(ITERATE_BEGIN) {
				OX_ADDR(counter, 1);
				OX_ADDR(container, 2);
				OX_ADDR(iterator, 4);
				if (container->get_type() == Variant::INT) {
					// Counting up from 0 to the int, as iter_init and iter_get do.
					if (*VariantInternal::get_int(container) <= 0) {
						pc = cp + pc[3];
						OX_NEXT();
					}
					_put_int(counter, 0);
					_put_int(iterator, 0);
					pc += 5;
					OX_NEXT();
				}
				f.bare = false; // a counter and an element of any type
				bool valid;
				if (!container->iter_init(*counter, valid)) {
					pc = cp + pc[3];
					OX_NEXT();
				}
				*iterator = container->iter_get(*counter, valid);
				pc += 5;
				OX_NEXT();
			}
			OX_BARE_CASE(ITERATE) {
				OX_ADDR(counter, 1);
				OX_ADDR(container, 2);
				OX_ADDR(iterator, 4);
				if (container->get_type() == Variant::INT && counter->get_type() == Variant::INT) {
					// The next int below the container, as iter_next and iter_get give it.
					int64_t next;
					if (__builtin_add_overflow(*VariantInternal::get_int(counter), 1, &next) || next >= *VariantInternal::get_int(container)) {
						pc = cp + pc[3];
						OX_NEXT();
					}
					_put_int(counter, next);
					_put_int(iterator, next);
					pc += 5;
					OX_NEXT();
				}
				f.bare = false;
				bool valid;
				if (!container->iter_next(*counter, valid)) {
					pc = cp + pc[3];
					OX_NEXT();
				}
				*iterator = container->iter_get(*counter, valid);
				pc += 5;
				OX_NEXT();
			}
			OX_BARE_CASE(ASSERT) {
				pc += 2;
				OX_NEXT();
			}
			OX_BARE_CASE(BREAKPOINT) {
				pc += 1;
				OX_NEXT();
			}
			OX_BARE_CASE(LINE) {
				f.line = pc[1];
				pc += 2;
				OX_NEXT();
			}
			OX_BARE_CASE(END)
			OX_BARE_CASE(CALL_SELF) {
				goto end;
			}
			OX_BARE_CASE(CLEAR_STACK) {
				// The run was checked against the stack size when the code was installed.
				Variant *slot = f.stack + pc[1];
				for (Variant *const last = slot + pc[2]; slot < last; slot++) {
					slot->clear();
				}
				pc += 3;
				OX_NEXT();
			}
		}
	}
end:
	// Every way out but a return or a yield leaves nil.
	r_ret = Variant();
done:
	return;
}

#undef OX_ADDR
#undef OX_SWITCH
#undef OX_CASE
#undef OX_BARE_CASE
#undef OX_NEXT

// --- OXScriptFunctionState ---

// A script replaces (and frees) a function it reloads; the suspended one
// must still be in the script chain it ran in, found without touching it.
// A call that ran without any script has nothing that could replace it.
bool OXScriptFunctionState::_function_still_loaded() const {
	if (state.script.is_null()) {
		return true;
	}
	for (const OXScript *s = state.script.ptr(); s; s = s->get_base()) {
		if (s->get_own_function(state.function_name) == function) {
			return true;
		}
	}
	return false;
}

// Puts the awaited source back into the slots that held it (nil once freed).
void OXScriptFunctionState::_refill_awaited() {
	if (!state.awaited_id) {
		return;
	}
	const Variant source(ObjectDB::get_instance(state.awaited_id));
	for (int slot : state.awaited_slots) {
		state.stack[slot] = source;
	}
	state.awaited_id = 0;
	state.awaited_slots.clear();
}

Variant OXScriptFunctionState::resume(const Variant &p_value) {
	ERR_FAIL_COND_V(!function, Variant());
	ERR_FAIL_COND_V(!_function_still_loaded(), Variant());
	OXScriptInstance *instance = nullptr;
	if (state.instance_id) {
		Object *owner = ObjectDB::get_instance(state.instance_id);
		if (!owner) {
			return Variant();
		}
		instance = OXScriptInstance::of(owner);
		if (instance != state.instance) {
			// The object has another script now: its old instance is gone.
			return Variant();
		}
	}
	Ref<OXScriptFunctionState> keep(this);
	_refill_awaited();
	// Spent before it runs, so a resume from inside the call cannot reenter the same frame.
	OXScriptFunction *f = function;
	function = nullptr;
	state.result = p_value;
	Variant::CallError error;
	Variant ret = f->call(instance, nullptr, 0, error, &state);
	state.result = Variant();

	bool completed = true;
	if (OXScriptFunctionState *next = Object::cast_to<OXScriptFunctionState>(_object_of(&ret))) {
		if (next != this && next->function == f) {
			next->first_state = first_state.is_valid() ? first_state : keep;
			completed = false;
		}
	}
	if (completed) {
		// Always one argument, also when the result is nil.
		const Variant *args[1] = { &ret };
		(first_state.is_valid() ? first_state.ptr() : this)->emit_signal("completed", args, 1);
	}
	return ret;
}

Variant OXScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	OXScriptFunctionState *bound = Object::cast_to<OXScriptFunctionState>(_object_of(p_args[p_argcount - 1]));
	if (!bound) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	Variant value;
	if (p_argcount == 2) {
		value = *p_args[0];
	} else if (p_argcount > 2) {
		Array all;
		for (int i = 0; i < p_argcount - 1; i++) {
			all.push_back(*p_args[i]);
		}
		value = all;
	}
	return bound->resume(value);
}

bool OXScriptFunctionState::is_valid(bool p_extended) const {
	if (!function) {
		return false;
	}
	return !p_extended || !state.instance_id || ObjectDB::get_instance(state.instance_id);
}

void OXScriptFunctionState::_bind_methods() {
	ClassDB::bind_method(D_METHOD("resume", "arg"), &OXScriptFunctionState::resume, DEFVAL(Variant()));
	ClassDB::bind_method(D_METHOD("is_valid", "extended_check"), &OXScriptFunctionState::is_valid, DEFVAL(false));
	ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &OXScriptFunctionState::_signal_callback, MethodInfo("_signal_callback"));
	ADD_SIGNAL(MethodInfo("completed", PropertyInfo(Variant::NIL, "result")));
}

OXScriptFunctionState::~OXScriptFunctionState() {
	if (state.stack_live) {
		for (int i = 0; i < state.stack_size; i++) {
			state.stack[i].~Variant();
		}
	}
	if (state.stack) {
		::operator delete(state.stack, std::align_val_t(64));
	}
}
