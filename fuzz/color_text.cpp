// Colour texts: the HTML reader and the name lookup take any text without
// failing badly, a text the validator accepts reads back to the same packed
// value after writing, and a rejected one gives the default colour.

#include "core/math/color.h"
#include "core/ustring.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	String text;
	if (text.parse_utf8(reinterpret_cast<const char *>(data), int(size))) {
		return 0;
	}
	Color color = Color::html(text);
	if (Color::html_is_valid(text)) {
		if (Color::html(color.to_html()).to_rgba32() != color.to_rgba32()) {
			abort();
		}
	} else if (color != Color()) {
		abort();
	}
	Color::named(text);
	return 0;
}
