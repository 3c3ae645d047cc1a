#pragma once

// A container of independently compressed blocks wrapping another file.
// Layout (32-bit little-endian words): magic, mode, block size, content
// length L, one compressed size per block (L / block size + 1 blocks, the
// last one possibly empty), the compressed blocks back to back, the magic
// again. Reading keeps one block in memory and decompresses only the block
// that holds the position; writing keeps the whole content in memory and
// writes the container on close.

#include "core/io/compression.h"
#include "core/os/file_access.h"

#include <vector>

class FileAccessCompressed : public FileAccess {
	// Where one block lies in the wrapped file.
	struct ReadBlock {
		uint32_t csize = 0; // compressed bytes
		uint64_t offset = 0; // position in the wrapped file
	};

	char magic[4] = { 'O', 'C', 'M', 'P' }; // first and last four bytes of the container
	Compression::Mode cmode = Compression::MODE_ZSTD; // compression of every block
	uint32_t block_size = 4096; // uncompressed bytes per block
	Compression::Settings levels; // the format settings, read when the container is opened
	FileAccess *f = nullptr; // the wrapped file, owned
	String path; // the path given to _open
	bool writing = false; // opened for writing

	std::vector<uint8_t> write_buffer; // the whole content while writing
	uint32_t write_pos = 0; // next byte written
	uint32_t write_max = 0; // content length while writing

	std::vector<ReadBlock> read_blocks; // one entry per block, from the header
	uint32_t read_total = 0; // content length while reading
	mutable uint32_t read_block = 0; // index of the block in memory
	mutable uint32_t read_pos = 0; // position inside that block
	mutable uint32_t read_block_size = 0; // content bytes of that block
	mutable bool block_loaded = false; // read_buffer holds block read_block (not yet when it was just reached)
	mutable uint64_t file_pos = UINT64_MAX; // position of the wrapped file, UINT64_MAX when unknown
	mutable std::vector<uint8_t> comp_buffer; // compressed bytes of one block
	mutable std::vector<uint8_t> read_buffer; // uncompressed bytes of one block
	mutable bool at_end = false; // the position is at the end of the content
	mutable bool read_eof = false; // a read went past the end
	mutable bool corrupt = false; // a block could not be read or decompressed
	bool write_failed = false; // the container could not be written whole; kept after close until the next open

	uint32_t block_length(uint32_t p_block) const;
	bool decode_block(uint32_t p_block, uint8_t *p_dst) const;
	bool load_block(uint32_t p_block) const;
	void advance_block() const;
	Error read_header();
	bool write_container();
	bool release();

protected:
	uint64_t _get_modified_time(const String &p_file) override;

public:
	// The magic is taken as ASCII, cut or blank-padded to four characters.
	// An unknown mode is stored too; opening for writing refuses it.
	void configure(const String &p_magic, Compression::Mode p_mode = Compression::MODE_ZSTD, uint32_t p_block_size = 4096);
	// Reads the container from p_base, already positioned after the magic.
	// The container owns p_base from then on, also when this fails.
	Error open_after_magic(FileAccess *p_base);

	// Opens p_path for reading or writing (not both). Writing needs a known
	// mode (ERR_INVALID_PARAMETER otherwise, before p_path is touched).
	Error _open(const String &p_path, int p_mode_flags) override;
	void close() override;
	bool is_open() const override { return f != nullptr; }
	String get_path() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override;
	uint64_t get_len() const override;
	bool eof_reached() const override;

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;
	// ERR_FILE_CORRUPT once a block failed; after closing a written
	// container, ERR_FILE_CANT_WRITE when it could not be written whole;
	// ERR_FILE_EOF after a read past the end.
	Error get_error() const override;

	void flush() override;
	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	bool file_exists(const String &p_name) override;

	~FileAccessCompressed() override;
};
