#pragma once

// Finds one pattern in texts in time linear in the part of the text that is
// scanned. Short patterns are compared directly (the work per position is
// bounded by the pattern length); longer ones use a prefix table built once,
// so a search never backs up in the text. Build one finder per operation and
// reuse it for every occurrence (replace, split) instead of searching anew.

#include "core/ustring.h"

class SubstringFinder {
public:
	enum Direction {
		FORWARD, // searches left to right (find_in)
		BACKWARD, // searches right to left (rfind_in)
	};

private:
	String _pattern; // the pattern, upper-cased when case is ignored
	bool _nocase = false; // text characters are upper-cased before comparing
	Direction _direction = FORWARD; // the direction the prefix table serves
	Vector<int> _table; // prefix table of the pattern in search order; empty for short patterns

	CharType fold(CharType p_char) const { return _nocase ? String::char_uppercase(p_char) : p_char; }
	void build_table();

public:
	SubstringFinder(const String &p_pattern, bool p_nocase = false, Direction p_direction = FORWARD);

	int length() const { return _pattern.length(); }
	// First match starting in [p_from, p_len - length()], or -1. FORWARD only.
	int find_in(const CharType *p_text, int p_len, int p_from) const;
	// Last match starting in [0, p_last_start], or -1. BACKWARD only; the
	// caller guarantees p_last_start + length() does not exceed the text.
	int rfind_in(const CharType *p_text, int p_last_start) const;
};
