#pragma once

// Reading and writing JSON text as dynamic values. The reader is lenient in
// fixed ways (trailing commas, text after the first value, every number a
// real) that callers rely on.

#include "core/ustring.h"
#include "core/variant.h"

class JSON {
public:
	// Deepest nesting of arrays and objects the reader accepts and the
	// writer descends into.
	static constexpr int MAX_NESTING = 256;

	// Parses p_json into r_ret. On success r_err_str is emptied and
	// r_err_line set to 0. On failure returns ERR_PARSE_ERROR, fills
	// r_err_str (possibly empty) and the 0-based r_err_line, and leaves r_ret
	// unchanged.
	static Error parse(const String &p_json, Variant &r_ret, String &r_err_str, int &r_err_line);
	// Writes p_var as JSON text, indented by p_indent per level when it is
	// not empty, with dictionary keys sorted when p_sort_keys is set. The
	// text is always JSON: keys that are not strings are written as the
	// quoted text of the key, reals that are not finite as null, control
	// characters as \u00XX, and a container nested too deep or inside itself
	// as null (with an error report). A text longer than a String can hold
	// comes out empty (with an error report).
	static String print(const Variant &p_var, const String &p_indent = "", bool p_sort_keys = true);
};
