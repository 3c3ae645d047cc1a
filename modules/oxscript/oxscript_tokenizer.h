#pragma once

// The OXScript tokenizers: one scans source text, the other reads the
// compiled token files (".oxc"). The parser sees only the common interface.

#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/oxscript/oxscript_functions.h"

#include <cstdint>
#include <string>
#include <vector>

// Every token kind with its display text, in kind order. Kinds must stay
// below 128: a compiled token word keeps the kind in its low 7 bits.
#define OXSCRIPT_TOKEN_LIST(X)               \
	X(TK_EMPTY, "Empty")                     \
	X(TK_IDENTIFIER, "Identifier")           \
	X(TK_CONSTANT, "Constant")               \
	X(TK_SELF, "Self")                       \
	X(TK_BUILT_IN_TYPE, "Built-In Type")     \
	X(TK_BUILT_IN_FUNC, "Built-In Func")     \
	X(TK_OP_IN, "In")                        \
	X(TK_OP_EQ, "'=='")                      \
	X(TK_OP_NE, "'!='")                      \
	X(TK_OP_LT, "'<'")                       \
	X(TK_OP_LE, "'<='")                      \
	X(TK_OP_GT, "'>'")                       \
	X(TK_OP_GE, "'>='")                      \
	X(TK_OP_AND, "'and'")                    \
	X(TK_OP_OR, "'or'")                      \
	X(TK_OP_NOT, "'not'")                    \
	X(TK_OP_ADD, "'+'")                      \
	X(TK_OP_SUB, "'-'")                      \
	X(TK_OP_MUL, "'*'")                      \
	X(TK_OP_DIV, "'/'")                      \
	X(TK_OP_MOD, "'%'")                      \
	X(TK_OP_SHL, "'<<'")                     \
	X(TK_OP_SHR, "'>>'")                     \
	X(TK_OP_ASSIGN, "'='")                   \
	X(TK_OP_ASSIGN_ADD, "'+='")              \
	X(TK_OP_ASSIGN_SUB, "'-='")              \
	X(TK_OP_ASSIGN_MUL, "'*='")              \
	X(TK_OP_ASSIGN_DIV, "'/='")              \
	X(TK_OP_ASSIGN_MOD, "'%='")              \
	X(TK_OP_ASSIGN_SHL, "'<<='")             \
	X(TK_OP_ASSIGN_SHR, "'>>='")             \
	X(TK_OP_ASSIGN_BIT_AND, "'&='")          \
	X(TK_OP_ASSIGN_BIT_OR, "'|='")           \
	X(TK_OP_ASSIGN_BIT_XOR, "'^='")          \
	X(TK_OP_BIT_AND, "'&'")                  \
	X(TK_OP_BIT_OR, "'|'")                   \
	X(TK_OP_BIT_XOR, "'^'")                  \
	X(TK_OP_BIT_NOT, "'~'")                  \
	X(TK_KW_IF, "if")                        \
	X(TK_KW_ELIF, "elif")                    \
	X(TK_KW_ELSE, "else")                    \
	X(TK_KW_FOR, "for")                      \
	X(TK_KW_DO, "do")                        \
	X(TK_KW_WHILE, "while")                  \
	X(TK_KW_SWITCH, "switch (reserved)")     \
	X(TK_KW_CASE, "case (reserved)")         \
	X(TK_KW_BREAK, "break")                  \
	X(TK_KW_CONTINUE, "continue")            \
	X(TK_KW_PASS, "pass")                    \
	X(TK_KW_RETURN, "return")                \
	X(TK_KW_MATCH, "match")                  \
	X(TK_KW_FUNC, "func")                    \
	X(TK_KW_CLASS, "class")                  \
	X(TK_KW_CLASS_NAME, "class_name")        \
	X(TK_KW_EXTENDS, "extends")              \
	X(TK_KW_IS, "is")                        \
	X(TK_KW_ONREADY, "onready")              \
	X(TK_KW_TOOL, "tool")                    \
	X(TK_KW_STATIC, "static")                \
	X(TK_KW_EXPORT, "export")                \
	X(TK_KW_SETGET, "setget")                \
	X(TK_KW_CONST, "const")                  \
	X(TK_KW_VAR, "var")                      \
	X(TK_KW_AS, "as")                        \
	X(TK_KW_VOID, "void")                    \
	X(TK_KW_ENUM, "enum")                    \
	X(TK_KW_PRELOAD, "preload")              \
	X(TK_KW_ASSERT, "assert")                \
	X(TK_KW_YIELD, "yield")                  \
	X(TK_KW_SIGNAL, "signal")                \
	X(TK_KW_BREAKPOINT, "breakpoint")        \
	X(TK_KW_REMOTE, "rpc")                   \
	X(TK_KW_SYNC, "sync")                    \
	X(TK_KW_MASTER, "master")                \
	X(TK_KW_SLAVE, "slave")                  \
	X(TK_KW_PUPPET, "puppet")                \
	X(TK_KW_REMOTESYNC, "remotesync")        \
	X(TK_KW_MASTERSYNC, "mastersync")        \
	X(TK_KW_PUPPETSYNC, "puppetsync")        \
	X(TK_LBRACKET, "'['")                \
	X(TK_RBRACKET, "']'")               \
	X(TK_LBRACE, "'{'")          \
	X(TK_RBRACE, "'}'")         \
	X(TK_LPAREN, "'('")            \
	X(TK_RPAREN, "')'")           \
	X(TK_COMMA, "','")                       \
	X(TK_SEMICOLON, "';'")                   \
	X(TK_PERIOD, "'.'")                      \
	X(TK_QUESTION, "'?'")               \
	X(TK_COLON, "':'")                       \
	X(TK_DOLLAR, "'$'")                      \
	X(TK_ARROW, "'->'")              \
	X(TK_NEWLINE, "'\\n'")                   \
	X(TK_CONST_PI, "PI")                     \
	X(TK_CONST_TAU, "TAU")                   \
	X(TK_WILDCARD, "_")                      \
	X(TK_CONST_INF, "INF")                   \
	X(TK_CONST_NAN, "NAN")                   \
	X(TK_ERROR, "Error")                     \
	X(TK_EOF, "EOF")                         \
	X(TK_CURSOR, "Cursor")

class OXScriptTokenizer {
public:
#define OXSCRIPT_TOKEN_ENUM(m_kind, m_text) m_kind,
	enum Token {
		OXSCRIPT_TOKEN_LIST(OXSCRIPT_TOKEN_ENUM)
				TK_MAX,
	};
#undef OXSCRIPT_TOKEN_ENUM

	// The built-in function count; it also stands for "no function".
	static constexpr int FUNC_COUNT = OXScriptFunctions::FUNC_MAX;

	static const char *get_token_name(Token p_token);
	static const StringName no_name; // what name lookups return when they fail

	// Whether the token can stand where a name is expected; p_variable_safe
	// keeps only the words that can never start a statement.
	bool is_token_literal(int p_offset = 0, bool p_variable_safe = false) const;
	// The spelling of a name token; fails with an empty name for others.
	StringName get_token_literal(int p_offset = 0) const;

	virtual const Variant &get_token_constant(int p_offset = 0) const = 0;
	virtual Token get_token(int p_offset = 0) const = 0;
	// The name of an identifier token; an empty name for others.
	virtual const StringName &get_token_identifier(int p_offset = 0) const = 0;
	virtual int get_token_built_in_func(int p_offset = 0) const = 0;
	virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
	virtual int get_token_line(int p_offset = 0) const = 0;
	virtual int get_token_column(int p_offset = 0) const = 0;
	virtual int get_token_line_indent(int p_offset = 0) const = 0;
	virtual String get_token_error(int p_offset = 0) const = 0;
	virtual void advance(int p_amount = 1) = 0;

	virtual ~OXScriptTokenizer() {}
};

// Scans source text, keeping a window of tokens around the current one.
class OXScriptTokenizerText : public OXScriptTokenizer {
	enum {
		MAX_LOOKAHEAD = 4,
		TK_RB_SIZE = MAX_LOOKAHEAD * 2 + 1,
	};

	// One scanned token.
	struct TokenData {
		Token type = TK_EMPTY; // the kind
		StringName identifier; // the name of an identifier
		Variant constant; // a constant's value, a newline's indentation, an error's message
		int value = 0; // the value type of a built-in type, the index of a built-in function
		int line = 0; // 1-based line of the first character
		int col = 0; // 1-based column of the first character
	};

	String code; // the source
	int len = 0; // characters in the source
	int code_pos = 0; // scan position
	int line = 1; // line at the scan position
	int column = 1; // column at the scan position
	TokenData tk_rb[TK_RB_SIZE]; // ring of recent and upcoming tokens
	int tk_rb_pos = 0; // slot the next scanned token goes to
	bool error_flag = false; // a lexical error was met; it repeats from now on
	String last_error; // the message of that error
	std::string word; // the word being scanned, kept to reuse its memory

	CharType _char(int p_pos) const { return p_pos < len ? code[p_pos] : 0; }
	int _slot(int p_offset) const { return (tk_rb_pos + p_offset + MAX_LOOKAHEAD) % TK_RB_SIZE; }
	TokenData &_emit(Token p_type, int p_line, int p_col);
	void _make_error(const String &p_message, int p_line, int p_col);
	void _make_newline(int p_line);
	bool _scan_operator(CharType p_char, int p_line, int p_col);
	void _scan_string(bool p_node_path, int p_line, int p_col);
	bool _scan_escape(int &r_pos, std::wstring &r_text, int p_line, int p_col);
	void _scan_number(int p_line, int p_col);
	void _scan_word(int p_line, int p_col);
	bool _continue_line(int p_line, int p_col);
	void _advance();

public:
	void set_code(const String &p_code);

	const Variant &get_token_constant(int p_offset = 0) const override;
	Token get_token(int p_offset = 0) const override;
	const StringName &get_token_identifier(int p_offset = 0) const override;
	int get_token_built_in_func(int p_offset = 0) const override;
	Variant::Type get_token_type(int p_offset = 0) const override;
	int get_token_line(int p_offset = 0) const override;
	int get_token_column(int p_offset = 0) const override;
	int get_token_line_indent(int p_offset = 0) const override;
	String get_token_error(int p_offset = 0) const override;
	void advance(int p_amount = 1) override;
};

// Reads a compiled token file: a header, the identifier and constant tables,
// the line map and the token words.
class OXScriptTokenizerBuffer : public OXScriptTokenizer {
	// One line map entry.
	struct LineEntry {
		int64_t token = 0; // index of the first token of the line
		uint32_t packed = 0; // line in bits 0-23, column in bits 24-31
	};

	Vector<StringName> identifiers; // identifier table
	Vector<Variant> constants; // constant table
	std::vector<LineEntry> lines; // line map, sorted by token index
	Vector<uint32_t> tokens; // token words: kind in bits 0-7, payload above
	Variant nil; // returned by failed constant lookups
	int token = 0; // index of the current token

	const LineEntry *_line_entry(int p_offset) const;
	Error _read_identifiers(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count);
	Error _read_constants(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count);
	Error _read_lines(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count);
	Error _read_tokens(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count);
	Error _check_stream() const;
	void _clear();

public:
	Error set_code_buffer(const Vector<uint8_t> &p_buffer);
	// Tokenizes p_code into a compiled token buffer; empty on a lexical error.
	static Vector<uint8_t> parse_code_string(const String &p_code);

	const Variant &get_token_constant(int p_offset = 0) const override;
	Token get_token(int p_offset = 0) const override;
	const StringName &get_token_identifier(int p_offset = 0) const override;
	int get_token_built_in_func(int p_offset = 0) const override;
	Variant::Type get_token_type(int p_offset = 0) const override;
	int get_token_line(int p_offset = 0) const override;
	int get_token_column(int p_offset = 0) const override;
	int get_token_line_indent(int p_offset = 0) const override;
	String get_token_error(int p_offset = 0) const override;
	void advance(int p_amount = 1) override;
};
