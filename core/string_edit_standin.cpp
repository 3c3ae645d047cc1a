#include "core/ustring.h"

// Stand-in for the editing functions that sprintf and format call, until the
// full editing file lands (see STUBS.md). Delete this file then.

// Index of p_key in p_text at or after p_from, or -1.
static int standin_find(const String &p_text, const String &p_key, int p_from) {
	int len = p_text.length();
	int key_len = p_key.length();
	if (key_len == 0) {
		return -1;
	}
	for (int i = p_from; i + key_len <= len; i++) {
		bool match = true;
		for (int j = 0; j < key_len && match; j++) {
			match = p_text[i + j] == p_key[j];
		}
		if (match) {
			return i;
		}
	}
	return -1;
}

// p_text with p_key replaced by p_with: the first occurrence, or all of them.
static String standin_replace(const String &p_text, const String &p_key, const String &p_with, bool p_all) {
	String out;
	int from = 0;
	int at;
	while ((at = standin_find(p_text, p_key, from)) >= 0) {
		out += String(p_text.ptr() + from, at - from);
		out += p_with;
		from = at + p_key.length();
		if (!p_all) {
			break;
		}
	}
	if (from == 0) {
		return p_text;
	}
	out += String(p_text.ptr() + from, p_text.length() - from);
	return out;
}

String String::replace(const String &p_key, const String &p_with) const {
	return standin_replace(*this, p_key, p_with, true);
}

String String::replace_first(const String &p_key, const String &p_with) const {
	return standin_replace(*this, p_key, p_with, false);
}

String String::pad_decimals(int p_digits) const {
	String s = *this;
	int dot = -1;
	for (int i = 0; i < s.length() && dot < 0; i++) {
		if (s[i] == '.') {
			dot = i;
		}
	}
	if (dot < 0) {
		if (p_digits <= 0) {
			return s;
		}
		s += '.';
		dot = s.length() - 1;
	} else if (p_digits <= 0) {
		return String(s.ptr(), dot);
	}
	if (s.length() - (dot + 1) > p_digits) {
		return String(s.ptr(), dot + 1 + p_digits);
	}
	while (s.length() - (dot + 1) < p_digits) {
		s += '0';
	}
	return s;
}
