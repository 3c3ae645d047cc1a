// Compressed containers: any bytes after the magic either fail to open or
// give a container whose reads and seeks stay inside its buffers.

#include "core/io/file_access_compressed.h"

#include <cstring>
#include <vector>

namespace {

// A read-only file over a byte buffer.
class MemoryFile : public FileAccess {
	std::vector<uint8_t> bytes; // the file content
	mutable uint64_t pos = 0; // next byte read
	mutable bool eof = false; // a read went past the end

protected:
	Error _open(const String &, int) override { return OK; }
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	explicit MemoryFile(const uint8_t *p_data, size_t p_size) :
			bytes(p_data, p_data + p_size) {}

	void close() override {}
	bool is_open() const override { return true; }
	String get_path() const override { return String(); }
	// Clamping keeps pos at or below the size, so the subtraction in get_buffer cannot wrap.
	void seek(uint64_t p_position) override {
		pos = p_position > bytes.size() ? bytes.size() : p_position;
		eof = false;
	}
	void seek_end(int64_t p_position) override { seek(uint64_t(int64_t(bytes.size()) + p_position)); }
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return bytes.size(); }
	bool eof_reached() const override { return eof; }
	uint8_t get_8() const override {
		uint8_t byte = 0;
		get_buffer(&byte, 1);
		return byte;
	}
	// Copies what is left and reports a short read through eof: with 10 bytes and pos 8, asking
	// for 5 copies 2, moves pos to 10 and sets eof. A read that ends exactly at the last byte
	// leaves eof false.
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override {
		uint64_t count = bytes.size() - pos < p_length ? bytes.size() - pos : p_length;
		// An empty vector may have a null data pointer, which memcpy must not be given.
		if (count > 0) {
			memcpy(p_dst, bytes.data() + pos, size_t(count));
		}
		pos += count;
		eof = count < p_length;
		return count;
	}
	Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	void flush() override {}
	void store_8(uint8_t) override {}
	void store_buffer(const uint8_t *, uint64_t) override {}
	bool file_exists(const String &) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	FileAccessCompressed container;
	container.configure("OCPF");
	if (container.open_after_magic(new MemoryFile(data, size)) != OK) {
		return 0;
	}
	uint64_t length = container.get_len();
	uint8_t piece[5000];
	// The cap of 64 reads, 320000 bytes at most, bounds the time spent on one input whatever
	// length it states.
	for (int i = 0; i < 64 && !container.eof_reached(); i++) {
		container.get_buffer(piece, sizeof(piece));
	}
	// Results are ignored, as only the memory accesses matter here: a jump to the middle, a read
	// at the very end, then a return to the start after that end was reached.
	container.seek(length / 2);
	container.get_8();
	container.seek(length);
	container.get_8();
	container.seek(0);
	container.get_buffer(piece, sizeof(piece));
	return 0;
}
