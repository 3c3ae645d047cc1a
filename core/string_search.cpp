// Searching, slicing and splitting text. Every index is checked first: an
// index out of range gives -1, an empty text or an empty list, never the
// fatal index report.

#include "core/string_builder.h"
#include "core/substring_finder.h"
#include "core/ustring.h"

#include <algorithm>
#include <cstring>

static CharType same_char(CharType p_char) {
	return p_char;
}

static CharType upper_char(CharType p_char) {
	return String::char_uppercase(p_char);
}

// Control characters and the space.
static bool is_blank(CharType p_char) {
	return uint32_t(p_char) <= 32;
}

// ---------------------------------------------------------------------------
// Search

int String::find(const String &p_str, int p_from) const {
	return SubstringFinder(p_str).find_in(ptr(), length(), p_from);
}

int String::find(const char *p_cstr, int p_from) const {
	return find(String(p_cstr), p_from);
}

int String::find_char(CharType p_char, int p_from) const {
	int len = length();
	const CharType *s = ptr();
	for (int i = p_from < 0 ? len : p_from; i < len; i++) {
		if (s[i] == p_char) {
			return i;
		}
	}
	return -1;
}

int String::findn(const String &p_str, int p_from) const {
	return SubstringFinder(p_str, true).find_in(ptr(), length(), p_from);
}

// Last match of p_str starting at or before p_from (-1 or anything beyond
// the last possible start: anywhere).
static int rfind_in(const String &p_text, const String &p_str, int p_from, bool p_nocase) {
	int limit = p_text.length() - p_str.length();
	if (p_str.empty() || limit < 0) {
		return -1;
	}
	if (p_from < 0 || p_from > limit) {
		p_from = limit;
	}
	return SubstringFinder(p_str, p_nocase, SubstringFinder::BACKWARD).rfind_in(p_text.ptr(), p_from);
}

int String::rfind(const String &p_str, int p_from) const {
	return rfind_in(*this, p_str, p_from, false);
}

int String::rfindn(const String &p_str, int p_from) const {
	return rfind_in(*this, p_str, p_from, true);
}

int String::find_last(const String &p_str) const {
	return rfind(p_str);
}

int String::findmk(const Vector<String> &p_keys, int p_from, int *r_key) const {
	int len = length();
	int best = -1;
	int best_key = -1;
	for (int k = 0; k < p_keys.size(); k++) {
		const String &key = p_keys[k];
		if (key.empty()) {
			continue;
		}
		// A later key only counts when it starts before the best match so
		// far (on a tie the earlier key wins), so the scan stops there.
		int limit = best < 0 ? len : std::min(len, best - 1 + key.length());
		int at = SubstringFinder(key).find_in(ptr(), limit, p_from);
		if (at >= 0) {
			best = at;
			best_key = k;
		}
	}
	if (r_key) {
		*r_key = best_key;
	}
	return best;
}

bool String::begins_with(const String &p_str) const {
	int m = p_str.length();
	return m <= length() && (m == 0 || memcmp(ptr(), p_str.ptr(), m * sizeof(CharType)) == 0);
}

bool String::begins_with(const char *p_cstr) const {
	const CharType *s = c_str();
	for (int i = 0; p_cstr[i]; i++) {
		if (s[i] != CharType(static_cast<unsigned char>(p_cstr[i]))) {
			return false; // also stops at the end of this text
		}
	}
	return true;
}

bool String::ends_with(const String &p_str) const {
	int m = p_str.length();
	int len = length();
	return m <= len && (m == 0 || memcmp(ptr() + len - m, p_str.ptr(), m * sizeof(CharType)) == 0);
}

// The enclosing text must appear twice without overlapping, so a lone
// quote is not a quoted empty text.
bool String::is_enclosed_in(const String &p_str) const {
	return length() >= 2 * p_str.length() && begins_with(p_str) && ends_with(p_str);
}

template <class Fold>
static bool subsequence_of(const String &p_needle, const String &p_text, Fold p_fold) {
	int n = p_needle.length();
	int len = p_text.length();
	int at = 0;
	for (int i = 0; i < len && at < n; i++) {
		if (p_fold(p_text[i]) == p_fold(p_needle[at])) {
			at++;
		}
	}
	return at == n;
}

bool String::is_subsequence_of(const String &p_str) const {
	return subsequence_of(*this, p_str, same_char);
}

bool String::is_subsequence_ofi(const String &p_str) const {
	return subsequence_of(*this, p_str, upper_char);
}

bool String::is_quoted() const {
	return is_enclosed_in("\"") || is_enclosed_in("'");
}

// Whole-text match where '*' stands for any run of characters and '?' for
// exactly one. Both texts are walked once, remembering only the last '*'
// seen: on a mismatch that '*' takes one more character and matching
// resumes right after it. Earlier stars never need to be revisited, since
// the last one can absorb whatever they could, so the work is bounded by
// text length times pattern length, without recursion.
template <class Fold>
static bool wildcard_match(const String &p_text, const String &p_pattern, Fold p_fold) {
	int len = p_text.length();
	int plen = p_pattern.length();
	int t = 0;
	int p = 0;
	int star = -1; // position of the last '*' in the pattern
	int resume = 0; // text position that '*' has absorbed up to
	while (t < len) {
		if (p < plen && p_pattern[p] == '*') {
			star = p++;
			resume = t;
		} else if (p < plen && (p_pattern[p] == '?' || p_fold(p_pattern[p]) == p_fold(p_text[t]))) {
			p++;
			t++;
		} else if (star >= 0) {
			p = star + 1;
			t = ++resume;
		} else {
			return false;
		}
	}
	while (p < plen && p_pattern[p] == '*') {
		p++;
	}
	return p == plen;
}

bool String::match(const String &p_wildcard) const {
	return wildcard_match(*this, p_wildcard, same_char);
}

bool String::matchn(const String &p_wildcard) const {
	return wildcard_match(*this, p_wildcard, upper_char);
}

CharType String::ord_at(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, length(), 0);
	return ptr()[p_idx];
}

// ---------------------------------------------------------------------------
// Slicing

// A negative count means "up to the end".
String String::substr(int p_from, int p_chars) const {
	int len = length();
	if (p_from < 0 || p_from >= len || p_chars == 0) {
		return String();
	}
	int avail = len - p_from;
	if (p_chars < 0 || p_chars > avail) {
		p_chars = avail;
	}
	if (p_chars == len) {
		return *this;
	}
	return String(ptr() + p_from, p_chars);
}

String String::left(int p_pos) const {
	return p_pos <= 0 ? String() : substr(0, p_pos);
}

String String::right(int p_pos) const {
	return p_pos <= 0 ? *this : substr(p_pos);
}

String String::get_slice(const String &p_splitter, int p_slice) const {
	if (p_slice < 0) {
		return String();
	}
	SubstringFinder finder(p_splitter);
	int len = length();
	int from = 0;
	for (int i = 0; i < p_slice; i++) {
		int at = finder.find_in(ptr(), len, from);
		if (at < 0) {
			return String();
		}
		from = at + finder.length();
	}
	int end = finder.find_in(ptr(), len, from);
	return substr(from, (end < 0 ? len : end) - from);
}

String String::get_slicec(CharType p_splitter, int p_slice) const {
	if (p_slice < 0) {
		return String();
	}
	int from = 0;
	for (int i = 0; i < p_slice; i++) {
		int at = find_char(p_splitter, from);
		if (at < 0) {
			return String();
		}
		from = at + 1;
	}
	int end = find_char(p_splitter, from);
	return substr(from, (end < 0 ? length() : end) - from);
}

// The number of pieces split() gives with empty pieces allowed.
int String::get_slice_count(const String &p_splitter) const {
	SubstringFinder finder(p_splitter);
	int len = length();
	int count = 1;
	for (int at = finder.find_in(ptr(), len, 0); at >= 0; at = finder.find_in(ptr(), len, at + finder.length())) {
		count++;
	}
	return count;
}

static void add_piece(Vector<String> &r_pieces, const String &p_text, int p_from, int p_end, bool p_allow_empty) {
	if (p_allow_empty || p_end > p_from) {
		r_pieces.push_back(p_text.substr(p_from, p_end - p_from));
	}
}

Vector<String> String::split(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
	Vector<String> pieces;
	SubstringFinder finder(p_splitter);
	int len = length();
	int from = 0;
	while (true) {
		int at = finder.find_in(ptr(), len, from);
		if (at < 0 || (p_maxsplit > 0 && pieces.size() == p_maxsplit)) {
			add_piece(pieces, *this, from, len, p_allow_empty); // the remainder
			break;
		}
		add_piece(pieces, *this, from, at, p_allow_empty);
		from = at + finder.length();
	}
	return pieces;
}

Vector<String> String::rsplit(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
	Vector<String> pieces;
	SubstringFinder finder(p_splitter, false, SubstringFinder::BACKWARD);
	int end = length();
	while (true) {
		int at = finder.rfind_in(ptr(), end - finder.length());
		if (at < 0 || (p_maxsplit > 0 && pieces.size() == p_maxsplit)) {
			add_piece(pieces, *this, 0, end, p_allow_empty); // the remainder
			break;
		}
		add_piece(pieces, *this, at + finder.length(), end, p_allow_empty);
		end = at;
	}
	pieces.invert();
	return pieces;
}

// Pieces separated by runs of spaces and control characters.
Vector<String> String::split_spaces() const {
	Vector<String> pieces;
	int len = length();
	int word = -1; // start of the current piece
	for (int i = 0; i <= len; i++) {
		if (i == len || is_blank(ptr()[i])) {
			if (word >= 0) {
				pieces.push_back(substr(word, i - word));
				word = -1;
			}
		} else if (word < 0) {
			word = i;
		}
	}
	return pieces;
}

// Pieces between occurrences of any of the keys; at one position the
// earliest key in the list wins. Each key's next occurrence is remembered
// and searched again only once the scan has passed it.
static Vector<String> split_at_any(const String &p_text, const Vector<String> &p_keys, bool p_allow_empty) {
	Vector<String> pieces;
	int keys = p_keys.size();
	Vector<int> next; // next occurrence of each key; -2 unknown, -1 none left
	next.resize(keys);
	for (int k = 0; k < next.size(); k++) {
		next.write(k) = p_keys[k].empty() ? -1 : -2;
	}
	int len = p_text.length();
	int from = 0;
	while (true) {
		int best = -1;
		int best_len = 0;
		for (int k = 0; k < next.size(); k++) {
			int &at = next.write(k);
			if (at == -2 || (at >= 0 && at < from)) {
				at = p_text.find(p_keys[k], from);
			}
			if (at >= 0 && (best < 0 || at < best)) {
				best = at;
				best_len = p_keys[k].length();
			}
		}
		if (best < 0) {
			add_piece(pieces, p_text, from, len, p_allow_empty);
			break;
		}
		add_piece(pieces, p_text, from, best, p_allow_empty);
		from = best + best_len;
	}
	return pieces;
}

static Vector<float> pieces_to_floats(const Vector<String> &p_pieces) {
	Vector<float> values;
	values.resize(p_pieces.size());
	for (int i = 0; i < values.size(); i++) {
		values.write(i) = float(p_pieces[i].to_double());
	}
	return values;
}

static Vector<int> pieces_to_ints(const Vector<String> &p_pieces) {
	Vector<int> values;
	values.resize(p_pieces.size());
	for (int i = 0; i < values.size(); i++) {
		values.write(i) = p_pieces[i].to_int();
	}
	return values;
}

Vector<float> String::split_floats(const String &p_splitter, bool p_allow_empty) const {
	return pieces_to_floats(split(p_splitter, p_allow_empty));
}

Vector<float> String::split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	return pieces_to_floats(split_at_any(*this, p_splitters, p_allow_empty));
}

Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
	return pieces_to_ints(split(p_splitter, p_allow_empty));
}

Vector<int> String::split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	return pieces_to_ints(split_at_any(*this, p_splitters, p_allow_empty));
}

// This text goes between the parts.
String String::join(const Vector<String> &p_parts) const {
	if (p_parts.empty()) {
		return String();
	}
	int64_t total = int64_t(length()) * (p_parts.size() - 1);
	for (const String &part : p_parts) {
		total += part.length();
	}
	StringBuilder out(total);
	for (int i = 0; i < p_parts.size(); i++) {
		if (i > 0) {
			out.append(*this);
		}
		out.append(p_parts[i]);
	}
	return out.finish();
}
