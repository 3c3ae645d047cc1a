// FastLZ: decoding any bytes stays inside both buffers, and compressing the
// input yields level-1 data that decodes back to it.

#include "core/io/fastlz.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size > (1 << 16)) {
		return 0;
	}
	std::vector<uint8_t> out(1 << 17);
	fastlz::decompress(data, int64_t(size), out.data(), int64_t(out.size()));
	std::vector<uint8_t> packed(size + size / 32 + 1);
	int64_t packed_size = fastlz::compress(data, int64_t(size), packed.data());
	if (size == 0) {
		return 0;
	}
	std::vector<uint8_t> back(size);
	int64_t back_size = fastlz::decompress(packed.data(), packed_size, back.data(), int64_t(back.size()));
	if (back_size != int64_t(size) || memcmp(back.data(), data, size) != 0 || (packed[0] >> 5) != 0) {
		abort();
	}
	return 0;
}
