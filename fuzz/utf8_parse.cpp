// Bytes through the UTF-8 decoder. Whatever it accepts must be exactly the
// input (after a leading byte-order mark, up to the first zero byte), so
// encoding the result gives those bytes back and decodes to the same text.
// The one exception is a text that itself begins with U+FEFF: its encoding
// begins with a byte-order mark, which decoding skips.

#include "core/ustring.h"

#include <cstring>
#include <vector>

static void check(bool p_condition) {
	if (!p_condition) {
		__builtin_trap();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 1 << 16) {
		return 0;
	}
	const char *bytes = reinterpret_cast<const char *>(p_data);
	int len = int(p_size);

	String text;
	if (text.parse_utf8(bytes, len)) {
		return 0;
	}
	size_t from = (p_size >= 3 && memcmp(p_data, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
	size_t to = from;
	while (to < p_size && p_data[to]) {
		to++;
	}
	CharString encoded = text.utf8();
	check(size_t(encoded.length()) == to - from);
	check(memcmp(encoded.get_data(), p_data + from, to - from) == 0);

	String again;
	check(!again.parse_utf8(encoded.get_data(), encoded.length()));
	if (text.length() && text[0] == 0xFEFF) {
		check(again.length() == text.length() - 1);
		check(again == String(text.ptr() + 1, text.length() - 1));
	} else {
		check(again == text);
	}

	// The zero-terminated form reads the same text.
	std::vector<char> terminated(bytes, bytes + p_size);
	terminated.push_back(0);
	String unbounded;
	check(!unbounded.parse_utf8(terminated.data()));
	check(unbounded == text);
	return 0;
}
