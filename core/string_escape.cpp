// Escaping for C-like string literals, JSON, XML and URLs, and the way back.
// Every direction is one pass over the text, so a sequence produced by an
// earlier rule is never rewritten by a later one and unescaping an escaped
// text gives the original back.

#include "core/string_builder.h"
#include "core/ustring.h"

#include <cstring>

// Replaces every character for which p_escape gives a text (always longer
// than one character); the others stay.
template <class Escape>
static String escape_chars(const String &p_text, Escape p_escape) {
	int len = p_text.length();
	const CharType *s = p_text.ptr();
	int64_t total = 0;
	for (int i = 0; i < len; i++) {
		const char *e = p_escape(s[i]);
		total += e ? int64_t(strlen(e)) : 1;
	}
	if (total == len) {
		return p_text;
	}
	StringBuilder out(total);
	for (int i = 0; i < len; i++) {
		const char *e = p_escape(s[i]);
		if (e) {
			out.append(e);
		} else {
			out.append(s[i]);
		}
	}
	return out.finish();
}

static const char *c_escape_of(CharType p_char) {
	switch (p_char) {
		case '\\':
			return "\\\\";
		case '\a':
			return "\\a";
		case '\b':
			return "\\b";
		case '\f':
			return "\\f";
		case '\n':
			return "\\n";
		case '\r':
			return "\\r";
		case '\t':
			return "\\t";
		case '\v':
			return "\\v";
		case '\'':
			return "\\'";
		case '?':
			return "\\?";
		case '"':
			return "\\\"";
		default:
			return nullptr;
	}
}

String String::c_escape() const {
	return escape_chars(*this, c_escape_of);
}

String String::c_escape_multiline() const {
	return escape_chars(*this, [](CharType p_char) -> const char * {
		return p_char == '\\' ? "\\\\" : (p_char == '"' ? "\\\"" : nullptr);
	});
}

// The character a backslash and p_letter stand for, or 0 for a pair that is
// not an escape (it then stays as written).
static CharType c_unescape_of(CharType p_letter) {
	switch (p_letter) {
		case 'a':
			return '\a';
		case 'b':
			return '\b';
		case 'f':
			return '\f';
		case 'n':
			return '\n';
		case 'r':
			return '\r';
		case 't':
			return '\t';
		case 'v':
			return '\v';
		case '\'':
		case '"':
		case '?':
		case '\\':
			return p_letter;
		default:
			return 0;
	}
}

String String::c_unescape() const {
	int len = length();
	const CharType *s = ptr();
	StringBuilder out(len);
	for (int i = 0; i < len; i++) {
		CharType c = i + 1 < len && s[i] == '\\' ? c_unescape_of(s[i + 1]) : 0;
		if (c) {
			out.append(c);
			i++;
		} else {
			out.append(s[i]);
		}
	}
	return out.finish();
}

// The vertical tab has no short escape in JSON, so it is written by code.
String String::json_escape() const {
	return escape_chars(*this, [](CharType p_char) -> const char * {
		switch (p_char) {
			case '\\':
				return "\\\\";
			case '\b':
				return "\\b";
			case '\f':
				return "\\f";
			case '\n':
				return "\\n";
			case '\r':
				return "\\r";
			case '\t':
				return "\\t";
			case '\v':
				return "\\u000b";
			case '"':
				return "\\\"";
			default:
				return nullptr;
		}
	});
}

String String::xml_escape(bool p_escape_quotes) const {
	return escape_chars(*this, [p_escape_quotes](CharType p_char) -> const char * {
		switch (p_char) {
			case '&':
				return "&amp;";
			case '<':
				return "&lt;";
			case '>':
				return "&gt;";
			case '\'':
				return p_escape_quotes ? "&apos;" : nullptr;
			case '"':
				return p_escape_quotes ? "&quot;" : nullptr;
			default:
				return nullptr;
		}
	});
}

// Value of a hexadecimal digit, or -1.
static int hex_value(CharType p_char, bool p_lower_too) {
	if (p_char >= '0' && p_char <= '9') {
		return p_char - '0';
	}
	if (p_char >= 'A' && p_char <= 'F') {
		return p_char - 'A' + 10;
	}
	if (p_lower_too && p_char >= 'a' && p_char <= 'f') {
		return p_char - 'a' + 10;
	}
	return -1;
}

// Reads a numeric reference "&#65;" (decimal) or "&#x41;" (hexadecimal)
// starting at the ampersand at p_at. Gives its length and the character in
// r_char, or 0 when it is not a well-formed reference to a character a text
// can hold (no digits, no ';', zero, a surrogate or beyond U+10FFFF).
static int numeric_reference(const CharType *p_text, int p_len, int p_at, CharType &r_char) {
	int i = p_at + 2;
	if (i > p_len || p_text[p_at + 1] != '#') {
		return 0;
	}
	int base = 10;
	if (i < p_len && (p_text[i] == 'x' || p_text[i] == 'X')) {
		base = 16;
		i++;
	}
	int digits_at = i;
	uint32_t value = 0;
	for (; i < p_len; i++) {
		int digit = base == 16 ? hex_value(p_text[i], true) : (p_text[i] >= '0' && p_text[i] <= '9' ? p_text[i] - '0' : -1);
		if (digit < 0) {
			break;
		}
		if (value <= 0x10FFFF) {
			value = value * base + digit; // stays far below overflow
		}
	}
	if (i == digits_at || i >= p_len || p_text[i] != ';') {
		return 0;
	}
	if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
		return 0;
	}
	r_char = CharType(value);
	return i + 1 - p_at;
}

// Length of the named entity at p_at and its character in r_char, or 0.
static int named_entity(const CharType *p_text, int p_len, int p_at, CharType &r_char) {
	static const struct {
		const char *name; // the entity, ampersand to semicolon
		CharType c; // the character it stands for
	} entities[] = { { "&lt;", '<' }, { "&gt;", '>' }, { "&amp;", '&' }, { "&apos;", '\'' }, { "&quot;", '"' } };
	for (const auto &e : entities) {
		int n = int(strlen(e.name));
		int k = 0;
		while (k < n && p_at + k < p_len && p_text[p_at + k] == CharType(e.name[k])) {
			k++;
		}
		if (k == n) {
			r_char = e.c;
			return n;
		}
	}
	return 0;
}

String String::xml_unescape() const {
	int len = length();
	const CharType *s = ptr();
	StringBuilder out(len);
	for (int i = 0; i < len;) {
		CharType c = s[i];
		int used = 0;
		if (c == '&') {
			used = named_entity(s, len, i, c);
			if (!used) {
				used = numeric_reference(s, len, i, c);
			}
		}
		out.append(c);
		i += used ? used : 1;
	}
	return out.finish();
}

// Bytes A-Z, a-z, 0-9, '-', '.', '_' and '~' of the UTF-8 text stay; every
// other byte becomes '%' and two hexadecimal digits.
static String percent_escape(const String &p_text, bool p_upper) {
	CharString bytes = p_text.utf8();
	int n = bytes.length();
	const uint8_t *b = reinterpret_cast<const uint8_t *>(bytes.get_data());
	auto plain = [](uint8_t p_byte) {
		return (p_byte >= 'A' && p_byte <= 'Z') || (p_byte >= 'a' && p_byte <= 'z') || (p_byte >= '0' && p_byte <= '9') || p_byte == '-' || p_byte == '.' || p_byte == '_' || p_byte == '~';
	};
	int64_t total = 0;
	for (int i = 0; i < n; i++) {
		total += plain(b[i]) ? 1 : 3;
	}
	const char *digits = p_upper ? "0123456789ABCDEF" : "0123456789abcdef";
	StringBuilder out(total);
	for (int i = 0; i < n; i++) {
		if (plain(b[i])) {
			out.append(CharType(b[i]));
		} else {
			out.append('%');
			out.append(CharType(digits[b[i] >> 4]));
			out.append(CharType(digits[b[i] & 15]));
		}
	}
	return out.finish();
}

// Reads '%' and two hexadecimal digits as one byte of the UTF-8 text. When
// p_lenient, digits may be of either case and a '%' without two digits is
// dropped; otherwise only upper-case digits count and such a '%' stays.
// Characters that are not part of an escape keep their own UTF-8 bytes.
static String percent_unescape(const String &p_text, bool p_lenient) {
	CharString bytes = p_text.utf8();
	int n = bytes.length();
	if (n == 0) {
		return String();
	}
	const char *b = bytes.get_data();
	CharString decoded;
	if (decoded.resize(n + 1) != OK) {
		return String();
	}
	char *w = decoded.ptrw();
	int len = 0;
	for (int i = 0; i < n; i++) {
		if (b[i] != '%') {
			w[len++] = b[i];
			continue;
		}
		int high = i + 2 < n ? hex_value(CharType(b[i + 1]), p_lenient) : -1;
		int low = i + 2 < n ? hex_value(CharType(b[i + 2]), p_lenient) : -1;
		if (high >= 0 && low >= 0) {
			w[len++] = char(high * 16 + low);
			i += 2;
		} else if (!p_lenient) {
			w[len++] = '%';
		}
	}
	return String::utf8(w, len);
}

String String::http_escape() const {
	return percent_escape(*this, true);
}

String String::http_unescape() const {
	return percent_unescape(*this, false);
}

String String::percent_encode() const {
	return percent_escape(*this, false);
}

String String::percent_decode() const {
	return percent_unescape(*this, true);
}
