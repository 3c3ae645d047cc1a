// Editing text: insertion, removal, replacement, trimming, padding, case
// styles and layout. Results are built in one allocation; a position out of
// range leaves the text unchanged.

#include "core/string_builder.h"
#include "core/substring_finder.h"
#include "core/ustring.h"

#include <algorithm>
#include <cstring>

// Control characters and the space.
static bool is_blank(CharType p_char) {
	return uint32_t(p_char) <= 32;
}

static bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

static bool is_space_or_tab(CharType p_char) {
	return p_char == ' ' || p_char == '\t';
}

// Letters with a case: an upper-case letter has a lower-case partner in the
// case table and the other way round.
static bool is_upper(CharType p_char) {
	return String::char_lowercase(p_char) != p_char;
}

static bool is_lower(CharType p_char) {
	return String::char_uppercase(p_char) != p_char;
}

// ---------------------------------------------------------------------------
// Insertion, removal and replacement

String String::insert(int p_at_pos, const String &p_string) const {
	int len = length();
	if (p_at_pos < 0 || p_at_pos > len || p_string.empty()) {
		return *this;
	}
	StringBuilder out(int64_t(len) + p_string.length());
	out.append(ptr(), p_at_pos);
	out.append(p_string);
	out.append(ptr() + p_at_pos, len - p_at_pos);
	return out.finish();
}

void String::erase(int p_pos, int p_chars) {
	int len = length();
	if (p_pos < 0 || p_pos >= len || p_chars <= 0) {
		return;
	}
	p_chars = std::min(p_chars, len - p_pos);
	int left = len - p_chars;
	if (left == 0) {
		clear();
		return;
	}
	CharType *w = ptrw();
	memmove(w + p_pos, w + p_pos + p_chars, size_t(left - p_pos) * sizeof(CharType));
	resize(left + 1);
	ptrw()[left] = 0;
}

// Replaces the first p_limit occurrences (all when p_limit is 0), found left
// to right without overlapping. One finder serves every occurrence: the
// text is scanned once to count them and once to build the result.
static String replace_occurrences(const String &p_text, const String &p_key, const String &p_with, bool p_nocase, int p_limit) {
	SubstringFinder finder(p_key, p_nocase);
	const CharType *s = p_text.ptr();
	int len = p_text.length();
	int key_len = finder.length();
	int first = finder.find_in(s, len, 0);
	if (first < 0) {
		return p_text;
	}
	int count = 1;
	for (int at = first; count != p_limit && (at = finder.find_in(s, len, at + key_len)) >= 0;) {
		count++;
	}
	StringBuilder out(int64_t(len) + int64_t(count) * (p_with.length() - key_len));
	int from = 0;
	int at = first;
	for (int i = 0; i < count; i++) {
		if (i > 0) {
			at = finder.find_in(s, len, from);
		}
		out.append(s + from, at - from);
		out.append(p_with);
		from = at + key_len;
	}
	out.append(s + from, len - from);
	return out.finish();
}

String String::replace(const String &p_key, const String &p_with) const {
	return replace_occurrences(*this, p_key, p_with, false, 0);
}

String String::replace(const char *p_key, const char *p_with) const {
	return replace_occurrences(*this, String(p_key), String(p_with), false, 0);
}

String String::replace_first(const String &p_key, const String &p_with) const {
	return replace_occurrences(*this, p_key, p_with, false, 1);
}

String String::replacen(const String &p_key, const String &p_with) const {
	return replace_occurrences(*this, p_key, p_with, true, 0);
}

// ---------------------------------------------------------------------------
// Trimming

String String::strip_edges(bool p_left, bool p_right) const {
	int len = length();
	int begin = 0;
	int end = len;
	if (p_left) {
		while (begin < len && is_blank(ptr()[begin])) {
			begin++;
		}
	}
	if (p_right) {
		while (end > begin && is_blank(ptr()[end - 1])) {
			end--;
		}
	}
	return substr(begin, end - begin);
}

// Removes every control character (codes below 32), wherever it stands.
String String::strip_escapes() const {
	int len = length();
	StringBuilder out(len);
	for (int i = 0; i < len; i++) {
		CharType c = ptr()[i];
		if (uint32_t(c) >= 32) {
			out.append(c);
		}
	}
	return out.finish();
}

// Membership in a set of characters: a short set is scanned, a long one is
// sorted once and searched by halves, so stripping stays near-linear.
namespace {
class CharSet {
	static constexpr int SCAN_MAX = 16; // sets up to this size are scanned
	String _chars; // the members, sorted when the set is long

public:
	explicit CharSet(const String &p_chars) : _chars(p_chars) {
		if (_chars.length() > SCAN_MAX) {
			CharType *w = _chars.ptrw();
			std::sort(w, w + _chars.length());
		}
	}
	bool has(CharType p_char) const {
		const CharType *c = _chars.ptr();
		int n = _chars.length();
		if (n > SCAN_MAX) {
			return std::binary_search(c, c + n, p_char);
		}
		return std::find(c, c + n, p_char) != c + n;
	}
};
} // namespace

String String::lstrip(const String &p_chars) const {
	CharSet set(p_chars);
	int len = length();
	int begin = 0;
	while (begin < len && set.has(ptr()[begin])) {
		begin++;
	}
	return substr(begin);
}

String String::rstrip(const String &p_chars) const {
	CharSet set(p_chars);
	int end = length();
	while (end > 0 && set.has(ptr()[end - 1])) {
		end--;
	}
	return left(end);
}

String String::trim_prefix(const String &p_prefix) const {
	return begins_with(p_prefix) ? substr(p_prefix.length()) : *this;
}

String String::trim_suffix(const String &p_suffix) const {
	return ends_with(p_suffix) ? left(length() - p_suffix.length()) : *this;
}

// ---------------------------------------------------------------------------
// Padding

// Adds whole copies of p_fill until the text is at least p_min_length long.
// A length beyond what a String can hold is reported and changes nothing.
static String pad(const String &p_text, int p_min_length, const String &p_fill, bool p_at_left) {
	int len = p_text.length();
	int fill_len = p_fill.length();
	if (len >= p_min_length || fill_len == 0) {
		return p_text;
	}
	int64_t copies = (int64_t(p_min_length) - len + fill_len - 1) / fill_len;
	StringBuilder out(len + copies * fill_len);
	if (out.failed()) {
		return p_text;
	}
	if (!p_at_left) {
		out.append(p_text);
	}
	for (int64_t i = 0; i < copies; i++) {
		out.append(p_fill);
	}
	if (p_at_left) {
		out.append(p_text);
	}
	return out.finish();
}

String String::lpad(int p_min_length, const String &p_character) const {
	return pad(*this, p_min_length, p_character, true);
}

String String::rpad(int p_min_length, const String &p_character) const {
	return pad(*this, p_min_length, p_character, false);
}

static String zeros(int p_count) {
	return pad(String(), p_count, "0", true);
}

// Pads the integer part with leading zeros to p_digits digits. The zeros go
// after any sign in front; a text with neither digits nor a '.' in its
// integer part is left alone.
String String::pad_zeros(int p_digits) const {
	int len = length();
	int end = find_char('.');
	if (end < 0) {
		end = len;
	}
	int begin = 0;
	while (begin < end && !is_digit(ptr()[begin])) {
		begin++;
	}
	if (begin == end && end == len) {
		return *this;
	}
	int have = end - begin;
	if (have >= p_digits) {
		return *this;
	}
	return insert(begin, zeros(p_digits - have));
}

// Gives exactly p_digits decimals: extra ones are cut off (not rounded),
// missing ones are zeros, and with no decimals the '.' goes too.
String String::pad_decimals(int p_digits) const {
	int dot = find_char('.');
	if (p_digits <= 0) {
		return dot < 0 ? *this : left(dot);
	}
	if (dot < 0) {
		return *this + "." + zeros(p_digits);
	}
	int have = length() - dot - 1;
	if (have >= p_digits) {
		return left(dot + 1 + p_digits);
	}
	return *this + zeros(p_digits - have);
}

// ---------------------------------------------------------------------------
// Case styles

// Words of "camelCase", "PascalCase" and "HTTPRequest" get an underscore in
// front: an upper-case letter starts a word after a lower-case letter, and
// after an upper-case letter or a digit when a lower-case letter follows it.
// Digits stay with the word before them ("Node2D" -> "node2d").
String String::camelcase_to_underscore(bool p_lowercase) const {
	int len = length();
	const CharType *s = ptr();
	StringBuilder out(2 * int64_t(len));
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (i > 0 && is_upper(c)) {
			CharType prev = s[i - 1];
			bool next_lower = i + 1 < len && is_lower(s[i + 1]);
			if (is_lower(prev) || ((is_upper(prev) || is_digit(prev)) && next_lower)) {
				out.append('_');
			}
		}
		out.append(p_lowercase ? String::char_lowercase(c) : c);
	}
	return out.finish();
}

// "snake_case_name" and "camelCaseName" give "Snake Case Name": words are
// found as by camelcase_to_underscore, separated by one space, and each
// starts with an upper-case letter.
String String::capitalize() const {
	String words = camelcase_to_underscore(true);
	StringBuilder out(words.length());
	bool word_start = true;
	bool any = false;
	for (int i = 0; i < words.length(); i++) {
		CharType c = words[i];
		if (c == '_' || is_blank(c)) {
			word_start = true;
			continue;
		}
		if (word_start) {
			if (any) {
				out.append(' ');
			}
			c = char_uppercase(c);
			word_start = false;
		}
		any = true;
		out.append(c);
	}
	return out.finish();
}

// ---------------------------------------------------------------------------
// Layout

// End of the line starting at p_from: the next '\n' or the end of the text.
static int line_end(const String &p_text, int p_from) {
	int at = p_text.find_char('\n', p_from);
	return at < 0 ? p_text.length() : at;
}

// A line holding only spaces, tabs and a carriage return has no text.
static bool line_has_text(const CharType *p_line, int p_len) {
	for (int i = 0; i < p_len; i++) {
		if (!is_space_or_tab(p_line[i]) && p_line[i] != '\r') {
			return true;
		}
	}
	return false;
}

static int indent_length(const CharType *p_line, int p_len) {
	int i = 0;
	while (i < p_len && is_space_or_tab(p_line[i])) {
		i++;
	}
	return i;
}

// Removes the indentation (spaces and tabs) that every line with text has
// in common. Lines without text keep only their line ending.
String String::dedent() const {
	int len = length();
	const CharType *s = ptr();
	const CharType *common = nullptr; // indentation of the first line with text
	int common_len = 0;
	for (int from = 0; from < len; from = line_end(*this, from) + 1) {
		int line_len = line_end(*this, from) - from;
		if (!line_has_text(s + from, line_len)) {
			continue;
		}
		int indent = indent_length(s + from, line_len);
		if (!common) {
			common = s + from;
			common_len = indent;
		}
		int same = 0;
		while (same < common_len && same < indent && common[same] == s[from + same]) {
			same++;
		}
		common_len = same;
	}
	StringBuilder out(len);
	for (int from = 0; from < len; from = line_end(*this, from) + 1) {
		int end = line_end(*this, from);
		if (line_has_text(s + from, end - from)) {
			out.append(s + from + common_len, end - from - common_len);
		} else if (end > from && s[end - 1] == '\r') {
			out.append('\r');
		}
		if (end < len) {
			out.append('\n');
		}
	}
	return out.finish();
}

// Breaks lines longer than p_chars_per_line: at the last space or tab that
// fits (the space itself is dropped), or, when a word alone is too long,
// right at the limit. Existing line breaks stay.
String String::word_wrap(int p_chars_per_line) const {
	int len = length();
	if (p_chars_per_line <= 0 || len == 0) {
		return *this;
	}
	const CharType *s = ptr();
	StringBuilder out(int64_t(len) + len / p_chars_per_line + 1);
	int line = 0; // start of the current line
	int space = -1; // last space or tab in the current line
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (c == '\n') {
			out.append(s + line, i + 1 - line);
			line = i + 1;
			space = -1;
			continue;
		}
		if (i - line >= p_chars_per_line) {
			int cut = is_space_or_tab(c) ? i : (space > line ? space : -1);
			if (cut >= 0) {
				out.append(s + line, cut - line);
				line = cut + 1;
			} else {
				out.append(s + line, i - line);
				line = i;
			}
			out.append('\n');
			space = -1;
			if (line > i) {
				continue;
			}
		}
		if (is_space_or_tab(c)) {
			space = i;
		}
	}
	out.append(s + line, len - line);
	return out.finish();
}

String String::quote(const String &p_quotechar) const {
	StringBuilder out(int64_t(length()) + 2 * int64_t(p_quotechar.length()));
	out.append(p_quotechar);
	out.append(*this);
	out.append(p_quotechar);
	return out.finish();
}

String String::unquote() const {
	return is_quoted() ? substr(1, length() - 2) : *this;
}
