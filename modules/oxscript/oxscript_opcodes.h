#pragma once

// The instruction set of compiled script functions. A function's code is an
// array of 32-bit words: an opcode word followed by its operand words.
//
// OX_OPCODES lists every opcode once, in numbering order, with its fixed
// word count (0 for the call and construct forms, whose length depends on
// their argument count). The enum, the name table and the machine's dispatch
// table are all generated from it, so they cannot disagree.
//
// CLEAR_STACK (first slot, count) resets a run of temporary slots to nil. The
// compiler places it after a statement that left a value which may hold an
// object (a call result, a read element, a built container) in a
// temporary, so that value does not live on until the function returns.

#include <cstdint>

#define OX_OPCODES(X)                \
	X(OPERATOR, 5)                   \
	X(EXTENDS_TEST, 4)               \
	X(IS_BUILTIN, 4)                 \
	X(SET, 4)                        \
	X(GET, 4)                        \
	X(SET_NAMED, 4)                  \
	X(GET_NAMED, 4)                  \
	X(SET_MEMBER, 3)                 \
	X(GET_MEMBER, 3)                 \
	X(ASSIGN, 3)                     \
	X(ASSIGN_TRUE, 2)                \
	X(ASSIGN_FALSE, 2)               \
	X(ASSIGN_TYPED_BUILTIN, 4)       \
	X(ASSIGN_TYPED_NATIVE, 4)        \
	X(ASSIGN_TYPED_SCRIPT, 4)        \
	X(CAST_TO_BUILTIN, 4)            \
	X(CAST_TO_NATIVE, 4)             \
	X(CAST_TO_SCRIPT, 4)             \
	X(CONSTRUCT, 0)                  \
	X(CONSTRUCT_ARRAY, 0)            \
	X(CONSTRUCT_DICTIONARY, 0)       \
	X(CALL, 0)                       \
	X(CALL_RETURN, 0)                \
	X(CALL_BUILT_IN, 0)              \
	X(CALL_SELF, 1)                  \
	X(CALL_SELF_BASE, 0)             \
	X(YIELD, 1)                      \
	X(YIELD_SIGNAL, 3)               \
	X(YIELD_RESUME, 2)               \
	X(JUMP, 2)                       \
	X(JUMP_IF, 3)                    \
	X(JUMP_IF_NOT, 3)                \
	X(JUMP_TO_DEF_ARGUMENT, 1)       \
	X(RETURN, 2)                     \
	X(ITERATE_BEGIN, 5)              \
	X(ITERATE, 5)                    \
	X(ASSERT, 2)                     \
	X(BREAKPOINT, 1)                 \
	X(LINE, 2)                       \
	X(END, 1)                        \
	X(CLEAR_STACK, 3)

namespace OXScriptOpcodes {

enum Opcode : uint32_t {
#define OX_OPCODE_ENUM(m_name, m_words) OPCODE_##m_name,
	OX_OPCODES(OX_OPCODE_ENUM)
#undef OX_OPCODE_ENUM
			OPCODE_MAX, // the count; no opcode
};

// What an address word names. The type sits in bits 24 to 31, the index in
// bits 0 to 23.
enum AddressType : uint32_t {
	ADDR_TYPE_SELF, // the instance's owner object
	ADDR_TYPE_CLASS, // the running script object
	ADDR_TYPE_MEMBER, // the instance's member array
	ADDR_TYPE_CLASS_CONSTANT, // a name looked up in the script constants at run time
	ADDR_TYPE_LOCAL_CONSTANT, // the function's constant table
	ADDR_TYPE_STACK, // a temporary stack slot
	ADDR_TYPE_STACK_VARIABLE, // a stack slot of an argument or named local
	ADDR_TYPE_GLOBAL, // the language object's global array
	ADDR_TYPE_NAMED_GLOBAL, // a named global (not supported by the machine)
	ADDR_TYPE_NIL, // a nil value
	ADDR_TYPE_MAX, // the count; no address type
};

constexpr uint32_t ADDR_BITS = 24; // width of the index part
constexpr uint32_t ADDR_MASK = (1u << ADDR_BITS) - 1; // selects the index part

constexpr uint32_t make_address(AddressType p_type, uint32_t p_index) {
	return (uint32_t(p_type) << ADDR_BITS) | (p_index & ADDR_MASK);
}

// The fixed word count of an opcode; 0 when the length depends on operands.
constexpr int opcode_fixed_words(uint32_t p_opcode) {
	constexpr int words[OPCODE_MAX] = {
#define OX_OPCODE_WORDS(m_name, m_words) m_words,
		OX_OPCODES(OX_OPCODE_WORDS)
#undef OX_OPCODE_WORDS
	};
	return p_opcode < OPCODE_MAX ? words[p_opcode] : 0;
}

// The word count of the complete instruction at p_code (which must hold its
// count operand when the opcode has one); 0 for an unknown opcode.
constexpr int instruction_words(const int *p_code) {
	const uint32_t op = uint32_t(p_code[0]);
	switch (op) {
		case OPCODE_CONSTRUCT: return 4 + p_code[2];
		case OPCODE_CONSTRUCT_ARRAY: return 3 + p_code[1];
		case OPCODE_CONSTRUCT_DICTIONARY: return 3 + 2 * p_code[1];
		case OPCODE_CALL: return 4 + p_code[1];
		case OPCODE_CALL_RETURN: return 5 + p_code[1];
		case OPCODE_CALL_BUILT_IN:
		case OPCODE_CALL_SELF_BASE: return 4 + p_code[2];
		default: return opcode_fixed_words(op);
	}
}

// "OPCODE_OPERATOR" and so on; "" outside the table.
inline const char *opcode_name(uint32_t p_opcode) {
	static const char *const names[OPCODE_MAX] = {
#define OX_OPCODE_NAME(m_name, m_words) "OPCODE_" #m_name,
		OX_OPCODES(OX_OPCODE_NAME)
#undef OX_OPCODE_NAME
	};
	return p_opcode < OPCODE_MAX ? names[p_opcode] : "";
}

} // namespace OXScriptOpcodes
