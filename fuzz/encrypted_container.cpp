// Encrypted containers from arbitrary bytes, opened with a fixed test key
// (byte i is 0xA0 ^ i). Opening either fails and leaves an empty, closed
// container, or gives content no longer than the file holds, which reads
// back in full. The input itself, and any content read, survive a write and
// read round trip unchanged.

#include "core/io/file_access_encrypted.h"
#include "fuzz/scratch_harness.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint64_t HEADER_SIZE = 32; // magic, mode, digest and length

Vector<uint8_t> test_key() {
	Vector<uint8_t> key;
	for (int i = 0; i < 32; i++) {
		key.push_back(uint8_t(0xA0 ^ i));
	}
	return key;
}

// Opens p_path in p_mode through a container; null when either open fails.
std::unique_ptr<FileAccessEncrypted> open_container(const String &p_path, int p_flags, FileAccessEncrypted::Mode p_mode) {
	FileAccess *base = FileAccess::open(p_path, p_flags);
	if (!base) {
		abort();
	}
	std::unique_ptr<FileAccessEncrypted> container(new FileAccessEncrypted);
	if (container->open_and_parse(base, test_key(), p_mode) != OK) {
		delete base;
		if (container->is_open() || container->get_len() != 0) {
			abort();
		}
		return nullptr;
	}
	return container;
}

// The whole content, read in pieces; it must be exactly get_len bytes.
std::vector<uint8_t> read_all(FileAccessEncrypted &p_file) {
	std::vector<uint8_t> content(size_t(p_file.get_len()));
	uint64_t got = p_file.get_buffer(content.data(), content.size() / 2);
	got += p_file.get_buffer(content.data() + got, content.size() - got);
	if (got != content.size() || p_file.eof_reached() || p_file.get_8() != 0 || !p_file.eof_reached()) {
		abort();
	}
	return content;
}

// Writes p_content encrypted, in two pieces split by its first byte, and
// reads it back.
void round_trip(const std::vector<uint8_t> &p_content) {
	String copy = String::utf8((scratch_harness().dir / "copy.oxe").c_str());
	std::unique_ptr<FileAccessEncrypted> writer = open_container(copy, FileAccess::WRITE, FileAccessEncrypted::MODE_WRITE_AES256);
	if (!writer) {
		abort();
	}
	size_t split = p_content.empty() ? 0 : p_content[0] % (p_content.size() + 1);
	writer->store_buffer(p_content.data(), split);
	writer->store_buffer(p_content.data() + split, p_content.size() - split);
	writer->close();
	std::unique_ptr<FileAccessEncrypted> reader = open_container(copy, FileAccess::READ, FileAccessEncrypted::MODE_READ);
	if (!reader || read_all(*reader) != p_content) {
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size > (1 << 20)) {
		return 0;
	}
	round_trip(std::vector<uint8_t>(data, data + size));
	String path = scratch_harness().write("in.oxe", data, size);
	std::unique_ptr<FileAccessEncrypted> reader = open_container(path, FileAccess::READ, FileAccessEncrypted::MODE_READ);
	if (!reader) {
		return 0;
	}
	if (reader->get_len() + HEADER_SIZE > size) {
		abort();
	}
	std::vector<uint8_t> content = read_all(*reader);
	reader->seek_end(-1);
	if (!content.empty() && reader->get_8() != content.back()) {
		abort();
	}
	reader->close();
	if (reader->is_open() || reader->get_len() != 0) {
		abort();
	}
	round_trip(content);
	return 0;
}
