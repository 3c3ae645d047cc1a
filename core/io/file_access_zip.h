#pragma once

// Reads one entry of a ZIP archive, decompressing it as it is read.

#include "core/io/zip_archive.h"

#include <unzip.h>

class FileAccessZip : public FileAccess {
	String path; // the packed path this was opened as
	ZipArchive::Entry entry; // which entry of which archive
	unzFile zfile = nullptr; // the archive, null when closed or not opened
	mutable bool entry_open = false; // the entry's data stream is open in zfile
	mutable uint64_t stream_pos = 0; // uncompressed bytes the open stream has produced
	mutable uint64_t pos = 0; // position within the entry
	mutable bool eof = false; // set by a read past the end
	mutable Error error = OK; // ERR_FILE_CORRUPT once the data failed to decompress or check

	bool _rewind() const;
	bool _reach(uint64_t p_target) const;
	uint64_t _inflate(uint8_t *p_dst, uint64_t p_length) const;
	bool _finish() const;

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	void close() override;
	bool is_open() const override { return zfile != nullptr; }
	String get_path() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return entry.size; }
	bool eof_reached() const override { return eof; }

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;
	// ERR_FILE_CORRUPT after a failed read, else ERR_FILE_EOF after a read
	// past the end, else OK.
	Error get_error() const override;

	void flush() override;
	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;
	bool file_exists(const String &) override { return false; }

	FileAccessZip(const String &p_path, const ZipArchive::Entry &p_entry);
	~FileAccessZip() override;
};
