/*
 * Checks the block container of FileAccessCompressed, both through its own reader and as raw
 * bytes. The layout is four magic bytes, then mode, block size and content length as little-endian
 * 32-bit words, a table of compressed block sizes, the blocks, and the magic again. Tests write a
 * container with write_container or a Python script, then read it back, damage it with put_word,
 * or compare its words. Files live in a scratch directory that the fixture makes and removes
 * around each test.
 */
#include "core/io/file_access_compressed.h"
#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Packs a file into a container, or unpacks one, with Python's zlib and
// gzip modules and the zstd command: "pack|unpack MODE SOURCE DESTINATION".
const char *CONTAINER_TOOL = R"(import gzip, struct, subprocess, sys, zlib
def zstd(args, data):
    return subprocess.run(["zstd", "-q", "-c"] + args, input=data, capture_output=True, check=True).stdout
def comp(mode, data):
    return {1: lambda: zlib.compress(data), 2: lambda: zstd([], data), 3: lambda: gzip.compress(data, mtime=0)}[mode]()
def decomp(mode, data):
    return {1: lambda: zlib.decompress(data), 2: lambda: zstd(["-d"], data), 3: lambda: gzip.decompress(data)}[mode]()
cmd, mode, src, dst = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
raw = open(src, "rb").read()
if cmd == "pack":
    bs = 4096
    blocks = [comp(mode, raw[i * bs:(i + 1) * bs]) for i in range(len(raw) // bs + 1)]
    out = b"OCPF" + struct.pack("<III", mode, bs, len(raw)) + b"".join(struct.pack("<I", len(b)) for b in blocks)
    open(dst, "wb").write(out + b"".join(blocks) + b"OCPF")
else:
    assert raw[:4] == b"OCPF" and raw[-4:] == b"OCPF"
    m, bs, total = struct.unpack("<III", raw[4:16])
    assert m == mode
    n = total // bs + 1
    sizes = struct.unpack("<%dI" % n, raw[16:16 + 4 * n])
    pos, out = 16 + 4 * n, b""
    for s in sizes:
        out += decomp(mode, raw[pos:pos + s])
        pos += s
    assert len(out) == total and pos == len(raw) - 4
    open(dst, "wb").write(out)
)";

const Compression::Mode ALL_MODES[] = { Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD, Compression::MODE_GZIP };

// Gives each test its own directory and the helpers that move bytes between memory, plain files
// and containers. The helpers take bare file names; path and native turn them into full paths for
// the engine and for the standard library.
class CompressedContainer : public testing::Test {
protected:
	std::filesystem::path dir; // scratch directory of one test

	void SetUp() override {
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		// The process id and the test name keep tests that run at the same time in separate
		// processes out of each other's files.
		dir = std::filesystem::temp_directory_path() / ("oxbow_container_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(dir);
	}

	void TearDown() override {
		std::filesystem::remove_all(dir);
	}

	String path(const char *p_name) const {
		return String::utf8((dir / p_name).c_str());
	}

	std::string native(const char *p_name) const {
		return (dir / p_name).string();
	}

	Bytes read_raw(const char *p_name) const {
		std::ifstream in(native(p_name), std::ios::binary);
		return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void write_raw(const char *p_name, const Bytes &p_bytes) const {
		std::ofstream out(native(p_name), std::ios::binary);
		out.write(reinterpret_cast<const char *>(p_bytes.data()), std::streamsize(p_bytes.size()));
	}

	// Blocks are fixed at 4096 bytes, which the block counts and offsets in the tests rely on. A
	// failed ASSERT here leaves only this helper, so the calling test still runs on.
	void write_container(const char *p_name, const Bytes &p_content, Compression::Mode p_mode) const {
		FileAccessCompressed file;
		file.configure("OCPF", p_mode, 4096);
		ASSERT_EQ(file._open(path(p_name), FileAccess::WRITE), OK);
		file.store_buffer(p_content.data(), p_content.size());
		EXPECT_EQ(file.get_len(), p_content.size());
		file.close();
	}

	int run_tool(const char *p_command, Compression::Mode p_mode, const char *p_from, const char *p_to) const {
		// The temporary stream closes at the end of this statement, so the script is complete on
		// disk before Python starts.
		std::ofstream(native("tool.py")) << CONTAINER_TOOL;
		std::string line = "python3 " + native("tool.py") + " " + p_command + " " + std::to_string(int(p_mode)) + " " + native(p_from) + " " + native(p_to);
		// The result is 0 when the script succeeds. A failed assert or exception in it gives
		// another value, which is how a layout mismatch reaches the test.
		return std::system(line.c_str());
	}
};

// Every third byte is pseudo-random and the others repeat i / 64, so the data shrinks but
// neighbouring blocks still differ. The seed is fixed: equal sizes give equal bytes, and tests can
// rebuild what they stored.
Bytes content(size_t p_size) {
	Bytes bytes(p_size);
	uint32_t state = 7;
	for (size_t i = 0; i < p_size; i++) {
		state = state * 1103515245u + 12345u;
		bytes[i] = i % 3 == 0 ? uint8_t(state >> 24) : uint8_t(i / 64);
	}
	return bytes;
}

// Assembles the word byte by byte, lowest first, so the result doesn't depend on the byte order of
// the machine.
uint32_t word_at(const Bytes &p_bytes, size_t p_offset) {
	return uint32_t(p_bytes[p_offset]) | (uint32_t(p_bytes[p_offset + 1]) << 8) | (uint32_t(p_bytes[p_offset + 2]) << 16) | (uint32_t(p_bytes[p_offset + 3]) << 24);
}

// The inverse of word_at: 0x10000000 is stored as 00 00 00 10. It overwrites in place, so four
// bytes must exist from the offset on.
void put_word(Bytes &r_bytes, size_t p_offset, uint32_t p_value) {
	for (int i = 0; i < 4; i++) {
		r_bytes[p_offset + size_t(i)] = uint8_t(p_value >> (8 * i));
	}
}

// Reads the whole content through get_buffer in uneven pieces, checking
// that the end of file is reported only by the read past the last byte.
Bytes read_all(FileAccessCompressed &p_file) {
	Bytes out;
	uint8_t piece[1000];
	while (true) {
		uint64_t got = p_file.get_buffer(piece, sizeof(piece));
		out.insert(out.end(), piece, piece + got);
		// A short read marks the end. With 10000 bytes, ten full reads must leave the end of file
		// unset, and the eleventh returns 0 bytes and sets it.
		if (got < sizeof(piece)) {
			break;
		}
		EXPECT_FALSE(p_file.eof_reached());
	}
	EXPECT_TRUE(p_file.eof_reached());
	EXPECT_EQ(p_file.get_error(), ERR_FILE_EOF);
	return out;
}

} // namespace

// Sizes 0 and 8192 are exact multiples of the block size, where the last block is empty; 1 and
// 10000 end in a partly filled block.
TEST_F(CompressedContainer, WritesExactLayoutAndReadsBack) {
	for (Compression::Mode mode : ALL_MODES) {
		for (size_t size : { size_t(0), size_t(1), size_t(8192), size_t(10000) }) {
			SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " size " << size);
			Bytes plain = content(size);
			write_container("c.bin", plain, mode);
			Bytes raw = read_raw("c.bin");
			// There is always one block more than the full ones: 0 bytes give 1 block, 8192 give 3
			// with the last empty, and 10000 give 3 with 1808 bytes in the last.
			uint32_t blocks = uint32_t(size / 4096 + 1);
			ASSERT_GE(raw.size(), 20u + 4 * blocks);
			EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "OCPF");
			EXPECT_EQ(std::string(raw.end() - 4, raw.end()), "OCPF");
			EXPECT_EQ(word_at(raw, 4), uint32_t(mode));
			EXPECT_EQ(word_at(raw, 8), 4096u);
			EXPECT_EQ(word_at(raw, 12), uint32_t(size));
			uint64_t sum = 0;
			for (uint32_t i = 0; i < blocks; i++) {
				sum += word_at(raw, 16 + 4 * i);
			}
			// 20 is the 16-byte header plus the closing magic. With the table and the blocks
			// added, nothing else may be in the file.
			EXPECT_EQ(raw.size(), 20 + 4 * blocks + sum);

			FileAccessCompressed file;
			// Only the magic is given, so one reader setup must handle containers of all the modes
			// by what their headers say.
			file.configure("OCPF");
			ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
			EXPECT_EQ(file.get_len(), size);
			EXPECT_EQ(read_all(file), plain);
			EXPECT_EQ(file.get_position(), size);
		}
	}
}

// Reads byte by byte, so the flag is checked after the very last byte too. At 8192 that byte ends
// a full block and only the empty block follows.
TEST_F(CompressedContainer, EndOfFileComesAfterTheLastByte) {
	for (size_t size : { size_t(0), size_t(8192), size_t(10000) }) {
		SCOPED_TRACE(size);
		Bytes plain = content(size);
		write_container("c.bin", plain, Compression::MODE_ZSTD);
		FileAccessCompressed file;
		file.configure("OCPF");
		ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
		for (size_t i = 0; i < size; i++) {
			ASSERT_EQ(file.get_8(), plain[i]);
			ASSERT_FALSE(file.eof_reached());
		}
		// The read past the end returns 0, which could also be content, so eof_reached is what
		// tells the two apart.
		EXPECT_EQ(file.get_8(), 0);
		EXPECT_TRUE(file.eof_reached());
	}
}

TEST_F(CompressedContainer, OtherToolsReadAndWriteTheSameContainers) {
	// FastLZ is left out because the script has no codec for it.
	const Compression::Mode modes[] = { Compression::MODE_DEFLATE, Compression::MODE_ZSTD, Compression::MODE_GZIP };
	for (Compression::Mode mode : modes) {
		for (size_t size : { size_t(0), size_t(8192), size_t(10000) }) {
			SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " size " << size);
			Bytes plain = content(size);
			write_raw("plain.bin", plain);
			// First direction: the script packs and this reader unpacks. The second half swaps the
			// roles, so an error made alike in our writer and reader would still show.
			ASSERT_EQ(run_tool("pack", mode, "plain.bin", "theirs.bin"), 0);
			FileAccessCompressed file;
			file.configure("OCPF");
			ASSERT_EQ(file._open(path("theirs.bin"), FileAccess::READ), OK);
			EXPECT_EQ(read_all(file), plain);
			file.close();

			write_container("ours.bin", plain, mode);
			ASSERT_EQ(run_tool("unpack", mode, "ours.bin", "back.bin"), 0);
			EXPECT_EQ(read_raw("back.bin"), plain);
		}
	}
}

TEST_F(CompressedContainer, Seeks) {
	Bytes plain = content(10000);
	write_container("c.bin", plain, Compression::MODE_DEFLATE);
	FileAccessCompressed file;
	file.configure("OCPF");
	ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
	// Position 9000 is byte 808 of the third block, so the seek has to skip two whole blocks.
	file.seek(9000);
	EXPECT_EQ(file.get_position(), 9000u);
	EXPECT_EQ(file.get_8(), plain[9000]);
	// 4095 is the last byte of the first block; the read after it must carry on into the second.
	file.seek(4095);
	EXPECT_EQ(file.get_8(), plain[4095]);
	EXPECT_EQ(file.get_8(), plain[4096]);
	// Seeking to the length itself is allowed and doesn't count as end of file. Only the read that
	// follows sets the flag, and a later seek clears it.
	file.seek(10000);
	EXPECT_FALSE(file.eof_reached());
	EXPECT_EQ(file.get_8(), 0);
	EXPECT_TRUE(file.eof_reached());
	file.seek(0);
	EXPECT_FALSE(file.eof_reached());
	EXPECT_EQ(file.get_8(), plain[0]);
	// A seek past the length is ignored: the position stays at 1, where the read of byte 0 left
	// it.
	file.seek(10001);
	EXPECT_EQ(file.get_position(), 1u);
	file.seek_end(-1);
	EXPECT_EQ(file.get_8(), plain[9999]);
	EXPECT_EQ(file.get_8(), 0);
	EXPECT_TRUE(file.eof_reached());
}

// 20000 bytes fill four blocks and 3616 bytes of a fifth. The pieces fall just below, on and above
// one block, span two and three blocks, and exceed the whole file.
TEST_F(CompressedContainer, ReadsInPiecesOfEverySize) {
	Bytes plain = content(20000);
	write_container("c.bin", plain, Compression::MODE_FASTLZ);
	for (size_t piece : { size_t(1), size_t(100), size_t(4095), size_t(4096), size_t(4097), size_t(8192), size_t(12288), size_t(30000) }) {
		SCOPED_TRACE(piece);
		FileAccessCompressed file;
		file.configure("OCPF");
		ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
		Bytes got;
		while (!file.eof_reached()) {
			Bytes part(piece);
			// The read that meets the end may return fewer bytes, or none, so the part is cut to
			// the count before it is appended.
			part.resize(size_t(file.get_buffer(part.data(), piece)));
			got.insert(got.end(), part.begin(), part.end());
			ASSERT_EQ(file.get_position(), std::min(got.size(), plain.size()));
		}
		EXPECT_EQ(got, plain);
	}
}

TEST_F(CompressedContainer, ReadsAfterSeeksAnywhere) {
	Bytes plain = content(20000);
	write_container("c.bin", plain, Compression::MODE_FASTLZ);
	FileAccessCompressed file;
	file.configure("OCPF");
	ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
	// Positions on and beside block boundaries, and lengths that end on them.
	const size_t places[] = { 0, 1, 100, 4095, 4096, 4097, 8191, 8192, 8193, 16383, 16384, 19999, 20000 };
	const size_t lengths[] = { 1, 10, 4095, 4096, 5000, 8192 };
	uint32_t state = 7;
	for (int i = 0; i < 400; i++) {
		state = state * 1103515245u + 12345u;
		// 13 and 6 are the lengths of places and lengths; change them together with the arrays.
		// The fixed seed makes a failing step repeatable.
		size_t at = places[(state >> 8) % 13];
		size_t length = lengths[(state >> 16) % 6];
		SCOPED_TRACE(testing::Message() << "at " << at << " length " << length);
		// Half the reads go on from where the last one stopped.
		if (state & 1) {
			// The generator's multiplier and increment are both odd, so the low bit flips at each
			// step: reads that seek and reads that continue take turns, starting with a continued
			// read at 0.
			file.seek(at);
		} else {
			at = size_t(file.get_position());
		}
		Bytes got(length);
		got.resize(size_t(file.get_buffer(got.data(), length)));
		// Reads that run over the end are cut to the content; at 20000 the expected result is
		// empty.
		size_t end = std::min(at + length, plain.size());
		ASSERT_EQ(got, Bytes(plain.begin() + at, plain.begin() + end));
		ASSERT_EQ(file.get_position(), end);
	}
}

TEST_F(CompressedContainer, SeekWhileWritingOverwrites) {
	FileAccessCompressed file;
	file.configure("OCPF", Compression::MODE_FASTLZ);
	ASSERT_EQ(file._open(path("c.bin"), FileAccess::WRITE), OK);
	Bytes text = { 'a', 'b', 'c', 'd' };
	file.store_buffer(text.data(), text.size());
	// One past the length of 4 is refused while writing too, so no gap can be made and the
	// position stays at 4.
	file.seek(5);
	EXPECT_EQ(file.get_position(), 4u);
	file.seek(1);
	// Replaces 'b' without cutting off what follows, so the length stays 4. Reading from a file
	// open for writing gives 0.
	file.store_8('X');
	EXPECT_EQ(file.get_len(), 4u);
	EXPECT_EQ(file.get_8(), 0);
	file.close();
	// The same object is opened again after close and keeps the magic it was configured with.
	ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
	Bytes out(4);
	EXPECT_EQ(file.get_buffer(out.data(), 4), 4u);
	EXPECT_EQ(out, (Bytes{ 'a', 'X', 'c', 'd' }));
}

TEST_F(CompressedContainer, OpenFailures) {
	FileAccessCompressed file;
	file.configure("OCPF");
	EXPECT_EQ(file._open(path("c.bin"), FileAccess::READ_WRITE), ERR_UNAVAILABLE);
	EXPECT_NE(file._open(path("missing.bin"), FileAccess::READ), OK);
	// The magic differs from the configured one. The file is also shorter than a header, yet the
	// result is the unrecognized error, not the corrupt one.
	write_raw("other.bin", { 'R', 'S', 'C', 'C', 0, 0, 0, 0 });
	EXPECT_EQ(file._open(path("other.bin"), FileAccess::READ), ERR_FILE_UNRECOGNIZED);
	// After a failed open the object stays closed, and reads and length queries answer 0 instead
	// of failing.
	EXPECT_FALSE(file.is_open());
	EXPECT_EQ(file.get_8(), 0);
	EXPECT_EQ(file.get_len(), 0u);
}

TEST_F(CompressedContainer, MagicIsCutOrPadded) {
	struct Case {
		const char *magic; // as configured
		const char *stored; // the four bytes written
	};
	// A short magic is padded with spaces and a long one is cut to four bytes. The reopen at the
	// end shows that the reader adjusts its magic the same way.
	const Case cases[] = { { "AB", "AB  " }, { "ABCDEF", "ABCD" }, { "RSCC", "RSCC" } };
	for (const Case &c : cases) {
		FileAccessCompressed file;
		file.configure(c.magic, Compression::MODE_ZSTD, 4096);
		ASSERT_EQ(file._open(path("c.bin"), FileAccess::WRITE), OK);
		file.close();
		Bytes raw = read_raw("c.bin");
		EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), c.stored);
		EXPECT_EQ(std::string(raw.end() - 4, raw.end()), c.stored);
		ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
	}
}

TEST_F(CompressedContainer, DamagedHeadersAreRefusedBeforeAllocating) {
	write_container("good.bin", content(10000), Compression::MODE_ZSTD);
	Bytes good = read_raw("good.bin");
	struct Case {
		const char *what; // the damage
		size_t offset; // word changed
		uint32_t value; // its new value
	};
	// Offsets 4, 8 and 12 are the mode, block size and length words, and 16 is the first table
	// entry. A length of 0xFFFFFFF0 implies 1048576 blocks, a 4 MiB table that this small file
	// can't hold. An entry of 3 makes the sizes disagree with the bytes present.
	const Case cases[] = {
		{ "unknown mode", 4, 9 },
		{ "block size 0", 8, 0 },
		{ "huge block size", 8, 0x7FFFFFFF },
		{ "size table past the end", 12, 0xFFFFFFF0 },
		{ "block past the end", 16, 0x10000000 },
		{ "block shorter than stored", 16, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes bad = good;
		put_word(bad, c.offset, c.value);
		write_raw("bad.bin", bad);
		FileAccessCompressed file;
		file.configure("OCPF");
		EXPECT_EQ(file._open(path("bad.bin"), FileAccess::READ), ERR_FILE_CORRUPT);
		EXPECT_FALSE(file.is_open());
	}
	// The cuts fall inside the mode word, inside the first table entry and among the blocks. The
	// opening magic survives, so the error is corruption and not an unknown file.
	for (size_t cut : { size_t(6), size_t(17), good.size() / 2 }) {
		SCOPED_TRACE(cut);
		write_raw("bad.bin", Bytes(good.begin(), good.begin() + cut));
		FileAccessCompressed file;
		file.configure("OCPF");
		EXPECT_EQ(file._open(path("bad.bin"), FileAccess::READ), ERR_FILE_CORRUPT);
	}
}

TEST_F(CompressedContainer, DamagedBlockIsAnErrorNotData) {
	Bytes plain = content(10000);
	write_container("c.bin", plain, Compression::MODE_DEFLATE);
	Bytes raw = read_raw("c.bin");
	// Start of the second block: 16 header bytes, three table entries of 4 bytes, then the length
	// of the first block.
	size_t second = 16 + 12 + word_at(raw, 16);
	for (size_t i = 0; i < 8; i++) {
		// Skips the two-byte zlib header so that the compressed data itself is hit. The sizes stay
		// right, which is why the open still succeeds.
		raw[second + 2 + i] ^= 0x5A;
	}
	write_raw("c.bin", raw);
	FileAccessCompressed file;
	file.configure("OCPF");
	ASSERT_EQ(file._open(path("c.bin"), FileAccess::READ), OK);
	Bytes out(10000);
	// The first block is delivered whole and the read stops at the damaged one. The error and the
	// end-of-file flag are both set, so a loop that waits for the end also stops.
	EXPECT_EQ(file.get_buffer(out.data(), out.size()), 4096u);
	EXPECT_EQ(file.get_error(), ERR_FILE_CORRUPT);
	EXPECT_TRUE(file.eof_reached());
	EXPECT_EQ(file.get_8(), 0);
}
