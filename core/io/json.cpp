#include "core/io/json.h"

// Placeholder bodies until the reader and writer land (STUBS.md).

Error JSON::parse(const String &, Variant &, String &r_err_str, int &r_err_line) {
	r_err_str = String();
	r_err_line = 0;
	return ERR_UNAVAILABLE;
}

String JSON::print(const Variant &, const String &, bool) {
	return String();
}
