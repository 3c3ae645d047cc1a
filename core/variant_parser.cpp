/*
 * Turns text into Variants and Variants back into text. Characters come from a Stream, get_token
 * groups them into tokens, and read_value picks a reader by token kind, recursing into
 * dictionaries, arrays and objects; the parse functions are entries over this. The stream's saved
 * character is the one look-ahead kept between calls, so a reader that has taken a token too many
 * has to hand it on itself. A ParseContext carries stream, line counter, message and created
 * objects through a read. Writer goes the other way, and its type names and punctuation have to
 * stay readable by the reader.
 */
#include "core/variant_parser.h"

#include "core/class_db.h"
#include "core/io/created_objects.h"
#include "core/io/resource_loader.h"
#include "core/object.h"
#include "core/os/file_access.h"
#include "core/variant_math_floats.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

// Indexed by token type for the "Expected value, got ..." message of read_value, so the entries
// have to stay in the order of the TokenType enum. The quotes belong to the text: an unexpected
// comma is shown as ','.
const char *VariantParser::tk_name[TK_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"'('",
	"')'",
	"identifier",
	"string",
	"number",
	"color",
	"':'",
	"','",
	"'.'",
	"'='",
	"EOF",
	"ERROR",
};

CharType VariantParser::StreamFile::get_char() {
	return f->get_8();
}

bool VariantParser::StreamFile::is_eof() const {
	return f->eof_reached();
}

bool VariantParser::StreamFile::is_utf8() const {
	// The file gives bytes, so TextCollector has to gather and decode them.
	return true;
}

CharType VariantParser::StreamString::get_char() {
	if (pos < s.length()) {
		return s[pos++];
	}
	// One past the length marks that a read has failed. For "ab" two reads leave pos at 2 with
	// is_eof() still false; the third returns 0, sets pos to 3 and makes is_eof() true.
	pos = s.length() + 1;
	return 0;
}

bool VariantParser::StreamString::is_eof() const {
	return pos > s.length();
}

bool VariantParser::StreamString::is_utf8() const {
	return false;
}

// ---------------------------------------------------------------------------
// Tokenizer

typedef VariantParser::Stream Stream;
typedef VariantParser::Token Token;

static bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

static bool is_hex_digit(CharType p_char) {
	return is_digit(p_char) || (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

static bool is_identifier_start(CharType p_char) {
	return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || p_char == '_';
}

static bool is_identifier_char(CharType p_char) {
	return is_identifier_start(p_char) || is_digit(p_char);
}

// The next character, the pushed-back one first; 0 at the end of input.
static CharType next_char(Stream *p_stream) {
	// Zero means that nothing is pushed back. Helpers that call get_char() directly, such as
	// read_digits, rely on saved having been emptied here for the token's first character.
	if (p_stream->saved) {
		CharType c = p_stream->saved;
		p_stream->saved = 0;
		return c;
	}
	return p_stream->get_char();
}

// Collects the ASCII characters of a number, identifier or colour: 64 in
// place, then on the heap. The characters are always followed by a zero.
class TokenText {
	static constexpr int INLINE = 64;
	CharType inline_chars[INLINE + 1] = {}; // the first characters and a zero
	std::vector<CharType> heap; // all characters and a zero, once they outgrow inline_chars
	int length = 0; // characters collected

public:
	// False once the token outgrows MAX_TOKEN_LENGTH.
	bool push(CharType p_char) {
		if (length >= VariantParser::MAX_TOKEN_LENGTH) {
			return false;
		}
		if (length < INLINE) {
			inline_chars[length] = p_char;
		} else {
			// At length 64 the first spill copies the characters and their zero, 65 entries. The
			// new character overwrites that zero and a fresh one follows, which makes 66 entries
			// for 65 characters.
			if (heap.empty()) {
				heap.assign(inline_chars, inline_chars + INLINE + 1);
			}
			heap.back() = p_char;
			heap.push_back(0);
		}
		length++;
		return true;
	}
	int size() const { return length; }
	// With exactly 64 characters the inline array still serves, its last entry being the zero it
	// was initialised with. A later push can make the pointer stale.
	const CharType *chars() const { return length <= INLINE ? inline_chars : heap.data(); }
	String text() const { return String(chars(), length); }
	bool operator==(const char *p_text) const {
		int i = 0;
		for (; i < length && p_text[i]; i++) {
			if (chars()[i] != CharType(p_text[i])) {
				return false;
			}
		}
		// Both have to end together, so neither a shorter nor a longer word matches: "in" and
		// "info" both differ from "inf".
		return i == length && !p_text[i];
	}
};

// Collects free text (strings, keys, tag names). From a UTF-8 stream the
// characters read are bytes and are decoded run by run; characters given by
// an escape are code points and go in as they are.
class TextCollector {
	bool utf8; // the stream gives bytes
	std::vector<CharType> text; // decoded so far
	std::vector<char> bytes; // raw bytes not yet decoded
	int count = 0; // characters taken, for the length cap
	bool invalid = false; // a byte run was not UTF-8

	// Decodes the waiting bytes as one run, since a character outside ASCII spans several bytes. A
	// bad run sets invalid, and finish() then tells the caller to refuse the text.
	void flush() {
		if (bytes.empty()) {
			return;
		}
		String run;
		if (run.parse_utf8(bytes.data(), int(bytes.size()))) {
			invalid = true;
		}
		text.insert(text.end(), run.c_str(), run.c_str() + run.length());
		bytes.clear();
	}

public:
	explicit TextCollector(bool p_utf8) :
			utf8(p_utf8) {}

	// A character as read from the stream. False once the text is too long.
	bool push_read(CharType p_char) {
		// Counts characters as read, so on a UTF-8 stream the cap is in bytes: a two-byte letter
		// counts as two.
		if (++count > VariantParser::MAX_TOKEN_LENGTH) {
			return false;
		}
		if (utf8) {
			bytes.push_back(char(p_char));
		} else {
			text.push_back(p_char);
		}
		return true;
	}
	// A code point given by an escape.
	bool push_code(CharType p_char) {
		if (++count > VariantParser::MAX_TOKEN_LENGTH) {
			return false;
		}
		// Bytes read before the escape have to be decoded first, or they would land behind it. A
		// multi-byte character therefore can't continue across an escape.
		flush();
		text.push_back(p_char);
		return true;
	}
	// Looks at count and not at text, because bytes may still be waiting undecoded.
	bool empty() const { return count == 0; }
	// The text; false when the bytes were not UTF-8.
	bool finish(String &r_text) {
		flush();
		r_text = String(text.data(), int(text.size()));
		return !invalid;
	}
};

// Common exit for failures in the tokenizer: it sets message and kind and returns the code, so
// that callers can return it directly.
static Error token_error(Token &r_token, String &r_err_str, const String &p_message) {
	r_err_str = p_message;
	r_token.type = VariantParser::TK_ERROR;
	return ERR_PARSE_ERROR;
}

// Four hexadecimal digits of a \u escape.
static Error read_unicode_escape(Stream *p_stream, Token &r_token, String &r_err_str, CharType &r_code) {
	CharType code = 0;
	for (int i = 0; i < 4; i++) {
		CharType c = next_char(p_stream);
		if (c == 0) {
			return token_error(r_token, r_err_str, "Unterminated String");
		}
		if (!is_hex_digit(c)) {
			return token_error(r_token, r_err_str, "Malformed hex constant in string");
		}
		CharType v = is_digit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
		code = (code << 4) | v;
	}
	r_code = code;
	return OK;
}

// A quoted string; the opening quote is already read.
static Error read_string(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str) {
	TextCollector str(p_stream->is_utf8());
	// Ends at a quote that no backslash precedes. Semicolons and brackets have no meaning in here,
	// and a zero character counts as the end of input.
	while (true) {
		CharType c = next_char(p_stream);
		if (c == 0) {
			return token_error(r_token, r_err_str, "Unterminated String");
		}
		if (c == '"') {
			break;
		}
		bool fits = true;
		if (c == '\\') {
			CharType next = next_char(p_stream);
			CharType code = next;
			switch (next) {
				case 0:
					return token_error(r_token, r_err_str, "Unterminated String");
				case 'b':
					code = 8;
					break;
				case 't':
					code = 9;
					break;
				case 'n':
					code = 10;
					break;
				case 'f':
					code = 12;
					break;
				case 'r':
					code = 13;
					break;
				case 'u': {
					Error err = read_unicode_escape(p_stream, r_token, r_err_str, code);
					if (err != OK) {
						return err;
					}
				} break;
				default:
					break;
			}
			fits = str.push_code(code);
		} else {
			// Strings may run over several lines, so the counter has to follow here as well as in
			// get_token.
			if (c == '\n') {
				r_line++;
			}
			fits = str.push_read(c);
		}
		if (!fits) {
			return token_error(r_token, r_err_str, "String too long");
		}
	}
	String text;
	if (!str.finish(text)) {
		return token_error(r_token, r_err_str, "Invalid UTF-8 in string");
	}
	r_token.type = VariantParser::TK_STRING;
	r_token.value = text;
	return OK;
}

// Letters, digits and underscores from p_first on.
static bool read_word(Stream *p_stream, CharType p_first, TokenText &r_word) {
	// If p_first is no identifier character, nothing is collected and p_first itself is pushed
	// back. A digit is accepted even in first place, so get_token tests the start before calling.
	CharType c = p_first;
	while (is_identifier_char(c)) {
		if (!r_word.push(c)) {
			return false;
		}
		c = p_stream->get_char();
	}
	// The character that ended the word belongs to the next token, such as the "(" in "Vector2(".
	p_stream->saved = c;
	return true;
}

// The digits of an integer literal, refused beyond the 64-bit range.
static bool integer_value(const TokenText &p_text, int64_t &r_value) {
	// Expects an optional minus and then digits alone, which read_number ensures for whatever it
	// hasn't marked as a float.
	const CharType *c = p_text.chars();
	bool negative = c[0] == '-';
	// The negative side reaches one further: -9223372036854775808 against 9223372036854775807.
	uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
	uint64_t n = 0;
	for (int i = negative ? 1 : 0; i < p_text.size(); i++) {
		uint64_t digit = uint64_t(c[i] - '0');
		// Tests whether n * 10 + digit would pass the limit without computing it, as the product
		// could wrap. With 922337203685477580 read so far, a last digit 7 gives (limit - 7) / 10 =
		// 922337203685477580 and passes; an 8 gives 922337203685477579 and is refused, unless the
		// number is negative.
		if (n > (limit - digit) / 10) {
			return false;
		}
		n = n * 10 + digit;
	}
	// Negated in unsigned arithmetic, since the magnitude 9223372036854775808 has no positive
	// int64_t.
	r_value = negative ? int64_t(0 - n) : int64_t(n);
	return true;
}

// Reads a run of digits into p_text; returns the first other character.
static CharType read_digits(Stream *p_stream, CharType p_first, TokenText &r_text, bool &r_fits) {
	CharType c = p_first;
	// Stops too when the text is full. r_fits is then false, which makes read_number skip the
	// remaining parts and report the length.
	while (is_digit(c) && r_fits) {
		r_fits = r_text.push(c);
		c = p_stream->get_char();
	}
	return c;
}

// A number: "-"?, digits, ("." digits?)?, ("e" sign? digits)?. With a "."
// or an "e" it is a float, otherwise an int. "-inf" is the negative
// infinity the writer writes.
static Error read_number(Stream *p_stream, CharType p_first, Token &r_token, String &r_err_str) {
	TokenText num;
	bool fits = true;
	CharType c = p_first;
	if (c == '-') {
		num.push(c);
		c = p_stream->get_char();
		// After a minus comes a digit or the word inf. The word is handled here because get_token
		// sends whatever starts with "-" to this function, so special_real, which sees
		// identifiers, can't meet it.
		if (!is_digit(c)) {
			TokenText word;
			bool word_fits = read_word(p_stream, c, word);
			if (word_fits && word == "inf") {
				r_token.type = VariantParser::TK_NUMBER;
				r_token.value = -std::numeric_limits<double>::infinity();
				return OK;
			}
			return token_error(r_token, r_err_str, "Expected digits after '-'");
		}
	}
	// The parts are taken in a fixed order: 12.5e-3 is collected as 12, ".", 5, "e", "-" and 3.
	// Just a lowercase "e" starts an exponent; in 1E5 the number ends after the 1 and E5 is left
	// for the next token.
	bool is_float = false;
	c = read_digits(p_stream, c, num, fits);
	if (c == '.' && fits) {
		is_float = true;
		fits = num.push(c);
		c = read_digits(p_stream, p_stream->get_char(), num, fits);
	}
	if (c == 'e' && fits) {
		is_float = true;
		fits = num.push(c);
		c = p_stream->get_char();
		if ((c == '+' || c == '-') && fits) {
			fits = num.push(c);
			c = p_stream->get_char();
		}
		c = read_digits(p_stream, c, num, fits);
	}
	p_stream->saved = c;
	if (!fits) {
		return token_error(r_token, r_err_str, "Number too long");
	}
	r_token.type = VariantParser::TK_NUMBER;
	if (is_float) {
		// No length is passed, so the conversion relies on the zero that TokenText keeps behind
		// the characters.
		r_token.value = String::to_double(num.chars());
		return OK;
	}
	int64_t value = 0;
	if (!integer_value(num, value)) {
		return token_error(r_token, r_err_str, "Integer constant beyond 64 bits");
	}
	r_token.value = value;
	return OK;
}

// A colour: "#" and hexadecimal digits, read by the HTML colour reader.
static Error read_color(Stream *p_stream, Token &r_token, String &r_err_str) {
	TokenText text;
	text.push('#');
	// Takes as many hexadecimal digits as the length cap allows; how many of them make a colour is
	// left to Color::html.
	CharType c = p_stream->get_char();
	while (is_hex_digit(c)) {
		if (!text.push(c)) {
			return token_error(r_token, r_err_str, "Color too long");
		}
		c = p_stream->get_char();
	}
	p_stream->saved = c;
	r_token.type = VariantParser::TK_COLOR;
	r_token.value = Color::html(text.text());
	return OK;
}

// Skips a comment up to and including the end of its line.
static void skip_comment(Stream *p_stream, int &r_line) {
	// Uses get_char() directly, as both callers come here right after next_char, when nothing is
	// pushed back. The newline is consumed, so it has to be counted here.
	while (true) {
		CharType c = p_stream->get_char();
		if (c == 0) {
			return;
		}
		if (c == '\n') {
			r_line++;
			return;
		}
	}
}

Error VariantParser::get_token(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str) {
	while (true) {
		// Blanks and comments go round the loop; otherwise one token is read, and the stream
		// stands just behind it except for a character in saved. Inside the switch, continue
		// restarts this loop while break goes on to the tests below it.
		CharType c = next_char(p_stream);
		switch (c) {
			case 0:
				// The end of input is a token and not an error, so that callers can judge it:
				// parse returns ERR_FILE_EOF for it, read_array ERR_FILE_CORRUPT.
				r_token.type = TK_EOF;
				return OK;
			case '\n':
				r_line++;
				continue;
			case ';':
				skip_comment(p_stream, r_line);
				continue;
			case '{':
				r_token.type = TK_CURLY_BRACKET_OPEN;
				return OK;
			case '}':
				r_token.type = TK_CURLY_BRACKET_CLOSE;
				return OK;
			case '[':
				r_token.type = TK_BRACKET_OPEN;
				return OK;
			case ']':
				r_token.type = TK_BRACKET_CLOSE;
				return OK;
			case '(':
				r_token.type = TK_PARENTHESIS_OPEN;
				return OK;
			case ')':
				r_token.type = TK_PARENTHESIS_CLOSE;
				return OK;
			case ':':
				r_token.type = TK_COLON;
				return OK;
			case ',':
				r_token.type = TK_COMMA;
				return OK;
			case '.':
				// A period starts no number here: .5 gives a period and then the int 5.
				r_token.type = TK_PERIOD;
				return OK;
			case '=':
				r_token.type = TK_EQUAL;
				return OK;
			case '"':
				return read_string(p_stream, r_token, r_line, r_err_str);
			case '#':
				return read_color(p_stream, r_token, r_err_str);
			default:
				break;
		}
		// Newlines were counted above; this skips the space and the other control characters.
		if (c <= 32) {
			continue;
		}
		if (c == '-' || is_digit(c)) {
			return read_number(p_stream, c, r_token, r_err_str);
		}
		if (is_identifier_start(c)) {
			TokenText word;
			if (!read_word(p_stream, c, word)) {
				return token_error(r_token, r_err_str, "Identifier too long");
			}
			r_token.type = TK_IDENTIFIER;
			r_token.value = word.text();
			return OK;
		}
		return token_error(r_token, r_err_str, "Unexpected character.");
	}
}

// ---------------------------------------------------------------------------
// Values

namespace {

// What one read of values shares.
struct ParseContext {
	Stream *stream; // the input
	int &line; // line counter
	String &err; // message of the first error
	VariantParser::ResourceParser *res_parser; // resource callbacks, or null
	bool allow_objects; // Object(...) may create objects
	CreatedObjects &objects; // plain objects created so far
};

// A constructor form of a math type: its names and its number of floats.
struct MathForm {
	// Writer::math writes the name given by Variant::get_type_name(), so the two have to match for
	// the text to read back. The number of arguments isn't in the table; read_math_form asks
	// variant_math_float_count for it.
	const char *name; // the name the writer uses
	const char *alias; // an older name, or null
	Variant::Type type; // the value made
};

const MathForm MATH_FORMS[] = {
	{ "Vector2", nullptr, Variant::VECTOR2 },
	{ "Rect2", nullptr, Variant::RECT2 },
	{ "Vector3", nullptr, Variant::VECTOR3 },
	{ "Transform2D", "Matrix32", Variant::TRANSFORM2D },
	{ "Plane", nullptr, Variant::PLANE },
	{ "Quat", nullptr, Variant::QUAT },
	{ "AABB", "Rect3", Variant::AABB },
	{ "Basis", "Matrix3", Variant::BASIS },
	{ "Transform", nullptr, Variant::TRANSFORM },
	{ "Color", nullptr, Variant::COLOR },
};

// A pool array form: its names and the array made.
struct PoolForm {
	const char *name; // the name the writer uses
	// Compared without a null test in read_word_value, unlike the alias of MathForm, so every row
	// needs one.
	const char *alias; // an older name
	Variant::Type type; // the value made
};

const PoolForm POOL_FORMS[] = {
	{ "PoolByteArray", "ByteArray", Variant::POOL_BYTE_ARRAY },
	{ "PoolIntArray", "IntArray", Variant::POOL_INT_ARRAY },
	{ "PoolRealArray", "FloatArray", Variant::POOL_REAL_ARRAY },
	{ "PoolStringArray", "StringArray", Variant::POOL_STRING_ARRAY },
	{ "PoolVector2Array", "Vector2Array", Variant::POOL_VECTOR2_ARRAY },
	{ "PoolVector3Array", "Vector3Array", Variant::POOL_VECTOR3_ARRAY },
	{ "PoolColorArray", "ColorArray", Variant::POOL_COLOR_ARRAY },
};

} // namespace

// Declared ahead because the object, dictionary and array readers call it for their contents while
// it calls them.
static Error read_value(Token &p_token, Variant &r_value, ParseContext &p_ctx, int p_depth);

static Error fail(ParseContext &p_ctx, const String &p_message, Error p_error = ERR_PARSE_ERROR) {
	// Callers return the result at once, which is what keeps the message that of the first
	// failure.
	p_ctx.err = p_message;
	return p_error;
}

static Error next_token(ParseContext &p_ctx, Token &r_token) {
	return VariantParser::get_token(p_ctx.stream, r_token, p_ctx.line, p_ctx.err);
}

// Reads the next token and checks its kind.
static Error expect(ParseContext &p_ctx, VariantParser::TokenType p_type, const char *p_message) {
	// The token is dropped, so this suits places where its kind tells everything. The end of input
	// is a wrong kind here like others and gives ERR_PARSE_ERROR with p_message.
	Token token;
	Error err = next_token(p_ctx, token);
	if (err != OK) {
		return err;
	}
	return token.type == p_type ? OK : fail(p_ctx, p_message);
}

// Bounds the recursion, and with it the call stack, on deeply nested text. The outermost value has
// depth 0 and contents are read one deeper, so at most MAX_DEPTH containers are open at once;
// plain values aren't counted. Writer::enter applies the same limit, so text it accepts isn't
// refused here for its depth.
static Error enter_nested(ParseContext &p_ctx, int p_depth) {
	if (p_depth >= VariantParser::MAX_DEPTH) {
		return fail(p_ctx, "Too many nested levels");
	}
	return OK;
}

// The words inf and nan, which the writer writes for non-finite reals.
static bool special_real(const String &p_word, Variant &r_number) {
	if (p_word == "inf") {
		r_number = std::numeric_limits<double>::infinity();
		return true;
	}
	if (p_word == "nan") {
		r_number = std::numeric_limits<double>::quiet_NaN();
		return true;
	}
	return false;
}

// A number token, or one of the words inf and nan, as a number.
static bool token_number(const Token &p_token, Variant &r_number) {
	if (p_token.type == VariantParser::TK_NUMBER) {
		r_number = p_token.value;
		return true;
	}
	// Lets inf and nan stand among the arguments, as in Vector2( inf, 0 ); -inf arrives as a
	// number token.
	return p_token.type == VariantParser::TK_IDENTIFIER && special_real(p_token.value, r_number);
}

// "(" then numbers separated by "," then ")".
template <class T>
static Error read_construct(ParseContext &p_ctx, Vector<T> &r_args) {
	Error err = expect(p_ctx, VariantParser::TK_PARENTHESIS_OPEN, "Expected '(' in constructor");
	if (err != OK) {
		return err;
	}
	// Permits an empty list but no trailing comma: "()" gives no arguments, while "(1,)" fails
	// because a number has to follow a comma.
	bool first = true;
	while (true) {
		Token token;
		if (!first) {
			err = next_token(p_ctx, token);
			if (err != OK) {
				return err;
			}
			if (token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
				return OK;
			}
			if (token.type != VariantParser::TK_COMMA) {
				return fail(p_ctx, "Expected ',' or ')' in constructor");
			}
		}
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (first && token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
			return OK;
		}
		Variant number;
		if (!token_number(token, number)) {
			return fail(p_ctx, "Expected float in constructor");
		}
		// Narrowed to T as it arrives, so a list read as float keeps 32-bit precision.
		r_args.push_back(T(number));
		first = false;
	}
}

static Error read_math_form(const MathForm &p_form, Variant &r_value, ParseContext &p_ctx) {
	Vector<float> args;
	Error err = read_construct<float>(p_ctx, args);
	if (err != OK) {
		return err;
	}
	// Checked before the conversion, which gets a bare pointer without a length and could read
	// past a short list. The match has to be exact, so Vector2( 1, 2, 3 ) is refused too.
	int count = variant_math_float_count(p_form.type);
	if (args.size() != count) {
		return fail(p_ctx, "Expected " + itos(count) + " arguments for constructor");
	}
	r_value = variant_math_from_floats(p_form.type, args.ptr());
	return OK;
}

static Error read_string_list(ParseContext &p_ctx, PoolStringArray &r_strings) {
	Error err = expect(p_ctx, VariantParser::TK_PARENTHESIS_OPEN, "Expected '('");
	if (err != OK) {
		return err;
	}
	// Follows the comma rule of read_construct: an empty list passes, a trailing comma doesn't,
	// since a string has to come after it.
	bool first = true;
	while (true) {
		Token token;
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (first && token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
			return OK;
		}
		if (token.type != VariantParser::TK_STRING) {
			return fail(p_ctx, "Expected string");
		}
		r_strings.push_back(token.value);
		first = false;
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
			return OK;
		}
		if (token.type != VariantParser::TK_COMMA) {
			return fail(p_ctx, "Expected ',' or ')'");
		}
	}
}

// A pool array made from a flat list of numbers, p_per numbers an element
// (a short last group is dropped).
template <class T, class MakeElement>
static Error read_number_pool(ParseContext &p_ctx, int p_per, MakeElement p_make, Variant &r_value) {
	Vector<float> args;
	Error err = read_construct<float>(p_ctx, args);
	if (err != OK) {
		return err;
	}
	PoolVector<T> pool;
	// Integer division does the dropping: seven numbers at three per element give 7 / 3 = 2
	// elements from indices 0 to 5, and the seventh number goes unused.
	int count = args.size() / p_per;
	err = pool.resize(count);
	if (err != OK) {
		// Passes on the code of the failed resize in place of ERR_PARSE_ERROR, so that callers can
		// tell it from bad text.
		return fail(p_ctx, "Out of memory", err);
	}
	if (count > 0) {
		// The enclosing block ends the write access before the pool is stored in r_value.
		typename PoolVector<T>::Write w = pool.write();
		for (int i = 0; i < count; i++) {
			w[i] = p_make(args.ptr() + i * p_per);
		}
	}
	r_value = pool;
	return OK;
}

// A pool array of integers (bytes or 32-bit ints).
template <class T>
static Error read_int_pool(ParseContext &p_ctx, Variant &r_value) {
	// Reads straight into T and not by way of float, which can't hold each 32-bit int: 16777217
	// would turn into 16777216.
	Vector<T> args;
	Error err = read_construct<T>(p_ctx, args);
	if (err != OK) {
		return err;
	}
	PoolVector<T> pool;
	err = pool.resize(args.size());
	if (err != OK) {
		return fail(p_ctx, "Out of memory", err);
	}
	if (args.size() > 0) {
		typename PoolVector<T>::Write w = pool.write();
		for (int i = 0; i < args.size(); i++) {
			w[i] = args[i];
		}
	}
	r_value = pool;
	return OK;
}

static Error read_pool_form(const PoolForm &p_form, Variant &r_value, ParseContext &p_ctx) {
	switch (p_form.type) {
		case Variant::POOL_BYTE_ARRAY:
			return read_int_pool<uint8_t>(p_ctx, r_value);
		case Variant::POOL_INT_ARRAY:
			return read_int_pool<int>(p_ctx, r_value);
		case Variant::POOL_REAL_ARRAY:
			return read_number_pool<real_t>(p_ctx, 1, [](const float *p) { return real_t(p[0]); }, r_value);
		case Variant::POOL_STRING_ARRAY: {
			PoolStringArray strings;
			Error err = read_string_list(p_ctx, strings);
			if (err == OK) {
				r_value = strings;
			}
			return err;
		}
		case Variant::POOL_VECTOR2_ARRAY:
			return read_number_pool<Vector2>(p_ctx, 2, [](const float *p) { return Vector2(p[0], p[1]); }, r_value);
		case Variant::POOL_VECTOR3_ARRAY:
			return read_number_pool<Vector3>(p_ctx, 3, [](const float *p) { return Vector3(p[0], p[1], p[2]); }, r_value);
		// Stands for POOL_COLOR_ARRAY, the one type in POOL_FORMS without a case of its own. A
		// type added to that table needs a case here, or its text is read as colours.
		default:
			return read_number_pool<Color>(p_ctx, 4, [](const float *p) { return Color(p[0], p[1], p[2], p[3]); }, r_value);
	}
}

// "(", one token of the given kind, ")": the argument of a one-value form.
static Error read_single_argument(ParseContext &p_ctx, VariantParser::TokenType p_kind, const char *p_expected, Token &r_token) {
	// On success r_token still holds the argument, because expect reads the closing bracket into a
	// token of its own.
	Error err = expect(p_ctx, VariantParser::TK_PARENTHESIS_OPEN, "Expected '('");
	if (err != OK) {
		return err;
	}
	err = next_token(p_ctx, r_token);
	if (err != OK) {
		return err;
	}
	if (r_token.type != p_kind) {
		return fail(p_ctx, p_expected);
	}
	return expect(p_ctx, VariantParser::TK_PARENTHESIS_CLOSE, "Expected ')'");
}

// NodePath( "text" )
static Error read_node_path_form(Variant &r_value, ParseContext &p_ctx) {
	Token token;
	Error err = read_single_argument(p_ctx, VariantParser::TK_STRING, "Expected string as argument for NodePath()", token);
	if (err == OK) {
		r_value = NodePath(String(token.value));
	}
	return err;
}

// RID( number ): reads the number as an int.
static Error read_rid_form(Variant &r_value, ParseContext &p_ctx) {
	Token token;
	Error err = read_single_argument(p_ctx, VariantParser::TK_NUMBER, "Expected number as argument", token);
	if (err == OK) {
		// The number is stored as the token has it and no RID is made: RID( 7 ) comes back as the
		// int 7.
		r_value = token.value;
	}
	return err;
}

// The "name": value pairs of an Object form up to its ")", set on p_obj
// (when there is one).
static Error read_object_properties(Object *p_obj, ParseContext &p_ctx, int p_depth) {
	// After a pair, a comma or the closing bracket has to follow. The bracket is tested first, so
	// it is also accepted right after a comma; Writer::object depends on that, as it writes
	// "Object(Name,)" for an object with no properties to store.
	bool need_comma = false;
	while (true) {
		Token token;
		Error err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, "Unexpected End of File while parsing Object()", ERR_FILE_CORRUPT);
		}
		if (token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != VariantParser::TK_COMMA) {
				return fail(p_ctx, "Expected '}' or ','");
			}
			need_comma = false;
			continue;
		}
		if (token.type != VariantParser::TK_STRING) {
			return fail(p_ctx, "Expected property name as string");
		}
		String name = token.value;
		err = next_token(p_ctx, token);
		if (err == OK && token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, "Unexpected End of File while parsing Object()", ERR_FILE_CORRUPT);
		}
		if (err == OK && token.type != VariantParser::TK_COLON) {
			return fail(p_ctx, "Expected ':'");
		}
		// The steps from here on run while err is OK, so a failure in one of them falls through to
		// the return further down with its message already set.
		if (err == OK) {
			err = next_token(p_ctx, token);
		}
		if (err == OK && token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, "Unexpected End of File while parsing Object()", ERR_FILE_CORRUPT);
		}
		Variant value;
		if (err == OK) {
			err = read_value(token, value, p_ctx, p_depth + 1);
		}
		if (err != OK) {
			return err;
		}
		bool valid = false;
		// With no object the pair has still been read, which moves the stream past it, and the
		// value is dropped.
		if (p_obj) {
			p_obj->set(StringName(name), value, &valid);
		}
		// valid stays false when there is no object or when set() doesn't report success; the
		// value is then not handed to keep().
		if (valid) {
			p_ctx.objects.keep(value);
		}
		need_comma = true;
	}
}

// Object( class, "name": value, ... ). Refused forms read as null.
static Error read_object_form(Variant &r_value, ParseContext &p_ctx, int p_depth) {
	// An object counts as a nesting level just as an array does, since its properties can hold
	// further objects.
	Error err = enter_nested(p_ctx, p_depth);
	if (err == OK) {
		err = expect(p_ctx, VariantParser::TK_PARENTHESIS_OPEN, "Expected '('");
	}
	Token token;
	if (err == OK) {
		err = next_token(p_ctx, token);
	}
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_IDENTIFIER) {
		return fail(p_ctx, "Expected identifier with type of object");
	}
	String type = token.value;
	Object *obj = nullptr;
	// Stays null when objects aren't allowed. The rest of the form is read all the same, so that
	// the text behind it can still be parsed.
	Variant held;
	if (p_ctx.allow_objects) {
		obj = ClassDB::instance(type);
		if (!obj) {
			return fail(p_ctx, "Can't instance Object() of type: " + type);
		}
		// Registered before its properties are read, so that a failure further on finds it in the
		// list that read_value_entry or parse_tag releases.
		held = p_ctx.objects.hold(obj);
	} else {
		WARN_PRINT("Objects are not allowed in this text; Object(" + type + ") reads as null.");
	}
	err = expect(p_ctx, VariantParser::TK_COMMA, "Expected ',' after object type");
	if (err == OK) {
		err = read_object_properties(obj, p_ctx, p_depth);
	}
	if (err == OK) {
		r_value = held;
	}
	return err;
}

// The resource a Resource( "path" ) form names. Only paths inside res://
// and user:// are loaded: a file must not reach outside the project.
static Ref<Resource> load_resource_by_path(const String &p_path, Error &r_error) {
	String local = ResourceLoader::localize(p_path);
	// Set first, so that a refused path comes back with this code; load() gets r_error to report
	// its own result.
	r_error = ERR_FILE_BAD_PATH;
	if (!ResourceLoader::is_contained_path(local, true)) {
		return Ref<Resource>();
	}
	return ResourceLoader::load(local, "", false, &r_error);
}

// Resource( ... ), ExtResource( ... ), SubResource( ... ).
static Error read_resource_form(const String &p_word, Variant &r_value, ParseContext &p_ctx) {
	Error err = expect(p_ctx, VariantParser::TK_PARENTHESIS_OPEN, "Expected '('");
	if (err != OK) {
		return err;
	}
	// Stays null without a res_parser or when the word's callback isn't set. All three words are
	// then read as a quoted path further down.
	VariantParser::ParseResourceFunc func = nullptr;
	if (p_ctx.res_parser) {
		if (p_word == "Resource") {
			func = p_ctx.res_parser->resource_func;
		} else if (p_word == "ExtResource") {
			func = p_ctx.res_parser->external_func;
		} else {
			func = p_ctx.res_parser->internal_func;
		}
	}
	if (func) {
		Variant res;
		// The opening bracket is consumed already. The callback goes on with the same stream and
		// line counter and has to read through the closing ")", because nothing is expected after
		// it here.
		err = func(p_ctx.res_parser->userdata, p_ctx.stream, res, p_ctx.line, p_ctx.err);
		if (err == OK) {
			r_value = res;
		}
		return err;
	}
	Token token;
	err = next_token(p_ctx, token);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_STRING) {
		return fail(p_ctx, "Expected string as argument for Resource().");
	}
	String path = token.value;
	Error load_error = OK;
	Ref<Resource> res = load_resource_by_path(path, load_error);
	if (res.is_null()) {
		// A load that needs itself keeps its own code, so the outer load reports the cycle.
		return fail(p_ctx, "Can't load resource at path: '" + path + "'.", load_error == ERR_CYCLIC_LINK ? ERR_CYCLIC_LINK : ERR_PARSE_ERROR);
	}
	err = expect(p_ctx, VariantParser::TK_PARENTHESIS_CLOSE, "Expected ')'");
	if (err == OK) {
		r_value = res;
	}
	return err;
}

// The KEY form of an input event: key name or code, then optional modifier
// letters.
static Error read_key_event(ParseContext &p_ctx) {
	Error err = expect(p_ctx, VariantParser::TK_COMMA, "Expected ','");
	Token token;
	if (err == OK) {
		err = next_token(p_ctx, token);
	}
	if (err != OK) {
		return err;
	}
	// Neither the key nor the modifiers are kept: the next read overwrites the token, and the form
	// is read just to check it and move the stream on.
	if (token.type != VariantParser::TK_IDENTIFIER && token.type != VariantParser::TK_NUMBER) {
		return fail(p_ctx, "Expected string or integer for keycode");
	}
	err = next_token(p_ctx, token);
	// Covers a failed read as well as a form without modifiers, which ends here with err being OK.
	if (err != OK || token.type == VariantParser::TK_PARENTHESIS_CLOSE) {
		return err;
	}
	if (token.type != VariantParser::TK_COMMA) {
		return fail(p_ctx, "Expected ')' or modifier flags.");
	}
	err = next_token(p_ctx, token);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_IDENTIFIER) {
		return fail(p_ctx, "Expected identifier with modifier flas");
	}
	return expect(p_ctx, VariantParser::TK_PARENTHESIS_CLOSE, "Expected ')'");
}

// The MBUTTON, JBUTTON and JAXIS forms of an input event.
static Error read_button_or_axis_event(const String &p_kind, ParseContext &p_ctx) {
	// An axis form takes two numbers, the button forms one. In "JAXIS, 0, -1 )" the -1 is a single
	// number token, because read_number takes the minus with it.
	bool axis = p_kind == "JAXIS";
	Error err = expect(p_ctx, VariantParser::TK_COMMA, "Expected ','");
	if (err == OK) {
		err = expect(p_ctx, VariantParser::TK_NUMBER, axis ? "Expected axis index" : "Expected button index");
	}
	if (err == OK && axis) {
		err = expect(p_ctx, VariantParser::TK_COMMA, "Expected ',' after axis index");
		if (err == OK) {
			err = expect(p_ctx, VariantParser::TK_NUMBER, "Expected axis sign");
		}
	}
	if (err == OK) {
		err = expect(p_ctx, VariantParser::TK_PARENTHESIS_CLOSE, axis ? "Expected ')' for jaxis" : "Expected ')'");
	}
	return err;
}

// InputEvent( NONE ) reads as null. The other forms are read in full but
// give an error until input events exist (see STUBS.md).
static Error read_input_event_form(Variant &r_value, ParseContext &p_ctx) {
	Error err = expect(p_ctx, VariantParser::TK_PARENTHESIS_OPEN, "Expected '('");
	Token token;
	if (err == OK) {
		err = next_token(p_ctx, token);
	}
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_IDENTIFIER) {
		return fail(p_ctx, "Expected identifier");
	}
	String kind = token.value;
	if (kind == "NONE") {
		err = expect(p_ctx, VariantParser::TK_PARENTHESIS_CLOSE, "Expected ')'");
		if (err == OK) {
			r_value = Variant();
		}
		return err;
	}
	// The helpers read through the closing bracket. The message about unsupported events comes
	// after them, so a malformed event reports its own mistake first.
	if (kind == "KEY") {
		err = read_key_event(p_ctx);
	} else if (kind == "MBUTTON" || kind == "JBUTTON" || kind == "JAXIS") {
		err = read_button_or_axis_event(kind, p_ctx);
	} else {
		return fail(p_ctx, "Invalid input event type.");
	}
	if (err != OK) {
		return err;
	}
	return fail(p_ctx, "InputEvent values are not supported yet");
}

static Error read_dictionary(Variant &r_value, ParseContext &p_ctx, int p_depth) {
	Error err = enter_nested(p_ctx, p_depth);
	if (err != OK) {
		return err;
	}
	const char *eof_message = "Unexpected End of File while parsing dictionary";
	Dictionary dict;
	// Switches between entry and separator. The closing bracket is tested before it, so {}, {1: 2}
	// and {1: 2,} are accepted, while {,} fails because a comma can't start a value.
	bool need_comma = false;
	while (true) {
		Token token;
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, eof_message, ERR_FILE_CORRUPT);
		}
		if (token.type == VariantParser::TK_CURLY_BRACKET_CLOSE) {
			r_value = dict;
			return OK;
		}
		if (need_comma) {
			if (token.type != VariantParser::TK_COMMA) {
				return fail(p_ctx, "Expected '}' or ','");
			}
			need_comma = false;
			continue;
		}
		Variant key;
		// Keys go through the same reader as values, so a key can be a number, an array or another
		// form as well as a string.
		err = read_value(token, key, p_ctx, p_depth + 1);
		if (err == OK) {
			err = next_token(p_ctx, token);
		}
		if (err == OK && token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, eof_message, ERR_FILE_CORRUPT);
		}
		if (err == OK && token.type != VariantParser::TK_COLON) {
			return fail(p_ctx, "Expected ':'");
		}
		if (err == OK) {
			err = next_token(p_ctx, token);
		}
		if (err == OK && token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, eof_message, ERR_FILE_CORRUPT);
		}
		Variant value;
		if (err == OK) {
			err = read_value(token, value, p_ctx, p_depth + 1);
		}
		if (err != OK) {
			return err;
		}
		// A repeated key replaces the earlier value.
		dict[key] = value;
		need_comma = true;
	}
}

static Error read_array(Variant &r_value, ParseContext &p_ctx, int p_depth) {
	Error err = enter_nested(p_ctx, p_depth);
	if (err != OK) {
		return err;
	}
	Array arr;
	// Works as in read_dictionary: [1, 2,] has two elements, and [1 2] is refused at the 2.
	bool need_comma = false;
	while (true) {
		Token token;
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, "Unexpected End of File while parsing array", ERR_FILE_CORRUPT);
		}
		if (token.type == VariantParser::TK_BRACKET_CLOSE) {
			r_value = arr;
			return OK;
		}
		if (need_comma) {
			if (token.type != VariantParser::TK_COMMA) {
				return fail(p_ctx, "Expected ','");
			}
			need_comma = false;
			continue;
		}
		Variant value;
		// In [[1]] the outer array is read at depth 0, the inner one at 1 and the number at 2.
		err = read_value(token, value, p_ctx, p_depth + 1);
		if (err != OK) {
			return err;
		}
		arr.push_back(value);
		need_comma = true;
	}
}

// The value an identifier starts.
static Error read_word_value(const String &p_word, Variant &r_value, ParseContext &p_ctx, int p_depth) {
	// Words are compared exactly, capitals included. One that matches nothing below is an error,
	// so a bare word isn't taken for a string.
	if (p_word == "true" || p_word == "false") {
		r_value = p_word == "true";
		return OK;
	}
	if (p_word == "null" || p_word == "nil") {
		r_value = Variant();
		return OK;
	}
	if (special_real(p_word, r_value)) {
		return OK;
	}
	for (const MathForm &form : MATH_FORMS) {
		// The alias is tested for null first, as rows such as Vector2 have none.
		if (p_word == form.name || (form.alias && p_word == form.alias)) {
			return read_math_form(form, r_value, p_ctx);
		}
	}
	for (const PoolForm &form : POOL_FORMS) {
		if (p_word == form.name || p_word == form.alias) {
			return read_pool_form(form, r_value, p_ctx);
		}
	}
	if (p_word == "NodePath") {
		return read_node_path_form(r_value, p_ctx);
	}
	if (p_word == "RID") {
		return read_rid_form(r_value, p_ctx);
	}
	if (p_word == "Object") {
		return read_object_form(r_value, p_ctx, p_depth);
	}
	if (p_word == "Resource" || p_word == "ExtResource" || p_word == "SubResource") {
		return read_resource_form(p_word, r_value, p_ctx);
	}
	if (p_word == "InputEvent") {
		return read_input_event_form(r_value, p_ctx);
	}
	return fail(p_ctx, "Unexpected identifier: '" + p_word + "'.");
}

// The caller has already read the first token. On success the last token of the value is consumed
// and nothing beyond it except a character in saved, so callers go on with next_token for the
// separator.
static Error read_value(Token &p_token, Variant &r_value, ParseContext &p_ctx, int p_depth) {
	switch (p_token.type) {
		case VariantParser::TK_CURLY_BRACKET_OPEN:
			return read_dictionary(r_value, p_ctx, p_depth);
		case VariantParser::TK_BRACKET_OPEN:
			return read_array(r_value, p_ctx, p_depth);
		case VariantParser::TK_STRING:
		case VariantParser::TK_NUMBER:
		case VariantParser::TK_COLOR:
			r_value = p_token.value;
			return OK;
		case VariantParser::TK_IDENTIFIER:
			return read_word_value(p_token.value, r_value, p_ctx, p_depth);
		default:
			return fail(p_ctx, String("Expected value, got ") + VariantParser::tk_name[p_token.type] + ".");
	}
}

// Reads one value from p_token on; the output changes only on success, and
// the plain objects of a failed read are released.
static Error read_value_entry(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, VariantParser::ResourceParser *p_res_parser, bool p_allow_objects) {
	CreatedObjects objects;
	ParseContext ctx{ p_stream, r_line, r_err_str, p_res_parser, p_allow_objects, objects };
	Variant value;
	Error err = read_value(p_token, value, ctx, 0);
	if (err != OK) {
		objects.release_all();
		return err;
	}
	// The result has to be handed over before release_unreachable() runs, or the objects inside it
	// would count as unreachable.
	objects.keep(value);
	objects.release_unreachable();
	r_value = value;
	return OK;
}

Error VariantParser::parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser, bool p_allow_objects) {
	return read_value_entry(p_token, r_value, p_stream, r_line, r_err_str, p_res_parser, p_allow_objects);
}

Error VariantParser::parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line, ResourceParser *p_res_parser, bool p_allow_objects) {
	Token token;
	// Line breaks are added to the r_err_line passed in; it isn't reset here, so the caller
	// chooses the first line's number.
	Error err = get_token(p_stream, token, r_err_line, r_err_str);
	if (err != OK) {
		return err;
	}
	// Input that is empty or holds just blanks and comments ends here, with r_ret and r_err_str
	// untouched. Text behind the first value isn't looked at.
	if (token.type == TK_EOF) {
		return ERR_FILE_EOF;
	}
	return parse_value(token, r_ret, p_stream, r_err_line, r_err_str, p_res_parser, p_allow_objects);
}

// ---------------------------------------------------------------------------
// Tags and assignments

// Every character up to "]" is the name, without spaces at either end.
static Error read_simple_tag(Stream *p_stream, int &r_line, String &r_err_str, VariantParser::Tag &r_tag) {
	// Works on raw characters and not on tokens, so quotes, semicolons and "=" are plain text:
	// [node name="a"] gives the name node name="a" and no fields. The first "]" ends the tag, even
	// between quotes.
	TextCollector name(p_stream->is_utf8());
	while (true) {
		CharType c = next_char(p_stream);
		if (c == 0) {
			r_err_str = "Unexpected EOF while parsing simple tag";
			return ERR_FILE_CORRUPT;
		}
		if (c == ']') {
			break;
		}
		if (c == '\n') {
			r_line++;
		}
		if (!name.push_read(c)) {
			r_err_str = "Tag name too long";
			return ERR_PARSE_ERROR;
		}
	}
	String text;
	if (!name.finish(text)) {
		r_err_str = "Invalid UTF-8 in tag name";
		return ERR_PARSE_ERROR;
	}
	r_tag.name = text.strip_edges();
	return OK;
}

// Identifiers joined by "." or ":", ending at the first other token, which
// is handed back through r_next.
static Error read_tag_name(ParseContext &p_ctx, String &r_name, Token &r_next) {
	Token token;
	Error err = next_token(p_ctx, token);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_IDENTIFIER) {
		return fail(p_ctx, "Expected identifier (tag name)");
	}
	String name = token.value;
	// Takes separator and identifier in turn, as in a.b:c. The tokenizer skips blanks between
	// them, so "a . b" gives a.b as well.
	while (true) {
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (token.type != VariantParser::TK_PERIOD && token.type != VariantParser::TK_COLON) {
			break;
		}
		name += token.type == VariantParser::TK_PERIOD ? "." : ":";
		err = next_token(p_ctx, token);
		if (err != OK) {
			return err;
		}
		if (token.type != VariantParser::TK_IDENTIFIER) {
			return fail(p_ctx, "Expected identifier (tag name)");
		}
		name += String(token.value);
	}
	r_name = name;
	// Noticing the end of the name costs one token, and the stream can push back no more than a
	// character. read_tag_fields therefore starts from this token.
	r_next = token;
	return OK;
}

// The key=value fields of a tag up to "]"; p_token is the first token after
// the name.
static Error read_tag_fields(Token &p_token, const String &p_name, std::map<String, Variant> &r_fields, ParseContext &p_ctx) {
	String eof_message = "Unexpected End of File while parsing tag: " + p_name;
	Token token = p_token;
	// A round takes key, "=" and value, then reads the token that starts the next round. Nothing
	// separates fields but blanks, so a comma fails with "Expected Identifier".
	while (true) {
		if (token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, eof_message, ERR_FILE_CORRUPT);
		}
		if (token.type == VariantParser::TK_BRACKET_CLOSE) {
			return OK;
		}
		if (token.type != VariantParser::TK_IDENTIFIER) {
			return fail(p_ctx, "Expected Identifier");
		}
		String key = token.value;
		Error err = next_token(p_ctx, token);
		if (err == OK && token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, eof_message, ERR_FILE_CORRUPT);
		}
		if (err == OK && token.type != VariantParser::TK_EQUAL) {
			return fail(p_ctx, "Expected '='");
		}
		if (err == OK) {
			err = next_token(p_ctx, token);
		}
		if (err == OK && token.type == VariantParser::TK_EOF) {
			return fail(p_ctx, eof_message, ERR_FILE_CORRUPT);
		}
		Variant value;
		if (err == OK) {
			// Depth starts at 0 for each field, since the brackets of the tag aren't a nesting
			// level.
			err = read_value(token, value, p_ctx, 0);
		}
		if (err == OK) {
			err = next_token(p_ctx, token);
		}
		if (err != OK) {
			return err;
		}
		// A key given twice keeps its last value.
		r_fields[key] = value;
	}
}

Error VariantParser::parse_tag(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser, bool p_simple_tag, bool p_allow_objects) {
	Token token;
	Error err = get_token(p_stream, token, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type != TK_BRACKET_OPEN) {
		r_err_str = "Expected '['";
		return ERR_PARSE_ERROR;
	}
	// get_token has consumed the "[", so both ways start at the name. The simple one reads no
	// values and needs no list of objects.
	if (p_simple_tag) {
		Tag tag;
		err = read_simple_tag(p_stream, r_line, r_err_str, tag);
		if (err == OK) {
			r_tag = tag;
		}
		return err;
	}
	// One list serves all fields, so a failure in the third also releases the objects made for the
	// first two.
	CreatedObjects objects;
	ParseContext ctx{ p_stream, r_line, r_err_str, p_res_parser, p_allow_objects, objects };
	Tag tag;
	err = read_tag_name(ctx, tag.name, token);
	if (err == OK) {
		err = read_tag_fields(token, tag.name, tag.fields, ctx);
	}
	if (err != OK) {
		objects.release_all();
		return err;
	}
	// Every field has to be handed over before the release below; the objects of one left out
	// would be taken for unreachable.
	for (const std::pair<const String, Variant> &field : tag.fields) {
		objects.keep(field.second);
	}
	objects.release_unreachable();
	// Assigned last, so that a failed read leaves the caller's tag as it was.
	r_tag = tag;
	return OK;
}

Error VariantParser::parse_tag_assign_eof(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser, bool p_simple_tag, bool p_allow_objects) {
	// Reads one item per call and leaves the stream behind it. A tag fills r_tag and empties
	// r_assign; an assignment puts its key into r_assign and its value into r_value; the end of
	// input gives ERR_FILE_EOF.
	TextCollector what(p_stream->is_utf8());
	while (true) {
		CharType c = next_char(p_stream);
		if (c == 0) {
			return ERR_FILE_EOF;
		}
		if (c == ';') {
			skip_comment(p_stream, r_line);
			continue;
		}
		// The bracket opens a tag when no key has begun; later it is part of the key, as in a[0] =
		// 1. It is pushed back because parse_tag reads it itself.
		if (c == '[' && what.empty()) {
			p_stream->saved = c;
			r_assign = "";
			return parse_tag(p_stream, r_line, r_err_str, r_tag, p_res_parser, p_simple_tag, p_allow_objects);
		}
		// Blanks are dropped inside a bare key too: a b = 1 gives the key ab. A quoted key keeps
		// them, since get_token reads it whole.
		if (c <= 32) {
			if (c == '\n') {
				r_line++;
			}
			continue;
		}
		bool fits = true;
		if (c == '"') {
			// get_token has to see the opening quote to treat what follows as a string with
			// escapes.
			p_stream->saved = c;
			Token token;
			Error err = get_token(p_stream, token, r_line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type != TK_STRING) {
				r_err_str = "Error reading quoted string";
				return ERR_PARSE_ERROR;
			}
			String quoted = token.value;
			for (int i = 0; i < quoted.length() && fits; i++) {
				// These characters were decoded by read_string, so they go in as code points; on a
				// UTF-8 stream push_read would take them for raw bytes.
				fits = what.push_code(quoted[i]);
			}
		} else if (c != '=') {
			fits = what.push_read(c);
		} else {
			// The "=" ends the key. r_assign is set after the value has been read, so a failed
			// assignment leaves it unchanged.
			String key;
			if (!what.finish(key)) {
				r_err_str = "Invalid UTF-8 in key";
				return ERR_PARSE_ERROR;
			}
			Token token;
			Error err = get_token(p_stream, token, r_line, r_err_str);
			if (err == OK) {
				err = parse_value(token, r_value, p_stream, r_line, r_err_str, p_res_parser, p_allow_objects);
			}
			if (err == OK) {
				r_assign = key;
			}
			return err;
		}
		if (!fits) {
			r_err_str = "Key too long";
			return ERR_PARSE_ERROR;
		}
	}
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// value() picks a method by type, and object(), dictionary() and array() call it again for their
// contents. A Writer serves a single write() call, since the first error stays in it.
class Writer {
	VariantWriter::StoreStringFunc store; // receives the pieces
	void *store_ud; // handed back to store
	VariantWriter::EncodeResourceFunc encode_res_func; // names resources; may be null
	void *encode_res_ud; // handed back to encode_res_func
	std::vector<const void *> open_containers; // arrays, dictionaries and objects being written
	Error error = OK; // first failure; stops the output

	void put(const String &p_text) {
		// Pieces after the first failure are dropped, so the methods can call this without
		// checking; their loops test error just to stop early.
		if (error == OK) {
			error = store(store_ud, p_text);
		}
	}
	// Returns false with error set when the container can't be opened; the caller then has to
	// return without calling leave().
	bool enter(const void *p_container);
	void leave() { open_containers.pop_back(); }
	void math(const Variant &p_value);
	void object(const Variant &p_value);
	void dictionary(const Dictionary &p_dict);
	void array(const Array &p_array);
	void pool(const Variant &p_value);

public:
	Writer(VariantWriter::StoreStringFunc p_store, void *p_store_ud, VariantWriter::EncodeResourceFunc p_encode, void *p_encode_ud) :
			store(p_store), store_ud(p_store_ud), encode_res_func(p_encode), encode_res_ud(p_encode_ud) {}
	void value(const Variant &p_value);
	Error get_error() const { return error; }
};

} // namespace

// A number inside a constructor form: six significant digits; the words
// inf, -inf and nan for the non-finite values.
static String number_text(double p_value) {
	if (std::isnan(p_value)) {
		return "nan";
	}
	if (std::isinf(p_value)) {
		return p_value < 0 ? "-inf" : "inf";
	}
	// No ".0" is added here, because read_construct takes ints and floats alike.
	return rtosfix(p_value);
}

// A float value: narrowed to 32 bits, and with ".0" when the text would
// otherwise read back as an int.
static String real_text(double p_value) {
	bool finite = std::isfinite(p_value);
	// Comes before the cast to float, as converting a double beyond the float range is undefined.
	// A value of 1e39 is written as inf.
	if (finite && std::fabs(p_value) > double(std::numeric_limits<float>::max())) {
		p_value = p_value < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
		finite = false;
	}
	String text = number_text(finite ? double(float(p_value)) : p_value);
	// The texts inf and nan hold neither "." nor "e", so starting from finite keeps ".0" off them.
	// A text of 3 becomes 3.0, while one with an exponent stays as it is, since read_number takes
	// an "e" for the mark of a float.
	bool looks_int = finite;
	for (int i = 0; i < text.length() && looks_int; i++) {
		looks_int = text[i] != '.' && text[i] != 'e';
	}
	return looks_int ? text + ".0" : text;
}

// The positions of p_keys in Variant order of the keys. A merge sort whose
// loops are bounded by the sizes alone, so a comparison that is not a
// strict weak order (floats that are NaN) can shuffle the result but never
// read out of bounds.
static std::vector<int> sorted_order(const Array &p_keys) {
	int n = p_keys.size();
	std::vector<int> a(static_cast<size_t>(n));
	std::iota(a.begin(), a.end(), 0);
	std::vector<int> b(a.size());
	// Merges neighbouring sorted runs of width entries from a into b, then swaps the two. For the
	// keys c, a, b the order starts as 0 1 2; width 1 gives 1 0 2, and width 2 merges 1 0 with 2
	// into 1 2 0, which is a, b, c.
	for (int width = 1; width < n; width *= 2) {
		for (int lo = 0; lo < n; lo += 2 * width) {
			// Clamped to n because the last pair of runs can be short or lack its right half; mid
			// and hi are then equal.
			int mid = std::min(lo + width, n);
			int hi = std::min(lo + 2 * width, n);
			int i = lo;
			int j = mid;
			for (int k = lo; k < hi; k++) {
				// The right run gives the next index if it has one left and either the left run is
				// used up or the right key is strictly smaller. Ties go to the left, so equal keys
				// keep their order.
				bool take_right = j < hi && (i >= mid || p_keys[a[j]] < p_keys[a[i]]);
				b[k] = take_right ? a[j++] : a[i++];
			}
		}
		a.swap(b);
	}
	return a;
}

bool Writer::enter(const void *p_container) {
	// The list holds what is being written at this moment, from the outside in. An array that
	// occurs twice side by side is written twice; one met again inside itself would recurse
	// without end and is refused.
	int depth = int(open_containers.size());
	bool inside_itself = std::find(open_containers.begin(), open_containers.end(), p_container) != open_containers.end();
	if (depth >= VariantParser::MAX_DEPTH || inside_itself) {
		// Set before the macros below, because they return. One of their two conditions holds at
		// this point, so a refused container isn't pushed.
		if (error == OK) {
			error = ERR_INVALID_DATA;
		}
		ERR_FAIL_COND_V(depth >= VariantParser::MAX_DEPTH, false);
		ERR_FAIL_COND_V(inside_itself, false);
	}
	open_containers.push_back(p_container);
	return true;
}

void Writer::math(const Variant &p_value) {
	// variant_math_to_floats gets no length, so the buffer has the size of the shared maximum and
	// count then tells how many entries to write.
	float f[VARIANT_MATH_MAX_FLOATS];
	variant_math_to_floats(p_value, f);
	int count = variant_math_float_count(p_value.get_type());
	String text = Variant::get_type_name(p_value.get_type()) + "( ";
	for (int i = 0; i < count; i++) {
		if (i > 0) {
			text += ", ";
		}
		text += number_text(f[i]);
	}
	put(text + " )");
}

// A resource as the encoder names it, or by its file path; other objects
// inline, with the properties whose usage has storage or marks a script
// variable.
void Writer::object(const Variant &p_value) {
	Object *obj = p_value.get_object();
	if (!obj) {
		put("null");
		return;
	}
	if (Resource *res = Object::cast_to<Resource>(obj)) {
		// The encoder is asked first. An empty answer falls back to the file path, and a resource
		// with neither is written inline like other objects.
		String text = encode_res_func ? encode_res_func(encode_res_ud, res) : String();
		if (text.empty() && res->get_path().is_resource_file()) {
			text = "Resource( \"" + res->get_path() + "\")";
		}
		if (!text.empty()) {
			put(text);
			return;
		}
	}
	if (!enter(obj)) {
		return;
	}
	put("Object(" + obj->get_class() + ",");
	Vector<PropertyInfo> props;
	obj->get_property_list(&props);
	bool first = true;
	for (int i = 0; i < props.size() && error == OK; i++) {
		if (!(props[i].usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_SCRIPT_VARIABLE))) {
			continue;
		}
		// The head written above already ends in a comma, so the first property goes without one:
		// Object(Name,"a":1,"b":2).
		put(String(first ? "" : ",") + "\"" + props[i].name + "\":");
		value(obj->get(props[i].name));
		first = false;
	}
	// Reached after an error as well: put() then does nothing, but leave() still has to balance
	// enter().
	put(")\n");
	leave();
}

void Writer::dictionary(const Dictionary &p_dict) {
	if (!enter(p_dict.id())) {
		return;
	}
	const Array keys = p_dict.keys();
	const Array values = p_dict.values();
	// Holds positions, so that one index picks a key and its value from the two arrays. Entries
	// are written in key order and not in the order of insertion.
	std::vector<int> order = sorted_order(keys);
	put("{\n");
	for (size_t i = 0; i < order.size() && error == OK; i++) {
		if (i > 0) {
			put(",\n");
		}
		value(keys[order[i]]);
		put(": ");
		value(values[order[i]]);
	}
	put("\n}");
	leave();
}

void Writer::array(const Array &p_array) {
	if (!enter(p_array.id())) {
		return;
	}
	put("[ ");
	// An empty array leaves two spaces between the brackets, which the tokenizer skips when
	// reading.
	for (int i = 0; i < p_array.size() && error == OK; i++) {
		if (i > 0) {
			put(", ");
		}
		value(p_array[i]);
	}
	put(" ]");
	leave();
}

// The elements of a pool array joined by ", ", each made text by p_text.
template <class T, class ElementText>
static String pool_text(const Variant &p_value, ElementText p_text) {
	PoolVector<T> pool = p_value;
	String text = Variant::get_type_name(p_value.get_type()) + "( ";
	// The whole text is built first and stored by a single put(), unlike arrays and dictionaries,
	// which are stored piece by piece.
	typename PoolVector<T>::Read r = pool.read();
	for (int i = 0; i < pool.size(); i++) {
		if (i > 0) {
			text += ", ";
		}
		text += p_text(r[i]);
	}
	return text + " )";
}

void Writer::pool(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::POOL_BYTE_ARRAY:
			put(pool_text<uint8_t>(p_value, [](uint8_t p_v) { return itos(p_v); }));
			break;
		case Variant::POOL_INT_ARRAY:
			put(pool_text<int>(p_value, [](int p_v) { return itos(p_v); }));
			break;
		case Variant::POOL_REAL_ARRAY:
			put(pool_text<real_t>(p_value, [](real_t p_v) { return number_text(p_v); }));
			break;
		case Variant::POOL_STRING_ARRAY:
			put(pool_text<String>(p_value, [](const String &p_v) { return "\"" + p_v.c_escape() + "\""; }));
			break;
		case Variant::POOL_VECTOR2_ARRAY:
			// Vectors go out as bare numbers: two of them make a list of four, which
			// read_pool_form groups by two again.
			put(pool_text<Vector2>(p_value, [](const Vector2 &p_v) { return number_text(p_v.x) + ", " + number_text(p_v.y); }));
			break;
		case Variant::POOL_VECTOR3_ARRAY:
			put(pool_text<Vector3>(p_value, [](const Vector3 &p_v) { return number_text(p_v.x) + ", " + number_text(p_v.y) + ", " + number_text(p_v.z); }));
			break;
		// Whatever has no case above is written as colours, so a further pool type needs its own
		// case.
		default:
			put(pool_text<Color>(p_value, [](const Color &p_v) { return number_text(p_v.r) + ", " + number_text(p_v.g) + ", " + number_text(p_v.b) + ", " + number_text(p_v.a); }));
			break;
	}
}

void Writer::value(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			put("null");
			break;
		case Variant::BOOL:
			put(bool(p_value) ? "true" : "false");
			break;
		case Variant::INT:
			put(itos(p_value));
			break;
		case Variant::REAL:
			put(real_text(p_value));
			break;
		case Variant::STRING:
			put("\"" + String(p_value).c_escape_multiline() + "\"");
			break;
		case Variant::NODE_PATH:
			put("NodePath(\"" + String(NodePath(p_value)).c_escape() + "\")");
			break;
		case Variant::_RID:
			// Ids mean nothing to another run; written so that it reads back (as the int).
			put("RID( " + itos(RID(p_value).get_id()) + " )");
			break;
		case Variant::OBJECT:
			object(p_value);
			break;
		case Variant::DICTIONARY:
			dictionary(p_value);
			break;
		case Variant::ARRAY:
			array(p_value);
			break;
		default:
			// Depends on the order of Variant::Type: a type not named above is written as a pool
			// array from POOL_BYTE_ARRAY on and as a math type before it. A new type that is
			// neither needs a case of its own.
			if (p_value.get_type() >= Variant::POOL_BYTE_ARRAY) {
				pool(p_value);
			} else {
				math(p_value);
			}
			break;
	}
}

Error VariantWriter::write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	// The store function can be called many times, and pieces stored before an error stay stored,
	// so a failed write may leave partial output.
	Writer writer(p_store_string_func, p_store_string_ud, p_encode_res_func, p_encode_res_ud);
	writer.value(p_variant);
	return writer.get_error();
}

// p_ud has to point at a String, as write_to_string passes it. The result is OK each time, so
// errors of a string write come from the Writer itself.
static Error store_to_string(void *p_ud, const String &p_string) {
	*static_cast<String *>(p_ud) += p_string;
	return OK;
}

Error VariantWriter::write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
	// Emptied first because store_to_string appends.
	r_string = String();
	return write(p_variant, store_to_string, &r_string, p_encode_res_func, p_encode_res_ud);
}

String Variant::get_construct_string() const {
	String text;
	// The error code isn't passed on. For a value the writer refuses, such as an array inside
	// itself, the text holds what was stored up to that point.
	VariantWriter::write_to_string(*this, text);
	return text;
}
