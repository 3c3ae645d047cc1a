#pragma once

// A whole-file AES-256 container wrapping another file. Layout: the magic
// "OXEC", the mode (1), the MD5 digest of the plain content, its length
// (64-bit), then the content zero-padded to 16 bytes and encrypted block by
// block (ECB). The plain content is kept in memory; writing happens on close.
// Closing or destroying the container wipes the content and the key.

#include "core/os/file_access.h"
#include "core/vector.h"

#include <vector>

class FileAccessEncrypted : public FileAccess {
public:
	enum Mode {
		MODE_READ,
		MODE_WRITE_AES256,
		MODE_MAX,
	};

private:
	FileAccess *file = nullptr; // the wrapped file, owned once opened
	uint8_t key[32] = {}; // the AES-256 key
	bool writing = false; // opened for writing
	Mode mode = MODE_READ; // the mode given to open_and_parse
	std::vector<uint8_t> data; // the whole plain content
	mutable uint64_t pos = 0; // next byte read or written
	mutable bool eofed = false; // a read went past the end
	bool write_failed = false; // the wrapped file lost a write at close; kept until the next open

	Error read_content(FileAccess *p_base);
	void write_content();
	void release();
	void grow(uint64_t p_size);

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	// Reads and checks p_base (MODE_READ) or prepares to write it on close.
	// The container owns p_base only when this succeeds.
	Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
	// As open_and_parse, with the key made from the password's MD5 text.
	Error open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode);

	void close() override;
	bool is_open() const override { return file != nullptr; }
	String get_path() const override;

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return data.size(); }
	bool eof_reached() const override { return eofed; }

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;
	// After closing a written container, ERR_FILE_CANT_WRITE when the
	// wrapped file lost a write; else ERR_FILE_EOF after a read past the end.
	Error get_error() const override;

	void flush() override;
	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	bool file_exists(const String &p_name) override;

	~FileAccessEncrypted() override;
};
