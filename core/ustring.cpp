#include "core/ustring.h"

#include "core/print_string.h"

#include <cstring>

const CharType String::_null = 0;

// ---------------------------------------------------------------------------
// CharString

CharString::CharString(const char *p_cstr) : CharString(p_cstr, p_cstr ? int(strlen(p_cstr)) : 0) {}

CharString::CharString(const char *p_bytes, int p_len) {
	if (!p_bytes || p_len <= 0) {
		return;
	}
	if (resize(p_len + 1) != OK) {
		return;
	}
	char *w = ptrw();
	memcpy(w, p_bytes, p_len);
	w[p_len] = 0;
}

CharString &CharString::operator+=(char p_char) {
	int len = length();
	if (resize(len + 2) == OK) {
		char *w = ptrw();
		w[len] = p_char;
		w[len + 1] = 0;
	}
	return *this;
}

bool CharString::operator<(const CharString &p_right) const {
	return strcmp(get_data(), p_right.get_data()) < 0;
}

bool CharString::operator==(const CharString &p_right) const {
	return length() == p_right.length() && memcmp(get_data(), p_right.get_data(), length()) == 0;
}

// ---------------------------------------------------------------------------
// Construction

void String::copy_from(const char *p_cstr) {
	if (!p_cstr) {
		resize(0);
		return;
	}
	int len = int(strlen(p_cstr));
	if (len == 0) {
		resize(0);
		return;
	}
	if (resize(len + 1) != OK) {
		return;
	}
	CharType *w = ptrw();
	// Bytes are taken as unsigned, so 0x80..0xFF become U+0080..U+00FF.
	for (int i = 0; i < len; i++) {
		w[i] = CharType(static_cast<unsigned char>(p_cstr[i]));
	}
	w[len] = 0;
}

void String::copy_from(const CharType *p_wstr, int p_len) {
	if (!p_wstr) {
		resize(0);
		return;
	}
	int len = 0;
	if (p_len < 0) {
		while (p_wstr[len]) {
			len++;
		}
	} else {
		while (len < p_len && p_wstr[len]) {
			len++;
		}
	}
	if (len == 0) {
		resize(0);
		return;
	}
	if (resize(len + 1) != OK) {
		return;
	}
	CharType *w = ptrw();
	memcpy(w, p_wstr, len * sizeof(CharType));
	w[len] = 0;
}

void String::copy_from(CharType p_char) {
	if (p_char == 0) {
		resize(0);
		return;
	}
	if (resize(2) != OK) {
		return;
	}
	CharType *w = ptrw();
	w[0] = p_char;
	w[1] = 0;
}

String::String(const char *p_cstr) {
	copy_from(p_cstr);
}

String::String(const CharType *p_wstr, int p_len) {
	copy_from(p_wstr, p_len);
}

String::String(CharType p_char) {
	copy_from(p_char);
}

String String::chr(CharType p_char) {
	return String(p_char);
}

// ---------------------------------------------------------------------------
// Comparison

bool String::operator==(const String &p_str) const {
	int len = length();
	if (len != p_str.length()) {
		return false;
	}
	return len == 0 || memcmp(ptr(), p_str.ptr(), len * sizeof(CharType)) == 0;
}

bool String::operator==(const char *p_cstr) const {
	const CharType *s = c_str();
	int i = 0;
	for (; p_cstr[i]; i++) {
		if (s[i] != CharType(static_cast<unsigned char>(p_cstr[i]))) {
			return false;
		}
	}
	return s[i] == 0;
}

bool String::operator==(const CharType *p_wstr) const {
	const CharType *s = c_str();
	int i = 0;
	for (; p_wstr[i]; i++) {
		if (s[i] != p_wstr[i]) {
			return false;
		}
	}
	return s[i] == 0;
}

bool String::operator<(const CharType *p_wstr) const {
	const CharType *s = c_str();
	for (int i = 0;; i++) {
		if (p_wstr[i] == 0) {
			return false; // equal or p_wstr is a proper prefix
		}
		if (s[i] == 0) {
			return true; // this is a proper prefix
		}
		if (s[i] != p_wstr[i]) {
			return s[i] < p_wstr[i];
		}
	}
}

bool String::operator<(const String &p_str) const {
	return *this < p_str.c_str();
}

bool String::operator<(const char *p_cstr) const {
	return *this < String(p_cstr);
}

bool operator==(const char *p_cstr, const String &p_str) {
	return p_str == p_cstr;
}

bool operator==(const CharType *p_wstr, const String &p_str) {
	return p_str == p_wstr;
}

bool operator!=(const char *p_cstr, const String &p_str) {
	return !(p_str == p_cstr);
}

// ---------------------------------------------------------------------------
// Hashing: djb2 (h = h * 33 + c, from 5381) in unsigned arithmetic.

uint32_t String::hash(const CharType *p_wstr, int p_len) {
	uint32_t h = 5381;
	for (int i = 0; i < p_len; i++) {
		h = (h << 5) + h + uint32_t(p_wstr[i]);
	}
	return h;
}

uint32_t String::hash(const CharType *p_wstr) {
	uint32_t h = 5381;
	for (; *p_wstr; p_wstr++) {
		h = (h << 5) + h + uint32_t(*p_wstr);
	}
	return h;
}

uint32_t String::hash(const char *p_cstr, int p_len) {
	uint32_t h = 5381;
	for (int i = 0; i < p_len; i++) {
		h = (h << 5) + h + uint32_t(static_cast<unsigned char>(p_cstr[i]));
	}
	return h;
}

uint32_t String::hash(const char *p_cstr) {
	uint32_t h = 5381;
	for (; *p_cstr; p_cstr++) {
		h = (h << 5) + h + uint32_t(static_cast<unsigned char>(*p_cstr));
	}
	return h;
}

uint32_t String::hash() const {
	return hash(ptr(), length());
}

uint64_t String::hash64() const {
	uint64_t h = 5381;
	const CharType *s = c_str();
	for (; *s; s++) {
		h = (h << 5) + h + uint64_t(uint32_t(*s));
	}
	return h;
}

// ---------------------------------------------------------------------------
// Concatenation

String String::operator+(const String &p_str) const {
	String res = *this;
	res += p_str;
	return res;
}

String String::operator+(CharType p_char) const {
	String res = *this;
	res += p_char;
	return res;
}

String &String::operator+=(const String &p_str) {
	if (p_str.empty()) {
		return *this;
	}
	if (empty()) {
		*this = p_str;
		return *this;
	}
	int from = length();
	int add = p_str.length();
	String keep = p_str; // p_str may be *this
	if (resize(from + add + 1) != OK) {
		return *this;
	}
	CharType *w = ptrw();
	memcpy(w + from, keep.ptr(), add * sizeof(CharType));
	w[from + add] = 0;
	return *this;
}

String &String::operator+=(CharType p_char) {
	int len = length();
	if (resize(len + 2) != OK) {
		return *this;
	}
	CharType *w = ptrw();
	w[len] = p_char;
	w[len + 1] = 0;
	return *this;
}

String &String::operator+=(const char *p_cstr) {
	int add = int(strlen(p_cstr));
	if (add == 0) {
		return *this;
	}
	int from = length();
	if (resize(from + add + 1) != OK) {
		return *this;
	}
	CharType *w = ptrw();
	for (int i = 0; i < add; i++) {
		w[from + i] = CharType(static_cast<unsigned char>(p_cstr[i]));
	}
	w[from + add] = 0;
	return *this;
}

String &String::operator+=(const CharType *p_wstr) {
	*this += String(p_wstr);
	return *this;
}

String operator+(const char *p_cstr, const String &p_str) {
	String res(p_cstr);
	res += p_str;
	return res;
}

String operator+(CharType p_char, const String &p_str) {
	String res(p_char);
	res += p_str;
	return res;
}

// ---------------------------------------------------------------------------
// UTF-8

CharString String::ascii(bool p_allow_extended) const {
	CharString cs;
	int len = length();
	if (len == 0 || cs.resize(len + 1) != OK) {
		return cs;
	}
	char *w = cs.ptrw();
	const CharType *s = ptr();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (c >= 0 && (c < 0x80 || (p_allow_extended && c < 0x100))) {
			w[i] = char(c);
		} else {
			w[i] = '?';
		}
	}
	w[len] = 0;
	return cs;
}

// Bytes that encode one character. Surrogates and values above U+10FFFF are
// written as U+FFFD, so every output reads back; negative values write nothing.
static int utf8_encoded_length(CharType p_c) {
	uint32_t c = uint32_t(p_c);
	if (p_c < 0) {
		return 0;
	}
	if (c < 0x80) {
		return 1;
	}
	if (c < 0x800) {
		return 2;
	}
	if (c < 0x10000 || c > 0x10FFFF) {
		return 3;
	}
	return 4;
}

static char *utf8_encode(CharType p_c, char *w) {
	if (p_c < 0) {
		return w;
	}
	uint32_t c = uint32_t(p_c);
	if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
		c = 0xFFFD;
	}
	if (c < 0x80) {
		*w++ = char(c);
	} else if (c < 0x800) {
		*w++ = char(0xC0 | (c >> 6));
		*w++ = char(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		*w++ = char(0xE0 | (c >> 12));
		*w++ = char(0x80 | ((c >> 6) & 0x3F));
		*w++ = char(0x80 | (c & 0x3F));
	} else {
		*w++ = char(0xF0 | (c >> 18));
		*w++ = char(0x80 | ((c >> 12) & 0x3F));
		*w++ = char(0x80 | ((c >> 6) & 0x3F));
		*w++ = char(0x80 | (c & 0x3F));
	}
	return w;
}

CharString String::utf8() const {
	CharString cs;
	int len = length();
	const CharType *s = ptr();
	int bytes = 0;
	for (int i = 0; i < len; i++) {
		bytes += utf8_encoded_length(s[i]);
	}
	if (bytes == 0 || cs.resize(bytes + 1) != OK) {
		return cs;
	}
	char *w = cs.ptrw();
	for (int i = 0; i < len; i++) {
		w = utf8_encode(s[i], w);
	}
	*w = 0;
	return cs;
}

static void utf8_error(const char *p_what) {
	print_line(String("Unicode error: ") + p_what);
}

// Checks one sequence starting at p_s with p_left bytes available (up to the
// end or the first zero byte). Returns its length, or 0 after reporting why
// it is not valid UTF-8. Overlong forms, surrogates and values above
// U+10FFFF are refused.
static int utf8_check_sequence(const uint8_t *p_s, int p_left) {
	uint8_t lead = p_s[0];
	int n;
	if (lead < 0x80) {
		return 1;
	} else if ((lead & 0xE0) == 0xC0) {
		if (lead < 0xC2) {
			utf8_error("overlong rejected");
			return 0;
		}
		n = 2;
	} else if ((lead & 0xF0) == 0xE0) {
		n = 3;
	} else if ((lead & 0xF8) == 0xF0) {
		n = 4;
	} else if ((lead & 0xFC) == 0xF8) {
		n = 5;
	} else if ((lead & 0xFE) == 0xFC) {
		n = 6;
	} else {
		utf8_error("invalid skip");
		return 0;
	}
	if (n > p_left) {
		utf8_error("no space left");
		return 0;
	}
	for (int i = 1; i < n; i++) {
		if ((p_s[i] & 0xC0) != 0x80) {
			utf8_error("invalid utf8");
			return 0;
		}
	}
	if (n >= 5) {
		utf8_error("invalid utf8"); // beyond U+10FFFF
		return 0;
	}
	uint8_t second = p_s[1];
	if ((n == 3 && lead == 0xE0 && second < 0xA0) || (n == 4 && lead == 0xF0 && second < 0x90)) {
		utf8_error("invalid utf8 overlong");
		return 0;
	}
	if ((n == 3 && lead == 0xED && second >= 0xA0) || (n == 4 && (lead > 0xF4 || (lead == 0xF4 && second >= 0x90)))) {
		utf8_error("invalid utf8"); // surrogate, or beyond U+10FFFF
		return 0;
	}
	return n;
}

static CharType utf8_decode(const uint8_t *p_s, int p_n) {
	static const uint8_t lead_mask[5] = { 0, 0x7F, 0x1F, 0x0F, 0x07 };
	uint32_t c = p_s[0] & lead_mask[p_n];
	for (int i = 1; i < p_n; i++) {
		c = (c << 6) | (p_s[i] & 0x3F);
	}
	return CharType(c);
}

bool String::parse_utf8(const char *p_utf8, int p_len) {
	if (!p_utf8) {
		return true;
	}
	const uint8_t *s = reinterpret_cast<const uint8_t *>(p_utf8);
	if ((p_len < 0 || p_len >= 3) && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
		s += 3;
		if (p_len >= 0) {
			p_len -= 3;
		}
	}
	int avail = 0; // bytes up to p_len or the first zero byte
	while ((p_len < 0 || avail < p_len) && s[avail]) {
		avail++;
	}
	int chars = 0;
	for (int at = 0; at < avail;) {
		int n = utf8_check_sequence(s + at, avail - at);
		if (n == 0) {
			return true;
		}
		at += n;
		chars++;
	}
	if (chars == 0) {
		resize(0);
		return false;
	}
	if (resize(chars + 1) != OK) {
		return true;
	}
	CharType *w = ptrw();
	for (int at = 0, i = 0; at < avail; i++) {
		int n = s[at] < 0x80 ? 1 : (s[at] < 0xE0 ? 2 : (s[at] < 0xF0 ? 3 : 4));
		w[i] = utf8_decode(s + at, n);
		at += n;
	}
	w[chars] = 0;
	return false;
}

String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

// ---------------------------------------------------------------------------
// Integers to text

String String::num_uint64(uint64_t p_num, int p_base, bool p_capitalize_hex) {
	if (p_base < 2 || p_base > 36) {
		p_base = 10;
	}
	CharType buf[65];
	int at = 64;
	buf[at] = 0;
	CharType ten = p_capitalize_hex ? 'A' : 'a';
	do {
		int digit = int(p_num % uint64_t(p_base));
		buf[--at] = digit < 10 ? CharType('0' + digit) : CharType(ten + digit - 10);
		p_num /= uint64_t(p_base);
	} while (p_num);
	return String(buf + at);
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
	// The magnitude is taken in unsigned arithmetic, so INT64_MIN works too.
	uint64_t mag = p_num < 0 ? 0 - uint64_t(p_num) : uint64_t(p_num);
	String digits = num_uint64(mag, p_base, p_capitalize_hex);
	return p_num < 0 ? "-" + digits : digits;
}

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}
