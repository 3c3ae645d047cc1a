// Text operations on hostile input. The first byte holds options; the rest
// is a text and a pattern separated by the first zero byte, each byte one
// character (bytes 0x80-0xFF become U+0080-U+00FF). Besides running the
// operations under the sanitizers, results are checked against simple
// reference answers.

#include "core/print_string.h"
#include "core/ustring.h"

#include <cstdint>
#include <cstring>
#include <vector>

static String from_bytes(const uint8_t *p_bytes, size_t p_len) {
	std::vector<CharType> chars(p_bytes, p_bytes + p_len);
	return String(chars.data(), int(chars.size()));
}

static void check(bool p_ok) {
	if (!p_ok) {
		__builtin_trap();
	}
}

// Whole-text wild-card match by dynamic programming over prefixes.
static bool reference_match(const String &p_text, const String &p_pattern) {
	int n = p_text.length();
	int m = p_pattern.length();
	std::vector<char> row(n + 1, 0);
	row[0] = 1;
	for (int j = 0; j < m; j++) {
		std::vector<char> next(n + 1, 0);
		CharType p = p_pattern[j];
		for (int i = 0; i <= n; i++) {
			if (p == '*') {
				next[i] = row[i] || (i > 0 && next[i - 1]);
			} else if (i > 0) {
				next[i] = row[i - 1] && (p == '?' || p == p_text[i - 1]);
			}
		}
		row.swap(next);
	}
	return row[n];
}

static int reference_find(const String &p_text, const String &p_pattern) {
	int m = p_pattern.length();
	for (int i = 0; m > 0 && i + m <= p_text.length(); i++) {
		if (memcmp(p_text.ptr() + i, p_pattern.ptr(), m * sizeof(CharType)) == 0) {
			return i;
		}
	}
	return -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	_print_line_enabled = false; // invalid UTF-8 after decoding is reported
	_print_error_enabled = false;
	uint8_t options = p_data[0];
	const uint8_t *rest = p_data + 1;
	size_t rest_len = p_size - 1;
	const uint8_t *zero = static_cast<const uint8_t *>(memchr(rest, 0, rest_len));
	size_t text_len = zero ? size_t(zero - rest) : rest_len;
	String text = from_bytes(rest, text_len);
	String pattern = zero ? from_bytes(zero + 1, rest_len - text_len - 1) : String();

	bool matched = text.match(pattern);
	text.matchn(pattern);
	if (int64_t(text.length()) * pattern.length() <= 200000) {
		check(matched == reference_match(text, pattern));
	}
	check(text.find(pattern) == reference_find(text, pattern));

	bool allow_empty = options & 1;
	int maxsplit = options >> 4;
	Vector<String> pieces = text.split(pattern, allow_empty, maxsplit);
	Vector<String> rpieces = text.rsplit(pattern, allow_empty, maxsplit);
	if (allow_empty && maxsplit == 0 && !pattern.empty()) {
		// Both directions find the most non-overlapping occurrences.
		check(pattern.join(pieces) == text);
		check(pattern.join(rpieces) == text);
		check(rpieces.size() == pieces.size());
	}
	text.get_slice(pattern, options & 7);

	String simple = text.simplify_path();
	check(simple.simplify_path() == simple);

	check(text.c_escape().c_unescape() == text);
	text.c_unescape();
	check(text.xml_escape(options & 2).xml_unescape() == text);
	text.xml_unescape();
	text.percent_decode();
	text.http_unescape();
	return 0;
}
