// Containers whose wrapped file cannot be written, and compressed
// containers configured with a mode that does not exist.

#include "../os/os_test_util.h"

#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes p_content into a container over p_path and closes it; returns
// the container's error after the close.
typedef std::function<Error(const String &p_path, const Bytes &p_content)> Writer;

Error write_compressed(const String &p_path, const Bytes &p_content) {
	FileAccessCompressed file;
	file.configure("OCPF", Compression::MODE_ZSTD, 4096);
	Error err = file._open(p_path, FileAccess::WRITE);
	if (err != OK) {
		return err;
	}
	file.store_buffer(p_content.data(), p_content.size());
	file.close();
	return file.get_error();
}

Error write_encrypted(const String &p_path, const Bytes &p_content) {
	FileAccess *base = FileAccess::open(p_path, FileAccess::WRITE);
	if (!base) {
		return ERR_CANT_OPEN;
	}
	Vector<uint8_t> key;
	key.resize(32);
	FileAccessEncrypted file;
	Error err = file.open_and_parse(base, key, FileAccessEncrypted::MODE_WRITE_AES256);
	if (err != OK) {
		return err;
	}
	file.store_buffer(p_content.data(), p_content.size());
	file.close();
	return file.get_error();
}

Bytes noise(size_t p_size) {
	Bytes bytes(p_size);
	uint32_t state = 11;
	for (uint8_t &b : bytes) {
		state = state * 1103515245u + 12345u;
		b = uint8_t(state >> 24);
	}
	return bytes;
}

// Every cut of the output, from nothing written to all but the last byte,
// and a full device, fail the close.
TEST(ContainerWriteErrors, LostBytesFailTheClose) {
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	TempDir dir;
	String whole = String((dir.path / "whole").c_str());
	String cut = String((dir.path / "cut").c_str());
	const Bytes content = noise(20000); // several blocks, barely compressible
	const std::pair<const char *, Writer> writers[] = { { "compressed", write_compressed }, { "encrypted", write_encrypted } };
	for (const auto &w : writers) {
		SCOPED_TRACE(w.first);
		ASSERT_EQ(w.second(whole, content), OK);
		uint64_t length = fs::file_size(dir.path / "whole");
		for (uint64_t limit : { uint64_t(0), uint64_t(10), length / 2, length - 1 }) {
			SCOPED_TRACE(limit);
			FileSizeLimit cap(limit);
			EXPECT_EQ(w.second(cut, content), ERR_FILE_CANT_WRITE);
		}
		if (fs::exists("/dev/full")) {
			EXPECT_EQ(w.second("/dev/full", Bytes{ 1, 2, 3 }), ERR_FILE_CANT_WRITE);
		}
	}
}

// An unknown mode is refused before the target is touched; reading takes
// the mode from the container and does not mind.
TEST(ContainerWriteErrors, UnknownModeRefusedForWriting) {
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	TempDir dir;
	String target = String((dir.path / "target").c_str());
	const Bytes content = noise(5000);
	ASSERT_EQ(write_compressed(target, content), OK);
	std::string before = read_file(dir.path / "target");
	for (int mode : { -1, 4, 99 }) {
		SCOPED_TRACE(mode);
		FileAccessCompressed file;
		file.configure("OCPF", Compression::Mode(mode), 4096);
		EXPECT_EQ(file._open(target, FileAccess::WRITE), ERR_INVALID_PARAMETER);
		EXPECT_FALSE(file.is_open());
		EXPECT_EQ(read_file(dir.path / "target"), before);
		ASSERT_EQ(file._open(target, FileAccess::READ), OK);
		Bytes back(content.size());
		EXPECT_EQ(file.get_buffer(back.data(), back.size()), content.size());
		EXPECT_EQ(back, content);
	}
}

} // namespace
