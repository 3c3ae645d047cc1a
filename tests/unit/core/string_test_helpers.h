#pragma once

// Readable forms of String values for test expectations and failure output.

#include "core/ustring.h"

#include <string>

namespace string_test {

// The text as UTF-8.
inline std::string u8(const String &p_str) {
	return p_str.utf8().get_data();
}

// The pieces joined by "|", each in brackets, so empty pieces show: "[a]|[]".
inline std::string pieces(const Vector<String> &p_parts) {
	std::string out;
	for (int i = 0; i < p_parts.size(); i++) {
		out += (i ? "|[" : "[") + u8(p_parts[i]) + "]";
	}
	return out;
}

} // namespace string_test
