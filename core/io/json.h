#pragma once

// Reading and writing JSON text as dynamic values. The reader is lenient in
// fixed ways (trailing commas, text after the first value, every number a
// real) that callers rely on.

#include "core/ustring.h"
#include "core/variant.h"

class JSON {
public:
	// Parses p_json into r_ret. On failure returns ERR_PARSE_ERROR and fills
	// r_err_str (possibly empty) and the 0-based r_err_line; r_ret is then
	// left as it was when reading stopped.
	static Error parse(const String &p_json, Variant &r_ret, String &r_err_str, int &r_err_line);
	// Writes p_var as JSON text, indented by p_indent per level when it is
	// not empty, with dictionary keys sorted when p_sort_keys is set.
	static String print(const Variant &p_var, const String &p_indent = "", bool p_sort_keys = true);
};
