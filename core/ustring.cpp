#include "core/ustring.h"

#include "core/print_string.h"
#include "core/ucaps.h"

#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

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
	if (empty()) {
		return p_str;
	}
	if (p_str.empty()) {
		return *this;
	}
	// One buffer of the final size, rather than a copy of this one grown.
	const int left = length();
	const int right = p_str.length();
	String res;
	if (res.resize(left + right + 1) != OK) {
		return *this;
	}
	CharType *w = res.ptrw();
	memcpy(w, ptr(), left * sizeof(CharType));
	memcpy(w + left, p_str.ptr(), right * sizeof(CharType));
	w[left + right] = 0;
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
	if (&p_str == this) {
		String keep = p_str; // appending to itself: the source must survive the resize
		return *this += keep;
	}
	int from = length();
	int add = p_str.length();
	if (resize(from + add + 1) != OK) {
		return *this;
	}
	CharType *w = ptrw();
	memcpy(w + from, p_str.ptr(), add * sizeof(CharType));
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
	int64_t bytes = 0;
	for (int i = 0; i < len; i++) {
		bytes += utf8_encoded_length(s[i]);
	}
	ERR_FAIL_COND_V(bytes >= INT32_MAX, cs);
	if (bytes == 0 || cs.resize(int(bytes) + 1) != OK) {
		return cs;
	}
	char *w = cs.ptrw();
	for (int i = 0; i < len; i++) {
		w = utf8_encode(s[i], w);
	}
	*w = 0;
	return cs;
}

// A plain line on standard error, without the error report's prefix.
static void utf8_error(const char *p_what) {
	print_error(String("Unicode error: ") + p_what);
}

// Bytes in the sequence a lead byte announces (1 to 6), or 0 for a byte that
// cannot start a sequence (a continuation byte, FE or FF).
static int utf8_sequence_length(uint8_t p_lead) {
	if (p_lead < 0x80) {
		return 1;
	}
	if ((p_lead & 0xE0) == 0xC0) {
		return 2;
	}
	if ((p_lead & 0xF0) == 0xE0) {
		return 3;
	}
	if ((p_lead & 0xF8) == 0xF0) {
		return 4;
	}
	if ((p_lead & 0xFC) == 0xF8) {
		return 5;
	}
	if ((p_lead & 0xFE) == 0xFC) {
		return 6;
	}
	return 0;
}

// First pass: walks the lead bytes of p_len bytes and counts the characters.
// Returns -1 after reporting a byte that cannot lead, an overlong two-byte
// lead or a sequence cut off by the end.
static int utf8_count_chars(const uint8_t *p_s, int p_len) {
	int chars = 0;
	for (int at = 0; at < p_len; chars++) {
		int n = utf8_sequence_length(p_s[at]);
		if (n == 2 && p_s[at] < 0xC2) {
			utf8_error("overlong rejected");
			return -1;
		}
		if (n == 0) {
			utf8_error("invalid skip");
			return -1;
		}
		if (n > p_len - at) {
			utf8_error("no space left");
			return -1;
		}
		at += n;
	}
	return chars;
}

// Second pass, one sequence of p_n bytes (as the first pass measured it).
// False after reporting a bad continuation byte, an overlong form, a
// surrogate or a value above U+10FFFF.
static bool utf8_decode_sequence(const uint8_t *p_s, int p_n, CharType &r_char) {
	// Smallest value that needs each sequence length.
	static const uint32_t smallest[7] = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };
	uint32_t c = p_n == 1 ? p_s[0] : p_s[0] & (0x7Fu >> p_n);
	for (int i = 1; i < p_n; i++) {
		if ((p_s[i] & 0xC0) != 0x80) {
			utf8_error("invalid utf8");
			return false;
		}
		c = (c << 6) | (p_s[i] & 0x3Fu);
	}
	if (c < smallest[p_n]) {
		utf8_error("invalid utf8 overlong");
		return false;
	}
	if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
		utf8_error("invalid utf8");
		return false;
	}
	r_char = CharType(c);
	return true;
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
	int len = 0; // bytes up to p_len or the first zero byte
	while ((p_len < 0 || len < p_len) && s[len]) {
		len++;
	}
	int chars = utf8_count_chars(s, len);
	if (chars < 0) {
		return true;
	}
	if (chars == 0) {
		resize(0);
		return false;
	}
	// Decoded apart, so that a failure leaves this string as it was.
	String decoded;
	if (decoded.resize(chars + 1) != OK) {
		return true;
	}
	CharType *w = decoded.ptrw();
	for (int at = 0, i = 0; at < len; i++) {
		int n = utf8_sequence_length(s[at]);
		if (!utf8_decode_sequence(s + at, n, w[i])) {
			return true;
		}
		at += n;
	}
	w[chars] = 0;
	*this = decoded;
	return false;
}

String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

// ---------------------------------------------------------------------------
// Integers to text

// Writes the digits of p_num in p_base backwards, ending just before p_end,
// and gives where they start. Base 10 divides by a constant, which the
// compiler turns into a multiply.
static CharType *write_digits(uint64_t p_num, int p_base, bool p_capitalize_hex, CharType *p_end) {
	CharType *at = p_end;
	if (p_base == 10) {
		do {
			*--at = CharType('0' + p_num % 10);
			p_num /= 10;
		} while (p_num);
		return at;
	}
	CharType ten = p_capitalize_hex ? 'A' : 'a';
	do {
		int digit = int(p_num % uint64_t(p_base));
		*--at = digit < 10 ? CharType('0' + digit) : CharType(ten + digit - 10);
		p_num /= uint64_t(p_base);
	} while (p_num);
	return at;
}

String String::num_uint64(uint64_t p_num, int p_base, bool p_capitalize_hex) {
	if (p_base < 2 || p_base > 36) {
		p_base = 10;
	}
	CharType buf[64];
	CharType *end = buf + 64;
	CharType *at = write_digits(p_num, p_base, p_capitalize_hex, end);
	return String(at, int(end - at));
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
	if (p_base < 2 || p_base > 36) {
		p_base = 10;
	}
	// The magnitude is taken in unsigned arithmetic, so INT64_MIN works too.
	uint64_t mag = p_num < 0 ? 0 - uint64_t(p_num) : uint64_t(p_num);
	CharType buf[65];
	CharType *end = buf + 65;
	CharType *at = write_digits(mag, p_base, p_capitalize_hex, end);
	if (p_num < 0) {
		*--at = '-';
	}
	return String(at, int(end - at));
}

// The value of a hexadecimal digit, or -1.
int hex_digit(CharType p_char) {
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

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}

// ---------------------------------------------------------------------------
// Case mapping

// Binary search of a pairs table sorted by column p_key; gives the other
// column of the row holding p_char, or p_char when there is none.
static CharType caps_lookup(const CharType (*p_table)[2], int p_len, int p_key, CharType p_char) {
	int low = 0;
	int high = p_len - 1;
	while (low <= high) {
		int mid = (low + high) / 2;
		CharType key = p_table[mid][p_key];
		if (key == p_char) {
			return p_table[mid][1 - p_key];
		}
		if (key < p_char) {
			low = mid + 1;
		} else {
			high = mid - 1;
		}
	}
	return p_char;
}

CharType String::char_uppercase(CharType p_char) {
	if (p_char < 0x80) { // the table's answer, without the search
		return (p_char >= 'a' && p_char <= 'z') ? p_char - ('a' - 'A') : p_char;
	}
	return caps_lookup(caps_table, CAPS_LEN, 0, p_char);
}

CharType String::char_lowercase(CharType p_char) {
	if (p_char < 0x80) {
		return (p_char >= 'A' && p_char <= 'Z') ? p_char + ('a' - 'A') : p_char;
	}
	return caps_lookup(reverse_caps_table, REVERSE_CAPS_LEN, 1, p_char);
}

String String::to_upper() const {
	String upper = *this;
	int len = upper.length();
	if (len) {
		CharType *w = upper.ptrw();
		for (int i = 0; i < len; i++) {
			w[i] = char_uppercase(w[i]);
		}
	}
	return upper;
}

String String::to_lower() const {
	String lower = *this;
	int len = lower.length();
	if (len) {
		CharType *w = lower.ptrw();
		for (int i = 0; i < len; i++) {
			w[i] = char_lowercase(w[i]);
		}
	}
	return lower;
}

// ---------------------------------------------------------------------------
// Ordering

static bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

// Code-point order of two character runs, a proper prefix first; with
// p_nocase both sides are upper-cased first. Gives -1, 0 or 1.
static signed char compare_chars(const CharType *p_a, int p_a_len, const CharType *p_b, int p_b_len, bool p_nocase) {
	int common = p_a_len < p_b_len ? p_a_len : p_b_len;
	for (int i = 0; i < common; i++) {
		CharType a = p_nocase ? String::char_uppercase(p_a[i]) : p_a[i];
		CharType b = p_nocase ? String::char_uppercase(p_b[i]) : p_b[i];
		if (a != b) {
			return a < b ? -1 : 1;
		}
	}
	if (p_a_len == p_b_len) {
		return 0;
	}
	return p_a_len < p_b_len ? -1 : 1;
}

signed char String::casecmp_to(const String &p_str) const {
	return compare_chars(c_str(), length(), p_str.c_str(), p_str.length(), false);
}

signed char String::nocasecmp_to(const String &p_str) const {
	return compare_chars(c_str(), length(), p_str.c_str(), p_str.length(), true);
}

// Compares the digit runs starting at r_a and r_b by their value, of any
// length, and moves both past their run. Gives -1, 0 or 1.
static signed char compare_digit_runs(const CharType *&r_a, const CharType *&r_b) {
	while (*r_a == '0') {
		r_a++;
	}
	while (*r_b == '0') {
		r_b++;
	}
	const CharType *a_end = r_a;
	const CharType *b_end = r_b;
	while (is_digit(*a_end)) {
		a_end++;
	}
	while (is_digit(*b_end)) {
		b_end++;
	}
	signed char result = 0;
	if (a_end - r_a != b_end - r_b) {
		result = a_end - r_a < b_end - r_b ? -1 : 1; // more significant digits
	} else {
		for (const CharType *a = r_a, *b = r_b; a < a_end; a++, b++) {
			if (*a != *b) {
				result = *a < *b ? -1 : 1;
				break;
			}
		}
	}
	r_a = a_end;
	r_b = b_end;
	return result;
}

signed char String::naturalnocasecmp_to(const String &p_str) const {
	const CharType *a = c_str();
	const CharType *b = p_str.c_str();
	// Hidden files first: leading periods are matched one for one.
	while (*a == '.') {
		if (*b != '.') {
			return -1;
		}
		a++;
		b++;
	}
	if (*b == '.') {
		return 1;
	}
	while (true) {
		if (!*a) {
			return *b ? -1 : 0;
		}
		if (!*b) {
			return 1;
		}
		if (is_digit(*a) && is_digit(*b)) {
			signed char runs = compare_digit_runs(a, b);
			if (runs) {
				return runs;
			}
			continue;
		}
		if (is_digit(*a) != is_digit(*b)) {
			return is_digit(*a) ? -1 : 1; // a digit sorts before anything else
		}
		CharType ua = char_uppercase(*a);
		CharType ub = char_uppercase(*b);
		if (ua != ub) {
			return ua < ub ? -1 : 1;
		}
		a++;
		b++;
	}
}

Vector<String> String::bigrams() const {
	Vector<String> pairs;
	int count = length() - 1;
	if (count <= 0 || pairs.resize(count) != OK) {
		return pairs;
	}
	String *w = pairs.ptrw();
	for (int i = 0; i < count; i++) {
		w[i] = String(ptr() + i, 2);
	}
	return pairs;
}

float String::similarity(const String &p_str) const {
	if (*this == p_str) {
		return 1.0f;
	}
	if (length() < 2 || p_str.length() < 2) {
		return 0.0f;
	}
	Vector<String> mine = bigrams();
	Vector<String> theirs = p_str.bigrams();
	int matches = 0;
	for (const String &pair : mine) {
		if (theirs.has(pair)) {
			matches++;
		}
	}
	return 2.0f * matches / float(mine.size() + theirs.size());
}

// ---------------------------------------------------------------------------
// Numbers to text

// Drops trailing zeros after a decimal point, and the point when nothing is
// left behind it.
static void strip_fraction_zeros(char *p_text) {
	char *dot = strchr(p_text, '.');
	if (!dot) {
		return;
	}
	char *end = dot + strlen(dot);
	while (end > dot + 1 && end[-1] == '0') {
		end--;
	}
	if (end == dot + 1) {
		end = dot;
	}
	*end = 0;
}

String String::num(double p_num, int p_decimals) {
	if (p_decimals > 16) {
		p_decimals = 16;
	}
	if (p_decimals < 0) {
		p_decimals = 6;
	}
	// The longest fixed text: sign, 309 integer digits, point, 16 decimals.
	// std::to_chars with a precision gives exactly printf's "%.*f" text.
	char text[352];
	std::to_chars_result res = std::to_chars(text, text + sizeof(text) - 1, p_num, std::chars_format::fixed, p_decimals);
	if (res.ec != std::errc()) {
		return String();
	}
	*res.ptr = 0;
	strip_fraction_zeros(text);
	return String(text);
}

String String::num_scientific(double p_num) {
	// Six significant digits, as printf's "%lg".
	char text[64];
	std::to_chars_result res = std::to_chars(text, text + sizeof(text) - 1, p_num, std::chars_format::general, 6);
	if (res.ec != std::errc()) {
		return String();
	}
	*res.ptr = 0;
	return String(text);
}

// Up to six decimals of p_fraction (between 0 and 1, exclusive) as "." and
// digits, stopping early once what is left is below 1e-6, and rounded up
// when the next digit is above 5. A round-up that carries out of the
// decimals raises r_integer instead.
static String real_decimals(double p_fraction, double &r_integer) {
	double scaled = p_fraction;
	int64_t digits = 0;
	int64_t nines = 0; // as many nines as digits: the value a carry overflows
	int count = 0;
	do {
		scaled *= 10;
		int64_t whole = int64_t(scaled); // below 10^6, exact
		digits = digits * 10 + whole % 10;
		nines = nines * 10 + 9;
		count++;
		if (scaled - double(whole) < 1e-6) {
			break;
		}
	} while (count < 6);
	if (int64_t(scaled * 10) % 10 > 5) {
		if (digits == nines) {
			digits = 0;
			r_integer += 1;
		} else {
			digits++;
		}
	}
	char text[8];
	snprintf(text, sizeof(text), ".%0*lld", count, (long long)digits);
	return String(text);
}

String String::num_real(double p_num) {
	if (!std::isfinite(p_num)) {
		return num(p_num);
	}
	bool negative = p_num < 0;
	double value = std::fabs(p_num);
	double integer = std::trunc(value);
	// A value with a fraction is below 2^52, so value - integer is exact.
	String decimals = value == integer ? String(".0") : real_decimals(value - integer, integer);
	String text = num(integer, 0) + decimals;
	return negative ? "-" + text : text;
}

String String::hex_encode_buffer(const uint8_t *p_buffer, int p_len) {
	static const char hex[] = "0123456789abcdef";
	String text;
	if (!p_buffer || p_len <= 0) {
		return text;
	}
	ERR_FAIL_COND_V(p_len > (INT32_MAX - 1) / 2, text);
	if (text.resize(p_len * 2 + 1) != OK) {
		return text;
	}
	CharType *w = text.ptrw();
	for (int i = 0; i < p_len; i++) {
		w[i * 2] = hex[p_buffer[i] >> 4];
		w[i * 2 + 1] = hex[p_buffer[i] & 0xF];
	}
	w[p_len * 2] = 0;
	return text;
}

String String::md5(const uint8_t *p_md5) {
	return hex_encode_buffer(p_md5, 16);
}

String String::humanize_size(uint64_t p_size) {
	static const char *const units[] = { " Bytes", " KB", " MB", " GB", " TB", " PB", " EB" };
	const int last_unit = 6;
	uint64_t unit = 1;
	int index = 0;
	while (index < last_unit && p_size > unit * 1024) {
		unit *= 1024;
		index++;
	}
	if (index == 0) {
		return num_uint64(p_size) + units[0];
	}
	double value = double(p_size) / double(unit);
	int decimals = value < 100 ? 2 : (value < 1024 ? 1 : 0);
	return num(value, decimals) + units[index];
}

String rtos(double p_val) {
	return String::num(p_val);
}

String rtoss(double p_val) {
	return String::num_scientific(p_val);
}

String rtosfix(double p_val) {
	if (p_val == 0.0) {
		return "0";
	}
	return rtoss(p_val);
}

// ---------------------------------------------------------------------------
// Text to numbers

// p_mantissa times ten to the p_exponent, rounded to the nearest double
// (ties to even), subnormals included: infinity above the largest double,
// zero below half the smallest subnormal.
static double scaled_decimal(uint64_t p_mantissa, int p_exponent) {
	char text[48]; // 20 digits, 'e', a sign and 10 digits
	const int length = snprintf(text, sizeof(text), "%llue%d", (unsigned long long)p_mantissa, p_exponent);
	double value = 0.0;
	if (std::from_chars(text, text + length, value).ec == std::errc::result_out_of_range) {
		value = p_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
	}
	return value;
}

// The engine's decimal reader. Skips leading spaces, tabs and newlines, then
// reads an optional sign, digits with at most one '.', and an optional
// exponent ('e' or 'E', optional sign, digits; without digits the number
// ends before the 'e'). At most 18 significant digits are used; the rest
// only move the exponent, whose magnitude is clamped to 511. The value is
// the digits kept times that power of ten, rounded once to the nearest
// double. Without
// any digit the result is 0 and *r_end is p_text.
template <class C>
static double built_in_strtod(const C *p_text, const C **r_end = nullptr) {
	static const int max_exponent = 511;
	// Exponent counts saturate here, far beyond anything the clamp lets through.
	static const int exponent_cap = 100000;

	const C *p = p_text;
	while (*p == ' ' || *p == '\t' || *p == '\n') {
		p++;
	}
	bool negative = *p == '-';
	if (*p == '-' || *p == '+') {
		p++;
	}

	uint64_t mantissa = 0;
	int significant = 0; // digits taken into the mantissa
	int exponent = 0; // power of ten the mantissa stands for
	bool any_digit = false;
	bool seen_point = false;
	for (;; p++) {
		if (*p == '.' && !seen_point) {
			seen_point = true;
			continue;
		}
		if (!is_digit(*p)) {
			break;
		}
		any_digit = true;
		int digit = int(*p - '0');
		if (significant == 0 && digit == 0) { // a leading zero
			if (seen_point && exponent > -exponent_cap) {
				exponent--;
			}
		} else if (significant < 18) {
			mantissa = mantissa * 10 + uint64_t(digit);
			significant++;
			if (seen_point) {
				exponent--;
			}
		} else if (!seen_point && exponent < exponent_cap) {
			exponent++; // an integer digit beyond the precision kept
		}
	}
	if (!any_digit) {
		if (r_end) {
			*r_end = p_text;
		}
		return negative ? -0.0 : 0.0;
	}

	if (*p == 'e' || *p == 'E') {
		const C *q = p + 1;
		bool exponent_negative = *q == '-';
		if (*q == '-' || *q == '+') {
			q++;
		}
		if (is_digit(*q)) {
			int written = 0;
			for (; is_digit(*q); q++) {
				if (written < exponent_cap) {
					written = written * 10 + int(*q - '0');
				}
			}
			exponent += exponent_negative ? -written : written;
			p = q;
		}
	}
	if (r_end) {
		*r_end = p;
	}

	if (exponent > max_exponent || exponent < -max_exponent) {
		ERR_PRINT("Exponent too high");
		exponent = exponent > 0 ? max_exponent : -max_exponent;
	}
	const double value = mantissa != 0 ? scaled_decimal(mantissa, exponent) : 0.0; // zero stays zero, whatever the scale
	return negative ? -value : value;
}

// The reader behind to_int and to_int64: digits accumulate, a '-' met while
// the value is still zero flips the sign, a '.' ends the number and anything
// else is skipped. Reads p_len characters (all when negative) or up to a
// zero. Unsigned arithmetic, so overflow wraps.
template <class U, class C>
static U read_loose_integer(const C *p_str, int p_len) {
	U n = 0;
	bool negative = false;
	for (int i = 0; (p_len < 0 || i < p_len) && p_str[i]; i++) {
		CharType c = CharType(p_str[i]);
		if (c == '.') {
			break;
		}
		if (is_digit(c)) {
			n = n * 10 + U(c - '0');
		} else if (c == '-' && n == 0) {
			negative = !negative;
		}
	}
	return negative ? U(0) - n : n;
}


// The reader behind hex_to_int and hex_to_int64: an optional '-', then "0x"
// when asked for, then hexadecimal digits only; anything else gives 0.
template <class U>
static U read_hex(const String &p_text, bool p_with_prefix) {
	int len = p_text.length();
	const CharType *s = p_text.c_str();
	if (p_with_prefix && len < 3) {
		return 0;
	}
	int i = 0;
	bool negative = s[0] == '-';
	if (negative) {
		i++;
	}
	if (p_with_prefix) {
		if (s[i] != '0' || s[i + 1] != 'x') {
			return 0;
		}
		i += 2;
	}
	U n = 0;
	for (; i < len; i++) {
		int digit = hex_digit(s[i]);
		if (digit < 0) {
			return 0;
		}
		n = n * 16 + U(digit);
	}
	return negative ? U(0) - n : n;
}

int String::to_int() const {
	return int(read_loose_integer<uint32_t>(c_str(), length()));
}

int64_t String::to_int64() const {
	return int64_t(read_loose_integer<uint64_t>(c_str(), length()));
}

int String::to_int(const char *p_str, int p_len) {
	ERR_FAIL_NULL_V(p_str, 0);
	return int(read_loose_integer<uint32_t>(p_str, p_len));
}

int64_t String::to_int(const CharType *p_str, int p_len) {
	ERR_FAIL_NULL_V(p_str, 0);
	int i = 0;
	auto more = [&]() { return (p_len < 0 || i < p_len) && p_str[i]; };
	bool negative = false;
	if (more() && (p_str[0] == '-' || p_str[0] == '+')) {
		negative = p_str[0] == '-';
		i++;
	}
	uint64_t n = 0;
	for (; more() && is_digit(p_str[i]); i++) {
		n = n * 10 + uint64_t(p_str[i] - '0');
	}
	return int64_t(negative ? 0 - n : n);
}

double String::to_double() const {
	return built_in_strtod(c_str());
}

float String::to_float() const {
	return float(to_double());
}

double String::to_double(const char *p_str) {
	ERR_FAIL_NULL_V(p_str, 0.0);
	return built_in_strtod(p_str);
}

double String::to_double(const CharType *p_str, const CharType **r_end) {
	ERR_FAIL_NULL_V(p_str, 0.0);
	return built_in_strtod(p_str, r_end);
}

int String::hex_to_int(bool p_with_prefix) const {
	return int(read_hex<uint32_t>(*this, p_with_prefix));
}

int64_t String::hex_to_int64(bool p_with_prefix) const {
	return int64_t(read_hex<uint64_t>(*this, p_with_prefix));
}

// ---------------------------------------------------------------------------
// Validation

// Index past an optional leading '+' or '-' that is not the whole text.
static int skip_sign(const CharType *p_str, int p_len) {
	return (p_len > 1 && (p_str[0] == '+' || p_str[0] == '-')) ? 1 : 0;
}

bool String::is_numeric() const {
	int len = length();
	const CharType *s = c_str();
	bool any_digit = false;
	bool seen_point = false;
	for (int i = skip_sign(s, len); i < len; i++) {
		if (is_digit(s[i])) {
			any_digit = true;
		} else if (s[i] == '.' && !seen_point) {
			seen_point = true;
		} else {
			return false;
		}
	}
	return any_digit;
}

bool String::is_valid_integer() const {
	int len = length();
	const CharType *s = c_str();
	if (len == 0) {
		return false;
	}
	for (int i = skip_sign(s, len); i < len; i++) {
		if (!is_digit(s[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_float() const {
	int len = length();
	const CharType *s = c_str();
	bool digits_before_exponent = false;
	bool seen_point = false;
	bool seen_exponent = false;
	bool exponent_digits = false;
	bool exponent_sign = false;
	for (int i = skip_sign(s, len); i < len; i++) {
		CharType c = s[i];
		if (is_digit(c)) {
			(seen_exponent ? exponent_digits : digits_before_exponent) = true;
		} else if (c == 'e' && digits_before_exponent && !seen_exponent) {
			seen_exponent = true;
		} else if (c == '.' && !seen_point && !seen_exponent) {
			seen_point = true;
		} else if ((c == '+' || c == '-') && seen_exponent && !exponent_digits && !exponent_sign) {
			exponent_sign = true;
		} else {
			return false;
		}
	}
	return digits_before_exponent;
}

// True when p_len characters are all hexadecimal digits, and there is one.
static bool all_hex_digits(const CharType *p_str, int p_len) {
	for (int i = 0; i < p_len; i++) {
		if (hex_digit(p_str[i]) < 0) {
			return false;
		}
	}
	return p_len > 0;
}

bool String::is_valid_hex_number(bool p_with_prefix) const {
	int len = length();
	const CharType *s = c_str();
	int i = (len > 0 && s[0] == '-') ? 1 : 0;
	if (p_with_prefix) {
		if (len - i < 3 || s[i] != '0' || s[i + 1] != 'x') {
			return false;
		}
		i += 2;
	}
	return all_hex_digits(s + i, len - i);
}

bool String::is_valid_html_color() const {
	int len = length();
	const CharType *s = c_str();
	int from = (len > 0 && s[0] == '#') ? 1 : 0;
	int digits = len - from;
	return (digits == 3 || digits == 4 || digits == 6 || digits == 8) && all_hex_digits(s + from, digits);
}

bool String::is_valid_identifier() const {
	int len = length();
	const CharType *s = c_str();
	if (len == 0 || is_digit(s[0])) {
		return false;
	}
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
		if (!letter && !is_digit(c) && c != '_') {
			return false;
		}
	}
	return true;
}

// Four dot-separated decimal numbers of 1 to 3 digits, each up to 255.
static bool is_valid_ipv4(const CharType *p_str, int p_len) {
	int parts = 0;
	int i = 0;
	while (true) {
		int value = 0;
		int digits = 0;
		for (; i < p_len && is_digit(p_str[i]) && digits < 4; i++, digits++) {
			value = value * 10 + int(p_str[i] - '0');
		}
		if (digits == 0 || digits > 3 || value > 255) {
			return false;
		}
		parts++;
		if (i == p_len) {
			return parts == 4;
		}
		if (p_str[i] != '.' || parts == 4) {
			return false;
		}
		i++;
	}
}

// Colon-separated groups of 1 to 4 hexadecimal digits: eight of them, or
// fewer with one "::" standing for the missing ones. The last two groups may
// be written as a dotted IPv4 address.
static bool is_valid_ipv6(const CharType *p_str, int p_len) {
	int groups = 0;
	bool compressed = false;
	int i = 0;
	if (p_len >= 2 && p_str[0] == ':' && p_str[1] == ':') {
		compressed = true;
		i = 2;
	}
	while (i < p_len) {
		int start = i;
		while (i < p_len && i - start < 5 && hex_digit(p_str[i]) >= 0) {
			i++;
		}
		if (i < p_len && p_str[i] == '.') {
			if (!is_valid_ipv4(p_str + start, p_len - start)) {
				return false;
			}
			groups += 2;
			break;
		}
		if (i == start || i - start > 4) {
			return false;
		}
		groups++;
		if (i == p_len) {
			break;
		}
		if (p_str[i] != ':' || i + 1 == p_len) {
			return false;
		}
		i++;
		if (p_str[i] == ':') {
			if (compressed) {
				return false;
			}
			compressed = true;
			i++;
		}
	}
	return compressed ? groups < 8 : groups == 8;
}

bool String::is_valid_ip_address() const {
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		if (s[i] == ':') {
			return is_valid_ipv6(s, len);
		}
	}
	return is_valid_ipv4(s, len);
}

// ---------------------------------------------------------------------------
// Digests of the UTF-8 text

static bool md5_digest(const String &p_text, uint8_t (&r_digest)[16]) {
	CharString bytes = p_text.utf8();
	int err = mbedtls_md5_ret(reinterpret_cast<const unsigned char *>(bytes.get_data()), size_t(bytes.length()), r_digest);
	ERR_FAIL_COND_V(err != 0, false);
	return true;
}

static bool sha256_digest(const String &p_text, uint8_t (&r_digest)[32]) {
	CharString bytes = p_text.utf8();
	int err = mbedtls_sha256_ret(reinterpret_cast<const unsigned char *>(bytes.get_data()), size_t(bytes.length()), r_digest, 0);
	ERR_FAIL_COND_V(err != 0, false);
	return true;
}

template <size_t N>
static Vector<uint8_t> digest_vector(const uint8_t (&p_digest)[N]) {
	Vector<uint8_t> bytes;
	if (bytes.resize(int(N)) == OK) {
		memcpy(bytes.ptrw(), p_digest, N);
	}
	return bytes;
}

String String::md5_text() const {
	uint8_t digest[16];
	return md5_digest(*this, digest) ? hex_encode_buffer(digest, 16) : String();
}

String String::sha256_text() const {
	uint8_t digest[32];
	return sha256_digest(*this, digest) ? hex_encode_buffer(digest, 32) : String();
}

Vector<uint8_t> String::md5_buffer() const {
	uint8_t digest[16];
	return md5_digest(*this, digest) ? digest_vector(digest) : Vector<uint8_t>();
}

Vector<uint8_t> String::sha256_buffer() const {
	uint8_t digest[32];
	return sha256_digest(*this, digest) ? digest_vector(digest) : Vector<uint8_t>();
}
