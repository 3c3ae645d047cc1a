#include "core/io/json.h"

#include "core/array.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/pool_vector.h"
#include "core/variant_internal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Reading

enum TokenType {
	TK_CURLY_BRACKET_OPEN,
	TK_CURLY_BRACKET_CLOSE,
	TK_BRACKET_OPEN,
	TK_BRACKET_CLOSE,
	TK_IDENTIFIER,
	TK_STRING,
	TK_NUMBER,
	TK_COLON,
	TK_COMMA,
	TK_EOF,
	TK_MAX
};

// How each token kind is named in messages.
const char *const token_names[TK_MAX] = { "'{'", "'}'", "'['", "']'", "identifier", "string", "number", "':'", "','", "EOF" };

const CharType REPLACEMENT_CHARACTER = 0xFFFD;
// Slots of the reader's cache of short strings (a power of two), and the
// longest string it keeps.
const int TEXT_CACHE_SIZE = 256;
const int MAX_CACHED_TEXT = 32;

// One token. Only the field of its kind is meaningful.
struct Token {
	TokenType type = TK_EOF; // the kind
	String text; // a string's decoded text
	double number = 0.0; // a number's value
	int from = 0; // an identifier's first character
	int to = 0; // index past an identifier's last character
};

bool is_ascii_letter(CharType p_char) {
	return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z');
}

int hex_value(CharType p_char) {
	if (p_char >= '0' && p_char <= '9') {
		return int(p_char - '0');
	}
	if (p_char >= 'a' && p_char <= 'f') {
		return int(p_char - 'a') + 10;
	}
	if (p_char >= 'A' && p_char <= 'F') {
		return int(p_char - 'A') + 10;
	}
	return -1;
}

// A String of exactly p_count characters, zero characters included.
String make_string(const CharType *p_chars, int p_count) {
	String s;
	if (p_count > 0 && s.resize(p_count + 1) == OK) {
		CharType *w = s.ptrw();
		memcpy(w, p_chars, size_t(p_count) * sizeof(CharType));
		w[p_count] = 0;
	}
	return s;
}

// The reader over one text. Errors leave the message in `error` and the
// reading position where they were found.
class Reader {
	const CharType *text; // the characters, followed by a zero
	int length; // number of characters
	int index = 0; // next character to read
	int depth = 0; // arrays and objects currently open
	std::vector<CharType> scratch; // decoded characters of a string with escapes
	String text_cache[TEXT_CACHE_SIZE]; // recent short strings, by a hash of their text

	Error fail(const String &p_message) {
		error = p_message;
		return ERR_PARSE_ERROR;
	}
	Error fail_quietly() {
		error = String();
		return ERR_PARSE_ERROR;
	}

	int peek_hex4(int p_at) const;
	Error fail_hex4(int p_at);
	CharType unicode_escape(int p_code, int &r_at) const;
	Error read_escape(int &r_at);
	Error read_string(Token &r_token);
	String shared_text(const CharType *p_chars, int p_count);
	Error read_number(Token &r_token);
	Error read_identifier(Token &r_token);
	Error parse_object(Dictionary &r_dict);
	Error parse_array(Array &r_array);

public:
	int line = 0; // line feeds passed so far
	String error; // message of the last failure, possibly empty

	Reader(const CharType *p_text, int p_length) : text(p_text), length(p_length) {}

	Error get_token(Token &r_token);
	Error parse_value(Token &p_token, Variant &r_value);
};

Error Reader::get_token(Token &r_token) {
	while (index < length) {
		CharType c = text[index];
		switch (c) {
			case 0:
				r_token.type = TK_EOF;
				return OK;
			case '\n':
				line++;
				index++;
				continue;
			case '{':
				r_token.type = TK_CURLY_BRACKET_OPEN;
				index++;
				return OK;
			case '}':
				r_token.type = TK_CURLY_BRACKET_CLOSE;
				index++;
				return OK;
			case '[':
				r_token.type = TK_BRACKET_OPEN;
				index++;
				return OK;
			case ']':
				r_token.type = TK_BRACKET_CLOSE;
				index++;
				return OK;
			case ':':
				r_token.type = TK_COLON;
				index++;
				return OK;
			case ',':
				r_token.type = TK_COMMA;
				index++;
				return OK;
			case '"':
				index++;
				return read_string(r_token);
			default:
				break;
		}
		if (c <= 32) {
			index++;
		} else if (c == '-' || (c >= '0' && c <= '9')) {
			return read_number(r_token);
		} else if (is_ascii_letter(c)) {
			return read_identifier(r_token);
		} else {
			return fail("Unexpected character.");
		}
	}
	r_token.type = TK_EOF;
	return OK;
}

// The code of the four hexadecimal digits at p_at, or -1 when they are cut
// off or malformed.
int Reader::peek_hex4(int p_at) const {
	if (p_at + 4 > length) {
		return -1;
	}
	int code = 0;
	for (int i = p_at; i < p_at + 4; i++) {
		int digit = hex_value(text[i]);
		if (digit < 0) {
			return -1;
		}
		code = code * 16 + digit;
	}
	return code;
}

// Reports the first fault among the four characters at p_at, which
// peek_hex4 refused.
Error Reader::fail_hex4(int p_at) {
	for (int i = p_at; i < p_at + 4 && i < length; i++) {
		if (hex_value(text[i]) < 0) {
			index = i;
			return fail("Malformed hex constant in string");
		}
	}
	index = length;
	return fail("Unterminated String");
}

// The character of the \u escape whose digits start at r_at, with r_at
// moved past what it used. A high surrogate directly followed by a \u low
// surrogate gives the one character they encode; any other surrogate gives
// U+FFFD.
CharType Reader::unicode_escape(int p_code, int &r_at) const {
	if (p_code >= 0xDC00 && p_code <= 0xDFFF) {
		return REPLACEMENT_CHARACTER;
	}
	if (p_code < 0xD800 || p_code > 0xDBFF) {
		return CharType(p_code);
	}
	int next = r_at + 4;
	if (next + 1 >= length || text[next] != '\\' || text[next + 1] != 'u') {
		return REPLACEMENT_CHARACTER;
	}
	int low = peek_hex4(next + 2);
	if (low < 0xDC00 || low > 0xDFFF) {
		return REPLACEMENT_CHARACTER; // what follows is read on its own
	}
	r_at = next + 2;
	return CharType(0x10000 + ((p_code - 0xD800) << 10) + (low - 0xDC00));
}

// Decodes the escape whose backslash is at r_at into scratch and moves
// r_at past it.
Error Reader::read_escape(int &r_at) {
	int at = r_at + 1;
	if (at >= length) {
		index = length;
		return fail("Unterminated String");
	}
	CharType c = text[at];
	switch (c) {
		case 'b':
			c = 8;
			break;
		case 'f':
			c = 12;
			break;
		case 'n':
			c = 10;
			break;
		case 'r':
			c = 13;
			break;
		case 't':
			c = 9;
			break;
		case '\n':
			line++;
			break;
		case 'u': {
			at++;
			int code = peek_hex4(at);
			if (code < 0) {
				return fail_hex4(at);
			}
			c = unicode_escape(code, at);
			at += 3;
		} break;
		default:
			break;
	}
	scratch.push_back(c);
	r_at = at + 1;
	return OK;
}

// The String of p_count characters. Keys repeat, and so do many short
// values, so short strings come from a small cache and share their buffer.
String Reader::shared_text(const CharType *p_chars, int p_count) {
	if (p_count > MAX_CACHED_TEXT) {
		return make_string(p_chars, p_count);
	}
	uint32_t hash = 2166136261u;
	for (int i = 0; i < p_count; i++) {
		hash = (hash ^ uint32_t(p_chars[i])) * 16777619u;
	}
	String &slot = text_cache[(hash ^ (hash >> 15)) & (TEXT_CACHE_SIZE - 1)];
	if (slot.length() != p_count || memcmp(slot.c_str(), p_chars, size_t(p_count) * sizeof(CharType)) != 0) {
		slot = make_string(p_chars, p_count);
	}
	return slot;
}

// Reads a string whose opening quote is just behind the index.
Error Reader::read_string(Token &r_token) {
	r_token.type = TK_STRING;
	int start = index;
	int at = index;
	while (at < length && text[at] != '"' && text[at] != '\\') {
		line += text[at] == '\n';
		at++;
	}
	if (at < length && text[at] == '"') {
		r_token.text = shared_text(text + start, at - start);
		index = at + 1;
		return OK;
	}
	scratch.assign(text + start, text + at);
	while (at < length && text[at] != '"') {
		if (text[at] == '\\') {
			Error err = read_escape(at);
			if (err != OK) {
				return err;
			}
		} else {
			line += text[at] == '\n';
			scratch.push_back(text[at]);
			at++;
		}
	}
	if (at >= length) {
		index = length;
		return fail("Unterminated String");
	}
	r_token.text = shared_text(scratch.data(), int(scratch.size()));
	index = at + 1;
	return OK;
}

Error Reader::read_number(Token &r_token) {
	r_token.type = TK_NUMBER;
	const CharType *end = nullptr;
	r_token.number = String::to_double(text + index, &end);
	index = int(end - text);
	return OK;
}

Error Reader::read_identifier(Token &r_token) {
	r_token.type = TK_IDENTIFIER;
	r_token.from = index;
	while (index < length && is_ascii_letter(text[index])) {
		index++;
	}
	r_token.to = index;
	return OK;
}

// Whether the identifier token spells p_word.
bool spells(const CharType *p_text, const Token &p_token, const char *p_word) {
	int count = p_token.to - p_token.from;
	for (int i = 0; i < count; i++) {
		if (p_word[i] == 0 || CharType(p_word[i]) != p_text[p_token.from + i]) {
			return false;
		}
	}
	return p_word[count] == 0;
}

Error Reader::parse_value(Token &p_token, Variant &r_value) {
	switch (p_token.type) {
		case TK_CURLY_BRACKET_OPEN:
		case TK_BRACKET_OPEN: {
			if (depth >= JSON::MAX_NESTING) {
				return fail("Nesting too deep");
			}
			depth++;
			Error err;
			if (p_token.type == TK_CURLY_BRACKET_OPEN) {
				Dictionary dict;
				err = parse_object(dict);
				if (err == OK) {
					r_value = dict;
				}
			} else {
				Array array;
				err = parse_array(array);
				if (err == OK) {
					r_value = array;
				}
			}
			depth--;
			return err;
		}
		case TK_STRING:
			r_value = p_token.text;
			return OK;
		case TK_NUMBER:
			r_value = p_token.number;
			return OK;
		case TK_IDENTIFIER:
			if (spells(text, p_token, "true")) {
				r_value = true;
			} else if (spells(text, p_token, "false")) {
				r_value = false;
			} else if (spells(text, p_token, "null")) {
				r_value = Variant();
			} else {
				String word = make_string(text + p_token.from, p_token.to - p_token.from);
				return fail("Expected 'true','false' or 'null', got '" + word + "'.");
			}
			return OK;
		default:
			return fail(String("Expected value, got ") + token_names[p_token.type] + ".");
	}
}

Error Reader::parse_object(Dictionary &r_dict) {
	bool need_comma = false;
	Token token;
	while (index < length) {
		Error err = get_token(token);
		if (err != OK) {
			return err;
		}
		if (token.type == TK_CURLY_BRACKET_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != TK_COMMA) {
				return fail("Expected '}' or ','");
			}
			need_comma = false;
			continue;
		}
		if (token.type != TK_STRING) {
			return fail("Expected key");
		}
		Variant key = token.text;
		err = get_token(token);
		if (err != OK) {
			return err;
		}
		if (token.type != TK_COLON) {
			return fail("Expected ':'");
		}
		if (index < length) {
			err = get_token(token);
			if (err != OK) {
				return err;
			}
			Variant value;
			err = parse_value(token, value);
			if (err != OK) {
				return err;
			}
			r_dict[key] = std::move(value);
		}
		need_comma = true;
	}
	return fail_quietly();
}

Error Reader::parse_array(Array &r_array) {
	bool need_comma = false;
	Token token;
	while (index < length) {
		Error err = get_token(token);
		if (err != OK) {
			return err;
		}
		if (token.type == TK_BRACKET_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != TK_COMMA) {
				return fail("Expected ','");
			}
			need_comma = false;
			continue;
		}
		Variant value;
		err = parse_value(token, value);
		if (err != OK) {
			return err;
		}
		r_array.push_back(value);
		need_comma = true;
	}
	return fail_quietly();
}

// ---------------------------------------------------------------------------
// Writing

// Longest text the writer makes, in characters: a String's buffer stays
// below 2 GiB.
const int64_t MAX_TEXT = (int64_t(1) << 29) - 16;
// Characters the writer's buffer grows by at a time.
const int GROWTH_STEP = 1 << 14;
// Longest text of one character inside a string: its \u00XX escape.
const int MAX_ESCAPE = 6;
// Longest room the writer asks for ahead of writing one string.
const int64_t MAX_FAST_STRING = 1 << 20;

// Writes JSON text into one growing buffer.
class Writer {
	String buffer; // the text so far, in characters [0, used)
	CharType *write = nullptr; // the buffer's characters
	int used = 0; // characters written
	int capacity = 0; // characters the buffer holds
	bool failed = false; // the text outgrew what a String can hold
	const CharType *indent; // text of one indentation level
	int indent_length; // its length; 0 writes everything on one line
	bool sort_keys; // dictionary keys in Variant order rather than insertion order
	std::vector<const void *> open; // identities of the containers being written
	std::vector<Dictionary::Entry> entry_stack; // pairs of the dictionaries being written sorted, outermost first

	bool reserve(int p_more);
	void put(CharType p_char) {
		if (used < capacity || reserve(1)) {
			write[used++] = p_char;
		}
	}
	void put_chars(const CharType *p_chars, int p_count);
	void put_ascii(const char *p_chars, int p_count);
	void put_line_end() {
		if (indent_length) {
			put('\n');
		}
	}
	void put_indent(int p_level) {
		for (int i = 0; indent_length && i < p_level; i++) {
			put_chars(indent, indent_length);
		}
	}
	void put_string(const String &p_text);
	void put_int(int64_t p_value);
	void put_real(double p_value);
	bool put_six_decimals(double p_value);
	bool enter(const void *p_id);
	template <class Element>
	void put_list(int p_count, int p_level, Element p_element);
	void put_pair(Dictionary::Entry p_entry, int p_level, bool p_first);
	void put_dictionary(const Dictionary &p_dict, int p_level);

public:
	Writer(const String &p_indent, bool p_sort_keys) : indent(p_indent.c_str()), indent_length(p_indent.length()), sort_keys(p_sort_keys) {}

	void put_value(const Variant &p_value, int p_level);
	String finish();
};

// Grows the buffer's size by at least p_more characters. The size grows
// in steps of GROWTH_STEP: a String's storage doubles on its own, and
// growing its size only this far keeps its zeroing of new characters in
// the cache and off the pages not written yet.
bool Writer::reserve(int p_more) {
	if (failed) {
		return false;
	}
	int64_t need = int64_t(used) + p_more + 1;
	if (need > MAX_TEXT) {
		failed = true;
	}
	ERR_FAIL_COND_V(need > MAX_TEXT, false);
	int64_t grown = std::min(need + GROWTH_STEP, MAX_TEXT);
	if (buffer.resize(int(grown)) != OK) {
		failed = true;
		return false;
	}
	write = buffer.ptrw();
	capacity = int(grown) - 1;
	return true;
}

void Writer::put_chars(const CharType *p_chars, int p_count) {
	if (p_count > capacity - used && !reserve(p_count)) {
		return;
	}
	memcpy(write + used, p_chars, size_t(p_count) * sizeof(CharType));
	used += p_count;
}

void Writer::put_ascii(const char *p_chars, int p_count) {
	if (p_count > capacity - used && !reserve(p_count)) {
		return;
	}
	for (int i = 0; i < p_count; i++) {
		write[used + i] = CharType(static_cast<unsigned char>(p_chars[i]));
	}
	used += p_count;
}

// The short escape of p_char, or 0 when it needs the \u00XX form.
char short_escape_of(CharType p_char) {
	switch (p_char) {
		case '"':
			return '"';
		case '\\':
			return '\\';
		case '\b':
			return 'b';
		case '\f':
			return 'f';
		case '\n':
			return 'n';
		case '\r':
			return 'r';
		case '\t':
			return 't';
		default:
			return 0;
	}
}

// Writes the escape of p_char at p_at; gives the position past it.
CharType *escape_into(CharType *p_at, CharType p_char) {
	static const char hex[] = "0123456789abcdef";
	*p_at++ = '\\';
	char escape = short_escape_of(p_char);
	if (escape) {
		*p_at++ = CharType(escape);
		return p_at;
	}
	*p_at++ = 'u';
	*p_at++ = '0';
	*p_at++ = '0';
	*p_at++ = CharType(hex[p_char >> 4]);
	*p_at++ = CharType(hex[p_char & 0xF]);
	return p_at;
}

// Whether p_char is written as it is inside a string.
_FORCE_INLINE_ bool is_plain(CharType p_char) {
	return p_char >= 0x20 && p_char != '"' && p_char != '\\';
}

// p_text in double quotes. The quote, the backslash and the control
// characters are escaped. When the buffer has room for the longest form
// (every character escaped) the text goes in without further checks;
// otherwise runs between escapes are copied whole.
void Writer::put_string(const String &p_text) {
	const CharType *s = p_text.c_str();
	int count = p_text.length();
	int64_t longest = int64_t(count) * MAX_ESCAPE + 2;
	bool room = longest <= capacity - used || (longest <= MAX_FAST_STRING && used + longest < MAX_TEXT && reserve(int(longest)));
	if (likely(room)) {
		CharType *w = write + used;
		*w++ = '"';
		for (int i = 0; i < count; i++) {
			CharType c = s[i];
			if (likely(is_plain(c))) {
				*w++ = c;
			} else {
				w = escape_into(w, c);
			}
		}
		*w++ = '"';
		used = int(w - write);
		return;
	}
	put('"');
	int run = 0;
	for (int i = 0; i < count; i++) {
		if (likely(is_plain(s[i]))) {
			continue;
		}
		put_chars(s + run, i - run);
		run = i + 1;
		CharType code[MAX_ESCAPE];
		put_chars(code, int(escape_into(code, s[i]) - code));
	}
	put_chars(s + run, count - run);
	put('"');
}

void Writer::put_int(int64_t p_value) {
	char digits[24];
	std::to_chars_result res = std::to_chars(digits, digits + sizeof(digits), p_value);
	put_ascii(digits, int(res.ptr - digits));
}

// p_value, which has a fraction, rounded to six decimals (half to even on
// the exact binary value, as the general conversion does) without trailing
// zeros, by integer arithmetic. False when the value is too large for it.
bool Writer::put_six_decimals(double p_value) {
	double magnitude = std::fabs(p_value);
	if (!(magnitude < 9e12)) {
		return false;
	}
	// magnitude = mantissa * 2^-shift; below the normal range the value
	// rounds to zero millionths anyway.
	uint64_t bits = std::bit_cast<uint64_t>(magnitude);
	int biased = int(bits >> 52);
	uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
	int shift = 1075 - biased;
	if (shift <= 0) {
		return false;
	}
	uint64_t millionths = 0; // the magnitude in millionths, rounded
	if (shift < 128) {
		using u128 = unsigned __int128;
		u128 scaled = u128(mantissa) * 1000000u;
		millionths = uint64_t(scaled >> shift);
		u128 rest = scaled & ((u128(1) << shift) - 1);
		u128 half = u128(1) << (shift - 1);
		if (rest > half || (rest == half && (millionths & 1))) {
			millionths++;
		}
	}
	char digits[40];
	char *end = digits;
	if (p_value < 0) {
		*end++ = '-';
	}
	end = std::to_chars(end, digits + sizeof(digits), millionths / 1000000).ptr;
	uint32_t decimals = uint32_t(millionths % 1000000);
	if (decimals) {
		*end++ = '.';
		char *last = end + 5;
		for (char *at = last; at >= end; at--) {
			*at = char('0' + decimals % 10);
			decimals /= 10;
		}
		while (*last == '0') {
			last--;
		}
		end = last + 1;
	}
	put_ascii(digits, int(end - digits));
	return true;
}

// A finite real as rtos writes it: six decimals without their trailing
// zeros. Other reals have no JSON form and are written as null.
void Writer::put_real(double p_value) {
	if (!std::isfinite(p_value)) {
		put_ascii("null", 4);
		return;
	}
	// Whole numbers in int64 range have no decimals to write.
	if (p_value == std::trunc(p_value) && std::fabs(p_value) < 9.2e18) {
		if (p_value == 0 && std::signbit(p_value)) {
			put_ascii("-0", 2);
		} else {
			put_int(int64_t(p_value));
		}
		return;
	}
	if (put_six_decimals(p_value)) {
		return;
	}
	// Sign, up to 309 integer digits, the point and six decimals.
	char digits[330];
	std::to_chars_result res = std::to_chars(digits, digits + sizeof(digits), p_value, std::chars_format::fixed, 6);
	char *end = res.ptr;
	while (end[-1] == '0') {
		end--;
	}
	if (end[-1] == '.') {
		end--;
	}
	put_ascii(digits, int(end - digits));
}

// Starts writing a container; false (with a report) when it is nested too
// deep or already being written further out.
bool Writer::enter(const void *p_id) {
	if (open.size() >= size_t(JSON::MAX_NESTING) || std::find(open.begin(), open.end(), p_id) != open.end()) {
		ERR_PRINT("Container nested too deep or inside itself, written as null.");
		put_ascii("null", 4);
		return false;
	}
	open.push_back(p_id);
	return true;
}

// "[" the elements "]"; p_element(i) writes element i.
template <class Element>
void Writer::put_list(int p_count, int p_level, Element p_element) {
	put('[');
	put_line_end();
	for (int i = 0; i < p_count; i++) {
		if (i) {
			put(',');
			put_line_end();
		}
		put_indent(p_level + 1);
		p_element(i);
	}
	put_line_end();
	put_indent(p_level);
	put(']');
}

// Sorts p_count items in place keeping equal ones in order. Small runs,
// the common case, are sorted by insertion, which needs no buffer.
template <class Item, class Less>
void sort_stably(Item *p_items, int p_count, Less p_less) {
	const int small = 16;
	if (p_count > small) {
		std::stable_sort(p_items, p_items + p_count, p_less);
		return;
	}
	for (int i = 1; i < p_count; i++) {
		Item item = p_items[i];
		int j = i;
		for (; j > 0 && p_less(item, p_items[j - 1]); j--) {
			p_items[j] = p_items[j - 1];
		}
		p_items[j] = item;
	}
}

// Whether p_a sorts before p_b in Variant order. String keys, the common
// case, are compared as Strings without the dispatch on their types.
bool key_less(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::STRING && p_b.get_type() == Variant::STRING) {
		return *VariantInternal::get_string(&p_a) < *VariantInternal::get_string(&p_b);
	}
	return p_a < p_b;
}

// One "key":value pair, after a comma unless it comes first. The entry is
// taken by value: it may sit on entry_stack, which the value can grow.
void Writer::put_pair(Dictionary::Entry p_entry, int p_level, bool p_first) {
	if (!p_first) {
		put(',');
		put_line_end();
	}
	put_indent(p_level + 1);
	const Variant &key = p_entry.key();
	if (key.get_type() == Variant::STRING) {
		put_string(*VariantInternal::get_string(&key));
	} else {
		put_string(key.operator String());
	}
	put(':');
	if (indent_length) {
		put(' ');
	}
	put_value(p_entry.value(), p_level + 1);
}

void Writer::put_dictionary(const Dictionary &p_dict, int p_level) {
	put('{');
	put_line_end();
	if (sort_keys && p_dict.size() > 1) {
		// The entries go on a stack shared by all levels and get sorted
		// there; each carries its key and value.
		size_t base = entry_stack.size();
		for (const Dictionary::Entry &e : p_dict) {
			entry_stack.push_back(e);
		}
		int count = int(entry_stack.size() - base);
		sort_stably(entry_stack.data() + base, count, [](const Dictionary::Entry &a, const Dictionary::Entry &b) { return key_less(a.key(), b.key()); });
		for (int i = 0; i < count; i++) {
			put_pair(entry_stack[base + i], p_level, i == 0);
		}
		entry_stack.resize(base);
	} else {
		bool first = true;
		for (const Dictionary::Entry &e : p_dict) {
			put_pair(e, p_level, first);
			first = false;
		}
	}
	put_line_end();
	put_indent(p_level);
	put('}');
}

void Writer::put_value(const Variant &p_value, int p_level) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			put_ascii("null", 4);
			break;
		case Variant::BOOL:
			if (*VariantInternal::get_bool(&p_value)) {
				put_ascii("true", 4);
			} else {
				put_ascii("false", 5);
			}
			break;
		case Variant::INT:
			put_int(*VariantInternal::get_int(&p_value));
			break;
		case Variant::REAL:
			put_real(*VariantInternal::get_float(&p_value));
			break;
		case Variant::STRING:
			put_string(*VariantInternal::get_string(&p_value));
			break;
		case Variant::ARRAY: {
			const Array &array = *VariantInternal::get_array(&p_value);
			if (enter(array.id())) {
				put_list(array.size(), p_level, [&](int i) { put_value(array[i], p_level + 1); });
				open.pop_back();
			}
		} break;
		case Variant::DICTIONARY: {
			const Dictionary &dict = *VariantInternal::get_dictionary(&p_value);
			if (enter(dict.id())) {
				put_dictionary(dict, p_level);
				open.pop_back();
			}
		} break;
		case Variant::POOL_INT_ARRAY: {
			PoolIntArray pool = p_value;
			PoolIntArray::Read r = pool.read();
			put_list(r.size(), p_level, [&](int i) { put_int(r[i]); });
		} break;
		case Variant::POOL_REAL_ARRAY: {
			PoolRealArray pool = p_value;
			PoolRealArray::Read r = pool.read();
			put_list(r.size(), p_level, [&](int i) { put_real(r[i]); });
		} break;
		case Variant::POOL_STRING_ARRAY: {
			PoolStringArray pool = p_value;
			PoolStringArray::Read r = pool.read();
			put_list(r.size(), p_level, [&](int i) { put_string(r[i]); });
		} break;
		default:
			put_string(p_value.operator String());
			break;
	}
}

String Writer::finish() {
	if (failed || used == 0) {
		return String();
	}
	buffer.resize(used + 1);
	buffer.ptrw()[used] = 0;
	return std::move(buffer);
}

} // namespace

Error JSON::parse(const String &p_json, Variant &r_ret, String &r_err_str, int &r_err_line) {
	Reader reader(p_json.c_str(), p_json.length());
	Error err = ERR_PARSE_ERROR;
	if (p_json.length() > 0) {
		Token token;
		Variant value;
		err = reader.get_token(token);
		if (err == OK) {
			err = reader.parse_value(token, value);
		}
		if (err == OK) {
			r_ret = std::move(value);
		}
	}
	r_err_str = err == OK ? String() : reader.error;
	r_err_line = err == OK ? 0 : reader.line;
	return err;
}

String JSON::print(const Variant &p_var, const String &p_indent, bool p_sort_keys) {
	Writer writer(p_indent, p_sort_keys);
	writer.put_value(p_var, 0);
	return writer.finish();
}
