#pragma once

// The FastLZ block format: a stream of literal runs and back references.
// The first byte's top three bits give the level (0 for level 1, 1 for
// level 2). Level 1 reaches 8192 bytes back with matches up to 264 bytes;
// level 2 adds longer matches and distances up to 73 kilobytes.

#include <cstdint>

namespace fastlz {

// Compresses p_size bytes from p_src into p_dst as level-1 data; p_dst must
// hold p_size + p_size / 32 + 1 bytes (all literals, one control byte per
// 32). Returns the compressed size.
int64_t compress(const uint8_t *p_src, int64_t p_size, uint8_t *p_dst);

// Decompresses level-1 or level-2 data into at most p_dst_capacity bytes.
// Returns the decompressed size, or -1 when the data is malformed or does
// not fit. Bytes of p_dst past the decompressed size may be overwritten.
int64_t decompress(const uint8_t *p_src, int64_t p_size, uint8_t *p_dst, int64_t p_dst_capacity);

} // namespace fastlz
