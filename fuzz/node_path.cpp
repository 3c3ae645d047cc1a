// Node path text: parsing never fails badly, and the text form of a parsed
// path parses back to an equal path.

#include "core/node_path.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool names_ready = (StringName::setup(), true);
	(void)names_ready;
	String text;
	if (text.parse_utf8(reinterpret_cast<const char *>(data), int(size))) {
		return 0;
	}
	NodePath np(text);
	NodePath again{ String(np) };
	if (!(np == again) || np.hash() != again.hash()) {
		abort();
	}
	np.get_as_property_path();
	np.simplified();
	return 0;
}
