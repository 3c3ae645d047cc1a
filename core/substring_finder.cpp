#include "core/substring_finder.h"

// Patterns up to this length are compared directly at every position.
static constexpr int DIRECT_MAX = 16;

// Position of the first match of a pattern in a text, both read through
// accessors (so the same code serves both directions and both case modes),
// or -1. Without a table every position is compared directly; with one,
// the Knuth-Morris-Pratt scan reads each text character a bounded number of
// times.
template <class TextAt, class PatAt>
static int first_match(TextAt p_text, int p_len, PatAt p_pat, int p_pat_len, const int *p_table) {
	if (!p_table) {
		for (int i = 0; i + p_pat_len <= p_len; i++) {
			int j = 0;
			while (j < p_pat_len && p_text(i + j) == p_pat(j)) {
				j++;
			}
			if (j == p_pat_len) {
				return i;
			}
		}
		return -1;
	}
	int matched = 0;
	for (int i = 0; i < p_len; i++) {
		CharType c = p_text(i);
		while (matched > 0 && c != p_pat(matched)) {
			matched = p_table[matched - 1];
		}
		if (c == p_pat(matched)) {
			matched++;
		}
		if (matched == p_pat_len) {
			return i - p_pat_len + 1;
		}
	}
	return -1;
}

SubstringFinder::SubstringFinder(const String &p_pattern, bool p_nocase, Direction p_direction) :
		_pattern(p_nocase ? p_pattern.to_upper() : p_pattern),
		_nocase(p_nocase),
		_direction(p_direction) {
	if (_pattern.length() > DIRECT_MAX) {
		build_table();
	}
}

// table[j]: length of the longest proper prefix of the first j + 1 pattern
// characters (in search order) that is also their suffix.
void SubstringFinder::build_table() {
	int m = _pattern.length();
	if (_table.resize(m) != OK) {
		_table.clear(); // out of memory: direct comparison still works
		return;
	}
	const CharType *p = _pattern.ptr();
	bool forward = _direction == FORWARD;
	auto at = [p, m, forward](int j) { return forward ? p[j] : p[m - 1 - j]; };
	int *table = _table.ptrw();
	table[0] = 0;
	int k = 0;
	for (int j = 1; j < m; j++) {
		while (k > 0 && at(j) != at(k)) {
			k = table[k - 1];
		}
		if (at(j) == at(k)) {
			k++;
		}
		table[j] = k;
	}
}

int SubstringFinder::find_in(const CharType *p_text, int p_len, int p_from) const {
	ERR_FAIL_COND_V(_direction != FORWARD, -1);
	int m = length();
	if (m == 0 || p_from < 0 || p_from > p_len - m) {
		return -1;
	}
	const CharType *p = _pattern.ptr();
	auto text = [this, p_text, p_from](int i) { return fold(p_text[p_from + i]); };
	auto pat = [p](int j) { return p[j]; };
	int at = first_match(text, p_len - p_from, pat, m, _table.empty() ? nullptr : _table.ptr());
	return at < 0 ? -1 : p_from + at;
}

int SubstringFinder::rfind_in(const CharType *p_text, int p_last_start) const {
	ERR_FAIL_COND_V(_direction != BACKWARD, -1);
	int m = length();
	if (m == 0 || p_last_start < 0) {
		return -1;
	}
	// Both the text (from the last character a match may use) and the
	// pattern are read backwards; a match found k steps in starts k
	// positions before the last allowed start.
	int last = p_last_start + m - 1;
	const CharType *p = _pattern.ptr();
	auto text = [this, p_text, last](int i) { return fold(p_text[last - i]); };
	auto pat = [p, m](int j) { return p[m - 1 - j]; };
	int at = first_match(text, last + 1, pat, m, _table.empty() ? nullptr : _table.ptr());
	return at < 0 ? -1 : p_last_start - at;
}
