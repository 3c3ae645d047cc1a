/*
 * Turns script source text, or a stored token buffer, into a tree of nodes whose root is a class.
 * It is a recursive descent over one tokenizer: expressions are gathered into a flat operator
 * list, reduced by priority, and constant parts are evaluated as soon as their nodes are made. The
 * indentation stack, the bracket count, the nesting count and the first error are shared by the
 * methods, and clear resets them before a parse. Once the syntax is read, inheritance is
 * determined, then cycles and types are checked. A printer at the end writes the tree as compact
 * text.
 */
#include "modules/oxscript/oxscript_parser.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/node_path.h"
#include "modules/oxscript/oxscript_functions.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace {

typedef OXScriptTokenizer TK;
typedef OXScriptParser::OperatorNode OpNode;

// The built-in function "range", whose loops count instead of iterating.
constexpr int FUNC_RANGE = OXScriptFunctions::FUNC_RANGE;
// The built-in function "typeof", used by the match conditions.
constexpr int FUNC_TYPEOF = OXScriptFunctions::FUNC_TYPEOF;

// Messages set from more than one place.
const char *const MSG_END_OF_EXPRESSION = "Unexpected end of expression...";
const char *const MSG_TWO_OPERATORS = "Unexpected two consecutive operators.";
const char *const MSG_TWO_OPERATORS_AFTER_IF = "Unexpected two consecutive operators after ternary if.";
const char *const MSG_UNEXPECTED_AS = "Unexpected 'as'.";
const char *const MSG_INVALID_PATTERN = "Not a valid pattern";
const char *const MSG_INDENTED_BLOCK = "Indented block expected.";
const char *const MSG_VARIABLE_TYPE = "Expected type for variable.";
const char *const MSG_PATH_PART = "Expected string constant or identifier after '$' or '/'.";
const char *const MSG_END_OF_VAR = "Expected end of statement (var)";
const char *const MSG_CONSTANT_EXPRESSION = "Expected constant expression";
const char *const MSG_HINT_CLOSE = "Expected ')' in hint.";

String nesting_message() {
	// The figure comes from the limit itself, so the message stays right when MAX_NESTING is
	// changed. _enter_nesting and the count of prefix operators in _parse_expression both report
	// through it.
	return "Nesting too deep (more than " + itos(OXScriptParser::MAX_NESTING) + " levels).";
}

String length_message() {
	// Depth here is the height of the operation tree, not the number of brackets: a long chain
	// such as a + b + c + d nests to the left and gains one level per operator, so it can meet
	// this limit without a single bracket.
	return "Expression too long (more than " + itos(OXScriptParser::MAX_TREE_DEPTH) + " nested operations).";
}

String local_defined_message(const StringName &p_name, int p_line) {
	return "Variable '" + String(p_name) + "' already defined in the scope (at line: " + itos(p_line) + ").";
}

String constant_exists_message(const StringName &p_name, int p_line) {
	return "Constant '" + String(p_name) + "' already exists in this class (at line: " + itos(p_line) + ").";
}

String variable_named_message(const StringName &p_name, int p_line) {
	return "A variable named '" + String(p_name) + "' already exists in this class (at line: " + itos(p_line) + ").";
}

// Reduction priority of an operator: lower binds tighter.
int priority_of(OpNode::Operator p_op) {
	// In 1 + 2 * 3 the * has priority 2 and the + has 3, so _reduce builds the product first. The
	// place of the prefix operators matters: not (11) comes after the comparisons (8), so not a ==
	// b negates the comparison, while minus (1) comes before multiplication (2), so -a * b negates
	// a alone.
	switch (p_op) {
		case OpNode::OP_IS:
		case OpNode::OP_IS_BUILTIN:
			return -1;
		case OpNode::OP_BIT_INVERT:
			return 0;
		case OpNode::OP_NEG:
		case OpNode::OP_POS:
			return 1;
		case OpNode::OP_MUL:
		case OpNode::OP_DIV:
		case OpNode::OP_MOD:
			return 2;
		case OpNode::OP_ADD:
		case OpNode::OP_SUB:
			return 3;
		case OpNode::OP_SHIFT_LEFT:
		case OpNode::OP_SHIFT_RIGHT:
			return 4;
		case OpNode::OP_BIT_AND:
			return 5;
		case OpNode::OP_BIT_XOR:
			return 6;
		case OpNode::OP_BIT_OR:
			return 7;
		// The six comparisons share one level and group from the left, so a < b == c is read as (a
		// < b) == c.
		case OpNode::OP_LESS:
		case OpNode::OP_LESS_EQUAL:
		case OpNode::OP_GREATER:
		case OpNode::OP_GREATER_EQUAL:
		case OpNode::OP_EQUAL:
		case OpNode::OP_NOT_EQUAL:
			return 8;
		case OpNode::OP_IN:
			return 10;
		case OpNode::OP_NOT:
			return 11;
		case OpNode::OP_AND:
			return 12;
		case OpNode::OP_OR:
			return 13;
		// Late enough that both values and the condition are finished operands when
		// _reduce_ternary takes them. _reduce passes over an else entry, so its number is not
		// compared; the if consumes it.
		case OpNode::OP_TERNARY_IF:
		case OpNode::OP_TERNARY_ELSE:
			return 14;
		default:
			// The highest number, so the right side, ternaries included, has become one node
			// before the assignment takes it: in x = a if c else b the whole ternary is assigned.
			return 15; // assignments
	}
}

// These four take their operand from the right. _reduce and _reduce_unary rely on this test to
// tell a prefix operator from two binary operators in a row, so a new prefix operator has to be
// added here as well as in priority_of.
bool is_unary(OpNode::Operator p_op) {
	return p_op == OpNode::OP_NEG || p_op == OpNode::OP_POS || p_op == OpNode::OP_NOT || p_op == OpNode::OP_BIT_INVERT;
}

// A range test on the enum: it holds as long as the initialising, plain and compound assignments
// stay together between these two enumerators. Another operator inserted among them would be taken
// for an assignment by _parse_expression and _fold.
bool is_assignment(OpNode::Operator p_op) {
	return p_op >= OpNode::OP_INIT_ASSIGN && p_op <= OpNode::OP_ASSIGN_BIT_XOR;
}

// The binary operator a token stands for between two operands.
bool binary_operator(TK::Token p_token, OpNode::Operator &r_op) {
	// This also decides where an expression ends: after an operand, _parse_expression stops at the
	// first token that gives false here, such as a comma, a closing bracket, a colon or a newline
	// outside brackets. Assignments and the ternary words are accepted too, and the caller filters
	// them.
	switch (p_token) {
		case TK::TK_OP_IN: r_op = OpNode::OP_IN; return true;
		case TK::TK_OP_EQ: r_op = OpNode::OP_EQUAL; return true;
		case TK::TK_OP_NE: r_op = OpNode::OP_NOT_EQUAL; return true;
		case TK::TK_OP_LT: r_op = OpNode::OP_LESS; return true;
		case TK::TK_OP_LE: r_op = OpNode::OP_LESS_EQUAL; return true;
		case TK::TK_OP_GT: r_op = OpNode::OP_GREATER; return true;
		case TK::TK_OP_GE: r_op = OpNode::OP_GREATER_EQUAL; return true;
		case TK::TK_OP_AND: r_op = OpNode::OP_AND; return true;
		case TK::TK_OP_OR: r_op = OpNode::OP_OR; return true;
		case TK::TK_OP_ADD: r_op = OpNode::OP_ADD; return true;
		case TK::TK_OP_SUB: r_op = OpNode::OP_SUB; return true;
		case TK::TK_OP_MUL: r_op = OpNode::OP_MUL; return true;
		case TK::TK_OP_DIV: r_op = OpNode::OP_DIV; return true;
		case TK::TK_OP_MOD: r_op = OpNode::OP_MOD; return true;
		case TK::TK_OP_SHL: r_op = OpNode::OP_SHIFT_LEFT; return true;
		case TK::TK_OP_SHR: r_op = OpNode::OP_SHIFT_RIGHT; return true;
		case TK::TK_OP_ASSIGN: r_op = OpNode::OP_ASSIGN; return true;
		case TK::TK_OP_ASSIGN_ADD: r_op = OpNode::OP_ASSIGN_ADD; return true;
		case TK::TK_OP_ASSIGN_SUB: r_op = OpNode::OP_ASSIGN_SUB; return true;
		case TK::TK_OP_ASSIGN_MUL: r_op = OpNode::OP_ASSIGN_MUL; return true;
		case TK::TK_OP_ASSIGN_DIV: r_op = OpNode::OP_ASSIGN_DIV; return true;
		case TK::TK_OP_ASSIGN_MOD: r_op = OpNode::OP_ASSIGN_MOD; return true;
		case TK::TK_OP_ASSIGN_SHL: r_op = OpNode::OP_ASSIGN_SHIFT_LEFT; return true;
		case TK::TK_OP_ASSIGN_SHR: r_op = OpNode::OP_ASSIGN_SHIFT_RIGHT; return true;
		case TK::TK_OP_ASSIGN_BIT_AND: r_op = OpNode::OP_ASSIGN_BIT_AND; return true;
		case TK::TK_OP_ASSIGN_BIT_OR: r_op = OpNode::OP_ASSIGN_BIT_OR; return true;
		case TK::TK_OP_ASSIGN_BIT_XOR: r_op = OpNode::OP_ASSIGN_BIT_XOR; return true;
		case TK::TK_OP_BIT_AND: r_op = OpNode::OP_BIT_AND; return true;
		case TK::TK_OP_BIT_OR: r_op = OpNode::OP_BIT_OR; return true;
		case TK::TK_OP_BIT_XOR: r_op = OpNode::OP_BIT_XOR; return true;
		case TK::TK_KW_IS: r_op = OpNode::OP_IS; return true;
		case TK::TK_KW_IF: r_op = OpNode::OP_TERNARY_IF; return true;
		case TK::TK_KW_ELSE: r_op = OpNode::OP_TERNARY_ELSE; return true;
		default: return false;
	}
}

// The value operator an operator evaluates with, for folding.
bool value_operator(OpNode::Operator p_op, Variant::Operator &r_op) {
	// False means that there is no plain value form. Calls and indexing are folded by their own
	// branches in _fold; is tests and ternaries stay nodes, so a ternary over constants is not
	// itself a constant, while 2 + 3 becomes 5.
	switch (p_op) {
		case OpNode::OP_NEG: r_op = Variant::OP_NEGATE; return true;
		case OpNode::OP_POS: r_op = Variant::OP_POSITIVE; return true;
		case OpNode::OP_NOT: r_op = Variant::OP_NOT; return true;
		case OpNode::OP_BIT_INVERT: r_op = Variant::OP_BIT_NEGATE; return true;
		case OpNode::OP_IN: r_op = Variant::OP_IN; return true;
		case OpNode::OP_EQUAL: r_op = Variant::OP_EQUAL; return true;
		case OpNode::OP_NOT_EQUAL: r_op = Variant::OP_NOT_EQUAL; return true;
		case OpNode::OP_LESS: r_op = Variant::OP_LESS; return true;
		case OpNode::OP_LESS_EQUAL: r_op = Variant::OP_LESS_EQUAL; return true;
		case OpNode::OP_GREATER: r_op = Variant::OP_GREATER; return true;
		case OpNode::OP_GREATER_EQUAL: r_op = Variant::OP_GREATER_EQUAL; return true;
		case OpNode::OP_AND: r_op = Variant::OP_AND; return true;
		case OpNode::OP_OR: r_op = Variant::OP_OR; return true;
		case OpNode::OP_ADD: r_op = Variant::OP_ADD; return true;
		case OpNode::OP_SUB: r_op = Variant::OP_SUBTRACT; return true;
		case OpNode::OP_MUL: r_op = Variant::OP_MULTIPLY; return true;
		case OpNode::OP_DIV: r_op = Variant::OP_DIVIDE; return true;
		case OpNode::OP_MOD: r_op = Variant::OP_MODULE; return true;
		case OpNode::OP_SHIFT_LEFT: r_op = Variant::OP_SHIFT_LEFT; return true;
		case OpNode::OP_SHIFT_RIGHT: r_op = Variant::OP_SHIFT_RIGHT; return true;
		case OpNode::OP_BIT_AND: r_op = Variant::OP_BIT_AND; return true;
		case OpNode::OP_BIT_OR: r_op = Variant::OP_BIT_OR; return true;
		case OpNode::OP_BIT_XOR: r_op = Variant::OP_BIT_XOR; return true;
		default: return false;
	}
}

// Null is accepted and counts as not constant. A true answer is the precondition for
// constant_value, which casts without a check of its own.
bool is_constant(const OXScriptParser::Node *p_node) {
	return p_node && p_node->type == OXScriptParser::Node::TYPE_CONSTANT;
}

const Variant &constant_value(const OXScriptParser::Node *p_node) {
	return static_cast<const OXScriptParser::ConstantNode *>(p_node)->value;
}

// Whether a token can begin an operand.
bool starts_operand(TK::Token p_token) {
	// The counterpart of _parse_operand: a token listed here needs a case there. The prefix
	// operators are absent because _parse_expression collects them before it asks for an operand.
	switch (p_token) {
		case TK::TK_LPAREN:
		case TK::TK_DOLLAR:
		case TK::TK_CONSTANT:
		case TK::TK_CONST_PI:
		case TK::TK_CONST_TAU:
		case TK::TK_CONST_INF:
		case TK::TK_CONST_NAN:
		case TK::TK_KW_PRELOAD:
		case TK::TK_KW_YIELD:
		case TK::TK_SELF:
		case TK::TK_BUILT_IN_TYPE:
		case TK::TK_BUILT_IN_FUNC:
		case TK::TK_IDENTIFIER:
		case TK::TK_PERIOD:
		case TK::TK_LBRACKET:
		case TK::TK_LBRACE:
		case TK::TK_CURSOR:
			return true;
		default:
			return false;
	}
}

} // namespace

// ---------------------------------------------------------------------------
// Static types

bool OXScriptParser::get_value_operator(OperatorNode::Operator p_op, Variant::Operator &r_op) {
	// A compound assignment maps to the operation it performs before storing, so += gives OP_ADD;
	// other operators go on to value_operator. Plain = and the initialising assignment have no
	// such operation and yield false.
	switch (p_op) {
		case OpNode::OP_ASSIGN_ADD: r_op = Variant::OP_ADD; return true;
		case OpNode::OP_ASSIGN_SUB: r_op = Variant::OP_SUBTRACT; return true;
		case OpNode::OP_ASSIGN_MUL: r_op = Variant::OP_MULTIPLY; return true;
		case OpNode::OP_ASSIGN_DIV: r_op = Variant::OP_DIVIDE; return true;
		case OpNode::OP_ASSIGN_MOD: r_op = Variant::OP_MODULE; return true;
		case OpNode::OP_ASSIGN_SHIFT_LEFT: r_op = Variant::OP_SHIFT_LEFT; return true;
		case OpNode::OP_ASSIGN_SHIFT_RIGHT: r_op = Variant::OP_SHIFT_RIGHT; return true;
		case OpNode::OP_ASSIGN_BIT_AND: r_op = Variant::OP_BIT_AND; return true;
		case OpNode::OP_ASSIGN_BIT_OR: r_op = Variant::OP_BIT_OR; return true;
		case OpNode::OP_ASSIGN_BIT_XOR: r_op = Variant::OP_BIT_XOR; return true;
		default: return value_operator(p_op, r_op);
	}
}

String OXScriptParser::DataType::to_string() const {
	// A missing type prints as var, which differs from the built-in nil type below, printed as
	// null.
	if (!has_type) {
		return "var";
	}
	switch (kind) {
		case BUILTIN:
			return builtin_type == Variant::NIL ? String("null") : Variant::get_type_name(builtin_type);
		case NATIVE:
			return is_meta_type ? String("OXScriptNativeClass") : String(native_type);
		case CLASS:
			if (is_meta_type) {
				return "OXScript";
			}
			// A class without a name, such as a main class that has no class_name, is printed as
			// self.
			return class_type && class_type->name != StringName() ? String(class_type->name) : String("self");
		case UNRESOLVED:
			return "Unresolved";
		case OXSCRIPT:
			// The path identifies a script when it has one; otherwise the native type name takes
			// its place.
			return script_type.is_valid() && !script_type->get_path().empty() ? script_type->get_path() : String(native_type);
		default:
			if (is_meta_type) {
				return String(native_type);
			}
			return script_type.is_valid() && !script_type->get_path().empty() ? script_type->get_path() : String(native_type);
	}
}

// ---------------------------------------------------------------------------
// Nodes, errors and nesting

void *OXScriptParser::NodeArena::allocate(size_t p_size, size_t p_align) {
	// The padding brings the cursor up to a multiple of p_align: a cursor 3 bytes past a multiple
	// of 8 gets (8 - 3) % 8 = 5 bytes. The outer remainder turns a full p_align into 0 when the
	// cursor is already aligned.
	size_t pad = (p_align - reinterpret_cast<uintptr_t>(cursor) % p_align) % p_align;
	if (pad + p_size > left) {
		// A fresh block starts aligned for any object.
		size_t size = p_size > BLOCK_SIZE ? p_size : BLOCK_SIZE;
		// The rest of the old block is given up. Objects placed earlier stay where they are, since
		// the list holds owning pointers and its growth moves those pointers, not the bytes. An
		// object larger than BLOCK_SIZE gets a block of its own size.
		blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
		cursor = blocks.back().get();
		left = size;
		pad = 0;
	}
	void *at = cursor + pad;
	cursor += pad + p_size;
	left -= pad + p_size;
	return at;
}

// Frees the memory without running destructors, so clear destroys the nodes first. Resetting
// cursor and left makes the next allocate open a new block.
void OXScriptParser::NodeArena::release() {
	blocks.clear();
	cursor = nullptr;
	left = 0;
}

template <class T>
T *OXScriptParser::alloc_node() {
	// The blocks are plain byte arrays, whose alignment is good for ordinary types up to
	// max_align_t. A node type that asks for more could be misplaced, so it is refused at compile
	// time.
	static_assert(alignof(T) <= alignof(std::max_align_t));
	T *node = new (arena.allocate(sizeof(T), alignof(T))) T;
	// The node is linked in front of the list, and the list is what owns it; pointers between
	// nodes in the tree carry no ownership. A node may therefore hang under several parents, as
	// the matched value in _generate_pattern does, and clear still destroys it once.
	node->next = list;
	list = node;
	// The position is that of the token being read at this moment, so methods that allocate after
	// advancing put back a line and column they saved earlier.
	if (tokenizer) {
		node->line = tokenizer->get_token_line();
		node->column = tokenizer->get_token_column();
	}
	return node;
}

void OXScriptParser::_set_error(const String &p_error, int p_line, int p_column) {
	// The first error wins. An outer method can therefore set a general message after a failed
	// call without covering the precise one set deeper down.
	if (error_set) {
		return;
	}
	error = p_error;
	// A negative line or column means the current token, which needs a tokenizer; parse_bytecode
	// passes 0 for both.
	error_line = p_line < 0 ? tokenizer->get_token_line() : p_line;
	error_column = p_column < 0 ? tokenizer->get_token_column() : p_column;
	error_set = true;
}

// Every bracket, unary operator, block and class goes one level deeper;
// past the limit the parse stops with an error instead of recursing on.
bool OXScriptParser::_enter_nesting() {
	// A false result means that the count was not raised, so the caller leaves without calling
	// _leave_nesting; after true the two calls have to be paired. The count bounds the use of the
	// native stack, since the methods that call this one recurse into each other.
	if (nesting >= MAX_NESTING) {
		_set_error(nesting_message());
		return false;
	}
	nesting++;
	return true;
}

// Guards the height of the tree rather than the recursion of the parser. A chain like a.b.c.d or a
// long sum is read in a loop and costs no nesting, yet print_node recurses through the tree it
// leaves behind.
bool OXScriptParser::_check_depth(Node *p_node) {
	if (p_node->depth > MAX_TREE_DEPTH) {
		_set_error(length_message());
		return false;
	}
	return true;
}

// The type is taken from the value, so a nil value gives the built-in type NIL with has_type set.
// p_at gives a folded result the position of the expression it replaces; with null the node keeps
// the position of the current token.
OXScriptParser::ConstantNode *OXScriptParser::_make_constant(const Variant &p_value, const Node *p_at) {
	ConstantNode *cn = alloc_node<ConstantNode>();
	cn->value = p_value;
	cn->datatype.has_type = true;
	cn->datatype.kind = DataType::BUILTIN;
	cn->datatype.builtin_type = p_value.get_type();
	cn->datatype.is_constant = true;
	if (p_at) {
		cn->line = p_at->line;
		cn->column = p_at->column;
	}
	return cn;
}

void OXScriptParser::clear() {
	// next is read before the destructor runs, because the node is gone afterwards. The explicit
	// destructor call releases what the node itself holds, such as vectors and strings; the bytes
	// belong to the arena, whose release has to come second.
	while (list) {
		Node *next = list->next;
		list->~Node();
		list = next;
	}
	arena.release();
	head = nullptr;
	current_class = nullptr;
	current_function = nullptr;
	current_block = nullptr;
	// The stack is left with the single level 0, the indentation of the main class. Other methods
	// read tab_level.back() without a check, so the stack must not be empty when a parse begins.
	tab_level.clear();
	tab_level.push_back(0);
	parenthesis = 0;
	nesting = 0;
	// -1 means that no newline is waiting to be recorded; _parse_block fills this field and
	// empties it again.
	pending_newline = -1;
	rpc_mode = RPC_MODE_DISABLED;
	error_set = false;
	error = String();
	error_line = 0;
	error_column = 0;
	validating = false;
	completion = false;
}

// ---------------------------------------------------------------------------
// Statements end, blocks open, lines continue

bool OXScriptParser::_end_statement() {
	// A semicolon is consumed, so several statements can share a line. A newline or the end of
	// input stays in place, because the newline still carries the indentation that _parse_newline
	// needs. Another token gives false, and the caller words the error.
	if (tokenizer->get_token() == TK::TK_SEMICOLON) {
		tokenizer->advance();
		return true;
	}
	return tokenizer->get_token() == TK::TK_NEWLINE || tokenizer->get_token() == TK::TK_EOF;
}

// Reads the colon that opens a block and pushes the block's indentation on tab_level. On success
// the current token is the first one of the block. A false result may come without an error set,
// so the callers add a message of their own.
bool OXScriptParser::_enter_indent_block(BlockNode *p_block) {
	if (tokenizer->get_token() != TK::TK_COLON) {
		// The error is placed at the token before, where the colon is missing, since the current
		// token may already belong to the next line.
		_set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
		return false;
	}
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_EOF) {
		return false;
	}
	// The current level is pushed a second time so that the block has an entry of its own: [0, 4]
	// becomes [0, 4, 4]. _parse_block or _parse_class pops that entry when the line ends.
	if (tokenizer->get_token() != TK::TK_NEWLINE) {
		// The block is the rest of this line.
		tab_level.push_back(tab_level.back());
		return true;
	}
	// Of several newline tokens in a row, the last one tells the indentation of the first real
	// line, so the loop runs on to it. The earlier ones are kept as line markers when there is a
	// block to hold them.
	while (tokenizer->get_token() == TK::TK_NEWLINE) {
		int indent = tokenizer->get_token_line_indent();
		int line = tokenizer->get_token_line();
		if (tokenizer->get_token(1) != TK::TK_NEWLINE) {
			// The first real line has to be deeper than the surrounding block: with 4 on top of
			// the stack, an indent of 4 or less means that the block is empty, and it is refused.
			// An end of input counts as empty as well.
			if (indent <= tab_level.back() || tokenizer->get_token(1) == TK::TK_EOF) {
				return false;
			}
			tab_level.push_back(indent);
			tokenizer->advance();
			return true;
		}
		if (p_block) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = line;
			p_block->statements.push_back(nl);
		}
		tokenizer->advance();
	}
	return false;
}

// At a newline: true when the block goes on, false when it ended (or an
// error was set).
bool OXScriptParser::_parse_newline() {
	// The newline token carries the indentation of the line behind it. When another newline or the
	// end of input comes next, that indentation says nothing about the blocks and the token is
	// merely skipped.
	TK::Token next = tokenizer->get_token(1);
	if (next != TK::TK_EOF && next != TK::TK_NEWLINE) {
		int indent = tokenizer->get_token_line_indent();
		if (indent > tab_level.back()) {
			_set_error("Unexpected indent.");
			return false;
		}
		if (indent < tab_level.back()) {
			// One dedent may close several blocks: with [0, 4, 8] and an indent of 0 both 8 and 4
			// are popped. The methods that opened them notice by comparing tab_level.size() with
			// the depth they remembered.
			while (indent < tab_level.back()) {
				tab_level.pop_back();
				if (tab_level.empty()) {
					_set_error("Invalid indent. BUG?");
					return false;
				}
			}
			// After the popping, the indent has to equal a level that is still open. With [0, 8]
			// an indent of 4 pops 8 and stops at 0, and since 4 is greater than 0 the line is
			// refused.
			if (indent > tab_level.back()) {
				_set_error("Unindent does not match any outer indentation level.");
				return false;
			}
			// The newline is consumed and false is returned without an error: this is the normal
			// end of a block.
			tokenizer->advance();
			return false;
		}
	}
	tokenizer->advance();
	return true;
}

// ---------------------------------------------------------------------------
// Expressions: operands

bool OXScriptParser::_parse_call_arguments(Node *p_parent, std::vector<Node *> &r_args, bool p_static, bool p_parsing_constant) {
	// At the "(": arguments up to the matching ")".
	tokenizer->advance();
	// While parenthesis is above zero, _parse_expression skips newlines, so arguments may spread
	// over several lines. The count has to come down again on the way out, or later statements
	// would run on across their line ends.
	parenthesis++;
	while (true) {
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		// Tested at the top of the loop, this accepts an empty list and also a trailing comma, as
		// in f(a, b,).
		if (tokenizer->get_token() == TK::TK_RPAREN) {
			break;
		}
		Node *arg = _parse_expression(p_parent, p_static, false, p_parsing_constant);
		if (!arg) {
			if (!error_set) {
				_set_error("Expression expected");
			}
			parenthesis--;
			return false;
		}
		// r_args may already hold the callee entries, such as a receiver and a method name, so the
		// arguments are appended behind them.
		r_args.push_back(arg);
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
		} else if (tokenizer->get_token() != TK::TK_RPAREN) {
			_set_error("Expected ',' or ')'");
			parenthesis--;
			return false;
		}
	}
	tokenizer->advance();
	parenthesis--;
	return true;
}

// Builds an array literal with its elements in source order. The result is a plain constant when
// the elements are constant, so [1, 2 + 3] leaves here as the constant [1, 5].
OXScriptParser::Node *OXScriptParser::_parse_array(Node *p_parent, bool p_static, bool p_parsing_constant) {
	ArrayNode *arr = alloc_node<ArrayNode>();
	tokenizer->advance();
	parenthesis++;
	// Alternates between an element and a comma. A comma is refused before the first element and
	// after another comma, but the closing bracket is accepted in both states, so [1, 2,] has two
	// elements.
	bool expecting_comma = false;
	while (true) {
		TK::Token t = tokenizer->get_token();
		if (t == TK::TK_EOF) {
			_set_error("Unterminated array");
			return nullptr;
		} else if (t == TK::TK_RBRACKET) {
			tokenizer->advance();
			break;
		} else if (t == TK::TK_NEWLINE) {
			tokenizer->advance();
		} else if (t == TK::TK_COMMA) {
			if (!expecting_comma) {
				_set_error("expression or ']' expected");
				return nullptr;
			}
			expecting_comma = false;
			tokenizer->advance();
		} else {
			if (expecting_comma) {
				_set_error("',' or ']' expected");
				return nullptr;
			}
			Node *e = _parse_expression(arr, p_static, false, p_parsing_constant);
			if (!e) {
				return nullptr;
			}
			arr->elements.push_back(e);
			// The depth is carried along by hand because an array node does not pass through
			// _fold, which computes it for operators.
			arr->depth = std::max(arr->depth, e->depth + 1);
			expecting_comma = true;
		}
	}
	parenthesis--;
	(void)p_parent;
	return _fold_array(arr);
}

OXScriptParser::Node *OXScriptParser::_parse_dictionary(Node *p_parent, bool p_static, bool p_parsing_constant) {
	DictionaryNode *dict = alloc_node<DictionaryNode>();
	tokenizer->advance();
	parenthesis++;
	// The states name what has to come next. The closing brace is accepted where a key or a comma
	// is expected, which covers {} and a trailing comma, and refused after a lone key or a colon.
	enum { DICT_KEY, DICT_COLON, DICT_VALUE, DICT_COMMA } expecting = DICT_KEY;
	Node *key = nullptr;
	while (true) {
		TK::Token t = tokenizer->get_token();
		if (t == TK::TK_EOF) {
			_set_error("Unterminated dictionary");
			return nullptr;
		} else if (t == TK::TK_RBRACE) {
			if (expecting == DICT_COLON) {
				_set_error("':' expected");
				return nullptr;
			}
			if (expecting == DICT_VALUE) {
				_set_error("value expected");
				return nullptr;
			}
			tokenizer->advance();
			break;
		} else if (t == TK::TK_NEWLINE) {
			tokenizer->advance();
		} else if (t == TK::TK_COLON) {
			if (expecting != DICT_COLON) {
				_set_error(expecting == DICT_KEY ? "key or '}' expected" : expecting == DICT_VALUE ? "value expected" : "',' or '}' expected");
				return nullptr;
			}
			tokenizer->advance();
			expecting = DICT_VALUE;
		} else if (t == TK::TK_COMMA) {
			if (expecting != DICT_COMMA) {
				_set_error(expecting == DICT_KEY ? "key or '}' expected" : expecting == DICT_VALUE ? "value expected" : "':' expected");
				return nullptr;
			}
			tokenizer->advance();
			expecting = DICT_KEY;
		} else if (expecting == DICT_KEY) {
			// The look-ahead tells { name = 1 } from { name: 1 }. In the first form the word
			// itself is the key and nothing is looked up; in the second it is an expression and
			// may name a constant or a variable.
			if (tokenizer->is_token_literal() && tokenizer->get_token(1) == TK::TK_OP_ASSIGN) {
				// name = value: the key is the word as a string.
				key = _make_constant(String(tokenizer->get_token_literal()), nullptr);
				tokenizer->advance(2);
				// The = was consumed together with the name, so the colon state is skipped.
				expecting = DICT_VALUE;
				continue;
			}
			key = _parse_expression(dict, p_static, false, p_parsing_constant);
			if (!key) {
				return nullptr;
			}
			expecting = DICT_COLON;
		} else if (expecting == DICT_VALUE) {
			Node *value = _parse_expression(dict, p_static, false, p_parsing_constant);
			if (!value) {
				return nullptr;
			}
			// Duplicates are looked for among constant keys; a key computed at run time is not
			// compared. The types are compared before the values, so 1 and 1.0 count as different
			// keys even if they compare equal as numbers.
			if (is_constant(key)) {
				for (const DictionaryNode::Pair &p : dict->elements) {
					if (is_constant(p.key) && constant_value(p.key).get_type() == constant_value(key).get_type() && constant_value(p.key) == constant_value(key)) {
						_set_error("Duplicate key found in Dictionary literal");
						return nullptr;
					}
				}
			}
			dict->elements.push_back({ key, value });
			dict->depth = std::max(dict->depth, std::max(key->depth, value->depth) + 1);
			expecting = DICT_COMMA;
		} else {
			_set_error(expecting == DICT_COLON ? "':' expected" : "',' or '}' expected");
			return nullptr;
		}
	}
	parenthesis--;
	(void)p_parent;
	return _fold_dictionary(dict);
}

// "$" and a path: a get_node call on self.
OXScriptParser::Node *OXScriptParser::_parse_dollar_path() {
	// The position is saved before advancing, so that the call built at the end points at the $
	// and not behind the path.
	int dollar_line = tokenizer->get_token_line();
	int dollar_column = tokenizer->get_token_column();
	tokenizer->advance();
	String path;
	// need_identifier alternates between a path part and a slash, so $A/B/C reads three parts,
	// while a path that ends in a slash is refused. A string may serve as a part, which allows
	// characters that an identifier cannot have.
	bool need_identifier = true;
	bool done = false;
	int line = tokenizer->get_token_line();
	while (!done) {
		switch (tokenizer->get_token()) {
			case TK::TK_CURSOR:
				tokenizer->advance();
				break;
			case TK::TK_CONSTANT:
				// A string directly after a complete part is not joined to it: the path ends there
				// and the token is left for the caller.
				if (!need_identifier) {
					done = true;
					break;
				}
				if (tokenizer->get_token_constant().get_type() != Variant::STRING) {
					_set_error(MSG_PATH_PART);
					return nullptr;
				}
				path += String(tokenizer->get_token_constant());
				tokenizer->advance();
				need_identifier = false;
				break;
			case TK::TK_OP_DIV:
				if (need_identifier) {
					_set_error(MSG_PATH_PART);
					return nullptr;
				}
				path += "/";
				tokenizer->advance();
				need_identifier = true;
				break;
			default:
				// A word counts as a part while it is a literal on the line where the path began.
				// The first token that is neither a part nor a slash ends the path and stays
				// unread.
				if (need_identifier && tokenizer->is_token_literal(0, false) && tokenizer->get_token_line() == line) {
					path += String(tokenizer->get_token_literal());
					tokenizer->advance();
					need_identifier = false;
					break;
				}
				if (need_identifier) {
					_set_error(path.empty() ? "Path expected after $." : MSG_PATH_PART);
					return nullptr;
				}
				done = true;
				break;
		}
	}
	// $A/B is rewritten as self.get_node("A/B") with the path as a ready-made constant. The order
	// of receiver, name and arguments is that of an ordinary method call, and _parse_member relies
	// on it to recognise such a lookup.
	OperatorNode *call = alloc_node<OperatorNode>();
	call->op = OperatorNode::OP_CALL;
	call->arguments.push_back(alloc_node<SelfNode>());
	IdentifierNode *func = alloc_node<IdentifierNode>();
	func->name = "get_node";
	call->arguments.push_back(func);
	call->arguments.push_back(_make_constant(NodePath(path), nullptr));
	call->depth = 2;
	call->line = dollar_line;
	call->column = dollar_column;
	return call;
}

// Whether the tokens are "Object" "." name "(" where the name is no integer
// constant of the class: a method call on the class handle, not a member of
// the built-in type.
bool OXScriptParser::_is_object_class_call() {
	// A name that is an integer constant of Object fails this test and goes on to
	// _parse_built_in_type_member. The test has to run before that method, which would otherwise
	// look for a method of the built-in type.
	if (tokenizer->get_token_type() != Variant::OBJECT || tokenizer->get_token(1) != TK::TK_PERIOD ||
			!tokenizer->is_token_literal(2, false) || tokenizer->get_token(3) != TK::TK_LPAREN) {
		return false;
	}
	bool constant = false;
	ClassDB::get_integer_constant("Object", tokenizer->get_token_literal(2), &constant);
	return !constant;
}

// A built-in type word followed by "." and a constant or constant method.
OXScriptParser::Node *OXScriptParser::_parse_built_in_type_member(bool p_static, bool p_parsing_constant) {
	Variant::Type bi_type = tokenizer->get_token_type();
	// Skips the type word and the period, so the member name is the current token; the type has to
	// be read before this.
	tokenizer->advance(2);
	if (!tokenizer->is_token_literal(0, false)) {
		_set_error("Built-in type constant or static function expected after '.'");
		return nullptr;
	}
	StringName name = tokenizer->get_token_literal();
	bool valid = false;
	// Constants of the type are tried first and are replaced by their value, so the tree holds no
	// trace of the lookup.
	Variant value = Variant::get_constant_value(bi_type, name, &valid);
	if (valid) {
		tokenizer->advance();
		return _make_constant(value, nullptr);
	}
	// A constant method may be called on the type word if it returns that same type. It needs a
	// receiver, so a constructor call without arguments is folded into a default value, which goes
	// in front of the method name.
	if (tokenizer->get_token(1) == TK::TK_LPAREN && Variant::is_method_const(bi_type, name) && Variant::get_method_return_type(bi_type, name) == bi_type) {
		tokenizer->advance();
		OperatorNode *construct = alloc_node<OperatorNode>();
		construct->op = OperatorNode::OP_CALL;
		TypeNode *tn = alloc_node<TypeNode>();
		tn->vtype = bi_type;
		construct->arguments.push_back(tn);
		OperatorNode *call = alloc_node<OperatorNode>();
		call->op = OperatorNode::OP_CALL;
		call->arguments.push_back(_fold(construct));
		IdentifierNode *method = alloc_node<IdentifierNode>();
		method->name = name;
		call->arguments.push_back(method);
		if (!_parse_call_arguments(call, call->arguments, p_static, p_parsing_constant)) {
			return nullptr;
		}
		return _fold(call);
	}
	if (bi_type == Variant::OBJECT) {
		bool found = false;
		int constant = ClassDB::get_integer_constant("Object", name, &found);
		if (found) {
			tokenizer->advance();
			return _make_constant(constant, nullptr);
		}
	}
	_set_error("Static constant  '" + String(name) + "' not present in built-in type " + Variant::get_type_name(bi_type) + ".");
	return nullptr;
}

OXScriptParser::Node *OXScriptParser::_parse_yield(Node *p_parent, bool p_static, bool p_parsing_constant) {
	// At class level there is no function to suspend, so yield is refused there. Inside one,
	// has_yield marks the function as soon as the word is met.
	if (!current_function) {
		_set_error("yield() can only be used inside function blocks.");
		return nullptr;
	}
	current_function->has_yield = true;
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_LPAREN) {
		_set_error("Expected '(' after 'yield'");
		return nullptr;
	}
	tokenizer->advance();
	OperatorNode *yield = alloc_node<OperatorNode>();
	yield->op = OperatorNode::OP_YIELD;
	// The bracket count is still unchanged here, so newlines are skipped by hand. The bare form
	// yield() has no arguments and the other form takes two, an object and a signal, so the
	// argument count tells the forms apart.
	while (tokenizer->get_token() == TK::TK_NEWLINE) {
		tokenizer->advance();
	}
	if (tokenizer->get_token() == TK::TK_RPAREN) {
		tokenizer->advance();
		return yield;
	}
	parenthesis++;
	Node *object = _parse_and_reduce_expression(p_parent, p_static);
	if (!object) {
		return nullptr;
	}
	yield->arguments.push_back(object);
	if (tokenizer->get_token() != TK::TK_COMMA) {
		_set_error("Expected ',' after first argument of 'yield'");
		return nullptr;
	}
	tokenizer->advance();
	Node *signal = _parse_and_reduce_expression(p_parent, p_static);
	if (!signal) {
		return nullptr;
	}
	yield->arguments.push_back(signal);
	if (tokenizer->get_token() != TK::TK_RPAREN) {
		_set_error("Expected ')' after second argument of 'yield'");
		return nullptr;
	}
	parenthesis--;
	tokenizer->advance();
	yield->depth = std::max(object->depth, signal->depth) + 1;
	(void)p_parsing_constant;
	return yield;
}

// The resource is loaded now and becomes a constant. Only paths inside the
// project ("res://") are loaded: a script cannot pull in other files.
// STAND-IN: a preloaded script is not yet checked for having compiled;
// that needs the Script class.
OXScriptParser::Node *OXScriptParser::_parse_preload() {
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_LPAREN) {
		_set_error("Expected '(' after 'preload'");
		return nullptr;
	}
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
		_set_error("expected string constant as 'preload' argument.");
		return nullptr;
	}
	String path = tokenizer->get_token_constant();
	// A relative path is taken from base_path. It is simplified before the comparison with
	// self_path, so that a detour through a parent directory is still recognised as the script
	// itself.
	if (!path.is_abs_path() && !base_path.empty()) {
		path = base_path.plus_file(path);
	}
	path = path.replace("///", "//").simplify_path();
	if (path == self_path) {
		_set_error("Can't preload itself (use 'get_script()').");
		return nullptr;
	}
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_RPAREN) {
		_set_error("Expected ')' after 'preload' path");
		return nullptr;
	}
	Ref<Resource> res;
	if (path.begins_with("res://")) {
		res = ResourceLoader::load(path);
	}
	if (res.is_null()) {
		_set_error("Can't preload resource at path: " + path);
		return nullptr;
	}
	tokenizer->advance();
	return _make_constant(Variant(res.get_ref_ptr()), nullptr);
}

// A class constant (of this class or an enclosing one) named p_name, as a
// constant node; null when there is none or it is shadowed by a local.
OXScriptParser::Node *OXScriptParser::_constant_identifier(const StringName &p_name) {
	// Locals and arguments are looked up first because they hide a constant of the same name; null
	// then makes the caller build an ordinary identifier. The search runs from the current class
	// outwards, so the innermost constant wins. A constant declared further down is not in the
	// table yet and is not found here.
	int line;
	if (current_block && _local_declared(current_block, p_name, line)) {
		return nullptr;
	}
	if (current_function) {
		for (const StringName &arg : current_function->arguments) {
			if (arg == p_name) {
				return nullptr;
			}
		}
	}
	for (ClassNode *c = current_class; c; c = c->owner) {
		auto found = c->constants.find(p_name);
		if (found != c->constants.end() && is_constant(found->second.expression)) {
			return _make_constant(constant_value(found->second.expression), nullptr);
		}
	}
	return nullptr;
}

// Reads one operand without what follows it; _parse_postfix adds member accesses, indexes and
// casts. Null without an error means that the token starts no operand, and _parse_expression then
// supplies the message.
OXScriptParser::Node *OXScriptParser::_parse_operand(Node *p_parent, bool p_static, bool p_parsing_constant) {
	TK::Token t = tokenizer->get_token();
	switch (t) {
		case TK::TK_CURSOR:
			while (tokenizer->get_token() == TK::TK_CURSOR) {
				tokenizer->advance();
			}
			if (!starts_operand(tokenizer->get_token())) {
				return nullptr;
			}
			return _parse_operand(p_parent, p_static, p_parsing_constant);
		case TK::TK_LPAREN: {
			// Brackets leave no node of their own. The inner expression comes back as a single
			// node, and that is what keeps (1 + 2) * 3 from being regrouped by _reduce. An
			// assignment inside is refused, since p_allow_assign is false.
			tokenizer->advance();
			parenthesis++;
			Node *inner = _parse_expression(p_parent, p_static, false, p_parsing_constant);
			parenthesis--;
			if (!inner) {
				return nullptr;
			}
			if (tokenizer->get_token() != TK::TK_RPAREN) {
				_set_error("Expected ')' in expression");
				return nullptr;
			}
			tokenizer->advance();
			return inner;
		}
		case TK::TK_DOLLAR:
			return _parse_dollar_path();
		case TK::TK_CONSTANT: {
			Node *cn = _make_constant(tokenizer->get_token_constant(), nullptr);
			tokenizer->advance();
			return cn;
		}
		case TK::TK_CONST_PI:
		case TK::TK_CONST_TAU:
		case TK::TK_CONST_INF:
		case TK::TK_CONST_NAN: {
			double value = t == TK::TK_CONST_PI ? M_PI : t == TK::TK_CONST_TAU ? 2 * M_PI : t == TK::TK_CONST_INF ? INFINITY : NAN;
			Node *cn = _make_constant(value, nullptr);
			tokenizer->advance();
			return cn;
		}
		case TK::TK_KW_PRELOAD:
			return _parse_preload();
		case TK::TK_KW_YIELD:
			return _parse_yield(p_parent, p_static, p_parsing_constant);
		case TK::TK_SELF: {
			// A static function has no instance, and a constant is worked out while parsing,
			// before there is one.
			if (p_static || p_parsing_constant) {
				_set_error("'self'' not allowed in static function or constant expression");
				return nullptr;
			}
			Node *self = alloc_node<SelfNode>();
			tokenizer->advance();
			return self;
		}
		case TK::TK_BUILT_IN_TYPE: {
			if (_is_object_class_call()) {
				// "Object.new()" and the like: a call on the native class
				// handle named Object, parsed as a call on that global.
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = "Object";
				id->declared_block = current_block;
				tokenizer->advance();
				return id;
			}
			// The order of the tests matters: a period leads to a member of the type, a bracket to
			// a constructor, and a type word with neither is an error, since a type by itself is
			// not a value.
			if (tokenizer->get_token(1) == TK::TK_PERIOD) {
				return _parse_built_in_type_member(p_static, p_parsing_constant);
			}
			if (tokenizer->get_token(1) != TK::TK_LPAREN) {
				_set_error("Expected '(' after built-in type or a '.' for a constant of the type.");
				return nullptr;
			}
			OperatorNode *call = alloc_node<OperatorNode>();
			call->op = OperatorNode::OP_CALL;
			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = tokenizer->get_token_type();
			call->arguments.push_back(tn);
			tokenizer->advance();
			if (!_parse_call_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			// With constant arguments, as in Vector2(1, 2), the value is constructed now. With a
			// variable among them the call stays in the tree and has the type as its callee.
			return _fold(call);
		}
		case TK::TK_BUILT_IN_FUNC: {
			if (tokenizer->get_token(1) != TK::TK_LPAREN) {
				_set_error("Expected '(' after built-in function name.");
				return nullptr;
			}
			OperatorNode *call = alloc_node<OperatorNode>();
			call->op = OperatorNode::OP_CALL;
			// The function node takes slot 0, as the type node does for a constructor, and the
			// arguments start at slot 1. _fold_call and _parse_for depend on this layout.
			BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
			bn->function = tokenizer->get_token_built_in_func();
			call->arguments.push_back(bn);
			tokenizer->advance();
			if (!_parse_call_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			return _fold(call);
		}
		case TK::TK_PERIOD: {
			// ".name(args)": the base class's implementation.
			if (!tokenizer->is_token_literal(1, false) || tokenizer->get_token(2) != TK::TK_LPAREN) {
				_set_error("Expected '(' for parent function call.");
				return nullptr;
			}
			// A parent call carries no receiver: the name sits in slot 0 and the arguments follow.
			// The name is read by look-ahead before advance(2) moves past it.
			OperatorNode *call = alloc_node<OperatorNode>();
			call->op = OperatorNode::OP_PARENT_CALL;
			IdentifierNode *name = alloc_node<IdentifierNode>();
			name->name = tokenizer->get_token_literal(1);
			call->arguments.push_back(name);
			tokenizer->advance(2);
			if (!_parse_call_arguments(call, call->arguments, p_static, p_parsing_constant)) {
				return nullptr;
			}
			return _fold(call);
		}
		case TK::TK_IDENTIFIER: {
			StringName name = tokenizer->get_token_identifier();
			// A bare name with a bracket is a method of this object: f(1) becomes a call with self
			// in slot 0 and f in slot 1, the same layout that x.f(1) gets in _parse_postfix.
			if (tokenizer->get_token(1) == TK::TK_LPAREN) {
				OperatorNode *call = alloc_node<OperatorNode>();
				call->op = OperatorNode::OP_CALL;
				call->arguments.push_back(alloc_node<SelfNode>());
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = name;
				call->arguments.push_back(id);
				tokenizer->advance();
				if (!_parse_call_arguments(call, call->arguments, p_static, p_parsing_constant)) {
					return nullptr;
				}
				return _fold(call);
			}
			// A known constant is replaced by its value right away, so expressions built on it can
			// fold further. Other names become identifiers that remember the block in which they
			// were used.
			Node *constant = _constant_identifier(name);
			if (constant) {
				tokenizer->advance();
				return constant;
			}
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = name;
			id->declared_block = current_block;
			tokenizer->advance();
			return id;
		}
		case TK::TK_LBRACKET:
			return _parse_array(p_parent, p_static, p_parsing_constant);
		case TK::TK_LBRACE:
			return _parse_dictionary(p_parent, p_static, p_parsing_constant);
		default:
			return nullptr;
	}
}

// Indexing, member access, method calls and casts after an operand.
OXScriptParser::Node *OXScriptParser::_parse_postfix(Node *p_operand, Node *p_parent, bool p_static, bool p_parsing_constant) {
	Node *expr = p_operand;
	// A chain is built from the inside out: in a.b[0].c the node for a.b becomes the operand of
	// the index, and the index the operand of the access to c.
	while (expr && !error_set) {
		TK::Token t = tokenizer->get_token();
		int line = tokenizer->get_token_line();
		int column = tokenizer->get_token_column();
		if (t == TK::TK_PERIOD) {
			if (!tokenizer->is_token_literal(1, false)) {
				_set_error("Expected identifier as member");
				return nullptr;
			}
			StringName name = tokenizer->get_token_literal(1);
			OperatorNode *op = alloc_node<OperatorNode>();
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = name;
			op->arguments.reserve(2);
			op->arguments.push_back(expr);
			op->arguments.push_back(id);
			// A bracket behind the name makes it a call, whose arguments go behind the receiver
			// and the name; without one it is a plain member access with two entries.
			if (tokenizer->get_token(2) == TK::TK_LPAREN) {
				op->op = OperatorNode::OP_CALL;
				tokenizer->advance(2);
				if (!_parse_call_arguments(op, op->arguments, p_static, p_parsing_constant)) {
					return nullptr;
				}
			} else {
				op->op = OperatorNode::OP_INDEX_NAMED;
				tokenizer->advance(2);
			}
			// The tokenizer may have moved past a whole argument list by now, so the node is put
			// back at the period where it began.
			op->line = line;
			op->column = column;
			// The result may be a constant in place of the operator, for example a component of a
			// constant vector, or null after an error, which ends the loop.
			expr = _fold(op);
		} else if (t == TK::TK_LBRACKET) {
			tokenizer->advance();
			parenthesis++;
			Node *index = _parse_expression(p_parent, p_static, false, p_parsing_constant);
			// Lowered as soon as the inner expression is read, so that a newline behind the
			// closing bracket can end the statement again.
			parenthesis--;
			if (!index) {
				return nullptr;
			}
			if (tokenizer->get_token() != TK::TK_RBRACKET) {
				_set_error("Expected ']'");
				return nullptr;
			}
			tokenizer->advance();
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_INDEX;
			op->arguments.reserve(2);
			op->arguments.push_back(expr);
			op->arguments.push_back(index);
			op->line = line;
			op->column = column;
			expr = _fold(op);
		} else if (t == TK::TK_KW_AS) {
			tokenizer->advance();
			CastNode *cast = alloc_node<CastNode>();
			// Being read as a postfix, as binds tighter than the operators: a + b as int casts b
			// alone. A cast is not folded, so its result is not a constant even over a constant
			// operand.
			if (!_parse_type(cast->cast_type)) {
				_set_error("Expected type after 'as'.");
				return nullptr;
			}
			cast->source_node = expr;
			cast->depth = expr->depth + 1;
			cast->return_type = cast->cast_type;
			expr = cast;
		} else {
			break;
		}
		// A step in the chain deepens the tree without recursion, so the depth is tested along the
		// way.
		if (expr && !_check_depth(expr)) {
			return nullptr;
		}
	}
	return error_set ? nullptr : expr;
}

// ---------------------------------------------------------------------------
// Expressions: the operator list and its reduction

OXScriptParser::Node *OXScriptParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant) {
	// Operands and operators are collected into a flat list first, and _reduce then turns the list
	// into a tree. 1 + 2 * x gives five entries: 1, +, 2, * and x. A round reads prefix operators,
	// then an operand with its postfix part, then a binary operator. The token that ends the
	// expression is left for the caller.
	if (!_enter_nesting()) {
		return nullptr;
	}
	std::vector<Expression> expression;
	// Room for a few operands and operators, so a short expression grows
	// its list only once.
	expression.reserve(8);
	// assigned limits the expression to one assignment, open_ternaries counts the ifs still
	// waiting for their else, and unary_run counts the prefix operators in a row.
	bool assigned = false;
	int open_ternaries = 0;
	int unary_run = 0;
	Node *result = nullptr;
	while (!error_set) {
		// Inside brackets a line break has no meaning. It is skipped here and again after the
		// operand, since it may stand on either side of an operator.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == TK::TK_NEWLINE) {
				tokenizer->advance();
			}
		}
		// An operand, after any unary operators.
		TK::Token t = tokenizer->get_token();
		OperatorNode::Operator unary;
		bool is_unary_token = true;
		switch (t) {
			case TK::TK_OP_SUB: unary = OperatorNode::OP_NEG; break;
			case TK::TK_OP_ADD: unary = OperatorNode::OP_POS; break;
			case TK::TK_OP_NOT: unary = OperatorNode::OP_NOT; break;
			case TK::TK_OP_BIT_NOT: unary = OperatorNode::OP_BIT_INVERT; break;
			default: is_unary_token = false; unary = OperatorNode::OP_CALL; break;
		}
		if (is_unary_token) {
			// not not a is refused, while a run of other prefix operators, such as - - a, is
			// accepted.
			if (unary == OperatorNode::OP_NOT && !expression.empty() && expression.back().is_op && expression.back().op == OperatorNode::OP_NOT) {
				_set_error("Misplaced 'not'.");
				break;
			}
			// Prefix operators are read by this loop and not by recursion, so they are added to
			// the nesting by hand. The run restarts after an operand: the limit applies to the
			// length of one run, not to the number of signs in the whole expression.
			if (nesting + ++unary_run > MAX_NESTING) {
				_set_error(nesting_message());
				break;
			}
			Expression e;
			e.is_op = true;
			e.op = unary;
			e.line = tokenizer->get_token_line();
			e.column = tokenizer->get_token_column();
			expression.push_back(e);
			tokenizer->advance();
			continue;
		}
		// When the list has entries at this point, the last one is an operator still waiting for
		// its right side. Its kind, together with the kind of the token found, selects the
		// message.
		if (!starts_operand(t)) {
			OperatorNode::Operator op;
			bool after_op = !expression.empty();
			if (t == TK::TK_NEWLINE || t == TK::TK_EOF) {
				_set_error(MSG_END_OF_EXPRESSION);
			} else if (after_op && expression.back().op == OperatorNode::OP_TERNARY_IF) {
				_set_error(MSG_TWO_OPERATORS_AFTER_IF);
			} else if (after_op && expression.back().op == OperatorNode::OP_TERNARY_ELSE) {
				_set_error("Unexpected two consecutive operators after ternary else.");
			} else if (t == TK::TK_KW_AS) {
				_set_error(MSG_UNEXPECTED_AS);
			} else if (binary_operator(t, op)) {
				_set_error(after_op ? "Unexpected two consecutive operators." : "Unexpected operator");
			} else if (t == TK::TK_ERROR) {
				// The lexical error is reported by the top level.
				_set_error(tokenizer->get_token_error());
			} else {
				_set_error(String("Error parsing expression, misplaced: ") + TK::get_token_name(t));
			}
			break;
		}
		Node *operand = _parse_operand(p_parent, p_static, p_parsing_constant);
		if (!operand) {
			if (!error_set) {
				_set_error("Expected expression.");
			}
			break;
		}
		operand = _parse_postfix(operand, p_parent, p_static, p_parsing_constant);
		if (!operand) {
			break;
		}
		Expression e;
		e.node = operand;
		expression.push_back(e);
		unary_run = 0;
		if (expression.size() > size_t(4 * MAX_TREE_DEPTH)) {
			// Reduction rescans the list: no real expression is this long.
			_set_error(length_message());
			break;
		}

		// An operator, or the end of the expression.
		if (parenthesis > 0) {
			while (tokenizer->get_token() == TK::TK_NEWLINE) {
				tokenizer->advance();
			}
		}
		t = tokenizer->get_token();
		OperatorNode::Operator op;
		// The expression is complete. The reduction waits until here because an operator further
		// right may bind tighter than the ones before it.
		if (!binary_operator(t, op)) {
			if (t == TK::TK_KW_AS) {
				_set_error(MSG_UNEXPECTED_AS);
				break;
			}
			result = _reduce(expression) ? expression[0].node : nullptr;
			break;
		}
		if (op == OperatorNode::OP_TERNARY_ELSE && open_ternaries == 0) {
			// An "else" that belongs to an enclosing if statement.
			result = _reduce(expression) ? expression[0].node : nullptr;
			break;
		}
		if (is_assignment(op)) {
			// An assignment needs the permission of the caller, which the expression statement in
			// _parse_statement gives. a = b = c is refused there too, because of the second one.
			if (!p_allow_assign || assigned) {
				_set_error("Unexpected assign.");
				break;
			}
			assigned = true;
		}
		// In a if c else b the count goes from 0 to 1 and back to 0, after which a further else
		// ends the expression.
		open_ternaries += op == OperatorNode::OP_TERNARY_IF ? 1 : op == OperatorNode::OP_TERNARY_ELSE ? -1 : 0;
		Expression oe;
		oe.is_op = true;
		oe.op = op;
		oe.line = tokenizer->get_token_line();
		oe.column = tokenizer->get_token_column();
		tokenizer->advance();
		if (op == OperatorNode::OP_IS && tokenizer->get_token() == TK::TK_BUILT_IN_TYPE) {
			// "is" with a built-in type word tests the value type.
			oe.op = OperatorNode::OP_IS_BUILTIN;
			expression.push_back(oe);
			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = tokenizer->get_token_type();
			tokenizer->advance();
			Expression te;
			te.node = tn;
			expression.push_back(te);
			t = tokenizer->get_token();
			if (!binary_operator(t, op) || (op == OperatorNode::OP_TERNARY_ELSE && open_ternaries == 0)) {
				result = _reduce(expression) ? expression[0].node : nullptr;
				break;
			}
			continue;
		}
		expression.push_back(oe);
	}
	// Once the nesting was entered, the loop has no return inside, so the level is given back on
	// success and on error alike.
	_leave_nesting();
	return error_set ? nullptr : result;
}

OXScriptParser::Node *OXScriptParser::_make_operator(OperatorNode::Operator p_op, std::initializer_list<Node *> p_args, int p_line, int p_column) {
	OperatorNode *node = alloc_node<OperatorNode>();
	node->op = p_op;
	node->line = p_line;
	node->column = p_column;
	node->arguments.reserve(p_args.size());
	// The node is one level deeper than its deepest operand. This is tested before folding, so a
	// tree that has grown too high is refused while it is still being built.
	for (Node *arg : p_args) {
		node->arguments.push_back(arg);
		node->depth = std::max(node->depth, arg->depth + 1);
	}
	if (!_check_depth(node)) {
		return nullptr;
	}
	return _fold(node);
}

// Applies the unary operator at p_index, after any that follow it.
bool OXScriptParser::_reduce_unary(std::vector<Expression> &r_expression, int p_index) {
	// last is moved to the end of the run of prefix operators, so that the innermost is applied
	// first: in - ~ x the ~ is applied to x and the - to its result. A binary operator inside the
	// run means that an operand is missing between two operators.
	int last = p_index;
	while (last + 1 < int(r_expression.size()) && r_expression[last + 1].is_op) {
		if (!is_unary(r_expression[last + 1].op)) {
			_set_error(MSG_TWO_OPERATORS);
			return false;
		}
		last++;
	}
	if (last + 1 >= int(r_expression.size())) {
		_set_error(MSG_END_OF_EXPRESSION);
		return false;
	}
	for (int i = last; i >= p_index; i--) {
		Expression &op = r_expression[i];
		Node *node = _make_operator(op.op, { r_expression[i + 1].node }, op.line, op.column);
		if (!node) {
			return false;
		}
		// The operator's entry becomes the operand it produced, and the old operand behind it is
		// removed. The entries in front keep their indexes, which the downward count of i relies
		// on.
		r_expression[i].is_op = false;
		r_expression[i].node = node;
		r_expression.erase(r_expression.begin() + i + 1);
	}
	return true;
}

// "a if cond else b" at the "if" of p_index.
bool OXScriptParser::_reduce_ternary(std::vector<Expression> &r_expression, int p_index) {
	// The entries around the if are value, if, condition, else, value. Tighter operators have been
	// reduced by now, so a wrong shape means that a part is missing, and the first failing test
	// names it.
	int size = int(r_expression.size());
	if (p_index < 1 || r_expression[p_index - 1].is_op || p_index + 1 >= size || r_expression[p_index + 1].is_op) {
		_set_error(MSG_TWO_OPERATORS_AFTER_IF);
		return false;
	}
	if (p_index + 2 >= size || !r_expression[p_index + 2].is_op || r_expression[p_index + 2].op != OperatorNode::OP_TERNARY_ELSE) {
		_set_error("Expected else after ternary if.");
		return false;
	}
	if (p_index + 3 >= size || r_expression[p_index + 3].is_op) {
		_set_error("Expected value after ternary else.");
		return false;
	}
	const Expression &op = r_expression[p_index];
	// The condition comes first in the node although it is written second: a if c else b gives the
	// arguments c, a, b.
	Node *node = _make_operator(OperatorNode::OP_TERNARY_IF, { r_expression[p_index + 1].node, r_expression[p_index - 1].node, r_expression[p_index + 3].node }, op.line, op.column);
	if (!node) {
		return false;
	}
	// The value in front takes the result, and the four entries behind it go: if, condition, else
	// and value. A lone ternary shrinks from five entries to one.
	r_expression[p_index - 1].node = node;
	r_expression.erase(r_expression.begin() + p_index, r_expression.begin() + p_index + 4);
	return true;
}

bool OXScriptParser::_reduce(std::vector<Expression> &r_expression) {
	// A round applies one operator, or one run of prefix operators, and shortens the list, so the
	// loop ends with a single operand or with an error.
	while (r_expression.size() > 1) {
		int next = -1;
		int min_priority = 0x7FFFFFFF;
		for (int i = 0; i < int(r_expression.size()); i++) {
			// An else is taken by its if and is not a candidate itself. If nothing else is left to
			// apply, next stays -1 and that is reported below.
			if (!r_expression[i].is_op || r_expression[i].op == OperatorNode::OP_TERNARY_ELSE) {
				continue;
			}
			// The strict comparison keeps the leftmost of equal operators, so 7 - 2 - 1 is (7 - 2)
			// - 1 = 4. Among ifs a later one replaces the earlier, so in a if c else b if d else e
			// the second ternary becomes the else value of the first.
			int p = priority_of(r_expression[i].op);
			// Ternaries group from the right, the others from the left.
			if (p < min_priority || (p == min_priority && r_expression[i].op == OperatorNode::OP_TERNARY_IF)) {
				min_priority = p;
				next = i;
			}
		}
		if (next < 0) {
			_set_error("Unexpected ternary else.");
			return false;
		}
		Expression &op = r_expression[next];
		if (is_unary(op.op)) {
			if (!_reduce_unary(r_expression, next)) {
				return false;
			}
			continue;
		}
		if (op.op == OperatorNode::OP_TERNARY_IF) {
			if (!_reduce_ternary(r_expression, next)) {
				return false;
			}
			continue;
		}
		if (next + 1 >= int(r_expression.size())) {
			_set_error(MSG_END_OF_EXPRESSION);
			return false;
		}
		// In a * not b the product is chosen first, as * has the lower number, but its right side
		// is still a bare not. That operator is applied, and the next round finds a finished
		// operand.
		if (r_expression[next + 1].is_op) {
			// A unary operator on the right operand goes first.
			if (!_reduce_unary(r_expression, next + 1)) {
				return false;
			}
			continue;
		}
		if (next == 0 || r_expression[next - 1].is_op) {
			_set_error(MSG_TWO_OPERATORS);
			return false;
		}
		Node *node = _make_operator(op.op, { r_expression[next - 1].node, r_expression[next + 1].node }, op.line, op.column);
		if (!node) {
			return false;
		}
		// The left operand's entry takes the result, and the operator and the right operand go. 1
		// + 2 * x shrinks from five entries to three: 1, + and the product.
		r_expression[next - 1].node = node;
		r_expression.erase(r_expression.begin() + next, r_expression.begin() + next + 2);
	}
	return !r_expression.empty() && !r_expression[0].is_op;
}

OXScriptParser::Node *OXScriptParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const, bool p_allow_assign) {
	// The nodes were folded while they were built, so there is no separate reduction step here.
	// What is added is that a node reached together with an error counts as none. p_reduce_const
	// is passed on as p_parsing_constant, which makes self an error.
	Node *expr = _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_const);
	if (!expr || error_set) {
		return nullptr;
	}
	return expr;
}

// ---------------------------------------------------------------------------
// Constant folding

OXScriptParser::Node *OXScriptParser::_fold_array(ArrayNode *p_array) {
	Array values;
	// One element that is not constant keeps the whole literal as a node. An empty literal has no
	// such element and folds to an empty array.
	for (Node *e : p_array->elements) {
		if (!is_constant(e)) {
			return p_array;
		}
		values.push_back(constant_value(e));
	}
	return _make_constant(values, p_array);
}

OXScriptParser::Node *OXScriptParser::_fold_dictionary(DictionaryNode *p_dict) {
	Dictionary values;
	// A pair needs both its key and its value constant. {} folds to an empty dictionary.
	for (const DictionaryNode::Pair &p : p_dict->elements) {
		if (!is_constant(p.key) || !is_constant(p.value)) {
			return p_dict;
		}
		values[constant_value(p.key)] = constant_value(p.value);
	}
	return _make_constant(values, p_dict);
}

namespace {

// The parse error of a failed call made while folding; p_where names the
// callee ("'int' constructor", "'sqrt' intrinsic function").
String call_error_message(const Variant::CallError &p_error, const String &p_where) {
	switch (p_error.error) {
		case Variant::CallError::CALL_INVALID_ARGUMENT:
			// The call error counts arguments from 0 and the message counts from 1, so a bad first
			// argument reads #1.
			return "Invalid argument (#" + itos(p_error.argument + 1) + ") for " + p_where + ".";
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
			return "Too many arguments for " + p_where + ".";
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			return "Too few arguments for " + p_where + ".";
		default:
			return "Invalid arguments for " + p_where + ".";
	}
}

} // namespace

// Constructor calls of built-in types and calls of the deterministic
// built-in functions on constant arguments are performed now.
OXScriptParser::Node *OXScriptParser::_fold_call(OperatorNode *p_op) {
	if (p_op->arguments.empty()) {
		return p_op;
	}
	const Node *callee = p_op->arguments[0];
	// The callee in slot 0 decides. A type is a constructor, and a built-in function is run if its
	// result depends on its arguments alone. For a method call func stays FUNC_MAX, which stands
	// for no function.
	bool constructor = callee->type == Node::TYPE_TYPE;
	OXScriptFunctions::Function func = OXScriptFunctions::FUNC_MAX;
	if (callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
		func = OXScriptFunctions::Function(static_cast<const BuiltInFunctionNode *>(callee)->function);
	}
	if (!constructor && !OXScriptFunctions::is_deterministic(func)) {
		return p_op;
	}
	std::vector<const Variant *> args;
	// One argument that is not constant leaves the call in the tree. The collected pointers refer
	// to the values inside the argument nodes, which live until clear, so they hold for the length
	// of the call.
	for (size_t i = 1; i < p_op->arguments.size(); i++) {
		if (!is_constant(p_op->arguments[i])) {
			return p_op;
		}
		args.push_back(&constant_value(p_op->arguments[i]));
	}
	Variant::CallError ce;
	Variant value;
	String where;
	if (constructor) {
		Variant::Type vtype = static_cast<const TypeNode *>(callee)->vtype;
		value = Variant::construct(vtype, args.empty() ? nullptr : args.data(), int(args.size()), ce);
		where = "'" + Variant::get_type_name(vtype) + "' constructor";
	} else {
		OXScriptFunctions::call(func, args.empty() ? nullptr : args.data(), int(args.size()), value, ce);
		where = "'" + String(OXScriptFunctions::get_func_name(func)) + "' intrinsic function";
	}
	// A wrong call on constants becomes a parse error at the position of the call, instead of a
	// failure when the script runs.
	if (ce.error != Variant::CallError::CALL_OK) {
		_set_error(call_error_message(ce, where), p_op->line, p_op->column);
		return nullptr;
	}
	return _make_constant(value, p_op);
}

OXScriptParser::Node *OXScriptParser::_fold(OperatorNode *p_op) {
	// An operator whose arguments were added one by one gets its depth here. Because it takes the
	// maximum, a node from _make_operator, whose depth is already set, is not changed.
	for (Node *arg : p_op->arguments) {
		p_op->depth = std::max(p_op->depth, arg->depth + 1);
	}
	if (!_check_depth(p_op)) {
		return nullptr;
	}
	std::vector<Node *> &args = p_op->arguments;
	switch (p_op->op) {
		case OperatorNode::OP_CALL:
			return _fold_call(p_op);
		case OperatorNode::OP_INDEX: {
			// [4, 5, 6][1] becomes 5 here. An index that the constant container does not have is
			// reported now, while the script is read.
			if (!is_constant(args[0]) || !is_constant(args[1])) {
				return p_op;
			}
			bool valid = false;
			Variant value = constant_value(args[0]).get(constant_value(args[1]), &valid);
			if (!valid) {
				_set_error("invalid index in constant expression", p_op->line, p_op->column);
				return nullptr;
			}
			return _make_constant(value, p_op);
		}
		case OperatorNode::OP_INDEX_NAMED: {
			// The name in slot 1 is an identifier that is read as text and not evaluated, so the
			// base alone has to be constant.
			if (!is_constant(args[0])) {
				return p_op;
			}
			StringName name = static_cast<IdentifierNode *>(args[1])->name;
			bool valid = false;
			Variant value = constant_value(args[0]).get_named(name, &valid);
			if (!valid) {
				_set_error("invalid index '" + String(name) + "' in constant expression", p_op->line, p_op->column);
				return nullptr;
			}
			return _make_constant(value, p_op);
		}
		default:
			break;
	}
	// An assignment has its target checked and is then kept, since storing happens at run time. A
	// variable, an index and a member access can be stored to; a call or a sum is refused. A class
	// constant arrives here already replaced by its value, which is how the first test catches it.
	if (is_assignment(p_op->op)) {
		Node *target = args[0];
		if (is_constant(target)) {
			_set_error("Can't assign to constant", target->line, target->column);
			return nullptr;
		}
		// The outermost operation counts: in f().x = 1 the target is the access to x, and the call
		// below it does not matter.
		bool named_index = target->type == Node::TYPE_OPERATOR &&
				(static_cast<OperatorNode *>(target)->op == OperatorNode::OP_INDEX || static_cast<OperatorNode *>(target)->op == OperatorNode::OP_INDEX_NAMED);
		if (target->type != Node::TYPE_IDENTIFIER && !named_index) {
			_set_error("Can't assign to an expression", target->line, target->column);
			return nullptr;
		}
		return p_op;
	}
	Variant::Operator vop;
	if (!value_operator(p_op->op, vop)) {
		return p_op;
	}
	// This holds for and and or too: both sides have to be constant, even when the left one would
	// settle the result.
	for (Node *arg : args) {
		if (!is_constant(arg)) {
			return p_op;
		}
	}
	bool unary = args.size() == 1;
	Variant result;
	bool valid = true;
	// A prefix operator hands over nil as its second operand. 2 + 3 gives the constant 5 at the
	// position of the operator, and operands that do not go together are reported at that same
	// place.
	Variant::evaluate(vop, constant_value(args[0]), unary ? Variant() : constant_value(args[1]), result, valid);
	if (!valid) {
		_set_error(unary ? "Invalid operand for unary operator" : "Invalid operands for operator", p_op->line, p_op->column);
		return nullptr;
	}
	return _make_constant(result, p_op);
}

// ---------------------------------------------------------------------------
// Blocks and statements

bool OXScriptParser::_local_declared(BlockNode *p_block, const StringName &p_name, int &r_line) const {
	// Walks outwards through the enclosing blocks, so a name of an outer block is found and an
	// inner declaration cannot reuse it. r_line is written on success alone. Arguments are not in
	// these tables, which is why _parse_local_var compares them itself.
	for (BlockNode *b = p_block; b; b = b->parent_block) {
		auto found = b->variables.find(p_name);
		if (found != b->variables.end()) {
			r_line = found->second->line;
			return true;
		}
	}
	return false;
}

// Opens p_block under p_parent at the ':' and parses it; p_error is the
// message for a missing indented block.
bool OXScriptParser::_parse_sub_block(BlockNode *p_parent, BlockNode *p_block, bool p_static, const char *p_error) {
	// The links are set before the contents are read, because _local_declared climbs through
	// parent_block while the inner statements are parsed.
	p_block->parent_class = current_class;
	p_block->parent_block = p_parent;
	p_parent->sub_blocks.push_back(p_block);
	// This has to be found out before _enter_indent_block consumes the colon. The flag tells
	// _parse_block to stop at the end of the line.
	bool single_line = tokenizer->get_token() == TK::TK_COLON && tokenizer->get_token(1) != TK::TK_NEWLINE;
	if (!_enter_indent_block(p_block)) {
		_set_error(p_error);
		return false;
	}
	// Kept so that the statements behind the inner block belong to the outer scope again.
	BlockNode *outer = current_block;
	current_block = p_block;
	_parse_block(p_block, p_static, single_line);
	current_block = outer;
	return !error_set;
}

void OXScriptParser::_parse_block(BlockNode *p_block, bool p_static, bool p_single_line) {
	if (!_enter_nesting()) {
		return;
	}
	// The level of this block is already on the stack. When the size falls below this number, a
	// dedent has closed the block, possibly together with outer ones.
	size_t depth = tab_level.size();
	int parsed = 0; // statements parsed so far
	while (!error_set) {
		if (tab_level.size() < depth) {
			break;
		}
		if (p_single_line && parsed > 0) {
			// A block on the line of its ':' ends with that line, also when a
			// block nested in it ended on a later line.
			TK::Token t = tokenizer->get_token();
			if (t == TK::TK_NEWLINE || t == TK::TK_EOF || tokenizer->get_token(-1) == TK::TK_NEWLINE) {
				// A block on one line does not wait for a dedent, so it takes its own level off
				// the stack: [0, 4, 4] goes back to [0, 4].
				if (tab_level.size() == depth) {
					tab_level.pop_back();
				}
				break;
			}
		}
		// The newline that closed an inner block was consumed before this block had its turn. Its
		// line is recorded here, in the block that receives the next statement.
		if (pending_newline != -1) {
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = pending_newline;
			p_block->statements.push_back(nl);
			pending_newline = -1;
		}
		TK::Token t = tokenizer->get_token();
		if (t == TK::TK_EOF) {
			break;
		}
		if (t == TK::TK_NEWLINE) {
			int line = tokenizer->get_token_line();
			// False ends the block in one of two ways: by an error, or by a dedent, in which case
			// the line is handed to the outer block. True means a blank line or another statement
			// at the same level.
			if (!_parse_newline()) {
				if (!error_set) {
					pending_newline = line;
				}
				break;
			}
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = line;
			p_block->statements.push_back(nl);
			continue;
		}
		// The tokenizer's error is not reported here; _parse finds the error token after the tree
		// has been read.
		if (t == TK::TK_ERROR) {
			break;
		}
		if (!_parse_statement(p_block, p_static)) {
			break;
		}
		parsed++;
	}
	p_block->end_line = tokenizer->get_token_line();
	_leave_nesting();
}

// Turns var x = value into two statements, a declaration and an assignment, so the value is stored
// when execution reaches that place. Without a written value a default is assigned, which gives
// both forms the same shape.
void OXScriptParser::_parse_local_var(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, true)) {
		_set_error("Expected identifier for local variable name.");
		return;
	}
	StringName name = tokenizer->get_token_literal();
	int line = 0;
	// Arguments are kept in the function and not in a block table, so they are compared before the
	// enclosing blocks. The line in the message is then that of the function.
	if (current_function) {
		for (const StringName &arg : current_function->arguments) {
			if (arg == name) {
				_set_error(local_defined_message(name, current_function->line));
				return;
			}
		}
	}
	if (_local_declared(p_block, name, line)) {
		_set_error(local_defined_message(name, line));
		return;
	}
	LocalVarNode *lv = alloc_node<LocalVarNode>();
	lv->name = name;
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_COLON) {
		tokenizer->advance();
		// In var x := value the colon is followed directly by the =, which asks for the type to be
		// inferred from the value.
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			lv->datatype.infer_type = true;
		} else if (!_parse_type(lv->datatype)) {
			_set_error(MSG_VARIABLE_TYPE);
			return;
		}
	}
	Node *value = nullptr;
	int assign_line = tokenizer->get_token_line();
	int assign_column = tokenizer->get_token_column();
	if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
		tokenizer->advance();
		value = _parse_and_reduce_expression(p_block, p_static);
		if (!value) {
			return;
		}
	} else {
		if (lv->datatype.infer_type) {
			_set_error(MSG_VARIABLE_TYPE);
			return;
		}
		// A built-in type starts from its default-constructed value, so var n: int is assigned 0.
		// A variable of a class type starts as nil.
		Variant::Type vtype = lv->datatype.kind == DataType::BUILTIN ? lv->datatype.builtin_type : Variant::NIL;
		Variant::CallError ce;
		value = _make_constant(vtype == Variant::NIL ? Variant() : Variant::construct(vtype, nullptr, 0, ce), lv);
	}
	lv->assign = value;
	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = name;
	id->declared_block = p_block;
	// The tokenizer is past the value by now, so the identifier is placed where the declaration
	// began.
	id->line = lv->line;
	id->column = lv->column;
	OperatorNode *assign = alloc_node<OperatorNode>();
	assign->op = OperatorNode::OP_ASSIGN;
	// This node does not go through _fold, as a fresh variable is a valid target, and so its depth
	// is set by hand.
	assign->arguments = { id, value };
	assign->line = assign_line;
	assign->column = assign_column;
	assign->depth = value->depth + 1;
	lv->assign_op = assign;
	lv->assignments = 1;
	// Registered only now: the initialiser cannot see the variable.
	p_block->variables[name] = lv;
	p_block->statements.push_back(lv);
	p_block->statements.push_back(assign);
	if (!_end_statement()) {
		_set_error(MSG_END_OF_VAR);
	}
}

// Builds an if together with its elif and else parts. An elif has no node type of its own: it is
// stored as an if inside the else block of the one before. For if a, elif b, else, the second if
// sits in the first one's body_else, and the final else belongs to the second.
void OXScriptParser::_parse_if(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	Node *condition = _parse_and_reduce_expression(p_block, p_static);
	if (!condition) {
		return;
	}
	ControlFlowNode *cf_if = alloc_node<ControlFlowNode>();
	cf_if->cf_type = ControlFlowNode::CF_IF;
	cf_if->arguments.push_back(condition);
	cf_if->body = alloc_node<BlockNode>();
	cf_if->body->if_condition = condition;
	p_block->statements.push_back(cf_if);
	if (!_parse_sub_block(p_block, cf_if->body, p_static, "Expected indented block after 'if'")) {
		return;
	}
	size_t depth = tab_level.size();
	ControlFlowNode *last = cf_if;
	while (!error_set) {
		// After a single-line body the newline before "elif" or "else" is still here.
		if (tokenizer->get_token() == TK::TK_NEWLINE && tokenizer->get_token_line_indent() == tab_level.back() &&
				(tokenizer->get_token(1) == TK::TK_KW_ELIF || tokenizer->get_token(1) == TK::TK_KW_ELSE)) {
			tokenizer->advance();
		}
		if (tab_level.size() != depth) {
			return;
		}
		if (tokenizer->get_token() == TK::TK_KW_ELIF) {
			tokenizer->advance();
			Node *elif_condition = _parse_and_reduce_expression(p_block, p_static);
			if (!elif_condition) {
				return;
			}
			// This block exists to hold the nested if and has no text of its own. It is linked
			// into the scope chain by hand, since _parse_sub_block does that for the body of the
			// elif alone.
			last->body_else = alloc_node<BlockNode>();
			last->body_else->parent_class = current_class;
			last->body_else->parent_block = p_block;
			p_block->sub_blocks.push_back(last->body_else);
			ControlFlowNode *cf_elif = alloc_node<ControlFlowNode>();
			cf_elif->cf_type = ControlFlowNode::CF_IF;
			cf_elif->arguments.push_back(elif_condition);
			cf_elif->body = alloc_node<BlockNode>();
			cf_elif->body->if_condition = elif_condition;
			last->body_else->statements.push_back(cf_elif);
			if (!_parse_sub_block(last->body_else, cf_elif->body, p_static, "Expected indented block after 'elif'")) {
				return;
			}
			// A further elif or else now attaches to this if.
			last = cf_elif;
		} else if (tokenizer->get_token() == TK::TK_KW_ELSE) {
			tokenizer->advance();
			last->body_else = alloc_node<BlockNode>();
			_parse_sub_block(p_block, last->body_else, p_static, "Expected indented block after 'else'");
			return;
		} else {
			return;
		}
	}
}

// The loop variable lives in the table of the loop body, so it ends with the loop. The finished
// node has two arguments, the variable and the thing to iterate over.
void OXScriptParser::_parse_for(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("identifier expected after 'for'");
		return;
	}
	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = tokenizer->get_token_identifier();
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_OP_IN) {
		_set_error("'in' expected after identifier");
		return;
	}
	tokenizer->advance();
	Node *container = _parse_and_reduce_expression(p_block, p_static);
	if (!container) {
		return;
	}
	// The callee of a range call is swapped for a type, so its arguments become those of a
	// constructor: range(5) turns into int(5), range(2, 8) into Vector2(2, 8), and a third
	// argument, the step, makes it a Vector3. The loop variable is then known to be an int.
	if (container->type == Node::TYPE_OPERATOR) {
		OperatorNode *call = static_cast<OperatorNode *>(container);
		size_t argc = call->arguments.size() - 1;
		if (call->op == OperatorNode::OP_CALL && call->arguments[0]->type == Node::TYPE_BUILT_IN_FUNCTION &&
				static_cast<BuiltInFunctionNode *>(call->arguments[0])->function == FUNC_RANGE && argc >= 1 && argc <= 3) {
			// range() loops count over an int or vector range.
			static const Variant::Type range_types[] = { Variant::INT, Variant::VECTOR2, Variant::VECTOR3 };
			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = range_types[argc - 1];
			// The new callee takes the position of the one it replaces, as the tokenizer has moved
			// on.
			tn->line = call->arguments[0]->line;
			tn->column = call->arguments[0]->column;
			call->arguments[0] = tn;
			id->datatype.has_type = true;
			id->datatype.kind = DataType::BUILTIN;
			id->datatype.builtin_type = Variant::INT;
		}
	}
	ControlFlowNode *cf_for = alloc_node<ControlFlowNode>();
	cf_for->cf_type = ControlFlowNode::CF_FOR;
	cf_for->arguments = { id, container };
	cf_for->body = alloc_node<BlockNode>();
	LocalVarNode *lv = alloc_node<LocalVarNode>();
	lv->name = id->name;
	lv->datatype = id->datatype;
	lv->line = id->line;
	// Entered before the body is read, so _local_declared finds the variable from inside and the
	// body cannot declare the name again.
	cf_for->body->variables[id->name] = lv;
	id->declared_block = cf_for->body;
	p_block->statements.push_back(cf_for);
	_parse_sub_block(p_block, cf_for->body, p_static, "Expected indented block after 'for'");
}

// Reads one statement into p_block, chosen by its first token; a token without a case of its own
// starts an expression. A simple statement checks its own end, while if, for, while and match end
// with their blocks.
bool OXScriptParser::_parse_statement(BlockNode *p_block, bool p_static) {
	TK::Token t = tokenizer->get_token();
	switch (t) {
		case TK::TK_KW_PASS:
			tokenizer->advance();
			if (!_end_statement()) {
				_set_error("Expected ';' or <NewLine>.");
				return false;
			}
			return true;
		case TK::TK_KW_VAR:
			_parse_local_var(p_block, p_static);
			return !error_set;
		case TK::TK_KW_IF:
			_parse_if(p_block, p_static);
			return !error_set;
		case TK::TK_KW_FOR:
			_parse_for(p_block, p_static);
			return !error_set;
		case TK::TK_KW_WHILE: {
			tokenizer->advance();
			Node *condition = _parse_and_reduce_expression(p_block, p_static);
			if (!condition) {
				return false;
			}
			ControlFlowNode *cf_while = alloc_node<ControlFlowNode>();
			cf_while->cf_type = ControlFlowNode::CF_WHILE;
			cf_while->arguments.push_back(condition);
			cf_while->body = alloc_node<BlockNode>();
			p_block->statements.push_back(cf_while);
			return _parse_sub_block(p_block, cf_while->body, p_static, "Expected indented block after 'while'");
		}
		case TK::TK_KW_BREAK:
		case TK::TK_KW_CONTINUE: {
			// Made before advancing, so the node carries the position of the word itself.
			ControlFlowNode *cf = alloc_node<ControlFlowNode>();
			cf->cf_type = t == TK::TK_KW_BREAK ? ControlFlowNode::CF_BREAK : ControlFlowNode::CF_CONTINUE;
			tokenizer->advance();
			p_block->statements.push_back(cf);
			if (!_end_statement()) {
				_set_error(t == TK::TK_KW_BREAK ? "Expected end of statement (break)" : "Expected end of statement (continue)");
				return false;
			}
			return true;
		}
		case TK::TK_KW_RETURN: {
			ControlFlowNode *cf = alloc_node<ControlFlowNode>();
			cf->cf_type = ControlFlowNode::CF_RETURN;
			tokenizer->advance();
			// An end of statement right after the word means a return without a value, and the
			// node is left with no arguments.
			if (!_end_statement()) {
				Node *value = _parse_and_reduce_expression(p_block, p_static);
				if (!value) {
					return false;
				}
				cf->arguments.push_back(value);
				if (!_end_statement()) {
					_set_error("Expected end of statement after return expression.");
					return false;
				}
			}
			p_block->statements.push_back(cf);
			return true;
		}
		case TK::TK_KW_MATCH:
			_parse_match(p_block, p_static);
			return !error_set;
		case TK::TK_KW_ASSERT: {
			tokenizer->advance();
			AssertNode *an = alloc_node<AssertNode>();
			an->condition = _parse_and_reduce_expression(p_block, p_static);
			if (!an->condition) {
				return false;
			}
			p_block->statements.push_back(an);
			if (!_end_statement()) {
				_set_error("Expected end of statement after assert.");
				return false;
			}
			return true;
		}
		case TK::TK_KW_BREAKPOINT:
			tokenizer->advance();
			p_block->statements.push_back(alloc_node<BreakpointNode>());
			if (!_end_statement()) {
				_set_error("Expected end of statement after breakpoint.");
				return false;
			}
			return true;
		default: {
			// Assignments are let through here, which makes x = 1 a statement while it is refused
			// as an operand.
			Node *expr = _parse_and_reduce_expression(p_block, p_static, false, true);
			if (!expr) {
				return false;
			}
			p_block->statements.push_back(expr);
			if (!_end_statement()) {
				_set_error("Expected end of statement after expression.");
				return false;
			}
			return true;
		}
	}
}

// ---------------------------------------------------------------------------
// Pattern matching

OXScriptParser::PatternNode *OXScriptParser::_parse_pattern(bool p_static) {
	// A pattern is a small grammar around expressions: var binds a name, the wildcard accepts a
	// value as it is, brackets and braces hold further patterns, and the rest is a value to
	// compare with. The breaks in the switch lead to the common exit, which gives the nesting
	// level back.
	if (!_enter_nesting()) {
		return nullptr;
	}
	PatternNode *pattern = alloc_node<PatternNode>();
	TK::Token t = tokenizer->get_token();
	switch (t) {
		case TK::TK_KW_VAR: {
			tokenizer->advance();
			if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
				_set_error("Expected identifier for binding variable name.");
				break;
			}
			pattern->pt_type = PatternNode::PT_BIND;
			pattern->bind = tokenizer->get_token_identifier();
			int line;
			// The binding becomes a local variable of the branch body, so it must not repeat a
			// name of an enclosing block.
			if (_local_declared(current_block, pattern->bind, line)) {
				_set_error("Binding name of '" + String(pattern->bind) + "' is already declared in this scope.");
				break;
			}
			tokenizer->advance();
		} break;
		case TK::TK_WILDCARD:
			pattern->pt_type = PatternNode::PT_WILDCARD;
			tokenizer->advance();
			break;
		case TK::TK_LBRACKET: {
			pattern->pt_type = PatternNode::PT_ARRAY;
			tokenizer->advance();
			while (!error_set && tokenizer->get_token() != TK::TK_RBRACKET) {
				// The .. arrives as two periods. It is stored as a last entry, which
				// _generate_pattern recognises and leaves out of its count, and it has to be last,
				// so the loop ends with it.
				if (tokenizer->get_token() == TK::TK_PERIOD && tokenizer->get_token(1) == TK::TK_PERIOD) {
					PatternNode *rest = alloc_node<PatternNode>();
					rest->pt_type = PatternNode::PT_IGNORE_REST;
					pattern->array.push_back(rest);
					tokenizer->advance(2);
					if (tokenizer->get_token() != TK::TK_RBRACKET) {
						_set_error("'..' pattern only allowed at the end of an array pattern");
					}
					break;
				}
				PatternNode *sub = _parse_pattern(p_static);
				if (!sub) {
					break;
				}
				pattern->array.push_back(sub);
				// As in an array literal, a comma may stand before the closing bracket.
				if (tokenizer->get_token() == TK::TK_COMMA) {
					tokenizer->advance();
				} else if (tokenizer->get_token() != TK::TK_RBRACKET) {
					_set_error(MSG_INVALID_PATTERN);
				}
			}
			if (!error_set) {
				tokenizer->advance();
			}
		} break;
		case TK::TK_LBRACE: {
			pattern->pt_type = PatternNode::PT_DICTIONARY;
			tokenizer->advance();
			while (!error_set && tokenizer->get_token() != TK::TK_RBRACE) {
				if (tokenizer->get_token() == TK::TK_PERIOD && tokenizer->get_token(1) == TK::TK_PERIOD) {
					PatternNode *rest = alloc_node<PatternNode>();
					rest->pt_type = PatternNode::PT_IGNORE_REST;
					// The entry has no key, since it stands for further pairs and not for a
					// particular one.
					pattern->dictionary.push_back({ nullptr, rest });
					tokenizer->advance(2);
					if (tokenizer->get_token() != TK::TK_RBRACE) {
						_set_error("'..' pattern only allowed at the end of a dictionary pattern");
					}
					break;
				}
				Node *key = _parse_and_reduce_expression(pattern, p_static);
				if (!key) {
					if (!error_set) {
						_set_error("Not a valid key in pattern");
					}
					break;
				}
				if (!is_constant(key)) {
					_set_error("Not a constant expression as key");
					break;
				}
				// A key without a colon leaves the value null: the dictionary then needs to have
				// the key, and what it holds there is not tested.
				PatternNode *value = nullptr;
				if (tokenizer->get_token() == TK::TK_COLON) {
					tokenizer->advance();
					value = _parse_pattern(p_static);
					if (!value) {
						if (!error_set) {
							_set_error("Expected pattern in dictionary value");
						}
						break;
					}
				}
				pattern->dictionary.push_back({ static_cast<ConstantNode *>(key), value });
				if (tokenizer->get_token() == TK::TK_COMMA) {
					tokenizer->advance();
				} else if (tokenizer->get_token() != TK::TK_RBRACE) {
					_set_error(MSG_INVALID_PATTERN);
				}
			}
			if (!error_set) {
				tokenizer->advance();
			}
		} break;
		default: {
			Node *value = _parse_and_reduce_expression(pattern, p_static);
			if (!value) {
				if (!error_set) {
					_set_error("Expect constant expression or variables in a pattern");
				}
				break;
			}
			// Constant operations are folded by now, so 1 + 2 passes as the constant 3. Of what is
			// left a member access is accepted, while calls and arithmetic on variables are
			// refused: a pattern names a value and does not compute one.
			if (value->type == Node::TYPE_OPERATOR && static_cast<OperatorNode *>(value)->op != OperatorNode::OP_INDEX_NAMED) {
				_set_error("Invalid operator in pattern. Only index (`A.B`) is allowed");
				break;
			}
			if (value->type != Node::TYPE_CONSTANT && value->type != Node::TYPE_IDENTIFIER && value->type != Node::TYPE_OPERATOR) {
				_set_error("Only constant expressions or variables allowed in a pattern");
				break;
			}
			pattern->pt_type = PatternNode::PT_CONSTANT;
			pattern->constant = value;
		} break;
	}
	_leave_nesting();
	return error_set ? nullptr : pattern;
}

// Reads the branches first and generates their conditions at the end. The branch bodies hang under
// cf_match->body, which gives them a common parent scope and may itself hold line markers.
void OXScriptParser::_parse_match(BlockNode *p_block, bool p_static) {
	tokenizer->advance();
	MatchNode *match = alloc_node<MatchNode>();
	match->val_to_match = _parse_and_reduce_expression(p_block, p_static);
	if (!match->val_to_match) {
		return;
	}
	ControlFlowNode *cf_match = alloc_node<ControlFlowNode>();
	cf_match->cf_type = ControlFlowNode::CF_MATCH;
	cf_match->match = match;
	cf_match->arguments.push_back(match->val_to_match);
	cf_match->body = alloc_node<BlockNode>();
	cf_match->body->parent_class = current_class;
	cf_match->body->parent_block = p_block;
	p_block->sub_blocks.push_back(cf_match->body);
	p_block->statements.push_back(cf_match);
	// A match has no form on one line: the colon has to be followed by a newline and then by a
	// deeper block.
	if (tokenizer->get_token() != TK::TK_COLON || tokenizer->get_token(1) != TK::TK_NEWLINE || !_enter_indent_block(cf_match->body)) {
		_set_error("Expected indented pattern matching block after 'match'");
		return;
	}
	if (!_enter_nesting()) {
		return;
	}
	size_t depth = tab_level.size();
	BlockNode *outer = current_block;
	// The patterns are read with the match body as the current block, so their binding names are
	// compared with the enclosing scopes.
	current_block = cf_match->body;
	// A dedent below the branches ends the loop through the size test, and the other ends go
	// through break. There is no return inside, so the current block and the nesting level are put
	// back below.
	while (!error_set && tab_level.size() >= depth) {
		TK::Token t = tokenizer->get_token();
		if (t == TK::TK_EOF || t == TK::TK_ERROR) {
			break;
		}
		if (t == TK::TK_NEWLINE) {
			if (!_parse_newline()) {
				break;
			}
			continue;
		}
		PatternBranchNode *branch = alloc_node<PatternBranchNode>();
		// Patterns separated by commas share one body, and it is enough that one of them matches.
		while (!error_set) {
			PatternNode *pattern = _parse_pattern(p_static);
			if (!pattern) {
				break;
			}
			branch->patterns.push_back(pattern);
			if (tokenizer->get_token() != TK::TK_COMMA) {
				break;
			}
			tokenizer->advance();
		}
		if (error_set) {
			break;
		}
		// A binding is accepted as the sole pattern of its branch. In 1, var x the first
		// alternative would have nothing to bind to x, although the body is the same for both.
		bool binds = false;
		for (PatternNode *p : branch->patterns) {
			binds = binds || p->pt_type == PatternNode::PT_BIND;
		}
		if (binds && branch->patterns.size() > 1) {
			_set_error("Cannot use bindings with multipattern.");
			break;
		}
		branch->body = alloc_node<BlockNode>();
		if (!_parse_sub_block(cf_match->body, branch->body, p_static, "Expected block in pattern branch")) {
			break;
		}
		match->branches.push_back(branch);
	}
	current_block = outer;
	_leave_nesting();
	// Runs once the bodies are complete, because it puts the assignments of the bindings in front
	// of the statements already there.
	if (!error_set) {
		_transform_match(match);
	}
}

// The condition that p_pattern matches p_value; bindings become assignments
// at the top of p_body.
OXScriptParser::Node *OXScriptParser::_generate_pattern(PatternNode *p_pattern, Node *p_value, BlockNode *p_body) {
	// The helpers below build small trees: typeof(value), value.method(arg), a test of the size,
	// and two conditions joined by and. p_value is used again from test to test instead of being
	// copied, which works because the node list owns the nodes and their parents do not.
	auto typeof_call = [&](Node *p_of) {
		OperatorNode *call = alloc_node<OperatorNode>();
		call->op = OperatorNode::OP_CALL;
		BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
		bn->function = FUNC_TYPEOF;
		call->arguments = { bn, p_of };
		call->depth = p_of->depth + 1;
		return static_cast<Node *>(call);
	};
	auto method_call = [&](Node *p_base, const char *p_method, Node *p_arg) {
		OperatorNode *call = alloc_node<OperatorNode>();
		call->op = OperatorNode::OP_CALL;
		IdentifierNode *name = alloc_node<IdentifierNode>();
		name->name = p_method;
		call->arguments = { p_base, name };
		if (p_arg) {
			call->arguments.push_back(p_arg);
		}
		call->depth = p_base->depth + 1;
		return static_cast<Node *>(call);
	};
	auto size_test = [&](size_t p_size, bool p_open) {
		Node *size = method_call(p_value, "size", nullptr);
		// A closed pattern asks for size == n, and one that ends in .. asks for size >= n, where n
		// does not count the .. itself.
		OperatorNode::Operator op = p_open ? OperatorNode::OP_GREATER_EQUAL : OperatorNode::OP_EQUAL;
		return _make_operator(op, { size, _make_constant(int64_t(p_size), p_pattern) }, p_pattern->line, p_pattern->column);
	};
	auto join = [&](Node *p_a, Node *p_b) {
		// Without a condition so far the new one is returned alone. The result is a chain of and
		// that keeps the order in which the tests were generated.
		return p_a ? _make_operator(OperatorNode::OP_AND, { p_a, p_b }, p_pattern->line, p_pattern->column) : p_b;
	};
	switch (p_pattern->pt_type) {
		case PatternNode::PT_CONSTANT: {
			// The types are compared as well as the values, so 1 does not match 1.0. The type test
			// stands on the left, ahead of the comparison of values whose types may not go
			// together.
			Node *same_type = _make_operator(OperatorNode::OP_EQUAL, { typeof_call(p_value), typeof_call(p_pattern->constant) }, p_pattern->line, p_pattern->column);
			Node *same_value = _make_operator(OperatorNode::OP_EQUAL, { p_value, p_pattern->constant }, p_pattern->line, p_pattern->column);
			return same_type && same_value ? join(same_type, same_value) : nullptr;
		}
		case PatternNode::PT_BIND: {
			// The variable and its assignment go in front of the statements of the branch body, so
			// the name has its value before the body uses it. The condition itself is just true,
			// as a binding accepts what it is given.
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = p_pattern->bind;
			id->declared_block = p_body;
			LocalVarNode *lv = alloc_node<LocalVarNode>();
			lv->name = p_pattern->bind;
			lv->assign = p_value;
			OperatorNode *assign = alloc_node<OperatorNode>();
			assign->op = OperatorNode::OP_ASSIGN;
			assign->arguments = { id, p_value };
			lv->assign_op = assign;
			lv->assignments = 1;
			p_body->variables[lv->name] = lv;
			// The declaration stands ahead of its assignment. Of several bindings in one pattern
			// the later ones end up in front, which is possible because they do not depend on one
			// another.
			p_body->statements.insert(p_body->statements.begin(), { lv, assign });
			return _make_constant(true, p_pattern);
		}
		case PatternNode::PT_WILDCARD:
		case PatternNode::PT_IGNORE_REST:
			return _make_constant(true, p_pattern);
		case PatternNode::PT_ARRAY:
		case PatternNode::PT_DICTIONARY: {
			bool is_array = p_pattern->pt_type == PatternNode::PT_ARRAY;
			// A trailing .. is an entry of the list but matches no element, so it is taken off the
			// count. [1, 2, ..] has three entries and asks for a size of at least 2; [1, 2] asks
			// for exactly 2, and [] for 0.
			size_t count = is_array ? p_pattern->array.size() : p_pattern->dictionary.size();
			PatternNode *last = count == 0 ? nullptr : is_array ? p_pattern->array.back() : p_pattern->dictionary.back().second;
			bool open = last && last->pt_type == PatternNode::PT_IGNORE_REST;
			Node *type_test = _make_operator(OperatorNode::OP_EQUAL, { typeof_call(p_value), _make_constant(int64_t(is_array ? Variant::ARRAY : Variant::DICTIONARY), p_pattern) }, p_pattern->line, p_pattern->column);
			// The order is type, size, then elements. Asking a number for its size or reading past
			// the end of a short array has to be ruled out by a test further left.
			Node *condition = type_test ? join(type_test, size_test(open ? count - 1 : count, open)) : nullptr;
			for (size_t i = 0; condition && i < count - (open ? 1 : 0); i++) {
				Node *element;
				PatternNode *sub;
				if (is_array) {
					element = _make_operator(OperatorNode::OP_INDEX, { p_value, _make_constant(int64_t(i), p_pattern) }, p_pattern->line, p_pattern->column);
					sub = p_pattern->array[i];
				} else {
					ConstantNode *key = p_pattern->dictionary[i].first;
					// has stands before the access to the element, so a missing key makes the
					// pattern fail before the dictionary is indexed with it.
					condition = join(condition, method_call(p_value, "has", key));
					sub = p_pattern->dictionary[i].second;
					element = sub ? _make_operator(OperatorNode::OP_INDEX, { p_value, key }, p_pattern->line, p_pattern->column) : nullptr;
				}
				if (sub && element) {
					// The element expression becomes the value of the inner pattern: for [[1]] the
					// constant 1 is compared with value[0][0]. The inner tests are joined behind
					// the outer ones they depend on.
					Node *sub_condition = _generate_pattern(sub, element, p_body);
					condition = sub_condition ? join(condition, sub_condition) : nullptr;
				}
			}
			return condition;
		}
	}
	return nullptr;
}

void OXScriptParser::_transform_match(MatchNode *p_match) {
	// One identifier stands for the matched value in the generated conditions, so the expression
	// behind match is not repeated in them and a call in it does not run again for each pattern.
	IdentifierNode *value = alloc_node<IdentifierNode>();
	value->name = "#match_value";
	for (PatternBranchNode *branch : p_match->branches) {
		Node *condition = nullptr;
		for (PatternNode *pattern : branch->patterns) {
			Node *one = _generate_pattern(pattern, value, branch->body);
			if (!one) {
				return;
			}
			// Alternatives are joined by or from the left: a branch for 1, 2 tests for 1 and then
			// for 2. The condition is stored with its body, in the order of the branches.
			condition = condition ? _make_operator(OperatorNode::OP_OR, { condition, one }, pattern->line, pattern->column) : one;
			if (!condition) {
				return;
			}
		}
		p_match->compiled_pattern_branches.push_back({ condition, branch->body });
	}
}

// ---------------------------------------------------------------------------
// Types

bool OXScriptParser::_parse_type(DataType &r_type, bool p_can_be_void) {
	// A token that starts no type gives false without an error, so the caller can say what the
	// type was meant for. A broken dotted name sets its own error first, and that one stays.
	r_type = DataType();
	r_type.has_type = true;
	switch (tokenizer->get_token()) {
		case TK::TK_KW_VOID:
			// void is accepted when the caller allows it, as _parse_function does for return
			// types. It is stored as the built-in type NIL.
			if (!p_can_be_void) {
				return false;
			}
			r_type.kind = DataType::BUILTIN;
			r_type.builtin_type = Variant::NIL;
			tokenizer->advance();
			return true;
		case TK::TK_BUILT_IN_TYPE:
			// Object is a built-in type word, but as a declared type it means the native class of
			// that name.
			if (tokenizer->get_token_type() == Variant::OBJECT) {
				r_type.kind = DataType::NATIVE;
				r_type.native_type = "Object";
			} else {
				r_type.kind = DataType::BUILTIN;
				r_type.builtin_type = tokenizer->get_token_type();
			}
			tokenizer->advance();
			return true;
		case TK::TK_IDENTIFIER: {
			// Resolved once inheritance is known: inner class, constant,
			// global class, autoload or native class.
			String name = tokenizer->get_token_identifier();
			tokenizer->advance();
			while (tokenizer->get_token() == TK::TK_PERIOD) {
				if (tokenizer->get_token(1) != TK::TK_IDENTIFIER) {
					_set_error("Expected subclass identifier.");
					return false;
				}
				// A path through inner classes is kept whole as one dotted name, such as A.B.C.
				name += "." + String(tokenizer->get_token_identifier(1));
				tokenizer->advance(2);
			}
			r_type.kind = DataType::UNRESOLVED;
			r_type.native_type = name;
			return true;
		}
		default:
			return false;
	}
}

// ---------------------------------------------------------------------------
// Class members

namespace {

// The hint of typed array exports, which the shared hint list does not name.
constexpr PropertyHint HINT_ARRAY_TYPE = PropertyHint(24);

} // namespace

// Accepts a chain of classes, a file path, or a path followed by inner classes: extends A.B puts A
// and B in extends_class, and a string followed by .C fills both extends_file and extends_class.
// What the names refer to is worked out by the inheritance pass.
void OXScriptParser::_parse_extends(ClassNode *p_class) {
	if (p_class->extends_used) {
		_set_error("'extends' already used for this class.");
		return;
	}
	// Members read earlier would have been parsed without the base. A constructor, for one, looks
	// at extends_used to decide whether it calls its parent.
	if (!p_class->constants.empty() || !p_class->subclasses.empty() || !p_class->functions.empty() || !p_class->variables.empty() || !p_class->static_functions.empty()) {
		_set_error("'extends' must be used before anything else.");
		return;
	}
	p_class->extends_used = true;
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::OBJECT) {
		p_class->extends_class.push_back("Object");
		tokenizer->advance();
		return;
	}
	if (tokenizer->get_token() == TK::TK_CONSTANT) {
		if (tokenizer->get_token_constant().get_type() != Variant::STRING) {
			_set_error("'extends' constant must be a string.");
			return;
		}
		p_class->extends_file = tokenizer->get_token_constant();
		tokenizer->advance();
		// The path alone is complete; a period after it opens the chain of inner classes that the
		// loop below reads.
		if (tokenizer->get_token() != TK::TK_PERIOD) {
			return;
		}
		tokenizer->advance();
	}
	while (true) {
		if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
			_set_error("Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class).");
			return;
		}
		p_class->extends_class.push_back(tokenizer->get_token_identifier());
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_PERIOD) {
			return;
		}
		tokenizer->advance();
	}
}

// The name of a class must not hide a native class or a global class of
// another script.
bool OXScriptParser::_class_name_clashes(const StringName &p_name, bool p_inner) {
	// An inner class is also compared with the name behind an underscore, so a native class
	// registered as _Name blocks Name as well. For the main class that second lookup is not made.
	if (ClassDB::class_exists(p_name) || (p_inner && ClassDB::class_exists("_" + String(p_name)))) {
		_set_error("Class '" + String(p_name) + "' shadows a native class.");
		return true;
	}
	String path;
	// A global class found at self_path is this very script, so its own name is no clash. Without
	// a resolver the comparison is skipped.
	if (resolver && resolver->get_global_class_path(p_name, path) && path != self_path) {
		_set_error((p_inner ? "Can't override name of unique global class '" : "Unique global class '") + String(p_name) + "' already exists at path: " + path);
		return true;
	}
	return false;
}

void OXScriptParser::_parse_class_name(ClassNode *p_class) {
	// The main class is the one without an owner.
	if (p_class->owner) {
		_set_error("'class_name' is only valid for the main class namespace.");
		return;
	}
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("'class_name' syntax: 'class_name <UniqueName>'");
		return;
	}
	p_class->name = tokenizer->get_token_identifier();
	p_class->classname_used = true;
	if (_class_name_clashes(p_class->name, false)) {
		return;
	}
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_COMMA) {
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
			_set_error("Optional parameter after 'class_name' must be a string constant file path to an icon.");
			return;
		}
		// The icon is an editor asset: it is recorded, and a missing file
		// never fails the script (builds without the editor have none).
		String icon = tokenizer->get_token_constant();
		p_class->icon_path = icon.is_abs_path() || base_path.empty() ? icon : base_path.plus_file(icon).simplify_path();
		tokenizer->advance();
	} else if (!_end_statement()) {
		_set_error("Class icon must be separated by a comma.");
	}
}

bool OXScriptParser::_class_name_taken(ClassNode *p_class, const StringName &p_name) {
	// Climbs from the class being filled to the outermost one and looks for an inner class of the
	// same name at each level. Constants are compared at the outer levels.
	for (ClassNode *c = p_class; c; c = c->owner) {
		if (ClassNode *sub = c->get_subclass(p_name)) {
			_set_error("Another class named '" + String(p_name) + "' already exists in this scope (at line " + itos(sub->line) + ").");
			return true;
		}
		if (c != p_class) {
			auto found = c->constants.find(p_name);
			if (found != c->constants.end()) {
				_set_error("A constant named '" + String(p_name) + "' already exists in the outer class scope (at line" + itos(found->second.line) + ").");
				return true;
			}
		}
	}
	return false;
}

// Reads an inner class through the same _parse_class as the main one, with its own initializer and
// ready blocks. The owner link lets _constant_identifier find the constants of the outer classes
// from inside.
void OXScriptParser::_parse_inner_class(ClassNode *p_class) {
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'");
		return;
	}
	StringName name = tokenizer->get_token_identifier();
	if (_class_name_clashes(name, true) || _class_name_taken(p_class, name)) {
		return;
	}
	ClassNode *inner = alloc_node<ClassNode>();
	inner->name = name;
	inner->owner = p_class;
	inner->initializer = alloc_node<BlockNode>();
	inner->ready = alloc_node<BlockNode>();
	inner->initializer->parent_class = inner;
	inner->ready->parent_class = inner;
	// Listed in the outer class before the body is read, so a class nested deeper finds this name
	// taken when it climbs through its owners.
	p_class->subclasses.push_back(inner);
	p_class->subclass_names.emplace(name, inner);
	tokenizer->advance();
	// extends may stand on the class line, as in class A extends B:, or inside the body;
	// extends_used rules out having both.
	if (tokenizer->get_token() == TK::TK_KW_EXTENDS) {
		_parse_extends(inner);
		if (error_set) {
			return;
		}
	}
	bool single_line = tokenizer->get_token() == TK::TK_COLON && tokenizer->get_token(1) != TK::TK_NEWLINE;
	if (!_enter_indent_block(nullptr)) {
		_set_error(MSG_INDENTED_BLOCK);
		return;
	}
	// Constant lookup and the export hints start from current_class, so it follows into the body
	// and is put back for the remaining members of the outer class.
	current_class = inner;
	_parse_class(inner, single_line);
	current_class = p_class;
}

void OXScriptParser::_parse_signal(ClassNode *p_class) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal()) {
		_set_error("Expected identifier after 'signal'.");
		return;
	}
	Signal sig;
	sig.name = tokenizer->get_token_literal();
	sig.line = tokenizer->get_token_line();
	tokenizer->advance();
	// The brackets are optional: a signal without them and one with an empty pair both have no
	// arguments. The argument names are recorded without types.
	if (tokenizer->get_token() == TK::TK_LPAREN) {
		tokenizer->advance();
		while (true) {
			while (tokenizer->get_token() == TK::TK_NEWLINE) {
				tokenizer->advance();
			}
			if (tokenizer->get_token() == TK::TK_RPAREN) {
				tokenizer->advance();
				break;
			}
			if (!tokenizer->is_token_literal(0, true)) {
				_set_error("Expected identifier in signal argument.");
				return;
			}
			sig.arguments.push_back(tokenizer->get_token_literal());
			tokenizer->advance();
			while (tokenizer->get_token() == TK::TK_NEWLINE) {
				tokenizer->advance();
			}
			if (tokenizer->get_token() == TK::TK_COMMA) {
				tokenizer->advance();
			} else if (tokenizer->get_token() != TK::TK_RPAREN) {
				_set_error("Expected ',' or ')' after signal parameter identifier.");
				return;
			}
		}
	}
	p_class->_signals.push_back(sig);
	if (!_end_statement()) {
		_set_error("Expected end of statement (signal)");
	}
}

// Reads the list up to its closing bracket, with names and types in two parallel vectors.
// default_values can be shorter and belongs to the last arguments: f(a, b = 2) has two names and
// one default.
bool OXScriptParser::_parse_arguments_of(FunctionNode *p_function) {
	bool defaulting = false;
	parenthesis++;
	while (true) {
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_RPAREN) {
			break;
		}
		// A var in front of an argument is accepted and has no effect.
		if (tokenizer->get_token() == TK::TK_KW_VAR) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
			_set_error("Expected identifier for argument.");
			return false;
		}
		StringName name = tokenizer->get_token_identifier();
		int line = tokenizer->get_token_line();
		int column = tokenizer->get_token_column();
		tokenizer->advance();
		DataType type;
		if (tokenizer->get_token() == TK::TK_COLON) {
			tokenizer->advance();
			if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
				type.infer_type = true;
			} else if (!_parse_type(type)) {
				_set_error("Expected type for argument.");
				return false;
			}
		}
		p_function->arguments.push_back(name);
		p_function->argument_types.push_back(type);
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			// From the first default on, the following arguments need one too. Otherwise the
			// defaults could not be matched to the arguments by counting from the end.
			defaulting = true;
			tokenizer->advance();
			Node *value = _parse_and_reduce_expression(p_function, p_function->_static);
			if (!value) {
				return false;
			}
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = name;
			id->line = line;
			id->column = column;
			OperatorNode *assign = alloc_node<OperatorNode>();
			assign->op = OperatorNode::OP_ASSIGN;
			// The default is stored as a whole assignment to the argument and not as a bare value,
			// so that running it fills an argument the call left out.
			assign->arguments = { id, value };
			assign->line = line;
			assign->column = column;
			assign->depth = value->depth + 1;
			p_function->default_values.push_back(assign);
		} else if (defaulting || type.infer_type) {
			_set_error("Default parameter expected.");
			return false;
		}
		while (tokenizer->get_token() == TK::TK_NEWLINE) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
		} else if (tokenizer->get_token() != TK::TK_RPAREN) {
			_set_error("Expected ',' or ')'.");
			return false;
		}
	}
	parenthesis--;
	tokenizer->advance();
	return true;
}

void OXScriptParser::_parse_function(ClassNode *p_class, bool p_static) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, false)) {
		_set_error("Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' ).");
		return;
	}
	StringName name = tokenizer->get_token_literal();
	// Static and ordinary functions share one set of names, so both lists are searched.
	for (const std::vector<FunctionNode *> *list_of : { &p_class->functions, &p_class->static_functions }) {
		for (FunctionNode *f : *list_of) {
			if (f->name == name) {
				_set_error("Function '" + String(name) + "' already exists in this class (at line: " + itos(f->line) + ").");
				return;
			}
		}
	}
	FunctionNode *function = alloc_node<FunctionNode>();
	function->name = name;
	function->_static = p_static;
	// The mode left by a preceding word such as master is taken over and cleared, so it applies to
	// this function and not to the next member.
	function->rpc_mode = rpc_mode;
	rpc_mode = RPC_MODE_DISABLED;
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_LPAREN) {
		_set_error("Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' ).");
		return;
	}
	tokenizer->advance();
	// Set before the arguments are read, because their default values are expressions too: a name
	// in them is compared with the arguments read so far before it is taken for a class constant.
	current_function = function;
	if (!_parse_arguments_of(function)) {
		return;
	}
	function->body = alloc_node<BlockNode>();
	function->body->parent_class = p_class;
	// A constructor calls that of its parent first. With an extends, this call is created even
	// when it is not written, and it becomes the first statement of the body. A written form such
	// as func _init(a).(a + 1): supplies the arguments for it.
	if (name == StringName("_init")) {
		if (p_static) {
			_set_error("Constructor cannot be static.");
			return;
		}
		OperatorNode *super_call = nullptr;
		if (p_class->extends_used) {
			super_call = alloc_node<OperatorNode>();
			super_call->op = OperatorNode::OP_PARENT_CALL;
			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = "_init";
			super_call->arguments.push_back(id);
		}
		if (tokenizer->get_token() == TK::TK_PERIOD) {
			if (!p_class->extends_used) {
				_set_error("Parent constructor call found for a class without inheritance.");
				return;
			}
			if (tokenizer->get_token(1) != TK::TK_LPAREN) {
				_set_error("expected '(' for parent constructor arguments.");
				return;
			}
			tokenizer->advance();
			// super_call exists here, because a class without extends was turned away just above.
			if (!_parse_call_arguments(function, super_call->arguments, false, false)) {
				return;
			}
		}
		if (super_call) {
			function->body->statements.push_back(super_call);
		}
	}
	if (tokenizer->get_token() == TK::TK_ARROW) {
		tokenizer->advance();
		if (!_parse_type(function->return_type, true)) {
			_set_error("Expected return type for function.");
			return;
		}
	}
	bool single_line = tokenizer->get_token() == TK::TK_COLON && tokenizer->get_token(1) != TK::TK_NEWLINE;
	if (!_enter_indent_block(function->body)) {
		_set_error(MSG_INDENTED_BLOCK);
		return;
	}
	(p_static ? p_class->static_functions : p_class->functions).push_back(function);
	current_block = function->body;
	_parse_block(function->body, p_static, single_line);
	// At class level there is no block and no function, and _parse_yield and _constant_identifier
	// test for just that.
	current_block = nullptr;
	current_function = nullptr;
}

// A numeric range hint: [-]min [, [-]max [, step]] up to the ')'.
bool OXScriptParser::_parse_export_range(PropertyInfo &r_export) {
	// One number alone is the upper end of a range that starts at 0; two are the lower and the
	// upper end, and a third is the step. So 10 means 0 to 10, and -5, 5, 1 means -5 to 5 in steps
	// of 1.
	double parts[3];
	int count = 0;
	static const char *const messages[] = { "Expected a range in numeric hint.", "Expected a number as upper bound in numeric range hint.", "Expected a number as step in numeric range hint." };
	while (count < 3) {
		// The sign arrives as a token of its own and is applied by hand. The hint takes plain
		// numbers and not expressions, so 2 * 5 is refused.
		bool negative = tokenizer->get_token() == TK::TK_OP_SUB;
		if (negative) {
			tokenizer->advance();
		}
		if (tokenizer->get_token() != TK::TK_CONSTANT || !tokenizer->get_token_constant().is_num()) {
			_set_error(messages[count]);
			return false;
		}
		double value = tokenizer->get_token_constant();
		parts[count++] = negative ? -value : value;
		tokenizer->advance();
		if (tokenizer->get_token() == TK::TK_RPAREN) {
			break;
		}
		// After the third number a comma is an error as well, as there is nothing left for it to
		// introduce.
		if (tokenizer->get_token() != TK::TK_COMMA || count == 3) {
			_set_error("Expected ',' or ')' in numeric range hint.");
			return false;
		}
		tokenizer->advance();
	}
	// An exponential hint chosen before the call is kept; in other cases the range is an ordinary
	// one.
	r_export.hint = r_export.hint == PROPERTY_HINT_EXP_RANGE ? PROPERTY_HINT_EXP_RANGE : PROPERTY_HINT_RANGE;
	if (count == 1) {
		r_export.hint_string = "0," + rtos(parts[0]);
		return true;
	}
	r_export.hint_string = rtos(parts[0]);
	for (int i = 1; i < count; i++) {
		r_export.hint_string += "," + rtos(parts[i]);
	}
	return true;
}

// The hints after "export(type,"; the ')' is left for the caller.
bool OXScriptParser::_parse_export_hint(Variant::Type p_type, PropertyInfo &r_export) {
	// word gives an empty string when the token is no identifier, so it can be compared with the
	// hint names directly. string_list joins strings by commas until it meets the closing bracket,
	// and close checks for that bracket; neither of them consumes it.
	auto word = [&]() { return tokenizer->get_token() == TK::TK_IDENTIFIER ? String(tokenizer->get_token_identifier()) : String(); };
	auto string_list = [&](const char *p_expected, const char *p_separator) {
		while (true) {
			if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
				_set_error(p_expected);
				return false;
			}
			if (!r_export.hint_string.empty()) {
				r_export.hint_string += ",";
			}
			r_export.hint_string += String(tokenizer->get_token_constant()).xml_escape();
			tokenizer->advance();
			if (tokenizer->get_token() == TK::TK_RPAREN) {
				return true;
			}
			if (tokenizer->get_token() != TK::TK_COMMA) {
				_set_error(p_separator);
				return false;
			}
			tokenizer->advance();
		}
	};
	auto close = [&]() {
		if (tokenizer->get_token() != TK::TK_RPAREN) {
			_set_error(MSG_HINT_CLOSE);
			return false;
		}
		return true;
	};
	switch (p_type) {
		case Variant::INT:
			if (word() == "FLAGS") {
				tokenizer->advance();
				if (tokenizer->get_token() == TK::TK_RPAREN) {
					WARN_PRINT("This method has been deprecated and will be removed in the future");
					r_export.hint = PROPERTY_HINT_LAYERS_2D_PHYSICS;
					return true;
				}
				if (tokenizer->get_token() != TK::TK_COMMA) {
					_set_error("Expected ',' in bit flags hint.");
					return false;
				}
				tokenizer->advance();
				r_export.hint = PROPERTY_HINT_FLAGS;
				return string_list("Expected a string constant in named bit flags hint.", "Expected ')' or ',' in named bit flags hint.");
			}
			// A string in first place makes the hint a list of choices, so export(int, "Low",
			// "High") is an enumeration.
			if (tokenizer->get_token() == TK::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
				r_export.hint = PROPERTY_HINT_ENUM;
				return string_list("Expected a string constant in enumeration hint.", "Expected ')' or ',' in enumeration hint.");
			}
			// An int with none of the forms above takes the same easing and range hints as a real
			// number.
			[[fallthrough]];
		case Variant::REAL:
			if (word() == "EASE") {
				r_export.hint = PROPERTY_HINT_EXP_EASING;
				tokenizer->advance();
				return close();
			}
			if (word() == "EXP") {
				r_export.hint = PROPERTY_HINT_EXP_RANGE;
				tokenizer->advance();
				// EXP alone is complete and leaves the range out; after a comma the numbers
				// follow.
				if (tokenizer->get_token() == TK::TK_RPAREN) {
					return true;
				}
				if (tokenizer->get_token() != TK::TK_COMMA) {
					_set_error("Expected ')' or ',' in exponential range hint.");
					return false;
				}
				tokenizer->advance();
			}
			return _parse_export_range(r_export);
		case Variant::STRING:
			if (tokenizer->get_token() == TK::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
				r_export.hint = PROPERTY_HINT_ENUM;
				return string_list("Expected a string constant in enumeration hint.", "Expected ')' or ',' in enumeration hint.");
			}
			if (word() == "DIR" || word() == "FILE") {
				// Read before advancing, since it selects the hint and the messages in the rest of
				// this branch.
				bool dir = word() == "DIR";
				r_export.hint = dir ? PROPERTY_HINT_DIR : PROPERTY_HINT_FILE;
				tokenizer->advance();
				if (tokenizer->get_token() == TK::TK_COMMA) {
					tokenizer->advance();
					// GLOBAL switches to the hint for the whole file system and needs the tool
					// flag, so tool has to stand above this export. A file hint may carry a filter
					// string, with or without GLOBAL; a directory hint takes none.
					if (word() == "GLOBAL") {
						if (!current_class->tool) {
							_set_error("Global filesystem hints may only be used in tool scripts.");
							return false;
						}
						r_export.hint = dir ? PROPERTY_HINT_GLOBAL_DIR : PROPERTY_HINT_GLOBAL_FILE;
						tokenizer->advance();
						if (!dir && tokenizer->get_token() == TK::TK_COMMA) {
							tokenizer->advance();
							if (tokenizer->get_token() != TK::TK_CONSTANT || tokenizer->get_token_constant().get_type() != Variant::STRING) {
								_set_error("Expected string constant with filter");
								return false;
							}
							r_export.hint_string = tokenizer->get_token_constant();
							tokenizer->advance();
						}
					} else if (!dir && tokenizer->get_token() == TK::TK_CONSTANT && tokenizer->get_token_constant().get_type() == Variant::STRING) {
						r_export.hint_string = tokenizer->get_token_constant();
						tokenizer->advance();
					} else {
						_set_error(dir ? "Expected 'GLOBAL' after comma in directory hint." : "Expected 'GLOBAL' or string constant with filter");
						return false;
					}
				}
				if (tokenizer->get_token() != TK::TK_RPAREN) {
					_set_error(dir ? MSG_HINT_CLOSE : "Expected ')' or ',' in hint.");
					return false;
				}
				return true;
			}
			if (word() == "MULTILINE") {
				r_export.hint = PROPERTY_HINT_MULTILINE_TEXT;
				tokenizer->advance();
				return close();
			}
			_set_error(MSG_HINT_CLOSE);
			return false;
		case Variant::COLOR:
			// RGB marks the colour as having no alpha. RGBA is accepted and leaves the hint as it
			// is.
			if (word() != "RGB" && word() != "RGBA") {
				_set_error("Color type hint expects RGB or RGBA as hints");
				return false;
			}
			if (word() == "RGB") {
				r_export.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
			}
			tokenizer->advance();
			return close();
		default:
			_set_error("Type '" + Variant::get_type_name(p_type) + "' can't take hints.");
			return false;
	}
}

// A type-less export whose value is an object exports that resource's class.
bool OXScriptParser::_export_resource_hint(const Variant &p_value, PropertyInfo &r_export, const Node *p_at) {
	if (p_value.get_type() != Variant::OBJECT) {
		// A value that is no object needs no hint, so it passes unchanged.
		return true;
	}
	const Resource *res = Object::cast_to<Resource>(static_cast<Object *>(p_value));
	if (!res) {
		_set_error("Exported constant not a type or resource.", p_at->line, p_at->column);
		return false;
	}
	r_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
	r_export.hint_string = res->get_class();
	return true;
}

// The hint of "export(...)": a built-in type with its hints, a native
// resource class, or an enumeration (a dictionary constant).
bool OXScriptParser::_parse_export(PropertyInfo &r_export) {
	tokenizer->advance();
	// Without a bracket the type stays NIL, which tells _parse_member to infer it from the
	// assigned value.
	if (tokenizer->get_token() != TK::TK_LPAREN) {
		return true;
	}
	tokenizer->advance();
	parenthesis++;
	String array_prefix;
	int arrays = 0;
	// A leading Array with a comma behind it is one level of a typed array. The first is the
	// exported variable itself and adds nothing to the prefix, so export(Array, Array, int) puts
	// one array number in front of the number of int. A lone Array has no comma and is handled as
	// a built-in type below.
	while (tokenizer->get_token() == TK::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::ARRAY && tokenizer->get_token(1) == TK::TK_COMMA) {
		if (arrays++ > 0) {
			array_prefix += itos(Variant::ARRAY) + ":";
		}
		tokenizer->advance(2);
	}
	if (tokenizer->get_token() == TK::TK_BUILT_IN_TYPE) {
		Variant::Type vtype = tokenizer->get_token_type();
		if (vtype == Variant::OBJECT) {
			_set_error("Can't export raw object type.");
			return false;
		}
		r_export.type = vtype;
		tokenizer->advance();
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
			if (!_parse_export_hint(vtype, r_export)) {
				return false;
			}
		}
	} else if (tokenizer->get_token() == TK::TK_IDENTIFIER && ClassDB::class_exists(tokenizer->get_token_identifier())) {
		StringName native = tokenizer->get_token_identifier();
		if (!ClassDB::is_parent_class(native, "Resource")) {
			_set_error("Export hint not a resource type.");
			return false;
		}
		r_export.type = Variant::OBJECT;
		r_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
		r_export.hint_string = native;
		tokenizer->advance();
	} else {
		// The remaining form is a constant dictionary, which is what a named enum evaluates to.
		// The expression stops before a comma, since a comma is no operator, and the FLAGS word
		// can then be read.
		Node *value = _parse_and_reduce_expression(nullptr, true, true);
		if (!value || !is_constant(value)) {
			if (!error_set) {
				_set_error("Expected a constant expression.");
			}
			return false;
		}
		const Variant &constant = constant_value(value);
		if (constant.get_type() != Variant::DICTIONARY) {
			_set_error("Expected type for export.");
			return false;
		}
		Dictionary enumeration = constant;
		Array keys = enumeration.keys();
		bool flags = false;
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
			if (tokenizer->get_token() != TK::TK_IDENTIFIER || String(tokenizer->get_token_identifier()) != "FLAGS") {
				_set_error("Expected 'FLAGS' after comma.");
				return false;
			}
			flags = true;
			tokenizer->advance();
		}
		r_export.type = Variant::INT;
		r_export.hint = flags ? PROPERTY_HINT_FLAGS : PROPERTY_HINT_ENUM;
		for (int i = 0; i < keys.size(); i++) {
			Variant entry = enumeration[keys[i]];
			// An entry that is not an int cannot be one of the choices and is left out of the
			// list.
			if (entry.get_type() != Variant::INT) {
				continue;
			}
			if (!r_export.hint_string.empty()) {
				r_export.hint_string += ",";
			}
			// An enumeration lists name and number, so with { A = 0, B = 4 } the value 4 is kept
			// although B is the second entry. For flags the names alone are listed.
			r_export.hint_string += String(keys[i]).capitalize().xml_escape();
			if (!flags) {
				r_export.hint_string += ":" + itos(int64_t(entry));
			}
		}
	}
	if (tokenizer->get_token() != TK::TK_RPAREN) {
		_set_error("Expected ')' or ',' after export hint.");
		return false;
	}
	if (arrays > 0) {
		// The element's own type and hint are packed into the text: the array prefix, the type, an
		// optional slash and hint number, a colon and the hint text. The variable itself then
		// becomes an array, so this has to happen before type and hint are overwritten.
		String inner = array_prefix + itos(r_export.type);
		if (r_export.hint != PROPERTY_HINT_NONE) {
			inner += "/" + itos(r_export.hint);
		}
		r_export.hint_string = inner + ":" + r_export.hint_string;
		r_export.type = Variant::ARRAY;
		r_export.hint = HINT_ARRAY_TYPE;
	}
	if (r_export.type == Variant::NIL) {
		_set_error("Can't export null type.");
		return false;
	}
	parenthesis--;
	tokenizer->advance();
	return true;
}

// Reads a member variable with its type, initial value and accessors. The initial value is kept in
// two places: as the expression of the member, and as an assignment in the initializer or ready
// block, where these assignments stand in the order of declaration.
void OXScriptParser::_parse_member(ClassNode *p_class, bool p_onready, const PropertyInfo &p_export, bool p_exported) {
	tokenizer->advance();
	if (tokenizer->get_token() != TK::TK_IDENTIFIER) {
		_set_error("Expected identifier for member variable name.");
		return;
	}
	Member member;
	member.identifier = tokenizer->get_token_identifier();
	member.line = tokenizer->get_token_line();
	member._export = p_export;
	// _parse_export runs before the name is read, so the name is added here.
	member._export.name = member.identifier;
	member.rpc_mode = rpc_mode;
	rpc_mode = RPC_MODE_DISABLED;
	// Variables and constants of a class share one set of names, so both are searched. A clash
	// with a constant is found by key, one with a variable by walking through the list.
	auto constant = p_class->constants.find(member.identifier);
	if (constant != p_class->constants.end()) {
		_set_error("A constant named '" + String(member.identifier) + "' already exists in this class (at line: " + itos(constant->second.line) + ").");
		return;
	}
	for (const Member &m : p_class->variables) {
		if (m.identifier == member.identifier) {
			_set_error("Variable '" + String(member.identifier) + "' already exists in this class (at line: " + itos(m.line) + ").");
			return;
		}
	}
	tokenizer->advance();
	if (tokenizer->get_token() == TK::TK_COLON) {
		tokenizer->advance();
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			member.data_type.infer_type = true;
		} else if (!_parse_type(member.data_type)) {
			_set_error("Expected type for class variable.");
			return;
		}
	}
	if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
		int line = tokenizer->get_token_line();
		int column = tokenizer->get_token_column();
		tokenizer->advance();
		// onready moves the assignment from the initializer to the ready block. The block is made
		// current while the value is read, so identifiers in it record that block.
		BlockNode *target = p_onready ? p_class->ready : p_class->initializer;
		current_block = target;
		Node *value = _parse_and_reduce_expression(target, false);
		current_block = nullptr;
		if (!value) {
			return;
		}
		// $Path and get_node(...) both arrive as a call on self with get_node in slot 1, which is
		// the shape tested here. Such a lookup is accepted for onready variables and refused for
		// the others.
		if (!p_onready && value->type == Node::TYPE_OPERATOR) {
			OperatorNode *call = static_cast<OperatorNode *>(value);
			if (call->op == OperatorNode::OP_CALL && call->arguments.size() >= 2 && call->arguments[0]->type == Node::TYPE_SELF &&
					call->arguments[1]->type == Node::TYPE_IDENTIFIER && static_cast<IdentifierNode *>(call->arguments[1])->name == StringName("get_node")) {
				_set_error("Use 'onready var " + String(member.identifier) + " = get_node(..)' instead", value->line, value->column);
				return;
			}
		}
		member.expression = value;
		IdentifierNode *id = alloc_node<IdentifierNode>();
		id->name = member.identifier;
		OperatorNode *assign = alloc_node<OperatorNode>();
		// A separate operator marks this as the initial value and not as an ordinary assignment.
		assign->op = OperatorNode::OP_INIT_ASSIGN;
		assign->arguments = { id, value };
		assign->line = line;
		assign->column = column;
		assign->depth = value->depth + 1;
		member.initial_assignment = assign;
		target->statements.push_back(assign);
		// A bare export takes its type from the value, which therefore has to be constant and not
		// nil: export var speed = 2.5 gets the type of 2.5. An object also supplies its resource
		// class as the hint.
		if (p_exported && member._export.type == Variant::NIL) {
			if (!is_constant(value)) {
				_set_error("Type-less export needs a constant expression assigned to infer type.", value->line, value->column);
				return;
			}
			if (constant_value(value).get_type() == Variant::NIL) {
				_set_error("Can't accept a null constant expression for inferring export type.", value->line, value->column);
				return;
			}
			member._export.type = constant_value(value).get_type();
			if (!_export_resource_hint(constant_value(value), member._export, value)) {
				return;
			}
		}
		// A value that has to be computed at run time leaves default_value empty.
		if (is_constant(value)) {
			member.default_value = constant_value(value);
		}
	}
	if (p_exported) {
		member._export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
	}
	// setget set_a, get_a names both accessors, setget set_a the setter alone and setget , get_a
	// the getter alone. The functions may stand further down in the class, so their existence is
	// not tested here.
	if (tokenizer->get_token() == TK::TK_KW_SETGET) {
		tokenizer->advance();
		if (tokenizer->get_token() != TK::TK_COMMA) {
			if (!tokenizer->is_token_literal()) {
				_set_error("Expected identifier for setter function after 'setget'.");
				return;
			}
			member.setter = tokenizer->get_token_literal();
			tokenizer->advance();
		}
		if (tokenizer->get_token() == TK::TK_COMMA) {
			tokenizer->advance();
			if (!tokenizer->is_token_literal()) {
				_set_error("Expected identifier for getter function after ','.");
				return;
			}
			member.getter = tokenizer->get_token_literal();
			tokenizer->advance();
		}
	}
	p_class->variables.push_back(member);
	if (!_end_statement()) {
		_set_error(MSG_END_OF_VAR);
	}
}

// The value has to be a constant node after folding, and a name in it resolves if it was declared
// above. const A = 2 followed by const B = A * 3 makes B 6, while the reverse order is refused.
void OXScriptParser::_parse_constant(ClassNode *p_class) {
	tokenizer->advance();
	if (!tokenizer->is_token_literal(0, false)) {
		_set_error("Expected name (identifier) for constant.");
		return;
	}
	StringName name = tokenizer->get_token_literal();
	int line = tokenizer->get_token_line();
	auto existing = p_class->constants.find(name);
	if (existing != p_class->constants.end()) {
		_set_error(constant_exists_message(name, existing->second.line));
		return;
	}
	for (const Member &m : p_class->variables) {
		if (m.identifier == name) {
			_set_error(variable_named_message(name, m.line));
			return;
		}
	}
	tokenizer->advance();
	Constant constant;
	constant.line = line;
	if (tokenizer->get_token() == TK::TK_COLON) {
		tokenizer->advance();
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			constant.type.infer_type = true;
		} else if (!_parse_type(constant.type)) {
			_set_error("Expected type for class constant.");
			return;
		}
	}
	if (tokenizer->get_token() != TK::TK_OP_ASSIGN) {
		_set_error("Constant expects assignment.");
		return;
	}
	tokenizer->advance();
	// Both the static and the constant mode are on, so self is an error in the value.
	Node *value = _parse_and_reduce_expression(p_class, true, true);
	if (!value) {
		return;
	}
	if (!is_constant(value)) {
		_set_error(MSG_CONSTANT_EXPRESSION, value->line, value->column);
		return;
	}
	constant.expression = value;
	p_class->constants[name] = constant;
	// The table serves the lookup by name; constant_order keeps the order of declaration, which
	// the printer follows.
	p_class->constant_order.push_back(name);
	if (!_end_statement()) {
		_set_error("Expected end of statement (constant)");
	}
}

// An enum without a name adds one class constant per entry. One with a name adds a single
// constant, a dictionary from entry names to numbers.
void OXScriptParser::_parse_enum(ClassNode *p_class) {
	tokenizer->advance();
	StringName enum_name;
	if (tokenizer->is_token_literal(0, true)) {
		enum_name = tokenizer->get_token_literal();
		tokenizer->advance();
	}
	if (tokenizer->get_token() != TK::TK_LBRACE) {
		_set_error("Expected '{' in enum declaration");
		return;
	}
	tokenizer->advance();
	parenthesis++;
	Dictionary entries;
	// Starts at -1 so that a first entry without a value becomes 0. A written value restarts the
	// count: { A, B = 5, C } gives 0, 5 and 6.
	int64_t counter = -1;
	while (true) {
		TK::Token t = tokenizer->get_token();
		if (t == TK::TK_NEWLINE || t == TK::TK_COMMA) {
			tokenizer->advance();
			continue;
		}
		if (t == TK::TK_RBRACE) {
			tokenizer->advance();
			break;
		}
		if (t == TK::TK_EOF) {
			_set_error("Unexpected end of file.");
			return;
		}
		if (!tokenizer->is_token_literal(0, true)) {
			_set_error(String("Unexpected ") + TK::get_token_name(t) + ", expected identifier");
			return;
		}
		StringName name = tokenizer->get_token_literal();
		int line = tokenizer->get_token_line();
		tokenizer->advance();
		if (tokenizer->get_token() == TK::TK_OP_ASSIGN) {
			tokenizer->advance();
			Node *value = _parse_and_reduce_expression(p_class, true, true);
			if (!value) {
				return;
			}
			if (!is_constant(value)) {
				_set_error(MSG_CONSTANT_EXPRESSION);
				return;
			}
			if (constant_value(value).get_type() != Variant::INT) {
				_set_error("Expected an int value for enum");
				return;
			}
			counter = constant_value(value);
		} else {
			counter++;
		}
		if (enum_name == StringName()) {
			if (p_class->constants.count(name)) {
				_set_error(constant_exists_message(name, p_class->constants[name].line));
				return;
			}
			for (const Member &m : p_class->variables) {
				if (m.identifier == name) {
					_set_error(variable_named_message(name, m.line));
					return;
				}
			}
			Constant constant;
			constant.expression = _make_constant(counter, nullptr);
			constant.type = static_cast<ConstantNode *>(constant.expression)->datatype;
			constant.line = line;
			// Entered at once and not at the closing brace, so a later entry can use an earlier
			// one in its value, as in { A = 1, B = A + 1 }.
			p_class->constants[name] = constant;
			p_class->constant_order.push_back(name);
		} else {
			entries[String(name)] = counter;
		}
	}
	parenthesis--;
	// The dictionary becomes a constant when it is complete, so the entries of a named enum cannot
	// refer to one another while it is being read.
	if (enum_name != StringName()) {
		Constant constant;
		constant.expression = _make_constant(entries, nullptr);
		constant.type = static_cast<ConstantNode *>(constant.expression)->datatype;
		constant.line = tokenizer->get_token_line();
		p_class->constants[enum_name] = constant;
		p_class->constant_order.push_back(enum_name);
	}
	if (!_end_statement()) {
		_set_error("Expected end of statement (enum)");
	}
}

// ---------------------------------------------------------------------------
// The class body

void OXScriptParser::_parse_class(ClassNode *p_class, bool p_single_line) {
	// Reads members until the block is closed by a dedent, the input ends or an error is set. The
	// main class sits at level 0, which no dedent goes below, so it runs to the end of the input;
	// an inner class ends when _parse_newline pops its level.
	if (!_enter_nesting()) {
		return;
	}
	size_t depth = tab_level.size();
	bool started = false; // a member was read, for a class body on one line
	while (!error_set && tab_level.size() >= depth) {
		TK::Token t = tokenizer->get_token();
		// As in _parse_block, a body on the line of its colon ends with that line and takes its
		// own level off the stack. started keeps this from happening before the first member has
		// been read.
		if (p_single_line && started && (t == TK::TK_NEWLINE || t == TK::TK_EOF || tokenizer->get_token(-1) == TK::TK_NEWLINE)) {
			if (tab_level.size() == depth) {
				tab_level.pop_back();
			}
			break;
		}
		started = started || (t != TK::TK_NEWLINE && t != TK::TK_CURSOR);
		switch (t) {
			case TK::TK_CURSOR:
				tokenizer->advance();
				break;
			case TK::TK_EOF:
			case TK::TK_ERROR:
				// The token is left in place: the outer classes meet the same end in turn, and
				// _parse looks for the error token once the main class has returned.
				p_class->end_line = tokenizer->get_token_line();
				_leave_nesting();
				return;
			case TK::TK_NEWLINE:
				// A dedent shows in tab_level and an error in error_set, and the loop condition
				// looks at both, so the result matters here for the end line alone.
				if (!_parse_newline()) {
					if (!error_set) {
						p_class->end_line = tokenizer->get_token_line();
					}
				}
				break;
			case TK::TK_CONSTANT:
				// A string alone on a line documents the class.
				if (tokenizer->get_token_constant().get_type() != Variant::STRING) {
					_set_error("Unexpected constant of type: " + Variant::get_type_name(tokenizer->get_token_constant().get_type()));
					break;
				}
				tokenizer->advance();
				if (!_end_statement()) {
					_set_error(String("Unexpected token: ") + TK::get_token_name(tokenizer->get_token()) + ":");
				}
				break;
			case TK::TK_KW_EXTENDS:
				_parse_extends(p_class);
				if (!error_set && !_end_statement()) {
					_set_error("Expected end of statement after extends");
				}
				break;
			case TK::TK_KW_TOOL:
				if (p_class->tool) {
					_set_error("tool used more than once");
					break;
				}
				p_class->tool = true;
				tokenizer->advance();
				break;
			case TK::TK_KW_CLASS_NAME:
				_parse_class_name(p_class);
				break;
			case TK::TK_KW_CLASS:
				_parse_inner_class(p_class);
				break;
			case TK::TK_KW_SIGNAL:
				_parse_signal(p_class);
				break;
			case TK::TK_KW_STATIC:
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_KW_FUNC) {
					_set_error("Expected 'func'.");
					break;
				}
				_parse_function(p_class, true);
				break;
			case TK::TK_KW_FUNC:
				_parse_function(p_class, false);
				break;
			case TK::TK_KW_EXPORT: {
				PropertyInfo info;
				if (!_parse_export(info)) {
					break;
				}
				// The words after export have a fixed order: a network mode, then onready, then
				// var, with the first two optional. The range test relies on the network words
				// standing together in the token list, from TK_KW_REMOTE to TK_KW_PUPPETSYNC.
				if (tokenizer->get_token() >= TK::TK_KW_REMOTE && tokenizer->get_token() <= TK::TK_KW_PUPPETSYNC) {
					t = tokenizer->get_token();
					rpc_mode = t == TK::TK_KW_REMOTE ? RPC_MODE_REMOTE : t == TK::TK_KW_MASTER ? RPC_MODE_MASTER : (t == TK::TK_KW_PUPPET || t == TK::TK_KW_SLAVE) ? RPC_MODE_PUPPET : (t == TK::TK_KW_SYNC || t == TK::TK_KW_REMOTESYNC) ? RPC_MODE_REMOTESYNC : t == TK::TK_KW_MASTERSYNC ? RPC_MODE_MASTERSYNC : RPC_MODE_PUPPETSYNC;
					tokenizer->advance();
				}
				bool onready = tokenizer->get_token() == TK::TK_KW_ONREADY;
				if (onready) {
					tokenizer->advance();
				}
				if (tokenizer->get_token() != TK::TK_KW_VAR) {
					_set_error("Expected 'var', 'onready', 'remote', 'master', 'puppet', 'sync', 'remotesync', 'mastersync', 'puppetsync'.");
					break;
				}
				_parse_member(p_class, onready, info, true);
			} break;
			case TK::TK_KW_ONREADY:
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_KW_VAR) {
					_set_error("Expected 'var'.");
					break;
				}
				_parse_member(p_class, true, PropertyInfo(), false);
				break;
			case TK::TK_KW_REMOTE:
			case TK::TK_KW_MASTER:
			case TK::TK_KW_PUPPET:
			case TK::TK_KW_SLAVE:
			case TK::TK_KW_SYNC:
			case TK::TK_KW_REMOTESYNC:
			case TK::TK_KW_MASTERSYNC:
			case TK::TK_KW_PUPPETSYNC:
				// The mode is noted here, and the var or func that has to follow picks it up in
				// the next round and clears it. slave is taken as puppet and sync as remotesync,
				// so eight words lead to six modes.
				rpc_mode = t == TK::TK_KW_REMOTE ? RPC_MODE_REMOTE : t == TK::TK_KW_MASTER ? RPC_MODE_MASTER : (t == TK::TK_KW_PUPPET || t == TK::TK_KW_SLAVE) ? RPC_MODE_PUPPET : (t == TK::TK_KW_SYNC || t == TK::TK_KW_REMOTESYNC) ? RPC_MODE_REMOTESYNC : t == TK::TK_KW_MASTERSYNC ? RPC_MODE_MASTERSYNC : RPC_MODE_PUPPETSYNC;
				tokenizer->advance();
				if (tokenizer->get_token() != TK::TK_KW_VAR && tokenizer->get_token() != TK::TK_KW_FUNC) {
					_set_error("Expected 'var' or 'func'.");
				}
				break;
			case TK::TK_KW_VAR:
				_parse_member(p_class, false, PropertyInfo(), false);
				break;
			case TK::TK_KW_CONST:
				_parse_constant(p_class);
				break;
			case TK::TK_KW_ENUM:
				_parse_enum(p_class);
				break;
			default:
				_set_error(String("Unexpected token: ") + TK::get_token_name(t) + ":" + (t == TK::TK_IDENTIFIER ? String(tokenizer->get_token_identifier()) : String()));
				break;
		}
	}
	p_class->end_line = tokenizer->get_token_line();
	_leave_nesting();
}

// ---------------------------------------------------------------------------
// Entry points

Error OXScriptParser::_parse(const String &p_base_path) {
	// Both entry points come here with a cleared state and a tokenizer. The steps build on one
	// another: the tree is read, the base classes are determined, cycles are looked for, and types
	// are checked first at class level and then inside the blocks.
	base_path = p_base_path;
	head = alloc_node<ClassNode>();
	head->initializer = alloc_node<BlockNode>();
	head->ready = alloc_node<BlockNode>();
	head->initializer->parent_class = head;
	head->ready->parent_class = head;
	current_class = head;
	_parse_class(head);
	if (tokenizer->get_token() == TK::TK_ERROR) {
		// An expression that ran into the error token may have set a message of its own. Clearing
		// the flag lets the tokenizer's message replace it.
		error_set = false;
		_set_error("Parse Error: " + tokenizer->get_token_error());
	}
	// For completion the base classes of an incomplete tree are determined even after a syntax
	// error; the error is still returned further down.
	if (error_set && !completion) {
		return ERR_PARSE_ERROR;
	}
	_determine_inheritance(head);
	if (!error_set) {
		_check_cycles(head);
	}
	if (error_set) {
		return ERR_PARSE_ERROR;
	}
	// The current fields are set to the main class, with no function and no block, before the
	// checks and again after them, so the parse leaves no half-open state behind.
	current_class = head;
	current_function = nullptr;
	current_block = nullptr;
	_check_class_level_types(head);
	if (!error_set) {
		current_class = head;
		_check_class_blocks_types(head);
	}
	current_class = head;
	current_function = nullptr;
	current_block = nullptr;
	return error_set ? ERR_PARSE_ERROR : OK;
}

// The tokenizer lives on this stack frame, so the pointer to it is dropped before returning. The
// tree outlives it, as the nodes hold their own values and positions until the next clear.
Error OXScriptParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion) {
	clear();
	OXScriptTokenizerText tt;
	tt.set_code(p_code);
	tokenizer = &tt;
	// Set after clear, which resets both flags to false.
	validating = p_just_validate;
	completion = p_for_completion;
	self_path = p_self_path;
	Error err = _parse(p_base_path);
	tokenizer = nullptr;
	return err;
}

// Runs the same parse over a stored token buffer. validating and completion keep the false that
// clear gave them.
Error OXScriptParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	clear();
	OXScriptTokenizerBuffer tb;
	Error loaded = tb.set_code_buffer(p_bytecode);
	tokenizer = &tb;
	self_path = p_self_path;
	if (loaded != OK) {
		// A damaged file is refused, not read as an empty script.
		_set_error("Corrupt compiled token file.", 0, 0);
		tokenizer = nullptr;
		return loaded;
	}
	Error err = _parse(p_base_path);
	tokenizer = nullptr;
	return err;
}

// ---------------------------------------------------------------------------
// The compact printed form

namespace {

// Indexed by the operator's number, so the texts have to follow the order of the enum, and a new
// operator needs its text at the matching place. Both is tests print alike.
const char *operator_text(OpNode::Operator p_op) {
	static const char *const texts[] = { "call", "parent-call", "yield", "is", "is", "index", ".", "neg", "pos", "not", "~", "in", "==", "!=", "<", "<=", ">", ">=", "and", "or", "+", "-", "*", "/", "%", "<<", ">>",
		"init=", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "&", "|", "^", "?:", "else" };
	return texts[p_op];
}

typedef OXScriptParser P;

// Declared ahead because nodes and blocks print each other.
String print_block(const P::BlockNode *p_block);

// A value in one line: containers element by element, strings quoted.
String print_value(const Variant &p_value, int p_depth = 0) {
	// The cut-off ends the recursion for values nested deeper than the limit, which constants
	// built from other constants can reach.
	if (p_depth > OXScriptParser::MAX_NESTING) {
		return "...";
	}
	switch (p_value.get_type()) {
		case Variant::STRING:
			return "\"" + String(p_value).c_escape() + "\"";
		case Variant::ARRAY: {
			Array arr = p_value;
			String out = "[";
			for (int i = 0; i < arr.size(); i++) {
				out += (i ? ", " : "") + print_value(arr[i], p_depth + 1);
			}
			return out + "]";
		}
		case Variant::DICTIONARY: {
			Dictionary dict = p_value;
			Array keys = dict.keys();
			String out = "{";
			for (int i = 0; i < keys.size(); i++) {
				out += (i ? ", " : "") + print_value(keys[i], p_depth + 1) + ": " + print_value(dict[keys[i]], p_depth + 1);
			}
			return out + "}";
		}
		default:
			return p_value.get_construct_string();
	}
}

String print_node(const P::Node *p_node) {
	// A missing node is printed as a placeholder, so an incomplete tree can be shown as well.
	if (!p_node) {
		return "<none>";
	}
	switch (p_node->type) {
		case P::Node::TYPE_CONSTANT:
			return print_value(static_cast<const P::ConstantNode *>(p_node)->value);
		case P::Node::TYPE_IDENTIFIER: {
			const P::IdentifierNode *id = static_cast<const P::IdentifierNode *>(p_node);
			// The type is added when it is known, so the variable of a range loop prints with its
			// int type and an ordinary one as the bare name.
			return id->datatype.has_type ? String(id->name) + ":" + id->datatype.to_string() : String(id->name);
		}
		case P::Node::TYPE_SELF:
			return "self";
		case P::Node::TYPE_TYPE:
			return Variant::get_type_name(static_cast<const P::TypeNode *>(p_node)->vtype);
		case P::Node::TYPE_BUILT_IN_FUNCTION:
			return OXScriptFunctions::get_func_name(OXScriptFunctions::Function(static_cast<const P::BuiltInFunctionNode *>(p_node)->function));
		case P::Node::TYPE_ARRAY: {
			String out = "[";
			for (const P::Node *e : static_cast<const P::ArrayNode *>(p_node)->elements) {
				// Before the first element the text is just the opening bracket, so its length
				// tells whether a comma is due.
				out += (out.length() > 1 ? ", " : "") + print_node(e);
			}
			return out + "]";
		}
		case P::Node::TYPE_DICTIONARY: {
			String out = "{";
			for (const P::DictionaryNode::Pair &e : static_cast<const P::DictionaryNode *>(p_node)->elements) {
				out += (out.length() > 1 ? ", " : "") + print_node(e.key) + ": " + print_node(e.value);
			}
			return out + "}";
		}
		case P::Node::TYPE_OPERATOR: {
			const P::OperatorNode *op = static_cast<const P::OperatorNode *>(p_node);
			// The operator goes in front of its operands inside brackets, so the grouping can be
			// read without knowing the priorities: 2 * a + b prints as (+ (* 2 a) b).
			String out = String("(") + operator_text(op->op);
			for (const P::Node *a : op->arguments) {
				out += " " + print_node(a);
			}
			return out + ")";
		}
		case P::Node::TYPE_CAST: {
			const P::CastNode *cast = static_cast<const P::CastNode *>(p_node);
			return "(as " + print_node(cast->source_node) + " " + cast->cast_type.to_string() + ")";
		}
		case P::Node::TYPE_CONTROL_FLOW: {
			const P::ControlFlowNode *cf = static_cast<const P::ControlFlowNode *>(p_node);
			// Indexed by cf_type, so the names have to stay in the order of that enum.
			static const char *const names[] = { "if", "for", "while", "switch", "break", "continue", "return", "match" };
			String out = String("(") + names[cf->cf_type];
			// A match is shown by its generated conditions and not by the patterns as written,
			// which makes the work of _transform_match visible.
			if (cf->cf_type == P::ControlFlowNode::CF_MATCH) {
				out += " " + print_node(cf->match->val_to_match);
				for (const P::MatchNode::CompiledPatternBranch &b : cf->match->compiled_pattern_branches) {
					out += " (case " + print_node(b.compiled_pattern) + " " + print_block(b.body) + ")";
				}
				return out + ")";
			}
			for (const P::Node *a : cf->arguments) {
				out += " " + print_node(a);
			}
			if (cf->body) {
				out += " " + print_block(cf->body);
			}
			if (cf->body_else) {
				out += " else " + print_block(cf->body_else);
			}
			return out + ")";
		}
		case P::Node::TYPE_LOCAL_VAR: {
			const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(p_node);
			return "(var " + String(lv->name) + (lv->datatype.has_type ? ":" + lv->datatype.to_string() : String()) + ")";
		}
		case P::Node::TYPE_ASSERT:
			return "(assert " + print_node(static_cast<const P::AssertNode *>(p_node)->condition) + ")";
		case P::Node::TYPE_BREAKPOINT:
			return "breakpoint";
		case P::Node::TYPE_BLOCK:
			return print_block(static_cast<const P::BlockNode *>(p_node));
		case P::Node::TYPE_FUNCTION: {
			const P::FunctionNode *f = static_cast<const P::FunctionNode *>(p_node);
			String out = String(f->_static ? "static " : "") + "func " + String(f->name) + "(";
			// Defaults belong to the last arguments: with three arguments and one default, index 2
			// is the first that has one. The stored default is an assignment, and its second
			// operand is the value to print.
			size_t first_default = f->arguments.size() - f->default_values.size();
			for (size_t i = 0; i < f->arguments.size(); i++) {
				out += (i ? ", " : "") + String(f->arguments[i]);
				if (i >= first_default) {
					out += " = " + print_node(static_cast<const P::OperatorNode *>(f->default_values[i - first_default])->arguments[1]);
				}
			}
			out += ")";
			if (f->return_type.has_type) {
				out += " -> " + f->return_type.to_string();
			}
			return out + " " + print_block(f->body);
		}
		case P::Node::TYPE_CLASS: {
			const P::ClassNode *c = static_cast<const P::ClassNode *>(p_node);
			String out = "class " + (c->name == StringName() ? String("<main>") : String(c->name));
			if (c->extends_used) {
				out += " extends " + (c->extends_file.empty() ? String() : "\"" + c->extends_file + "\"");
				for (size_t i = 0; i < c->extends_class.size(); i++) {
					out += (i || !c->extends_file.empty() ? "." : "") + String(c->extends_class[i]);
				}
			}
			out += " {";
			// Empty until a member has been printed; from then on it separates members of
			// different kinds too.
			String sep = "";
			// Follows the order of declaration, with the table asked for the value by name.
			for (const StringName &name : c->constant_order) {
				out += sep + "const " + String(name) + " = " + print_node(c->constants.at(name).expression);
				sep = "; ";
			}
			for (const P::Member &m : c->variables) {
				out += sep + "var " + String(m.identifier);
				if (m.data_type.has_type) {
					out += ":" + m.data_type.to_string();
				}
				if (m._export.type != Variant::NIL) {
					out += " export(" + Variant::get_type_name(m._export.type) + ", " + itos(m._export.hint) + ", \"" + m._export.hint_string + "\")";
				}
				if (m.expression) {
					out += " = " + print_node(m.expression);
				}
				sep = "; ";
			}
			for (const P::Signal &s : c->_signals) {
				out += sep + "signal " + String(s.name);
				sep = "; ";
			}
			for (const P::ClassNode *sub : c->subclasses) {
				out += sep + print_node(sub);
				sep = "; ";
			}
			// Static functions come after the ordinary ones, so the order between the two kinds in
			// the source does not show.
			for (const std::vector<P::FunctionNode *> *fs : { &c->functions, &c->static_functions }) {
				for (const P::FunctionNode *f : *fs) {
					out += sep + print_node(f);
					sep = "; ";
				}
			}
			return out + "}";
		}
		default:
			return "<node>";
	}
}

// The statements of a block, without the new-line markers.
String print_block(const P::BlockNode *p_block) {
	String out = "{";
	for (const P::Node *s : p_block->statements) {
		if (s->type == P::Node::TYPE_NEWLINE) {
			continue;
		}
		out += (out.length() > 1 ? "; " : "") + print_node(s);
	}
	return out + "}";
}

} // namespace

// The recursion starts from whatever node is given, so a whole class and a single expression print
// in the same form.
String OXScriptParser::print_tree(const Node *p_node) {
	return print_node(p_node);
}
