#pragma once

// Compression of single blocks of bytes in one of four formats. Levels and
// the long-distance options come from the "compression/formats/..."
// settings when the project settings exist, else from their defaults; a
// caller with many blocks reads them once (Settings::current) and passes
// them along. Each thread keeps its compression streams between blocks.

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

	// The levels and options of every format, read once and then used for
	// many blocks.
	struct Settings {
		int zlib_level = -1; // DEFLATE level, -1 for zlib's default
		int gzip_level = -1; // gzip level, -1 for zlib's default
		int zstd_level = 3; // Zstandard level
		bool zstd_long_distance = false; // long-distance matching, and the large window it needs
		int zstd_window_log = 27; // base-2 log of that window

		// The current "compression/formats/..." settings, or the defaults
		// when there are no project settings.
		static Settings current();
	};

	// Compresses p_src_size bytes into p_dst, which must hold
	// get_max_compressed_buffer_size bytes. Returns the compressed size, or
	// -1 on failure.
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_ZSTD);
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode, const Settings &p_settings);
	// The most bytes compress may produce for p_src_size bytes; -1 for an
	// unknown mode.
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode = MODE_ZSTD);
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode, const Settings &p_settings);
	// Decompresses into at most p_dst_max_size bytes. Returns the
	// decompressed size, or -1 when the data is malformed, incomplete or
	// larger than the destination.
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode = MODE_ZSTD);
	static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode, const Settings &p_settings);
};
