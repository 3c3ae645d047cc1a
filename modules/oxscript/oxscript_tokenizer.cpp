/*
 * Turns script source into tokens for the parser, and converts between source and a compact binary
 * token stream. The text tokenizer scans one token per step into a ring buffer, so the parser can
 * look a limited distance ahead and behind; after the first error it keeps producing that error.
 * The buffer tokenizer answers the same queries from four tables read out of a binary stream:
 * identifiers, constants, line entries and token words. Writing goes through the text tokenizer,
 * so both forms share one scanner. A source or stream must be set before tokens are queried, since
 * the queries are relative to the current position.
 */
#include "modules/oxscript/oxscript_tokenizer.h"

#include "core/error_macros.h"
#include "core/io/marshalls.h"
#include "core/node_path.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

// The format version the writer puts; a reader takes it and older ones.
#define OXSCRIPT_BYTECODE_VERSION 13

namespace {

typedef OXScriptTokenizer::Token Token;

// Expands the shared token list to its display texts alone, so the array has the list's order and
// a token kind can index it directly.
#define OXSCRIPT_TOKEN_NAME(m_kind, m_text) m_text,
const char *const TOKEN_NAMES[] = { OXSCRIPT_TOKEN_LIST(OXSCRIPT_TOKEN_NAME) };
#undef OXSCRIPT_TOKEN_NAME
// The array takes its length from the list, so this stops the build if the list and the token
// enumeration differ in size.
static_assert(sizeof(TOKEN_NAMES) / sizeof(TOKEN_NAMES[0]) == OXScriptTokenizer::TK_MAX);
// In the binary stream the low byte of a token word holds the kind, and its top bit marks a
// four-byte word. Kinds must therefore fit in seven bits, 0 to 127.
static_assert(OXScriptTokenizer::TK_MAX <= 128);

// A reserved word and its token kind.
struct Keyword {
	const char *text; // the word
	Token token; // its kind
};

// Scanning uses this table through word_table, and get_token_literal searches it in reverse to
// spell a kind. Symbols can share a kind with a word here: "&&" and "and" both scan as TK_OP_AND.
const Keyword KEYWORDS[] = {
	{ "in", OXScriptTokenizer::TK_OP_IN },
	{ "not", OXScriptTokenizer::TK_OP_NOT },
	{ "or", OXScriptTokenizer::TK_OP_OR },
	{ "and", OXScriptTokenizer::TK_OP_AND },
	{ "func", OXScriptTokenizer::TK_KW_FUNC },
	{ "class", OXScriptTokenizer::TK_KW_CLASS },
	{ "class_name", OXScriptTokenizer::TK_KW_CLASS_NAME },
	{ "extends", OXScriptTokenizer::TK_KW_EXTENDS },
	{ "is", OXScriptTokenizer::TK_KW_IS },
	{ "onready", OXScriptTokenizer::TK_KW_ONREADY },
	{ "tool", OXScriptTokenizer::TK_KW_TOOL },
	{ "static", OXScriptTokenizer::TK_KW_STATIC },
	{ "export", OXScriptTokenizer::TK_KW_EXPORT },
	{ "setget", OXScriptTokenizer::TK_KW_SETGET },
	{ "var", OXScriptTokenizer::TK_KW_VAR },
	{ "as", OXScriptTokenizer::TK_KW_AS },
	{ "void", OXScriptTokenizer::TK_KW_VOID },
	{ "preload", OXScriptTokenizer::TK_KW_PRELOAD },
	{ "assert", OXScriptTokenizer::TK_KW_ASSERT },
	{ "yield", OXScriptTokenizer::TK_KW_YIELD },
	{ "signal", OXScriptTokenizer::TK_KW_SIGNAL },
	{ "breakpoint", OXScriptTokenizer::TK_KW_BREAKPOINT },
	{ "remote", OXScriptTokenizer::TK_KW_REMOTE },
	{ "master", OXScriptTokenizer::TK_KW_MASTER },
	{ "slave", OXScriptTokenizer::TK_KW_SLAVE },
	{ "puppet", OXScriptTokenizer::TK_KW_PUPPET },
	{ "sync", OXScriptTokenizer::TK_KW_SYNC },
	{ "remotesync", OXScriptTokenizer::TK_KW_REMOTESYNC },
	{ "mastersync", OXScriptTokenizer::TK_KW_MASTERSYNC },
	{ "puppetsync", OXScriptTokenizer::TK_KW_PUPPETSYNC },
	{ "const", OXScriptTokenizer::TK_KW_CONST },
	{ "enum", OXScriptTokenizer::TK_KW_ENUM },
	{ "if", OXScriptTokenizer::TK_KW_IF },
	{ "elif", OXScriptTokenizer::TK_KW_ELIF },
	{ "else", OXScriptTokenizer::TK_KW_ELSE },
	{ "for", OXScriptTokenizer::TK_KW_FOR },
	{ "while", OXScriptTokenizer::TK_KW_WHILE },
	{ "do", OXScriptTokenizer::TK_KW_DO },
	{ "switch", OXScriptTokenizer::TK_KW_SWITCH },
	{ "case", OXScriptTokenizer::TK_KW_CASE },
	{ "break", OXScriptTokenizer::TK_KW_BREAK },
	{ "continue", OXScriptTokenizer::TK_KW_CONTINUE },
	{ "return", OXScriptTokenizer::TK_KW_RETURN },
	{ "match", OXScriptTokenizer::TK_KW_MATCH },
	{ "pass", OXScriptTokenizer::TK_KW_PASS },
	{ "self", OXScriptTokenizer::TK_SELF },
	{ "PI", OXScriptTokenizer::TK_CONST_PI },
	{ "TAU", OXScriptTokenizer::TK_CONST_TAU },
	{ "_", OXScriptTokenizer::TK_WILDCARD },
	{ "INF", OXScriptTokenizer::TK_CONST_INF },
	{ "NAN", OXScriptTokenizer::TK_CONST_NAN },
};

// A built-in type word and its value type.
struct TypeWord {
	const char *text; // the word
	Variant::Type type; // the value type it names
};

const TypeWord TYPE_WORDS[] = {
	{ "bool", Variant::BOOL },
	{ "int", Variant::INT },
	{ "float", Variant::REAL },
	{ "String", Variant::STRING },
	{ "Vector2", Variant::VECTOR2 },
	{ "Rect2", Variant::RECT2 },
	{ "Transform2D", Variant::TRANSFORM2D },
	{ "Vector3", Variant::VECTOR3 },
	{ "AABB", Variant::AABB },
	{ "Plane", Variant::PLANE },
	{ "Quat", Variant::QUAT },
	{ "Basis", Variant::BASIS },
	{ "Transform", Variant::TRANSFORM },
	{ "Color", Variant::COLOR },
	{ "RID", Variant::_RID },
	{ "Object", Variant::OBJECT },
	{ "NodePath", Variant::NODE_PATH },
	{ "Dictionary", Variant::DICTIONARY },
	{ "Array", Variant::ARRAY },
	{ "PoolByteArray", Variant::POOL_BYTE_ARRAY },
	{ "PoolIntArray", Variant::POOL_INT_ARRAY },
	{ "PoolRealArray", Variant::POOL_REAL_ARRAY },
	{ "PoolStringArray", Variant::POOL_STRING_ARRAY },
	{ "PoolVector2Array", Variant::POOL_VECTOR2_ARRAY },
	{ "PoolVector3Array", Variant::POOL_VECTOR3_ARRAY },
	{ "PoolColorArray", Variant::POOL_COLOR_ARRAY },
};

// The cast does no range check, so p_func must be at least 0 and below FUNC_COUNT. word_table
// stays in that range by its loop, and get_token_literal checks the index first.
const char *built_in_func_name(int p_func) {
	return OXScriptFunctions::get_func_name(OXScriptFunctions::Function(p_func));
}

// What a scanned word stands for, other than a plain identifier.
struct WordMeaning {
	Token token; // the kind it scans as
	int value; // value type or function index where the kind has one
	int constant; // 0 none, 1 null, 2 true, 3 false
};

// Every reserved word, looked up once per scanned word. Built on first use;
// the words of the four tables are distinct.
const std::unordered_map<std::string_view, WordMeaning> &word_table() {
	// A function-local static is initialized once, even when several threads arrive together, and
	// is only read afterwards. The keys are views that don't own their characters, so the words
	// must live as long as the table.
	static const std::unordered_map<std::string_view, WordMeaning> table = [] {
		std::unordered_map<std::string_view, WordMeaning> t;
		t.emplace("null", WordMeaning{ OXScriptTokenizer::TK_CONSTANT, 0, 1 });
		t.emplace("true", WordMeaning{ OXScriptTokenizer::TK_CONSTANT, 0, 2 });
		t.emplace("false", WordMeaning{ OXScriptTokenizer::TK_CONSTANT, 0, 3 });
		for (const TypeWord &w : TYPE_WORDS) {
			t.emplace(w.text, WordMeaning{ OXScriptTokenizer::TK_BUILT_IN_TYPE, w.type, 0 });
		}
		// The loop index becomes the token's value, so a scanned function name carries its
		// function index with no second lookup.
		for (int i = 0; i < OXScriptTokenizer::FUNC_COUNT; i++) {
			t.emplace(built_in_func_name(i), WordMeaning{ OXScriptTokenizer::TK_BUILT_IN_FUNC, i, 0 });
		}
		for (const Keyword &k : KEYWORDS) {
			t.emplace(k.text, WordMeaning{ k.token, 0, 0 });
		}
		return t;
	}();
	return table;
}

bool is_ascii_letter(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

bool is_hex_digit(CharType c) {
	return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Requires a character that is_hex_digit accepts. Setting bit 0x20 turns an upper-case letter into
// lower case: 'F' is 0x46, becomes 0x66 ('f'), and 'f' - 'a' + 10 gives 15.
int hex_value(CharType c) {
	if (is_digit(c)) {
		return int(c - '0');
	}
	return int((c | 0x20) - 'a') + 10;
}

// Set from more than one place while scanning a string.
const char *const MSG_UNTERMINATED = "Unterminated String";

// Text of a word kind that get_token_literal spells from the keyword table.
const char *keyword_text(Token p_token) {
	for (const Keyword &k : KEYWORDS) {
		if (k.token == p_token) {
			return k.text;
		}
	}
	return nullptr;
}

// Null for a type that has no word in the table, such as NIL; get_token_literal reports that as an
// error.
const char *type_word(Variant::Type p_type) {
	for (const TypeWord &w : TYPE_WORDS) {
		if (w.type == p_type) {
			return w.text;
		}
	}
	return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Common interface

const StringName OXScriptTokenizer::no_name;

const char *OXScriptTokenizer::get_token_name(Token p_token) {
	ERR_FAIL_INDEX_V(p_token, TK_MAX, "<error>");
	return TOKEN_NAMES[p_token];
}

// Tells whether the token can serve as a plain name, for instance where a reserved word is
// acceptable. The first group qualifies in either mode; the second is refused when p_variable_safe
// asks for a name that can also stand for a variable.
bool OXScriptTokenizer::is_token_literal(int p_offset, bool p_variable_safe) const {
	switch (get_token(p_offset)) {
		case TK_IDENTIFIER:
		case TK_KW_ONREADY:
		case TK_KW_TOOL:
		case TK_KW_STATIC:
		case TK_KW_EXPORT:
		case TK_KW_SETGET:
		case TK_KW_SIGNAL:
		case TK_KW_REMOTE:
		case TK_KW_SYNC:
		case TK_KW_MASTER:
		case TK_KW_PUPPET:
		case TK_KW_REMOTESYNC:
		case TK_KW_MASTERSYNC:
		case TK_KW_PUPPETSYNC:
			return true;
		case TK_SELF:
		case TK_BUILT_IN_TYPE:
		case TK_BUILT_IN_FUNC:
		case TK_OP_IN:
		case TK_KW_EXTENDS:
		case TK_KW_CONST:
		case TK_KW_VAR:
		case TK_KW_ENUM:
		case TK_KW_PRELOAD:
		case TK_KW_ASSERT:
		case TK_KW_YIELD:
		case TK_CONST_PI:
		case TK_CONST_TAU:
		case TK_WILDCARD:
		case TK_CONST_INF:
		case TK_CONST_NAN:
		case TK_ERROR:
			return !p_variable_safe;
		case TK_CONSTANT: {
			// Only null, true and false are constants written as words. Numbers, strings and node
			// paths share this kind but have no name to give.
			Variant::Type type = get_token_constant(p_offset).get_type();
			return type == Variant::NIL || type == Variant::BOOL;
		}
		default: {
			Token token = get_token(p_offset);
			// A range test on the enumeration, so it depends on the order of the token list: a
			// kind moved into or out of the span from TK_KW_IF to TK_KW_CLASS changes its answer
			// here.
			return token >= TK_KW_IF && token <= TK_KW_CLASS && !p_variable_safe;
		}
	}
}

// Gives back the word a token was written as. Identifiers, types, functions and constants get it
// from their own data; the remaining kinds go through the keyword table, and a kind with no word
// there reports an error and yields an empty name.
StringName OXScriptTokenizer::get_token_literal(int p_offset) const {
	Token token = get_token(p_offset);
	switch (token) {
		case TK_IDENTIFIER:
			return get_token_identifier(p_offset);
		case TK_BUILT_IN_TYPE: {
			const char *word = type_word(get_token_type(p_offset));
			ERR_FAIL_NULL_V(word, StringName());
			return word;
		}
		case TK_BUILT_IN_FUNC: {
			int func = get_token_built_in_func(p_offset);
			ERR_FAIL_INDEX_V(func, FUNC_COUNT, StringName());
			return built_in_func_name(func);
		}
		case TK_CONSTANT: {
			const Variant &value = get_token_constant(p_offset);
			if (value.get_type() == Variant::NIL) {
				return "null";
			}
			if (value.get_type() == Variant::BOOL) {
				return bool(value) ? "true" : "false";
			}
			ERR_FAIL_V(StringName());
		}
		// These kinds do have words in the keyword table, so without this case the lookup below
		// would return "and" or "or" even where the source had "&&" or "||".
		case TK_OP_AND:
		case TK_OP_OR:
			ERR_FAIL_V(StringName());
		default:
			break;
	}
	const char *word = keyword_text(token);
	ERR_FAIL_NULL_V(word, StringName());
	return word;
}

// ---------------------------------------------------------------------------
// Text tokenizer: scanning

OXScriptTokenizerText::TokenData &OXScriptTokenizerText::_emit(Token p_type, int p_line, int p_col) {
	TokenData &tk = tk_rb[tk_rb_pos];
	tk.type = p_type;
	// Slots are reused, so the payload fields are reset here; otherwise a token without a payload
	// would keep the one left by an older token.
	tk.identifier = StringName();
	tk.constant = Variant();
	tk.value = 0;
	tk.line = p_line;
	tk.col = p_col;
	tk_rb_pos = (tk_rb_pos + 1) % TK_RB_SIZE;
	return tk;
}

// Sets the flag that stops scanning for good: from then on _advance repeats this message instead
// of reading more source. Only set_code clears it.
void OXScriptTokenizerText::_make_error(const String &p_message, int p_line, int p_col) {
	error_flag = true;
	last_error = p_message;
	_emit(TK_ERROR, p_line, p_col).constant = p_message;
}

// The scan position is just past a line feed: the newline token carries the
// indentation of the line that starts here (every space or tab counts 1).
void OXScriptTokenizerText::_make_newline(int p_line) {
	int indent = 0;
	// Looks ahead without moving code_pos, so the blanks are still there for _advance to skip and
	// count into the column of the next token. Two tabs and a space give an indent of 3.
	for (CharType c = _char(code_pos + indent); c == ' ' || c == '\t'; c = _char(code_pos + indent)) {
		indent++;
	}
	_emit(TK_NEWLINE, p_line, 1).constant = indent;
}

// A backslash joins the next line to this one.
bool OXScriptTokenizerText::_continue_line(int p_line, int p_col) {
	code_pos++;
	column++;
	if (_char(code_pos) == '\r') {
		code_pos++;
		column++;
	}
	if (_char(code_pos) != '\n') {
		_make_error("Expected newline after '\\'.", p_line, p_col);
		return false;
	}
	code_pos++;
	line++;
	column = 1;
	for (CharType c = _char(code_pos); c == ' ' || c == '\t'; c = _char(code_pos)) {
		code_pos++;
		column++;
	}
	return true;
}

// Operators and punctuation, longest match first. False when p_char is none.
bool OXScriptTokenizerText::_scan_operator(CharType p_char, int p_line, int p_col) {
	CharType n1 = _char(code_pos + 1);
	CharType n2 = _char(code_pos + 2);
	Token token;
	int size = 1;
	// Chooses between a longer operator and its shorter prefix, and sets the length to consume.
	// The short form is taken to be one character long.
	auto pick = [&](bool p_match, Token p_long, int p_size, Token p_short) {
		token = p_match ? p_long : p_short;
		size = p_match ? p_size : 1;
	};
	switch (p_char) {
		case '!': pick(n1 == '=', TK_OP_NE, 2, TK_OP_NOT); break;
		case '%': pick(n1 == '=', TK_OP_ASSIGN_MOD, 2, TK_OP_MOD); break;
		case '&':
			if (n1 == '&') {
				pick(true, TK_OP_AND, 2, TK_OP_AND);
			} else {
				pick(n1 == '=', TK_OP_ASSIGN_BIT_AND, 2, TK_OP_BIT_AND);
			}
			break;
		case '*': pick(n1 == '=', TK_OP_ASSIGN_MUL, 2, TK_OP_MUL); break;
		case '+': pick(n1 == '=', TK_OP_ASSIGN_ADD, 2, TK_OP_ADD); break;
		case '-':
			if (n1 == '>') {
				pick(true, TK_ARROW, 2, TK_ARROW);
			} else {
				pick(n1 == '=', TK_OP_ASSIGN_SUB, 2, TK_OP_SUB);
			}
			break;
		case '/': pick(n1 == '=', TK_OP_ASSIGN_DIV, 2, TK_OP_DIV); break;
		case '<':
			if (n1 == '<') {
				pick(n2 == '=', TK_OP_ASSIGN_SHL, 3, TK_OP_SHL);
				// The short form here is "<<", two characters, while pick has just set the size to
				// 1, so the size is set again. Without this the second '<' would be scanned once
				// more as its own operator.
				size = n2 == '=' ? 3 : 2;
			} else {
				pick(n1 == '=', TK_OP_LE, 2, TK_OP_LT);
			}
			break;
		case '>':
			if (n1 == '>') {
				pick(n2 == '=', TK_OP_ASSIGN_SHR, 3, TK_OP_SHR);
				// As for "<<": the short form ">>" is two characters long, so the size that pick
				// chose is replaced.
				size = n2 == '=' ? 3 : 2;
			} else {
				pick(n1 == '=', TK_OP_GE, 2, TK_OP_GT);
			}
			break;
		case '=': pick(n1 == '=', TK_OP_EQ, 2, TK_OP_ASSIGN); break;
		case '^': pick(n1 == '=', TK_OP_ASSIGN_BIT_XOR, 2, TK_OP_BIT_XOR); break;
		case '|':
			if (n1 == '|') {
				pick(true, TK_OP_OR, 2, TK_OP_OR);
			} else {
				pick(n1 == '=', TK_OP_ASSIGN_BIT_OR, 2, TK_OP_BIT_OR);
			}
			break;
		case '(': token = TK_LPAREN; break;
		case ')': token = TK_RPAREN; break;
		case '[': token = TK_LBRACKET; break;
		case ']': token = TK_RBRACKET; break;
		case '{': token = TK_LBRACE; break;
		case '}': token = TK_RBRACE; break;
		case ',': token = TK_COMMA; break;
		case ';': token = TK_SEMICOLON; break;
		case ':': token = TK_COLON; break;
		case '?': token = TK_QUESTION; break;
		case '$': token = TK_DOLLAR; break;
		case '~': token = TK_OP_BIT_NOT; break;
		case '.': token = TK_PERIOD; break;
		default: return false;
	}
	_emit(token, p_line, p_col);
	code_pos += size;
	column += size;
	return true;
}

// One escape at r_pos (the backslash). Appends the character and moves r_pos
// to the escape's last character; false after making an error token.
bool OXScriptTokenizerText::_scan_escape(int &r_pos, std::wstring &r_text, int p_line, int p_col) {
	CharType c = _char(r_pos + 1);
	CharType out;
	switch (c) {
		case 0: _make_error(MSG_UNTERMINATED, p_line, p_col); return false;
		case 'a': out = 7; break;
		case 'b': out = 8; break;
		case 'f': out = 12; break;
		case 'n': out = 10; break;
		case 'r': out = 13; break;
		case 't': out = 9; break;
		case 'v': out = 11; break;
		case '\'': out = '\''; break;
		case '"': out = '"'; break;
		case '\\': out = '\\'; break;
		case '/': out = '/'; break;
		case 'u': {
			int unit = 0;
			for (int i = 0; i < 4; i++) {
				CharType h = _char(r_pos + 2 + i);
				if (h == 0) {
					_make_error(MSG_UNTERMINATED, p_line, p_col);
					return false;
				}
				if (!is_hex_digit(h)) {
					_make_error("Malformed hex constant in string", p_line, p_col);
					return false;
				}
				unit = unit * 16 + hex_value(h);
			}
			r_text += CharType(unit);
			r_pos += 5;
			return true;
		}
		default: _make_error("Invalid escape sequence", p_line, p_col); return false;
	}
	r_text += out;
	r_pos += 1;
	return true;
}

// A string literal at the scan position (its opening quote); with
// p_node_path it becomes a NodePath constant.
void OXScriptTokenizerText::_scan_string(bool p_node_path, int p_line, int p_col) {
	CharType quote = code[code_pos];
	// Only double quotes have a triple form. The empty string "" is not mistaken for it, because a
	// third quote must follow directly; it closes on the first pass of the loop with an empty
	// body.
	bool triple = quote == '"' && _char(code_pos + 1) == '"' && _char(code_pos + 2) == '"';
	int start = code_pos;
	int i = code_pos + (triple ? 3 : 1);
	std::wstring body;
	while (true) {
		CharType c = _char(i);
		// The cursor mark ends the string early and isn't consumed: the text so far becomes the
		// constant, and the next scan starts at the mark and emits TK_CURSOR.
		if (c == 0xFFFF) {
			break;
		}
		if (c == 0) {
			_make_error(MSG_UNTERMINATED, p_line, p_col);
			return;
		}
		// In triple mode a lone quote or a pair falls through to the body as ordinary text; only
		// three in a row close the string. In single mode the other kind of quote is ordinary text
		// too.
		if (triple ? (c == '"' && _char(i + 1) == '"' && _char(i + 2) == '"') : c == quote) {
			i += triple ? 3 : 1;
			break;
		}
		if (c == '\\') {
			if (!_scan_escape(i, body, p_line, p_col)) {
				return;
			}
		} else if (c == '\n') {
			// A plain string must close on its own line. A triple-quoted one keeps the line feed
			// in its text, and the line count moves on so that later tokens get the right line.
			if (!triple) {
				_make_error("Unexpected EOL at String.", p_line, p_col);
				return;
			}
			line++;
			column = 1;
			body += c;
		} else {
			body += c;
		}
		i++;
	}
	String text(body.data(), int(body.size()));
	// The token is emitted once the body is complete, but with the line and column the caller
	// recorded at the start, so a string over several lines is placed at its first line.
	TokenData &tk = _emit(TK_CONSTANT, p_line, p_col);
	if (p_node_path) {
		tk.constant = NodePath(text);
	} else {
		tk.constant = text;
	}
	column += i - start;
	code_pos = i;
}

// A number literal at the scan position (a digit, or a '.' before a digit).
void OXScriptTokenizerText::_scan_number(int p_line, int p_col) {
	bool period = false;
	bool exponent = false;
	bool sign = false;
	bool hex = false;
	std::wstring text;
	int i = code_pos;
	for (;; i++) {
		CharType c = _char(i);
		CharType last = text.empty() ? 0 : text.back();
		// Once the prefix is read, hex digits come first, so 'e' is a digit here and not an
		// exponent marker. Any other character except an underscore ends the number.
		if (hex) {
			if (is_hex_digit(c)) {
				text += c;
			} else if (c != '_') {
				break;
			}
		} else if (is_digit(c)) {
			text += c;
		} else if (c == '.') {
			if (period || exponent) {
				_make_error("Invalid numeric constant at '.'", p_line, p_col);
				return;
			}
			text += c;
			period = true;
		} else if (c == 'x') {
			// The prefix must be exactly "0x" from the first character on, so "10x1" and "0_x1"
			// are both errors.
			if (i != code_pos + 1 || text != L"0") {
				_make_error("Invalid numeric constant at 'x'", p_line, p_col);
				return;
			}
			text += c;
			hex = true;
		} else if (c == 'e') {
			if (exponent) {
				_make_error("Invalid numeric constant at 'e'", p_line, p_col);
				return;
			}
			text += c;
			exponent = true;
		} else if ((c == '+' || c == '-') && exponent && (last == 'e' || sign)) {
			// A sign belongs to the number only right after the exponent
			// marker; after the exponent's digits it is the next operator.
			if (sign && (last == '+' || last == '-')) {
				_make_error("Invalid numeric constant at '-'", p_line, p_col);
				return;
			}
			// The exponent already has a sign and digits after it, so this sign is an operator:
			// "1e+5+3" stops before the second '+' and gives 1e+5.
			if (sign) {
				break;
			}
			text += c;
			sign = true;
		} else if (c != '_' || i == code_pos) {
			break;
		}
	}
	CharType last = text.empty() ? 0 : text.back();
	String number(text.data(), int(text.size()));
	// A literal must end in a digit. This refuses "1.", "1e", "1e+" and a bare "0x", whose last
	// characters are '.', 'e', '+' and 'x'.
	if (!(is_digit(last) || (hex && is_hex_digit(last) && text.size() > 2))) {
		_make_error("Invalid numeric constant: " + number, p_line, p_col);
		return;
	}
	TokenData &tk = _emit(TK_CONSTANT, p_line, p_col);
	// The form decides the value type: hex and plain digits make an integer, a period or an
	// exponent makes a real. So 1 and 1.0 are constants of different types.
	if (hex) {
		tk.constant = number.hex_to_int64(true);
	} else if (period || exponent) {
		tk.constant = number.to_double();
	} else {
		tk.constant = number.to_int64();
	}
	column += i - code_pos;
	code_pos = i;
}

// A word: a constant, a built-in type or function, a keyword or an identifier.
void OXScriptTokenizerText::_scan_word(int p_line, int p_col) {
	word.clear();
	int i = code_pos;
	for (CharType c = _char(i); is_ascii_letter(c) || is_digit(c) || c == '_'; c = _char(++i)) {
		// The narrowing loses nothing, since the loop condition admits only ASCII letters, digits
		// and the underscore. The buffer is a member and is cleared above, so its storage is
		// reused from word to word.
		word += char(c);
	}
	const auto &table = word_table();
	auto found = table.find(word);
	if (found == table.end()) {
		_emit(TK_IDENTIFIER, p_line, p_col).identifier = StringName(word.c_str());
	} else {
		const WordMeaning &m = found->second;
		TokenData &tk = _emit(m.token, p_line, p_col);
		tk.value = m.value;
		// For null nothing needs setting, because _emit has already left the constant as an empty
		// Variant. Of the other two codes, 2 is true and 3 is false.
		if (m.constant > 1) {
			tk.constant = m.constant == 2;
		}
	}
	column += i - code_pos;
	code_pos = i;
}

// Appends exactly one token to the ring per call. Blanks and joined lines produce none, so those
// cases continue the loop; the others return after emitting something.
void OXScriptTokenizerText::_advance() {
	if (error_flag) {
		// The scan position no longer moves, so each further step gives another error token with
		// the first message, and a parser that reads on can't get past the error.
		_make_error(last_error, line, column);
		return;
	}
	while (true) {
		CharType c = _char(code_pos);
		int tl = line;
		int tc = column;
		switch (c) {
			case 0:
				// The position stays on the end, so later calls emit end-of-file again. This fills
				// the look-ahead slots behind the last real token.
				_emit(TK_EOF, tl, tc);
				return;
			case '\t':
			case '\r':
			case ' ':
				code_pos++;
				column++;
				continue;
			case '#':
				// A comment makes no token of its own. It runs to the line feed, which is then
				// handled as a normal line end, or to the end of the source.
				while (_char(code_pos) != 0 && _char(code_pos) != '\n') {
					code_pos++;
					column++;
				}
				if (_char(code_pos) == 0) {
					_emit(TK_EOF, line, column);
					return;
				}
				[[fallthrough]];
			case '\n':
				code_pos++;
				// The line is counted before the token is made, so a newline token carries the
				// number of the line it opens, not of the line it closes. parse_code_string relies
				// on this for its line table.
				line++;
				column = 1;
				_make_newline(line);
				return;
			case '\\':
				if (!_continue_line(tl, tc)) {
					return;
				}
				continue;
			case 0xFFFF:
				_emit(TK_CURSOR, tl, tc);
				code_pos++;
				column++;
				return;
			case '@':
				if (_char(code_pos + 1) != '"' && _char(code_pos + 1) != '\'') {
					_make_error("Unexpected '@'", tl, tc);
					return;
				}
				// Steps over the '@' so that _scan_string finds the quote at the scan position;
				// the token still gets the column of the '@'.
				code_pos++;
				column++;
				_scan_string(true, tl, tc);
				return;
			case '"':
			case '\'':
				_scan_string(false, tl, tc);
				return;
			default:
				break;
		}
		// A '.' starts a number only when a digit follows, so ".5" is a number while the '.' in
		// "a.b" goes on to the operators. This test must come before them, or ".5" would split in
		// two.
		if (is_digit(c) || (c == '.' && is_digit(_char(code_pos + 1)))) {
			_scan_number(tl, tc);
		} else if (is_ascii_letter(c) || c == '_') {
			_scan_word(tl, tc);
		} else if (!_scan_operator(c, tl, tc)) {
			_make_error("Unknown character", tl, tc);
		}
		return;
	}
}

// Starts over on a new source. Everything from the previous one is reset, including the error
// state and the old ring entries, which negative offsets could otherwise still reach.
void OXScriptTokenizerText::set_code(const String &p_code) {
	code = p_code;
	len = p_code.length();
	code_pos = 0;
	line = 1;
	column = 1;
	for (TokenData &tk : tk_rb) {
		tk = TokenData();
	}
	tk_rb_pos = 0;
	error_flag = false;
	last_error = String();
	// Fills the look-ahead before the first query, so the current token and those ahead of it are
	// already scanned. From then on one step of the parser costs one scanned token.
	for (int i = 0; i < MAX_LOOKAHEAD + 1; i++) {
		_advance();
	}
}

// ---------------------------------------------------------------------------
// Text tokenizer: the window

const Variant &OXScriptTokenizerText::get_token_constant(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, tk_rb[0].constant);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, tk_rb[0].constant);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type != TK_CONSTANT, tk_rb[0].constant);
	return tk_rb[ofs].constant;
}

// Offset 0 is the current token. The window is open at both ends: offsets from -(MAX_LOOKAHEAD -
// 1) to MAX_LOOKAHEAD - 1 are accepted, and others report an error. The other queries of this
// class share the limits.
OXScriptTokenizer::Token OXScriptTokenizerText::get_token(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, TK_ERROR);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, TK_ERROR);
	return tk_rb[_slot(p_offset)].type;
}

const StringName &OXScriptTokenizerText::get_token_identifier(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, no_name);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, no_name);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type != TK_IDENTIFIER, no_name);
	return tk_rb[ofs].identifier;
}

// FUNC_COUNT is the answer for a bad offset or another kind of token; it is one past the last
// valid function index.
int OXScriptTokenizerText::get_token_built_in_func(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, FUNC_COUNT);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, FUNC_COUNT);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type != TK_BUILT_IN_FUNC, FUNC_COUNT);
	return tk_rb[ofs].value;
}

Variant::Type OXScriptTokenizerText::get_token_type(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, Variant::NIL);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, Variant::NIL);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type != TK_BUILT_IN_TYPE, Variant::NIL);
	return Variant::Type(tk_rb[ofs].value);
}

int OXScriptTokenizerText::get_token_line(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return tk_rb[_slot(p_offset)].line;
}

int OXScriptTokenizerText::get_token_column(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, -1);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, -1);
	return tk_rb[_slot(p_offset)].col;
}

// The indentation is held in the newline token's constant, where _make_newline put it, so it can
// be asked for only while a newline token is at that offset.
int OXScriptTokenizerText::get_token_line_indent(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, 0);
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, 0);
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type != TK_NEWLINE, 0);
	return tk_rb[ofs].constant;
}

String OXScriptTokenizerText::get_token_error(int p_offset) const {
	ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, String());
	ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, String());
	int ofs = _slot(p_offset);
	ERR_FAIL_COND_V(tk_rb[ofs].type != TK_ERROR, String());
	return tk_rb[ofs].constant;
}

// Scans p_amount further tokens, which moves the whole window. Going back isn't possible here;
// earlier tokens are reached through negative offsets.
void OXScriptTokenizerText::advance(int p_amount) {
	ERR_FAIL_COND(p_amount <= 0);
	for (int i = 0; i < p_amount; i++) {
		_advance();
	}
}

// ---------------------------------------------------------------------------
// Compiled token buffer: reading

namespace {

// Identifier bytes are stored XOR this value.
constexpr uint8_t IDENTIFIER_SCRAMBLE = 0xB6;
// Four signature bytes followed by five 32-bit fields, the version and four counts: 4 + 5 * 4 =
// 24.
constexpr int HEADER_SIZE = 24;
// A token word has its kind in the low 8 bits and its payload in the upper 24, so this is the
// largest payload. Line entries use the same 24-bit limit for the line number.
constexpr uint32_t TOKEN_PAYLOAD_MAX = 0xFFFFFF;
constexpr uint32_t TOKEN_LONG_BIT = 0x80;

// Whether a token word read from a file names a kind that exists, with a
// payload that refers to something that exists.
bool token_word_valid(uint32_t p_word, int p_identifiers, int p_constants) {
	uint32_t kind = p_word & 0xFF;
	uint32_t payload = p_word >> 8;
	if (kind >= OXScriptTokenizer::TK_MAX || kind == OXScriptTokenizer::TK_ERROR) {
		return false;
	}
	switch (kind) {
		case OXScriptTokenizer::TK_IDENTIFIER:
			return payload < uint32_t(p_identifiers);
		case OXScriptTokenizer::TK_CONSTANT:
			return payload < uint32_t(p_constants);
		case OXScriptTokenizer::TK_BUILT_IN_TYPE:
			return payload > Variant::NIL && payload < Variant::VARIANT_MAX;
		case OXScriptTokenizer::TK_BUILT_IN_FUNC:
			return payload < uint32_t(OXScriptTokenizer::FUNC_COUNT);
		case OXScriptTokenizer::TK_NEWLINE:
			return true;
		default:
			return payload == 0;
	}
}

// Whether a constant of this type can come from a literal of the source.
bool literal_type(Variant::Type p_type) {
	switch (p_type) {
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::STRING:
		case Variant::NODE_PATH:
			return true;
		default:
			return false;
	}
}

} // namespace

void OXScriptTokenizerBuffer::_clear() {
	identifiers.clear();
	constants.clear();
	lines.clear();
	tokens.clear();
	token = 0;
}

// Each entry is a 32-bit length and then that many scrambled bytes. r_buf and r_left move together
// so that the next section starts where this one ends; on an error they stop midway, and
// set_code_buffer discards what was read.
Error OXScriptTokenizerBuffer::_read_identifiers(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count) {
	int64_t &total_len = r_left;
	// An entry takes at least its 4 length bytes, so a count too large for the remaining data is
	// refused before the table is allocated. The counts are 64-bit here, so the product can't
	// overflow.
	ERR_FAIL_COND_V(p_count * 4 > total_len, ERR_INVALID_DATA);
	identifiers.resize(p_count);
	StringName *w = identifiers.ptrw();
	std::string bytes;
	for (int64_t i = 0; i < p_count; i++) {
		ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
		int64_t len = decode_uint32(r_buf);
		r_buf += 4;
		total_len -= 4;
		ERR_FAIL_COND_V(len > total_len, ERR_INVALID_DATA);
		// The writer pads the text and its terminating zero to a multiple of 4, so a valid length
		// is never zero or uneven.
		ERR_FAIL_COND_V(len == 0 || len % 4 != 0, ERR_INVALID_DATA);
		bytes.resize(size_t(len));
		for (int64_t j = 0; j < len; j++) {
			bytes[j] = char(r_buf[j] ^ IDENTIFIER_SCRAMBLE);
		}
		// Forces a terminator whatever the data holds, so the text ends within its own bytes.
		// Padding zeros before it end the text sooner.
		bytes[len - 1] = 0;
		String name;
		ERR_FAIL_COND_V(name.parse_utf8(bytes.c_str()), ERR_INVALID_DATA);
		w[i] = StringName(name);
		r_buf += len;
		total_len -= len;
	}
	return OK;
}

Error OXScriptTokenizerBuffer::_read_constants(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count) {
	int64_t &total_len = r_left;
	ERR_FAIL_COND_V(p_count * 4 > total_len, ERR_INVALID_DATA);
	constants.resize(p_count);
	Variant *w = constants.ptrw();
	for (int64_t i = 0; i < p_count; i++) {
		int used = 0;
		// The narrowing to int is lossless, because the remaining length began as the size of a
		// Vector. The decoder reports how many bytes it used, which is the only way to find the
		// next constant, as the entries carry no length.
		Error err = decode_variant(w[i], r_buf, int(total_len), &used, false);
		if (err != OK) {
			return err;
		}
		ERR_FAIL_COND_V(!literal_type(w[i].get_type()), ERR_INVALID_DATA);
		r_buf += used;
		total_len -= used;
	}
	return OK;
}

Error OXScriptTokenizerBuffer::_read_lines(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count) {
	int64_t &total_len = r_left;
	int64_t line_count = p_count;
	ERR_FAIL_COND_V(line_count * 8 > total_len, ERR_INVALID_DATA);
	// The map sorts the entries by token index and keeps one per index, the last one read.
	// _line_entry needs that order for its binary search, and _check_stream for looking only at
	// the last entry.
	std::map<uint32_t, uint32_t> by_token;
	for (int64_t i = 0; i < line_count; i++) {
		by_token[decode_uint32(r_buf)] = decode_uint32(r_buf + 4);
		r_buf += 8;
	}
	total_len -= line_count * 8;
	lines.reserve(by_token.size());
	for (const auto &entry : by_token) {
		// Indices beyond the token count are refused once the tokens are read.
		lines.push_back(LineEntry{ int64_t(entry.first), entry.second });
	}
	return OK;
}

Error OXScriptTokenizerBuffer::_read_tokens(const uint8_t *&r_buf, int64_t &r_left, int64_t p_count) {
	int64_t &total_len = r_left;
	// A token takes at least one byte, so a larger count than the bytes left can't be right and is
	// refused before allocating.
	ERR_FAIL_COND_V(p_count > total_len, ERR_INVALID_DATA);
	tokens.resize(p_count);
	uint32_t *w = tokens.ptrw();
	for (int64_t i = 0; i < p_count; i++) {
		ERR_FAIL_COND_V(total_len < 1, ERR_INVALID_DATA);
		uint32_t word = r_buf[0];
		int size = 1;
		// The first byte tells the size. With kind 3 and payload 5 the word is 0x0503, stored with
		// the mark as 0x0583 in the bytes 83 05 00 00; clearing the mark restores 0x0503. A byte
		// without the mark is a kind with payload 0.
		if (word & TOKEN_LONG_BIT) {
			ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
			word = decode_uint32(r_buf) & ~TOKEN_LONG_BIT;
			size = 4;
		}
		ERR_FAIL_COND_V(!token_word_valid(word, identifiers.size(), constants.size()), ERR_INVALID_DATA);
		w[i] = word;
		r_buf += size;
		total_len -= size;
	}
	return OK;
}

// The whole stream: it ends in end-of-file and every line entry points at
// a token.
Error OXScriptTokenizerBuffer::_check_stream() const {
	ERR_FAIL_COND_V(tokens.empty() || (tokens[tokens.size() - 1] & 0xFF) != TK_EOF, ERR_INVALID_DATA);
	// The entries are sorted by token index, so if the last one is in range the ones before it are
	// too.
	ERR_FAIL_COND_V(!lines.empty() && lines.back().token >= tokens.size(), ERR_INVALID_DATA);
	return OK;
}

// Loads a stream and puts the position on its first token. The sections must be read in this
// order: they follow one another without offsets, and checking the tokens needs the sizes of the
// identifier and constant tables. On failure the tokenizer is left empty.
Error OXScriptTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
	_clear();
	const uint8_t *buf = p_buffer.ptr();
	// The size is tested first, so the signature bytes and the header fields below are read only
	// when they exist.
	ERR_FAIL_COND_V(p_buffer.size() < HEADER_SIZE || buf[0] != 'O' || buf[1] != 'X' || buf[2] != 'S' || buf[3] != 'C', ERR_INVALID_DATA);
	uint32_t version = decode_uint32(buf + 4);
	ERR_FAIL_COND_V(version > OXSCRIPT_BYTECODE_VERSION, ERR_INVALID_DATA);
	int64_t identifier_count = decode_uint32(buf + 8);
	int64_t constant_count = decode_uint32(buf + 12);
	int64_t line_count = decode_uint32(buf + 16);
	int64_t token_count = decode_uint32(buf + 20);
	buf += HEADER_SIZE;
	int64_t total_len = p_buffer.size() - HEADER_SIZE;

	Error err = _read_identifiers(buf, total_len, identifier_count);
	if (err == OK) {
		err = _read_constants(buf, total_len, constant_count);
	}
	if (err == OK) {
		err = _read_lines(buf, total_len, line_count);
	}
	if (err == OK) {
		err = _read_tokens(buf, total_len, token_count);
	}
	if (err == OK) {
		err = _check_stream();
	}
	// The four sections must use up the buffer exactly; leftover bytes mean that the counts and
	// the data disagree.
	if (err == OK && total_len != 0) {
		ERR_PRINT("Trailing bytes after the token stream.");
		err = ERR_INVALID_DATA;
	}
	if (err != OK) {
		_clear();
		return err;
	}
	token = 0;
	return OK;
}

// ---------------------------------------------------------------------------
// Compiled token buffer: the stream

const OXScriptTokenizerBuffer::LineEntry *OXScriptTokenizerBuffer::_line_entry(int p_offset) const {
	if (lines.empty()) {
		return nullptr;
	}
	int64_t pos = int64_t(token) + p_offset;
	auto after = std::upper_bound(lines.begin(), lines.end(), pos, [](int64_t p_pos, const LineEntry &p_entry) { return p_pos < p_entry.token; });
	return after == lines.begin() ? &lines.front() : &*(after - 1);
}

// Looks the payload up in the constant table without checking the kind, so the caller must know
// from get_token that this is a constant. The other payload queries of this class work the same
// way.
const Variant &OXScriptTokenizerBuffer::get_token_constant(int p_offset) const {
	int64_t offset = int64_t(token) + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), nil);
	int64_t constant = tokens[offset] >> 8;
	ERR_FAIL_INDEX_V(constant, (uint32_t)constants.size(), nil);
	return constants[constant];
}

OXScriptTokenizer::Token OXScriptTokenizerBuffer::get_token(int p_offset) const {
	int64_t offset = int64_t(token) + p_offset;
	// Reading outside the stream is no error here, unlike in the payload queries: a parser peeking
	// past the last token just sees end-of-file again.
	if (offset < 0 || offset >= tokens.size()) {
		return TK_EOF;
	}
	return Token(tokens[offset] & 0xFF);
}

const StringName &OXScriptTokenizerBuffer::get_token_identifier(int p_offset) const {
	int64_t offset = int64_t(token) + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), no_name);
	int64_t identifier = tokens[offset] >> 8;
	ERR_FAIL_INDEX_V(identifier, (uint32_t)identifiers.size(), no_name);
	return identifiers[identifier];
}

int OXScriptTokenizerBuffer::get_token_built_in_func(int p_offset) const {
	int64_t offset = int64_t(token) + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), FUNC_COUNT);
	return int(tokens[offset] >> 8);
}

Variant::Type OXScriptTokenizerBuffer::get_token_type(int p_offset) const {
	int64_t offset = int64_t(token) + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), Variant::NIL);
	uint32_t type = tokens[offset] >> 8;
	// Payloads of other kinds are no value type.
	return type < Variant::VARIANT_MAX ? Variant::Type(type) : Variant::NIL;
}

int OXScriptTokenizerBuffer::get_token_line(int p_offset) const {
	const LineEntry *entry = _line_entry(p_offset);
	// The low 24 bits of an entry are the line and the upper 8 the column. -1 stands for a stream
	// without line entries.
	return entry ? int(entry->packed & TOKEN_PAYLOAD_MAX) : -1;
}

int OXScriptTokenizerBuffer::get_token_column(int p_offset) const {
	const LineEntry *entry = _line_entry(p_offset);
	return entry ? int(entry->packed >> 24) : -1;
}

int OXScriptTokenizerBuffer::get_token_line_indent(int p_offset) const {
	int64_t offset = int64_t(token) + p_offset;
	ERR_FAIL_INDEX_V(offset, tokens.size(), 0);
	return int(tokens[offset] >> 8);
}

String OXScriptTokenizerBuffer::get_token_error(int p_offset) const {
	(void)p_offset;
	// Loading refuses error tokens, so a stream has none to describe and a call is reported as a
	// mistake of the caller.
	ERR_FAIL_V(String());
}

void OXScriptTokenizerBuffer::advance(int p_amount) {
	// The new position must be on an existing token, so the last one, end-of-file, can't be
	// passed; a step beyond it is reported and leaves the position as it was.
	ERR_FAIL_INDEX(p_amount + token, tokens.size());
	token += p_amount;
}

// ---------------------------------------------------------------------------
// Compiled token buffer: writing

namespace {

void put_u32(std::vector<uint8_t> &r_out, uint32_t p_value) {
	uint8_t bytes[4];
	encode_uint32(p_value, bytes);
	r_out.insert(r_out.end(), bytes, bytes + 4);
}

void put_identifier(std::vector<uint8_t> &r_out, const StringName &p_name) {
	CharString utf8 = String(p_name).utf8();
	uint32_t n = uint32_t(utf8.length()) + 1;
	// Rounds the length, terminator included, up to a multiple of 4, as _read_identifiers demands.
	// "abc" needs 4 bytes and stays at 4; "abcd" needs 5 and takes 8.
	uint32_t padded = (n + 3) & ~3u;
	put_u32(r_out, padded);
	const char *bytes = utf8.get_data();
	for (uint32_t i = 0; i < padded; i++) {
		// The terminator and the padding are zeros and get scrambled like the text, so the reader
		// can treat all bytes of the entry alike.
		uint8_t b = i < n - 1 ? uint8_t(bytes[i]) : 0;
		r_out.push_back(b ^ IDENTIFIER_SCRAMBLE);
	}
}

} // namespace

Vector<uint8_t> OXScriptTokenizerBuffer::parse_code_string(const String &p_code) {
	OXScriptTokenizerText tt;
	tt.set_code(p_code);
	std::unordered_map<StringName, uint32_t, StringNameHasher> identifier_index;
	std::vector<StringName> identifier_list;
	std::unordered_map<Variant, uint32_t, VariantHasher, VariantComparator> constant_index;
	std::vector<Variant> constant_list;
	std::map<int, uint32_t> line_map; // line -> index of its first token
	std::vector<uint32_t> words;
	int last_line = -1;

	while (true) {
		// An entry is made only when the line changes, so a line's tokens share one. The reader
		// finds the later ones through the nearest entry before them.
		if (tt.get_token_line() != last_line) {
			last_line = tt.get_token_line();
			ERR_FAIL_COND_V(last_line > int(TOKEN_PAYLOAD_MAX), Vector<uint8_t>());
			line_map.emplace(last_line, uint32_t(words.size()));
		}
		Token kind = tt.get_token();
		uint32_t payload = 0;
		switch (kind) {
			case TK_IDENTIFIER: {
				// emplace keeps the existing entry when the name is already known, so its second
				// result tells whether the name is new, and the first gives its index either way.
				// Repeated names then share one table entry; constants below work alike.
				auto added = identifier_index.emplace(tt.get_token_identifier(), uint32_t(identifier_list.size()));
				if (added.second) {
					identifier_list.push_back(tt.get_token_identifier());
				}
				payload = added.first->second;
			} break;
			case TK_CONSTANT: {
				auto added = constant_index.emplace(tt.get_token_constant(), uint32_t(constant_list.size()));
				if (added.second) {
					constant_list.push_back(tt.get_token_constant());
				}
				payload = added.first->second;
			} break;
			case TK_BUILT_IN_TYPE:
				payload = tt.get_token_type();
				break;
			case TK_BUILT_IN_FUNC:
				payload = tt.get_token_built_in_func();
				break;
			case TK_NEWLINE:
				payload = tt.get_token_line_indent();
				break;
			case TK_ERROR:
				// Source that doesn't scan gives no stream at all, not one cut off at the error.
				ERR_FAIL_V(Vector<uint8_t>());
			default:
				break;
		}
		// A larger payload would lose its upper bits in the shift below. This limits the
		// indentation as well as the table indices.
		ERR_FAIL_COND_V(payload > TOKEN_PAYLOAD_MAX, Vector<uint8_t>());
		// The end-of-file token is stored before the loop ends, because _check_stream requires it
		// as the last token.
		words.push_back(uint32_t(kind) | (payload << 8));
		if (kind == TK_EOF) {
			break;
		}
		tt.advance();
	}

	std::vector<uint8_t> out = { 'O', 'X', 'S', 'C' };
	put_u32(out, OXSCRIPT_BYTECODE_VERSION);
	put_u32(out, uint32_t(identifier_list.size()));
	put_u32(out, uint32_t(constant_list.size()));
	put_u32(out, uint32_t(line_map.size()));
	put_u32(out, uint32_t(words.size()));
	for (const StringName &name : identifier_list) {
		put_identifier(out, name);
	}
	for (const Variant &value : constant_list) {
		Vector<uint8_t> encoded;
		ERR_FAIL_COND_V(encode_variant(value, encoded, true) != OK, Vector<uint8_t>());
		out.insert(out.end(), encoded.ptr(), encoded.ptr() + encoded.size());
	}
	// Lines grow with the token index, so the line order is the token order.
	for (const auto &entry : line_map) {
		put_u32(out, entry.second);
		put_u32(out, uint32_t(entry.first));
	}
	for (uint32_t word : words) {
		// A zero payload needs just the kind byte, which covers most punctuation and keywords as
		// well as the first identifier and constant. Anything else takes four bytes with the mark
		// set in the low byte, which the encoding puts first, where _read_tokens looks for it.
		if (word >> 8) {
			put_u32(out, word | TOKEN_LONG_BIT);
		} else {
			out.push_back(uint8_t(word));
		}
	}
	// A Vector counts its elements in an int, so the size is checked before the conversion below.
	ERR_FAIL_COND_V(out.size() > size_t(INT32_MAX), Vector<uint8_t>());
	Vector<uint8_t> result;
	result.resize(int(out.size()));
	std::copy(out.begin(), out.end(), result.ptrw());
	return result;
}
