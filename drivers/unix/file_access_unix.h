#pragma once

// Native files through stdio.

#include "core/os/file_access.h"

#include <cstdio>

class FileAccessUnix : public FileAccess {
	FILE *f = nullptr; // the open file, or null
	String path_src; // path as given to open
	String path; // native path
	mutable bool eof = false; // a read came short at the end; cleared by a seek
	Error sticky_error = OK; // the first failed write, flush, close or seek; kept until the next open

	void check_eof() const;
	void fail(Error p_error);
	void seek_to(off_t p_offset, int p_whence);

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override;

public:
	void close() override;
	bool is_open() const override { return f != nullptr; }
	String get_path() const override { return path_src; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override;
	uint64_t get_len() const override;
	bool eof_reached() const override;

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;
	// The sticky error when there is one, else ERR_FILE_EOF after a short
	// read, else OK. After close, ERR_FILE_CANT_WRITE when anything written
	// was lost.
	Error get_error() const override;

	void flush() override;
	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	bool file_exists(const String &p_path) override;

	~FileAccessUnix() override;
};
