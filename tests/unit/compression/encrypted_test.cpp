/*
 * Checks FileAccessEncrypted against its file layout, the openssl command and damaged input. A
 * file has a 32-byte header, with magic, mode at 4, digest from 8 and a 64-bit little-endian
 * length at 24, followed by AES-256 blocks padded with zeros. write_encrypted makes a file and
 * read_encrypted opens it and checks the end-of-file behaviour, while raw reads and writes let
 * tests inspect or change single bytes. The base file is handed over on a successful open; after a
 * failed one the caller still has to delete it.
 */
#include "core/io/file_access_encrypted.h"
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

// Each test works in its own scratch directory, named after the process and the test and deleted
// afterwards.
class EncryptedFile : public testing::Test {
protected:
	std::filesystem::path dir; // scratch directory of one test

	void SetUp() override {
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		dir = std::filesystem::temp_directory_path() / ("oxbow_encrypted_" + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(dir);
	}

	void TearDown() override {
		std::filesystem::remove_all(dir);
	}

	std::string native(const char *p_name) const {
		return (dir / p_name).string();
	}

	FileAccess *open(const char *p_name, int p_flags) const {
		return FileAccess::open(String::utf8(native(p_name).c_str()), p_flags);
	}

	Bytes read_raw(const char *p_name) const {
		std::ifstream in(native(p_name), std::ios::binary);
		return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void write_raw(const char *p_name, const Bytes &p_bytes) const {
		std::ofstream out(native(p_name), std::ios::binary);
		out.write(reinterpret_cast<const char *>(p_bytes.data()), std::streamsize(p_bytes.size()));
	}

	// There is no close call: the file is finished when the object goes out of scope, so callers
	// may read it as soon as this returns.
	void write_encrypted(const char *p_name, const Bytes &p_plain, const Vector<uint8_t> &p_key) const {
		FileAccessEncrypted file;
		ASSERT_EQ(file.open_and_parse(open(p_name, FileAccess::WRITE), p_key, FileAccessEncrypted::MODE_WRITE_AES256), OK);
		file.store_buffer(p_plain.data(), p_plain.size());
	}

	Error read_encrypted(const char *p_name, const Vector<uint8_t> &p_key, Bytes &r_plain) const {
		FileAccess *base = open(p_name, FileAccess::READ);
		FileAccessEncrypted file;
		Error err = file.open_and_parse(base, p_key, FileAccessEncrypted::MODE_READ);
		if (err != OK) {
			// A failed open doesn't take over the base file, so it is freed here. After a
			// successful one, deleting it here would free it twice.
			delete base;
			return err;
		}
		r_plain.assign(file.get_len(), 0);
		EXPECT_EQ(file.get_buffer(r_plain.data(), r_plain.size()), r_plain.size());
		// Reading exactly the whole length must not set the end of file; only the extra read does,
		// and it returns 0.
		EXPECT_FALSE(file.eof_reached());
		EXPECT_EQ(file.get_8(), 0);
		EXPECT_TRUE(file.eof_reached());
		return OK;
	}
};

// Gives 32 distinct bytes, 1, 10, 19 and so on; the last value, 280, wraps to 24.
Vector<uint8_t> test_key() {
	Vector<uint8_t> key;
	for (int i = 0; i < 32; i++) {
		key.push_back(uint8_t(i * 9 + 1));
	}
	return key;
}

std::string hex(const Vector<uint8_t> &p_bytes) {
	String text = String::hex_encode_buffer(p_bytes.ptr(), p_bytes.size());
	return text.utf8().get_data();
}

} // namespace

TEST_F(EncryptedFile, WritesLayoutThatOpensslDecrypts) {
	for (size_t size : { size_t(0), size_t(5), size_t(16), size_t(1000) }) {
		SCOPED_TRACE(size);
		Bytes plain(size);
		for (size_t i = 0; i < size; i++) {
			plain[i] = uint8_t(i * 31 + 7);
		}
		write_encrypted("e.bin", plain, test_key());
		Bytes raw = read_raw("e.bin");
		// Rounds up to whole 16-byte cipher blocks: 0 stays 0, 5 becomes 16, 16 stays 16 and 1000
		// becomes 1008.
		size_t padded = (size + 15) / 16 * 16;
		ASSERT_EQ(raw.size(), 32 + padded);
		EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "OXEC");
		EXPECT_EQ(raw[4], 1);
		// The length is the unpadded one, low byte first: 1000 is stored as 0xE8, 0x03.
		EXPECT_EQ(raw[24], uint8_t(size));
		EXPECT_EQ(raw[25], uint8_t(size >> 8));

		write_raw("cipher.bin", Bytes(raw.begin() + 32, raw.end()));
		// The padding is plain zeros, so -nopad stops openssl from looking for its own padding
		// scheme. Its output keeps the zeros, hence the resize of the expected bytes.
		std::string line = "openssl enc -d -aes-256-ecb -nopad -K " + hex(test_key()) + " -in " + native("cipher.bin") + " -out " + native("plain.bin");
		ASSERT_EQ(std::system(line.c_str()), 0);
		Bytes expected = plain;
		expected.resize(padded, 0);
		EXPECT_EQ(read_raw("plain.bin"), expected);

		Bytes back;
		ASSERT_EQ(read_encrypted("e.bin", test_key(), back), OK);
		EXPECT_EQ(back, plain);
	}
}

TEST_F(EncryptedFile, PasswordKeyIsTheDigestText) {
	FileAccessEncrypted file;
	ASSERT_EQ(file.open_and_parse_password(open("p.bin", FileAccess::WRITE), "secret", FileAccessEncrypted::MODE_WRITE_AES256), OK);
	file.store_buffer(reinterpret_cast<const uint8_t *>("hello"), 5);
	file.close();
	// The key is the 32 hexadecimal characters of the MD5 text, taken as ASCII bytes, not the 16
	// bytes of the digest itself.
	CharString digest = String("secret").md5_text().ascii();
	Vector<uint8_t> key;
	for (int i = 0; i < 32; i++) {
		key.push_back(uint8_t(digest.get_data()[i]));
	}
	Bytes back;
	ASSERT_EQ(read_encrypted("p.bin", key, back), OK);
	EXPECT_EQ(back, (Bytes{ 'h', 'e', 'l', 'l', 'o' }));
}

TEST_F(EncryptedFile, DamageIsRefused) {
	Bytes plain = { 1, 2, 3, 4, 5 };
	write_encrypted("e.bin", plain, test_key());
	Bytes good = read_raw("e.bin");
	struct Case {
		const char *what; // the damage
		size_t offset; // byte changed
		uint8_t value; // new value
		Error expected; // result of the open
	};
	// Five bytes of content make one cipher block, so the file is 48 bytes and 32 to 47 are cipher
	// bytes. A length of 200 would need 208 of them. Byte 31 is the top byte of the length.
	const Case cases[] = {
		{ "magic", 0, 'X', ERR_FILE_UNRECOGNIZED },
		{ "mode 0", 4, 0, ERR_FILE_CORRUPT },
		{ "mode 2", 4, 2, ERR_FILE_CORRUPT },
		{ "digest", 8, 0, ERR_FILE_CORRUPT },
		{ "length past the end", 24, 200, ERR_FILE_CORRUPT },
		{ "huge length", 31, 0xFF, ERR_FILE_CORRUPT },
		{ "first cipher byte", 32, uint8_t(good[32] ^ 1), ERR_FILE_CORRUPT },
		{ "last cipher byte", 47, uint8_t(good[47] ^ 0x80), ERR_FILE_CORRUPT },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes bad = good;
		bad[c.offset] = c.value;
		write_raw("bad.bin", bad);
		Bytes back;
		EXPECT_EQ(read_encrypted("bad.bin", test_key(), back), c.expected);
	}
	Bytes wrapping = good;
	for (size_t i = 24; i < 32; i++) {
		wrapping[i] = 0xFF;
	}
	// The length is now 0xFFFFFFFFFFFFFFF0. Adding the 32-byte header in 64 bits wraps to 16,
	// which would pass a plain comparison with the file size.
	wrapping[24] = 0xF0;
	write_raw("bad.bin", wrapping);
	Bytes back;
	EXPECT_EQ(read_encrypted("bad.bin", test_key(), back), ERR_FILE_CORRUPT);
	// One byte less leaves 15 cipher bytes, not a whole block.
	write_raw("bad.bin", Bytes(good.begin(), good.end() - 1));
	EXPECT_EQ(read_encrypted("bad.bin", test_key(), back), ERR_FILE_CORRUPT);
	// An empty file's header cut inside its length field: the missing bytes
	// must not read as a length of 0.
	write_encrypted("empty.bin", Bytes(), test_key());
	Bytes empty = read_raw("empty.bin");
	write_raw("bad.bin", Bytes(empty.begin(), empty.end() - 6));
	EXPECT_EQ(read_encrypted("bad.bin", test_key(), back), ERR_FILE_CORRUPT);
	Vector<uint8_t> wrong = test_key();
	// One flipped key bit is enough for the open to fail, so a wrong key yields an error and no
	// garbled content.
	wrong.write(0) ^= 1;
	EXPECT_EQ(read_encrypted("e.bin", wrong, back), ERR_FILE_CORRUPT);
}

TEST_F(EncryptedFile, ShortKeyFailsBeforeReading) {
	Vector<uint8_t> key = test_key();
	key.resize(31);
	write_raw("e.bin", { 'O', 'X', 'E', 'C' });
	FileAccess *base = open("e.bin", FileAccess::READ);
	FileAccessEncrypted file;
	EXPECT_EQ(file.open_and_parse(base, key, FileAccessEncrypted::MODE_READ), ERR_INVALID_PARAMETER);
	// The key length is checked before the base is touched, so its position is still 0 and the
	// caller still owns it.
	EXPECT_EQ(base->get_position(), 0u);
	EXPECT_FALSE(file.is_open());
	delete base;
}

TEST_F(EncryptedFile, SeeksAndOverwritesInMemory) {
	FileAccessEncrypted file;
	ASSERT_EQ(file.open_and_parse(open("e.bin", FileAccess::WRITE), test_key(), FileAccessEncrypted::MODE_WRITE_AES256), OK);
	file.store_buffer(reinterpret_cast<const uint8_t *>("abcdef"), 6);
	file.seek(2);
	file.store_8('X');
	// Moves to 5, so 'Y' replaces 'f' and 'Z' extends the content to 7 bytes.
	file.seek_end(-1);
	file.store_buffer(reinterpret_cast<const uint8_t *>("YZ"), 2);
	EXPECT_EQ(file.get_len(), 7u);
	EXPECT_EQ(file.get_8(), 0);
	file.close();
	Bytes back;
	ASSERT_EQ(read_encrypted("e.bin", test_key(), back), OK);
	EXPECT_EQ(back, (Bytes{ 'a', 'b', 'X', 'd', 'e', 'Y', 'Z' }));

	FileAccessEncrypted reader;
	ASSERT_EQ(reader.open_and_parse(open("e.bin", FileAccess::READ), test_key(), FileAccessEncrypted::MODE_READ), OK);
	// A seek past the end stops at the length, 7, instead of being ignored. The end-of-file flag
	// comes with the next read, and seeking back clears it.
	reader.seek(100);
	EXPECT_EQ(reader.get_position(), 7u);
	EXPECT_EQ(reader.get_8(), 0);
	EXPECT_TRUE(reader.eof_reached());
	reader.seek(1);
	EXPECT_FALSE(reader.eof_reached());
	EXPECT_EQ(reader.get_8(), 'b');
	// Storing into a file opened for reading leaves its length unchanged.
	reader.store_8('Q');
	EXPECT_EQ(reader.get_len(), 7u);
}
