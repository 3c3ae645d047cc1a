#include "core/io/compression.h"
#include "core/io/fastlz.h"
#include "tests/unit/compression/foreign_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const Compression::Mode ALL_MODES[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD, Compression::MODE_GZIP };

// Text and a byte ramp: matches of several lengths and some incompressible bytes.
Bytes fixture_plain() {
	std::string text;
	for (int i = 0; i < 4; i++) {
		text += "The quick oxbow lake jumps over the lazy river. ";
	}
	Bytes bytes(text.begin(), text.end());
	for (int i = 0; i < 40; i++) {
		bytes.push_back(uint8_t(i));
	}
	return bytes;
}

// Repetitive text followed by pseudo-random bytes.
Bytes mixed_content(size_t p_size) {
	Bytes bytes(p_size);
	uint32_t state = 12345;
	for (size_t i = 0; i < p_size; i++) {
		state = state * 1103515245u + 12345u;
		bytes[i] = i < p_size / 2 ? uint8_t("oxbow river "[i % 12]) : uint8_t(state >> 24);
	}
	return bytes;
}

Bytes compress(const Bytes &p_plain, Compression::Mode p_mode) {
	Bytes out(size_t(Compression::get_max_compressed_buffer_size(int(p_plain.size()), p_mode)));
	int size = Compression::compress(out.data(), p_plain.data(), int(p_plain.size()), p_mode);
	EXPECT_GE(size, 0);
	out.resize(size_t(size < 0 ? 0 : size));
	return out;
}

int decompress(Bytes &r_out, const uint8_t *p_src, size_t p_size, Compression::Mode p_mode) {
	return Compression::decompress(r_out.data(), int(r_out.size()), p_src, int(p_size), p_mode);
}

Bytes fastlz_decode(const Bytes &p_stream, size_t p_capacity) {
	Bytes out(p_capacity);
	int64_t size = fastlz::decompress(p_stream.data(), int64_t(p_stream.size()), out.data(), int64_t(out.size()));
	EXPECT_GE(size, 0);
	out.resize(size_t(size < 0 ? 0 : size));
	return out;
}

Bytes text_bytes(const std::string &p_text) {
	return Bytes(p_text.begin(), p_text.end());
}

} // namespace

TEST(Compression, RoundTripsEveryModeAndSize) {
	for (Compression::Mode mode : ALL_MODES) {
		for (size_t size : { size_t(0), size_t(1), size_t(15), size_t(16), size_t(300), size_t(70000) }) {
			SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " size " << size);
			Bytes plain = mixed_content(size);
			Bytes packed = compress(plain, mode);
			Bytes out(size);
			ASSERT_EQ(decompress(out, packed.data(), packed.size(), mode), int(size));
			EXPECT_EQ(out, plain);
		}
	}
}

TEST(Compression, ReadsStreamsOfOtherTools) {
	struct Case {
		const uint8_t *data; // the foreign stream
		size_t size; // its length
		Compression::Mode mode; // the mode that reads it
	};
	const Case cases[] = {
		{ FIXTURE_ZLIB, sizeof(FIXTURE_ZLIB), Compression::MODE_DEFLATE },
		{ FIXTURE_GZIP, sizeof(FIXTURE_GZIP), Compression::MODE_GZIP },
		{ FIXTURE_ZSTD, sizeof(FIXTURE_ZSTD), Compression::MODE_ZSTD },
	};
	Bytes plain = fixture_plain();
	for (const Case &c : cases) {
		Bytes out(plain.size());
		ASSERT_EQ(decompress(out, c.data, c.size, c.mode), int(plain.size()));
		EXPECT_EQ(out, plain);
	}
}

TEST(Compression, DamagedOrShortInputFails) {
	Bytes plain = mixed_content(5000);
	for (Compression::Mode mode : ALL_MODES) {
		SCOPED_TRACE(int(mode));
		Bytes packed = compress(plain, mode);
		Bytes out(plain.size());
		EXPECT_EQ(decompress(out, packed.data(), packed.size() / 2, mode), -1);
		Bytes small(plain.size() / 2);
		EXPECT_EQ(decompress(small, packed.data(), packed.size(), mode), -1);
	}
	Bytes out(100);
	EXPECT_EQ(decompress(out, FIXTURE_ZLIB, sizeof(FIXTURE_ZLIB), Compression::MODE_GZIP), -1);
	EXPECT_EQ(decompress(out, FIXTURE_GZIP, sizeof(FIXTURE_GZIP), Compression::MODE_ZSTD), -1);
}

TEST(Compression, UnknownModeFails) {
	uint8_t buffer[64] = {};
	Compression::Mode bad = Compression::Mode(7);
	EXPECT_EQ(Compression::compress(buffer, buffer, 4, bad), -1);
	EXPECT_EQ(Compression::decompress(buffer, 64, buffer, 4, bad), -1);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(4, bad), -1);
}

TEST(Compression, FastlzShortCapacityUsesScratch) {
	Bytes plain = text_bytes("abcde");
	Bytes packed = compress(plain, Compression::MODE_FASTLZ);
	Bytes out(5);
	ASSERT_EQ(decompress(out, packed.data(), packed.size(), Compression::MODE_FASTLZ), 5);
	EXPECT_EQ(out, plain);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(10, Compression::MODE_FASTLZ), 66);
	EXPECT_EQ(Compression::get_max_compressed_buffer_size(10000, Compression::MODE_FASTLZ), 10600);
}

TEST(Fastlz, HandBuiltLevelOneStreams) {
	struct Case {
		Bytes stream; // instructions written by hand
		Bytes plain; // what they decode to
	};
	Bytes run_of_x(101, 'x');
	const Case cases[] = {
		// One literal run of five bytes.
		{ { 0x04, 'a', 'b', 'c', 'd', 'e' }, text_bytes("abcde") },
		// Literals "abc", then a 6-byte match 3 back that overlaps itself.
		{ { 0x02, 'a', 'b', 'c', 0x80, 0x02 }, text_bytes("abcabcabc") },
		// A 3-byte match, the shortest.
		{ { 0x01, 'o', 'x', 0x20, 0x01, 0x00, '!' }, text_bytes("oxoxo!") },
		// Literal "x", then a long match of 100 bytes at distance 1 (length byte 91).
		{ { 0x00, 'x', 0xE0, 91, 0x00 }, run_of_x },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(fastlz_decode(c.stream, 200), c.plain);
	}
}

TEST(Fastlz, MatchesOfEveryDistanceAndLength) {
	// A literal run of p_distance distinct bytes, then one match of p_length
	// bytes p_distance back: overlapping copies must repeat the run.
	for (int distance = 1; distance <= 32; distance++) {
		for (int length : { 3, 7, 8, 9, 15, 16, 17, 40, 264 }) {
			SCOPED_TRACE(testing::Message() << "distance " << distance << " length " << length);
			Bytes stream = { uint8_t(distance - 1) };
			Bytes plain;
			for (int i = 0; i < distance; i++) {
				plain.push_back(uint8_t('A' + i));
			}
			stream.insert(stream.end(), plain.begin(), plain.end());
			if (length - 2 < 7) {
				stream.push_back(uint8_t((length - 2) << 5));
			} else {
				stream.insert(stream.end(), { 0xE0, uint8_t(length - 9) });
			}
			stream.push_back(uint8_t(distance - 1));
			for (int i = 0; i < length; i++) {
				plain.push_back(plain[plain.size() - size_t(distance)]);
			}
			// Exactly the room needed, and room to spare.
			EXPECT_EQ(fastlz_decode(stream, plain.size()), plain);
			EXPECT_EQ(fastlz_decode(stream, plain.size() + 64), plain);
		}
	}
}

TEST(Fastlz, HandBuiltLevelTwoStreams) {
	// 9000 literal bytes in runs of 32 (the first marked as level 2), then a
	// 10-byte match 9000 back through the far-distance form, then a 300-byte
	// match at distance 1 with a chained length.
	Bytes stream;
	Bytes plain;
	for (int i = 0; i < 9000; i++) {
		plain.push_back(uint8_t((i * 7 + i / 251) % 256));
	}
	for (int i = 0; i < 9000; i += 32) {
		int run = 9000 - i < 32 ? 9000 - i : 32;
		stream.push_back(uint8_t(run - 1) | (i == 0 ? 0x20 : 0));
		stream.insert(stream.end(), plain.begin() + i, plain.begin() + i + run);
	}
	// Far distance: 9000 = 8192 + 0x0328.
	stream.insert(stream.end(), { 0xFF, 1, 0xFF, 0x03, 0x28 });
	plain.insert(plain.end(), plain.begin(), plain.begin() + 10);
	// Length 300 = 6 + 255 + 36 + 3.
	stream.insert(stream.end(), { 0xE0, 255, 36, 0x00 });
	plain.insert(plain.end(), 300, plain.back());
	EXPECT_EQ(fastlz_decode(stream, 10000), plain);
}

TEST(Fastlz, MalformedStreamsFail) {
	const Bytes cases[] = {
		{}, // empty
		{ 0x04, 'a', 'b' }, // literal run longer than the input
		{ 0x00, 'a', 0x20, 0x05 }, // match further back than the output
		{ 0x00, 'a', 0xE0 }, // long match cut before its length byte
		{ 0x00, 'a', 0x20 }, // match cut before its distance byte
		{ 0x40, 'a' }, // an unknown level
		{ 0x20, 'a', 0xE0, 0x00, 0xFF, 0x03 }, // level-2 far distance cut short
	};
	for (const Bytes &stream : cases) {
		Bytes out(64);
		EXPECT_EQ(fastlz::decompress(stream.data(), int64_t(stream.size()), out.data(), 64), -1);
	}
	Bytes fits = { 0x00, 'x', 0xE0, 91, 0x00 };
	Bytes out(50);
	EXPECT_EQ(fastlz::decompress(fits.data(), int64_t(fits.size()), out.data(), 50), -1);
}

TEST(Fastlz, CompressorEmitsLevelOne) {
	Bytes plain = mixed_content(40000);
	Bytes packed(plain.size() + plain.size() / 32 + 1);
	int64_t size = fastlz::compress(plain.data(), int64_t(plain.size()), packed.data());
	ASSERT_GT(size, 0);
	EXPECT_LT(size, int64_t(plain.size()));
	EXPECT_EQ(packed[0] >> 5, 0);
	packed.resize(size_t(size));
	EXPECT_EQ(fastlz_decode(packed, plain.size()), plain);
}

// Each thread keeps its streams between blocks: what a block compresses to
// must not depend on the blocks, modes, settings or failures before it. A
// new thread starts with new streams, so its results are the reference.
TEST(Compression, ReusedStreamsMatchNewOnes) {
	Compression::Settings strong;
	strong.zlib_level = 1;
	strong.gzip_level = 9;
	strong.zstd_level = 19;
	strong.zstd_long_distance = true;
	strong.zstd_window_log = 20;
	const Compression::Settings configs[] = { Compression::Settings(), strong };
	const Bytes inputs[] = { mixed_content(5000), mixed_content(300), Bytes() };
	auto run = [&](Compression::Mode p_mode, const Compression::Settings &p_settings, const Bytes &p_plain) {
		Bytes out(size_t(Compression::get_max_compressed_buffer_size(int(p_plain.size()), p_mode, p_settings)));
		int size = Compression::compress(out.data(), p_plain.data(), int(p_plain.size()), p_mode, p_settings);
		out.resize(size_t(size < 0 ? 0 : size));
		return out;
	};
	for (Compression::Mode mode : ALL_MODES) {
		for (const Compression::Settings &settings : configs) {
			for (const Bytes &plain : inputs) {
				SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " level " << settings.zstd_level << " size " << plain.size());
				Bytes reference;
				std::thread([&] { reference = run(mode, settings, plain); }).join();
				ASSERT_FALSE(reference.empty());
				for (Compression::Mode other : ALL_MODES) {
					run(other, configs[settings.zstd_level == 3 ? 1 : 0], inputs[0]);
					// A failed decompression leaves its stream midway.
					Bytes half = run(other, Compression::Settings(), inputs[0]);
					Bytes out(inputs[0].size());
					Compression::decompress(out.data(), int(out.size()), half.data(), int(half.size() / 2), other, settings);
				}
				EXPECT_EQ(run(mode, settings, plain), reference);
				Bytes out(plain.size());
				EXPECT_EQ(Compression::decompress(out.data(), int(out.size()), reference.data(), int(reference.size()), mode, settings), int(plain.size()));
				EXPECT_EQ(out, plain);
			}
		}
	}
}
