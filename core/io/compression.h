#pragma once

// Compression of single blocks of bytes in one of four formats. Levels and
// the long-distance options come from the "compression/formats/..."
// settings when the project settings exist, else from their defaults.

#include <cstdint>

class Compression {
public:
	// Values stored in container headers; any int may arrive from a file.
	enum Mode : int {
		MODE_FASTLZ,
		MODE_DEFLATE,
		MODE_ZSTD,
		MODE_GZIP,
	};

	// Compresses p_src_size bytes into p_dst, which must hold
	// get_max_compressed_buffer_size bytes. Returns the compressed size, or
	// -1 on failure.
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_ZSTD);
	// The most bytes compress may produce for p_src_size bytes; -1 for an
	// unknown mode.
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode = MODE_ZSTD);
	// Decompresses into at most p_dst_max_size bytes. Returns the
	// decompressed size, or -1 when the data is malformed, incomplete or
	// larger than the destination.
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_ZSTD);
};
