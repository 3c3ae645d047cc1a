// Arbitrary bytes, read as UTF-8 (or as one character per byte when they
// are not UTF-8), through the JSON reader. Reading never fails badly. For
// whatever it accepts whose numbers are integers below 2^53 or reals below
// 1e9 in magnitude, writing is stable: reading the written text and writing
// it again gives the same text, indented or not, sorted or not.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/io/json.h"

#include <cmath>
#include <cstdlib>

namespace {

// Whether every number in p_value is in the range where writing is exact
// enough to be stable, and every key is a string.
bool stable_range(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::REAL: {
			double x = std::fabs(double(p_value));
			return x < 1e9 || (x < 9007199254740992.0 && x == std::trunc(x));
		}
		case Variant::ARRAY: {
			Array array = p_value;
			for (int i = 0; i < array.size(); i++) {
				if (!stable_range(array[i])) {
					return false;
				}
			}
			return true;
		}
		case Variant::DICTIONARY: {
			Dictionary dict = p_value;
			for (const Variant *key = dict.next(); key; key = dict.next(key)) {
				if (key->get_type() != Variant::STRING || !stable_range(*dict.getptr(*key))) {
					return false;
				}
			}
			return true;
		}
		default:
			return true;
	}
}

void check_stable(const Variant &p_value, const String &p_indent, bool p_sort_keys) {
	String first = JSON::print(p_value, p_indent, p_sort_keys);
	Variant again;
	String message;
	int line = 0;
	if (JSON::parse(first, again, message, line) != OK) {
		abort();
	}
	if (JSON::print(again, p_indent, p_sort_keys) != first) {
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size > (1 << 20)) {
		return 0;
	}
	const char *bytes = reinterpret_cast<const char *>(data);
	String text;
	if (text.parse_utf8(bytes, int(size))) {
		text = String();
		text.resize(int(size) + 1);
		CharType *w = text.ptrw();
		for (size_t i = 0; i < size; i++) {
			w[i] = CharType(data[i]);
		}
		w[size] = 0;
	}
	Variant value;
	String message;
	int line = 0;
	if (JSON::parse(text, value, message, line) != OK || !stable_range(value)) {
		return 0;
	}
	check_stable(value, "", true);
	check_stable(value, "\t", false);
	return 0;
}
