#include "core/io/compression.h"

#include "core/error_macros.h"
#include "core/io/fastlz.h"
#include "core/project_settings.h"

#include <zlib.h>
#include <zstd.h>

#include <cstring>

namespace {

const int FASTLZ_MIN_INPUT = 16; // shorter FastLZ inputs are padded to this
const int ZLIB_WINDOW_BITS = 15; // a zlib stream with the largest window
const int GZIP_WINDOW_BITS = 31; // the same window, with the gzip wrapper
const int ZLIB_MEMORY_LEVEL = 8; // the usual deflate memory level
const int ZSTD_MIN_WINDOW_LOG = 10; // smallest window log the setting allows
const int ZSTD_MAX_WINDOW_LOG = 30; // largest window log the setting allows

// The integer setting p_name, or p_default when there are no settings.
int setting_int(const char *p_name, int p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting(p_name)) {
		return p_default;
	}
	return int(settings->get_setting(p_name));
}

bool setting_bool(const char *p_name, bool p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting(p_name)) {
		return p_default;
	}
	return bool(settings->get_setting(p_name));
}

int zlib_level(Compression::Mode p_mode) {
	const char *name = p_mode == Compression::MODE_GZIP ? "compression/formats/gzip/compression_level" : "compression/formats/zlib/compression_level";
	int level = setting_int(name, Z_DEFAULT_COMPRESSION);
	return (level < -1 || level > 9) ? Z_DEFAULT_COMPRESSION : level;
}

int window_bits(Compression::Mode p_mode) {
	return p_mode == Compression::MODE_GZIP ? GZIP_WINDOW_BITS : ZLIB_WINDOW_BITS;
}

bool zstd_long_distance() {
	return setting_bool("compression/formats/zstd/long_distance_matching", false);
}

int zstd_window_log() {
	int log = setting_int("compression/formats/zstd/window_log_size", 27);
	return log < ZSTD_MIN_WINDOW_LOG ? ZSTD_MIN_WINDOW_LOG : (log > ZSTD_MAX_WINDOW_LOG ? ZSTD_MAX_WINDOW_LOG : log);
}

int compress_fastlz(uint8_t *p_dst, const uint8_t *p_src, int p_src_size) {
	if (p_src_size >= FASTLZ_MIN_INPUT) {
		return int(fastlz::compress(p_src, p_src_size, p_dst));
	}
	uint8_t padded[FASTLZ_MIN_INPUT] = {};
	if (p_src_size > 0) {
		memcpy(padded, p_src, size_t(p_src_size));
	}
	return int(fastlz::compress(padded, FASTLZ_MIN_INPUT, p_dst));
}

int decompress_fastlz(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size) {
	if (p_dst_max_size >= FASTLZ_MIN_INPUT) {
		return int(fastlz::decompress(p_src, p_src_size, p_dst, p_dst_max_size));
	}
	uint8_t scratch[FASTLZ_MIN_INPUT] = {};
	int64_t size = fastlz::decompress(p_src, p_src_size, scratch, FASTLZ_MIN_INPUT);
	if (size < 0) {
		return -1;
	}
	int copied = size < p_dst_max_size ? int(size) : p_dst_max_size;
	if (copied > 0) {
		memcpy(p_dst, scratch, size_t(copied));
	}
	return copied;
}

int compress_zlib(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Compression::Mode p_mode) {
	z_stream stream = {};
	if (deflateInit2(&stream, zlib_level(p_mode), Z_DEFLATED, window_bits(p_mode), ZLIB_MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
		return -1;
	}
	uLong capacity = deflateBound(&stream, uLong(p_src_size));
	stream.next_in = const_cast<Bytef *>(p_src);
	stream.avail_in = uInt(p_src_size);
	stream.next_out = p_dst;
	stream.avail_out = uInt(capacity);
	int result = deflate(&stream, Z_FINISH);
	int size = int(stream.total_out);
	deflateEnd(&stream);
	return result == Z_STREAM_END ? size : -1;
}

int decompress_zlib(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Compression::Mode p_mode) {
	z_stream stream = {};
	if (inflateInit2(&stream, window_bits(p_mode)) != Z_OK) {
		return -1;
	}
	// zlib refuses a null output even when nothing is to be written.
	Bytef no_output = 0;
	stream.next_in = const_cast<Bytef *>(p_src);
	stream.avail_in = uInt(p_src_size);
	stream.next_out = p_dst ? p_dst : &no_output;
	stream.avail_out = uInt(p_dst_max_size);
	int result = inflate(&stream, Z_FINISH);
	int size = int(stream.total_out);
	inflateEnd(&stream);
	return result == Z_STREAM_END ? size : -1;
}

int zlib_bound(int p_src_size, Compression::Mode p_mode) {
	z_stream stream = {};
	if (deflateInit2(&stream, zlib_level(p_mode), Z_DEFLATED, window_bits(p_mode), ZLIB_MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
		return -1;
	}
	uLong bound = deflateBound(&stream, uLong(p_src_size));
	deflateEnd(&stream);
	return int(bound);
}

int compress_zstd(uint8_t *p_dst, const uint8_t *p_src, int p_src_size) {
	ZSTD_CCtx *context = ZSTD_createCCtx();
	if (!context) {
		return -1;
	}
	ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, setting_int("compression/formats/zstd/compression_level", 3));
	if (zstd_long_distance()) {
		ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
		ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, zstd_window_log());
	}
	size_t size = ZSTD_compress2(context, p_dst, ZSTD_compressBound(size_t(p_src_size)), p_src, size_t(p_src_size));
	ZSTD_freeCCtx(context);
	return ZSTD_isError(size) ? -1 : int(size);
}

int decompress_zstd(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size) {
	ZSTD_DCtx *context = ZSTD_createDCtx();
	if (!context) {
		return -1;
	}
	if (zstd_long_distance()) {
		ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, zstd_window_log());
	}
	size_t size = ZSTD_decompressDCtx(context, p_dst, size_t(p_dst_max_size), p_src, size_t(p_src_size));
	ZSTD_freeDCtx(context);
	return ZSTD_isError(size) ? -1 : int(size);
}

} // namespace

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ:
			return compress_fastlz(p_dst, p_src, p_src_size);
		case MODE_DEFLATE:
		case MODE_GZIP:
			return compress_zlib(p_dst, p_src, p_src_size, p_mode);
		case MODE_ZSTD:
			return compress_zstd(p_dst, p_src, p_src_size);
	}
	ERR_FAIL_V(-1);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			int size = int(int64_t(p_src_size) + int64_t(p_src_size) * 6 / 100);
			return size < 66 ? 66 : size;
		}
		case MODE_DEFLATE:
		case MODE_GZIP:
			return zlib_bound(p_src_size, p_mode);
		case MODE_ZSTD:
			return int(ZSTD_compressBound(size_t(p_src_size)));
	}
	ERR_FAIL_V(-1);
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	ERR_FAIL_COND_V(p_dst_max_size < 0 || p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ:
			return decompress_fastlz(p_dst, p_dst_max_size, p_src, p_src_size);
		case MODE_DEFLATE:
		case MODE_GZIP:
			return decompress_zlib(p_dst, p_dst_max_size, p_src, p_src_size, p_mode);
		case MODE_ZSTD:
			return decompress_zstd(p_dst, p_dst_max_size, p_src, p_src_size);
	}
	ERR_FAIL_V(-1);
}
