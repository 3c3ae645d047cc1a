#pragma once

// Text. String holds one 32-bit code point per element in a copy-on-write
// buffer that always ends with one zero element; CharString holds 8-bit
// bytes (UTF-8 or ASCII) with the same rule. Indices are character indices
// and "not found" is -1. Every operation returns a new value.

#include "core/cowdata.h"
#include "core/typedefs.h"
#include "core/vector.h"

class CharString {
	CowData<char> _cowdata; // bytes plus one trailing zero, or empty

public:
	_FORCE_INLINE_ char *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ const char *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ Error resize(int p_size) { return _cowdata.resize(p_size); }
	_FORCE_INLINE_ char get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, char p_elem) { _cowdata.set(p_index, p_elem); }
	// Bytes without the trailing zero.
	int length() const { return size() ? size() - 1 : 0; }
	// Never null: an empty CharString gives "".
	const char *get_data() const { return size() ? ptr() : ""; }

	CharString() {}
	CharString(const char *p_cstr);
	CharString(const char *p_bytes, int p_len);
	CharString &operator+=(char p_char);
	bool operator<(const CharString &p_right) const;
	bool operator==(const CharString &p_right) const;
};

struct FormatArg;
struct FormatPair;

class String {
	CowData<CharType> _cowdata; // characters plus one trailing zero, or empty
	static const CharType _null; // what c_str() of an empty string points to

	void copy_from(const char *p_cstr);
	void copy_from(const CharType *p_wstr, int p_len);
	void copy_from(CharType p_char);

public:
	enum { npos = -1 };

	_FORCE_INLINE_ CharType *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ const CharType *ptr() const { return _cowdata.ptr(); }
	// Buffer size including the trailing zero (0 when empty).
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ Error resize(int p_size) { return _cowdata.resize(p_size); }
	_FORCE_INLINE_ CharType get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, CharType p_char) { _cowdata.set(p_index, p_char); }
	// Character at p_index; the trailing zero may be read at index length().
	_FORCE_INLINE_ const CharType &operator[](int p_index) const {
		if (unlikely(p_index == size())) {
			return _null;
		}
		return _cowdata.get(p_index);
	}
	_FORCE_INLINE_ int length() const {
		int s = size();
		return s ? s - 1 : 0;
	}
	_FORCE_INLINE_ bool empty() const { return length() == 0; }
	_FORCE_INLINE_ const CharType *c_str() const { return size() ? ptr() : &_null; }
	void clear() { resize(0); }
	// Removes the character at p_index.
	void remove(int p_index) { _cowdata.remove(p_index); }

	// --- Construction and conversion ---
	String() {}
	String(const String &p_str) = default;
	String(String &&p_str) = default;
	String &operator=(const String &p_str) = default;
	String &operator=(String &&p_str) = default;
	String(const char *p_cstr); // each byte becomes one character (ASCII)
	String(const CharType *p_wstr, int p_len = -1);
	String(CharType p_char);
	static String chr(CharType p_char);

	CharString ascii(bool p_allow_extended = false) const;
	CharString utf8() const;
	// Replaces the text with decoded UTF-8; true on error (p_len -1: up to the zero byte).
	bool parse_utf8(const char *p_utf8, int p_len = -1);
	static String utf8(const char *p_utf8, int p_len = -1);

	// --- Comparison and hashing ---
	bool operator==(const String &p_str) const;
	bool operator!=(const String &p_str) const { return !(*this == p_str); }
	bool operator==(const char *p_cstr) const;
	bool operator!=(const char *p_cstr) const { return !(*this == p_cstr); }
	bool operator==(const CharType *p_wstr) const;
	bool operator!=(const CharType *p_wstr) const { return !(*this == p_wstr); }
	bool operator<(const String &p_str) const;
	bool operator<(const char *p_cstr) const;
	bool operator<(const CharType *p_wstr) const;
	bool operator<=(const String &p_str) const { return !(p_str < *this); }
	bool operator>(const String &p_str) const { return p_str < *this; }
	bool operator>=(const String &p_str) const { return !(*this < p_str); }
	signed char casecmp_to(const String &p_str) const;
	signed char nocasecmp_to(const String &p_str) const;
	signed char naturalnocasecmp_to(const String &p_str) const;
	float similarity(const String &p_str) const;
	Vector<String> bigrams() const;

	static uint32_t hash(const CharType *p_wstr, int p_len);
	static uint32_t hash(const CharType *p_wstr);
	static uint32_t hash(const char *p_cstr, int p_len);
	static uint32_t hash(const char *p_cstr);
	uint32_t hash() const;
	uint64_t hash64() const;

	// --- Concatenation ---
	String operator+(const String &p_str) const;
	String operator+(CharType p_char) const;
	String &operator+=(const String &p_str);
	String &operator+=(CharType p_char);
	String &operator+=(const char *p_cstr);
	String &operator+=(const CharType *p_wstr);

	// --- Search ---
	int find(const String &p_str, int p_from = 0) const;
	int find(const char *p_cstr, int p_from = 0) const;
	int find_char(CharType p_char, int p_from = 0) const;
	int findn(const String &p_str, int p_from = 0) const;
	int rfind(const String &p_str, int p_from = -1) const;
	int rfindn(const String &p_str, int p_from = -1) const;
	int find_last(const String &p_str) const;
	int findmk(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
	bool begins_with(const String &p_str) const;
	bool begins_with(const char *p_cstr) const;
	bool ends_with(const String &p_str) const;
	bool is_enclosed_in(const String &p_str) const;
	bool is_subsequence_of(const String &p_str) const;
	bool is_subsequence_ofi(const String &p_str) const;
	bool is_quoted() const;
	bool match(const String &p_wildcard) const;
	bool matchn(const String &p_wildcard) const;
	CharType ord_at(int p_idx) const;

	// --- Slicing ---
	String substr(int p_from, int p_chars = -1) const;
	String left(int p_pos) const;
	String right(int p_pos) const;
	String get_slice(const String &p_splitter, int p_slice) const;
	String get_slicec(CharType p_splitter, int p_slice) const;
	int get_slice_count(const String &p_splitter) const;
	Vector<String> split(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
	Vector<String> rsplit(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
	Vector<String> split_spaces() const;
	Vector<float> split_floats(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<float> split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;
	Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<int> split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;
	String join(const Vector<String> &p_parts) const;

	// --- Editing ---
	String insert(int p_at_pos, const String &p_string) const;
	void erase(int p_pos, int p_chars);
	String replace(const String &p_key, const String &p_with) const;
	String replace(const char *p_key, const char *p_with) const;
	String replace_first(const String &p_key, const String &p_with) const;
	String replacen(const String &p_key, const String &p_with) const;
	String strip_edges(bool p_left = true, bool p_right = true) const;
	String strip_escapes() const;
	String lstrip(const String &p_chars) const;
	String rstrip(const String &p_chars) const;
	String trim_prefix(const String &p_prefix) const;
	String trim_suffix(const String &p_suffix) const;
	String lpad(int p_min_length, const String &p_character = " ") const;
	String rpad(int p_min_length, const String &p_character = " ") const;
	String pad_zeros(int p_digits) const;
	String pad_decimals(int p_digits) const;
	static CharType char_uppercase(CharType p_char);
	static CharType char_lowercase(CharType p_char);
	String to_upper() const;
	String to_lower() const;
	String capitalize() const;
	String camelcase_to_underscore(bool p_lowercase = true) const;
	String dedent() const;
	String word_wrap(int p_chars_per_line) const;
	String quote(const String &p_quotechar = "\"") const;
	String unquote() const;

	// --- Paths ---
	bool is_abs_path() const;
	bool is_rel_path() const;
	bool is_resource_file() const;
	String get_base_dir() const;
	String get_file() const;
	String get_basename() const;
	String get_extension() const;
	String plus_file(const String &p_file) const;
	String path_to(const String &p_path) const;
	String path_to_file(const String &p_path) const;
	String simplify_path() const;

	// --- Numbers ---
	static String num(double p_num, int p_decimals = -1);
	static String num_scientific(double p_num);
	static String num_real(double p_num);
	static String num_int64(int64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
	static String num_uint64(uint64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
	static String md5(const uint8_t *p_md5);
	static String hex_encode_buffer(const uint8_t *p_buffer, int p_len);
	static String humanize_size(uint64_t p_size);
	// Integer readers wrap silently on overflow (modulo 2^32 or 2^64).
	// to_int reads the digits before the first '.', skipping anything else; a
	// '-' met while the value is still 0 flips the sign.
	int to_int() const;
	int64_t to_int64() const;
	static int to_int(const char *p_str, int p_len = -1);
	// Reads an optional sign and the digits that follow it, nothing more.
	static int64_t to_int(const CharType *p_str, int p_len = -1);
	double to_double() const;
	float to_float() const;
	static double to_double(const char *p_str);
	// Reads one decimal number; r_end (when given) receives where it ended.
	static double to_double(const CharType *p_str, const CharType **r_end = nullptr);
	int hex_to_int(bool p_with_prefix = true) const;
	int64_t hex_to_int64(bool p_with_prefix = true) const;
	bool is_numeric() const;
	bool is_valid_integer() const;
	bool is_valid_float() const;
	bool is_valid_hex_number(bool p_with_prefix) const;
	bool is_valid_html_color() const;
	bool is_valid_identifier() const;
	bool is_valid_ip_address() const;

	// --- Escaping ---
	String c_escape() const;
	String c_escape_multiline() const;
	String c_unescape() const;
	String json_escape() const;
	String xml_escape(bool p_escape_quotes = false) const;
	String xml_unescape() const;
	String http_escape() const;
	String http_unescape() const;
	String percent_encode() const;
	String percent_decode() const;

	// --- Formatting ---
	// The % operator of the dynamic value. On success *r_error is false and
	// the formatted text is returned; on failure *r_error is true and the
	// message is returned instead. Widths and precisions above 65536 fail.
	String sprintf(const Vector<FormatArg> &p_values, bool *r_error) const;
	// Replaces placeholders: "{_}" with "_" standing for each pair's key.
	String format(const Vector<FormatPair> &p_pairs, const String &p_placeholder = "{_}") const;

	// --- Digests ---
	String md5_text() const;
	String sha256_text() const;
	Vector<uint8_t> md5_buffer() const;
	Vector<uint8_t> sha256_buffer() const;
};

// A value handed to String::sprintf, as the formatter sees it. Numbers keep
// their kind for the numeric directives; `text` is the value's ordinary text
// form, used by %s. The dynamic value converts itself into this shape.
struct FormatArg {
	enum Kind {
		INT, // integer: `i` holds it
		REAL, // real: `r` holds it
		STRING, // text: %c accepts it when one character long
		OTHER, // anything else: only %s accepts it
	};
	Kind kind = OTHER; // what the value is
	int64_t i = 0; // value of an INT
	double r = 0.0; // value of a REAL
	String text; // the value as text (numbers need none: %s makes theirs)
};

// One replacement for String::format: a [key, value] pair, or a plain value
// that stands for its index in the list it came from.
struct FormatPair {
	bool keyed = false; // false: a plain value, `key` holds its index
	String key; // key text (or the index as text)
	String value; // replacement text
};

bool operator==(const char *p_cstr, const String &p_str);
bool operator==(const CharType *p_wstr, const String &p_str);
bool operator!=(const char *p_cstr, const String &p_str);
String operator+(const char *p_cstr, const String &p_str);
String operator+(CharType p_char, const String &p_str);

// The value of a hexadecimal digit, or -1.
int hex_digit(CharType p_char);

String itos(int64_t p_val);
String rtos(double p_val);
String rtoss(double p_val);
String rtosfix(double p_val);

// Lets std::unordered_map and friends key by String.
struct StringHasher {
	size_t operator()(const String &p_str) const { return p_str.hash(); }
};
