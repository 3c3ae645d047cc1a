/*
 * Compresses and decompresses single blocks by passing each call to a helper for FastLZ, zlib
 * (which also does gzip) or Zstandard. The overloads without Settings read the project settings
 * and forward to those with them. The zlib and Zstandard helpers borrow a stream from the calling
 * thread's ThreadStreams, which resets it first, so blocks stay independent and threads share
 * nothing. Size limits, compression and decompression are tied together: a buffer must be sized
 * with the same mode and settings that compress then uses, since compress is not told its
 * capacity.
 */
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

int zlib_level_setting(const char *p_name) {
	int level = setting_int(p_name, Z_DEFAULT_COMPRESSION);
	// A level outside -1 to 9 is replaced by the default instead of being clamped: 12 becomes -1,
	// not 9.
	return (level < -1 || level > 9) ? Z_DEFAULT_COMPRESSION : level;
}

int zstd_window_log_setting() {
	int log = setting_int("compression/formats/zstd/window_log_size", 27);
	// Clamped, unlike the zlib levels: 5 becomes 10 and 35 becomes 30.
	return log < ZSTD_MIN_WINDOW_LOG ? ZSTD_MIN_WINDOW_LOG : (log > ZSTD_MAX_WINDOW_LOG ? ZSTD_MAX_WINDOW_LOG : log);
}

int zlib_level(Compression::Mode p_mode, const Compression::Settings &p_settings) {
	return p_mode == Compression::MODE_GZIP ? p_settings.gzip_level : p_settings.zlib_level;
}

int window_bits(Compression::Mode p_mode) {
	return p_mode == Compression::MODE_GZIP ? GZIP_WINDOW_BITS : ZLIB_WINDOW_BITS;
}

// The compression streams of one thread, made on first use, reset before
// every block and freed when the thread ends. A reset stream works exactly
// as a new one, so the output does not depend on what came before.
struct ThreadStreams {
	ZSTD_CCtx *zstd_compressor = nullptr; // Zstandard compression context, or null
	ZSTD_DCtx *zstd_decompressor = nullptr; // Zstandard decompression context, or null
	z_stream deflater = {}; // zlib or gzip compression stream
	bool deflater_ready = false; // deflater is initialised
	int deflater_level = 0; // the level deflater was initialised with
	int deflater_bits = 0; // the window bits deflater was initialised with
	z_stream inflater = {}; // zlib or gzip decompression stream
	bool inflater_ready = false; // inflater is initialised

	// The Zstandard free functions accept null, but a zlib stream may only be ended after a
	// successful init, hence the two flags.
	~ThreadStreams() {
		ZSTD_freeCCtx(zstd_compressor);
		ZSTD_freeDCtx(zstd_decompressor);
		if (deflater_ready) {
			deflateEnd(&deflater);
		}
		if (inflater_ready) {
			inflateEnd(&inflater);
		}
	}

	// The deflater reset for p_level and p_bits; it is made again only
	// when those change. Null when zlib cannot make it.
	z_stream *deflater_for(int p_level, int p_bits) {
		// deflateReset keeps the level and window bits, so the stream can be reused only when both
		// match. Alternating between zlib and gzip blocks therefore rebuilds it each time.
		if (deflater_ready && deflater_level == p_level && deflater_bits == p_bits) {
			return deflateReset(&deflater) == Z_OK ? &deflater : nullptr;
		}
		if (deflater_ready) {
			deflateEnd(&deflater);
		}
		deflater = {};
		// After a failed init the flag stays false, so the next call starts from an empty stream
		// and the destructor leaves this one alone.
		deflater_ready = deflateInit2(&deflater, p_level, Z_DEFLATED, p_bits, ZLIB_MEMORY_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
		deflater_level = p_level;
		deflater_bits = p_bits;
		return deflater_ready ? &deflater : nullptr;
	}

	// One inflater serves both formats, because inflateReset2 can change the window bits of an
	// existing stream; no record of the last bits is needed.
	z_stream *inflater_for(int p_bits) {
		if (inflater_ready) {
			return inflateReset2(&inflater, p_bits) == Z_OK ? &inflater : nullptr;
		}
		inflater = {};
		inflater_ready = inflateInit2(&inflater, p_bits) == Z_OK;
		return inflater_ready ? &inflater : nullptr;
	}

	// The reset also drops the parameters of the previous block, so callers must set the level and
	// window after this call, not before. If creation fails the pointer stays null and the next
	// call tries again.
	ZSTD_CCtx *zstd_compressor_reset() {
		if (!zstd_compressor) {
			zstd_compressor = ZSTD_createCCtx();
		}
		if (zstd_compressor) {
			ZSTD_CCtx_reset(zstd_compressor, ZSTD_reset_session_and_parameters);
		}
		return zstd_compressor;
	}

	// As with the compressor, the reset puts the window limit back to the library's default, so it
	// has to be set again for each block.
	ZSTD_DCtx *zstd_decompressor_reset() {
		if (!zstd_decompressor) {
			zstd_decompressor = ZSTD_createDCtx();
		}
		if (zstd_decompressor) {
			ZSTD_DCtx_reset(zstd_decompressor, ZSTD_reset_session_and_parameters);
		}
		return zstd_decompressor;
	}
};

// The reference belongs to the calling thread and must not be handed to another. Within a thread,
// each new request resets the same stream, so finish one block before asking for the next.
ThreadStreams &thread_streams() {
	thread_local ThreadStreams streams;
	return streams;
}

// Pads short input with zeros, and the original length is not recorded: 5 bytes are compressed as
// 16, the last 11 of them zero. The caller has to remember the real size and pass it as the
// destination size when decompressing.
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

// A destination under 16 bytes may belong to a padded block, which would not fit, so it is decoded
// into scratch first. With room for 5, a block of 16 decoded bytes gives its first 5 and returns
// 5; the rest is dropped without an error.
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

int compress_zlib(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Compression::Mode p_mode, const Compression::Settings &p_settings) {
	z_stream *stream = thread_streams().deflater_for(zlib_level(p_mode, p_settings), window_bits(p_mode));
	if (!stream) {
		return -1;
	}
	stream->next_in = const_cast<Bytef *>(p_src);
	stream->avail_in = uInt(p_src_size);
	stream->next_out = p_dst;
	// The output limit is zlib's own bound, not the caller's capacity, so p_dst must really have
	// that many bytes. With this much room, one deflate call can finish the whole block.
	stream->avail_out = uInt(deflateBound(stream, uLong(p_src_size)));
	int result = deflate(stream, Z_FINISH);
	return result == Z_STREAM_END ? int(stream->total_out) : -1;
}

// The whole block is decoded in one call. Only Z_STREAM_END counts as success, so truncated input
// or a destination that is too small gives -1, though p_dst may already be partly written.
int decompress_zlib(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Compression::Mode p_mode) {
	z_stream *stream = thread_streams().inflater_for(window_bits(p_mode));
	if (!stream) {
		return -1;
	}
	// zlib refuses a null output even when nothing is to be written.
	Bytef no_output = 0;
	stream->next_in = const_cast<Bytef *>(p_src);
	stream->avail_in = uInt(p_src_size);
	stream->next_out = p_dst ? p_dst : &no_output;
	stream->avail_out = uInt(p_dst_max_size);
	int result = inflate(stream, Z_FINISH);
	return result == Z_STREAM_END ? int(stream->total_out) : -1;
}

// The bound depends on the stream's level and wrapper, so it is asked of the same cached deflater
// that compress_zlib will use. This resets that stream.
int zlib_bound(int p_src_size, Compression::Mode p_mode, const Compression::Settings &p_settings) {
	z_stream *stream = thread_streams().deflater_for(zlib_level(p_mode, p_settings), window_bits(p_mode));
	return stream ? int(deflateBound(stream, uLong(p_src_size))) : -1;
}

int compress_zstd(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, const Compression::Settings &p_settings) {
	ZSTD_CCtx *context = thread_streams().zstd_compressor_reset();
	if (!context) {
		return -1;
	}
	ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, p_settings.zstd_level);
	// The window log is set only together with long-distance matching; otherwise the library picks
	// the window from the level.
	if (p_settings.zstd_long_distance) {
		ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
		ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, p_settings.zstd_window_log);
	}
	size_t size = ZSTD_compress2(context, p_dst, ZSTD_compressBound(size_t(p_src_size)), p_src, size_t(p_src_size));
	return ZSTD_isError(size) ? -1 : int(size);
}

int decompress_zstd(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, const Compression::Settings &p_settings) {
	ZSTD_DCtx *context = thread_streams().zstd_decompressor_reset();
	if (!context) {
		return -1;
	}
	// The decoder refuses a frame whose window exceeds its limit, so the limit follows the
	// setting. A block written with window log 30 fails when read with a limit of 27.
	if (p_settings.zstd_long_distance) {
		ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, p_settings.zstd_window_log);
	}
	size_t size = ZSTD_decompressDCtx(context, p_dst, size_t(p_dst_max_size), p_src, size_t(p_src_size));
	return ZSTD_isError(size) ? -1 : int(size);
}

} // namespace

Compression::Settings Compression::Settings::current() {
	Settings settings;
	settings.zlib_level = zlib_level_setting("compression/formats/zlib/compression_level");
	settings.gzip_level = zlib_level_setting("compression/formats/gzip/compression_level");
	settings.zstd_level = setting_int("compression/formats/zstd/compression_level", 3);
	settings.zstd_long_distance = setting_bool("compression/formats/zstd/long_distance_matching", false);
	settings.zstd_window_log = zstd_window_log_setting();
	return settings;
}

// Looks the settings up on every call; in a loop over blocks, use the overload that takes them.
int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	return compress(p_dst, p_src, p_src_size, p_mode, Settings::current());
}

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode, const Settings &p_settings) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ:
			return compress_fastlz(p_dst, p_src, p_src_size);
		case MODE_DEFLATE:
		case MODE_GZIP:
			return compress_zlib(p_dst, p_src, p_src_size, p_mode, p_settings);
		case MODE_ZSTD:
			return compress_zstd(p_dst, p_src, p_src_size, p_settings);
	}
	// Reached when p_mode is none of the listed values, as can happen with a mode read from a
	// file.
	ERR_FAIL_V(-1);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
	return get_max_compressed_buffer_size(p_src_size, p_mode, Settings::current());
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode, const Settings &p_settings) {
	ERR_FAIL_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			// Literal runs cost one extra byte per 32, about 3 percent, which the 6 percent
			// covers: 1000 bytes give 1060. Small sizes get at least 66, which also leaves room
			// for padded input. The product is taken in 64 bits because size * 6 would overflow an
			// int above 357913941.
			int size = int(int64_t(p_src_size) + int64_t(p_src_size) * 6 / 100);
			return size < 66 ? 66 : size;
		}
		case MODE_DEFLATE:
		case MODE_GZIP:
			return zlib_bound(p_src_size, p_mode, p_settings);
		case MODE_ZSTD:
			return int(ZSTD_compressBound(size_t(p_src_size)));
	}
	ERR_FAIL_V(-1);
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	return decompress(p_dst, p_dst_max_size, p_src, p_src_size, p_mode, Settings::current());
}

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode, const Settings &p_settings) {
	// A destination of 0 bytes is allowed; only negative sizes are rejected here, before they are
	// cast to unsigned types.
	ERR_FAIL_COND_V(p_dst_max_size < 0 || p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ:
			return decompress_fastlz(p_dst, p_dst_max_size, p_src, p_src_size);
		case MODE_DEFLATE:
		case MODE_GZIP:
			return decompress_zlib(p_dst, p_dst_max_size, p_src, p_src_size, p_mode);
		case MODE_ZSTD:
			return decompress_zstd(p_dst, p_dst_max_size, p_src, p_src_size, p_settings);
	}
	ERR_FAIL_V(-1);
}
