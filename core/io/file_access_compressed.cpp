/*
 * Presents a block-compressed container as an ordinary file. For writing, store_buffer only
 * gathers content in memory, and close makes write_container compress and emit it all before
 * release deletes the wrapped file. For reading, read_header builds a table of block offsets, then
 * get_8 and get_buffer take bytes from the current block while load_block, decode_block and
 * advance_block bring in the next. The read state (read_block, read_pos, block_loaded, at_end) is
 * mutable because const reads move it, so these methods must keep it consistent with each other.
 */
#include "core/io/file_access_compressed.h"

#include "core/error_macros.h"

#include <cstring>

namespace {

const uint32_t MAX_BLOCK_SIZE = 1 << 24; // largest block a container may declare
const uint32_t INITIAL_WRITE_BUFFER = 256; // write buffer size when opened

// Least significant byte first whatever the host's byte order: 4096 (0x1000) is stored as 00 10 00
// 00.
void store_u32(FileAccess *p_file, uint32_t p_value) {
	uint8_t bytes[4] = { uint8_t(p_value), uint8_t(p_value >> 8), uint8_t(p_value >> 16), uint8_t(p_value >> 24) };
	p_file->store_buffer(bytes, 4);
}

bool read_u32(FileAccess *p_file, uint32_t &r_value) {
	uint8_t bytes[4];
	if (p_file->get_buffer(bytes, 4) != 4) {
		return false;
	}
	r_value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
	return true;
}

bool is_known_mode(uint32_t p_mode) {
	// Accepts each value from 0 to MODE_GZIP, so a mode numbered above MODE_GZIP is refused until
	// this bound moves.
	return p_mode <= uint32_t(Compression::MODE_GZIP);
}

// Rounds up, 300 to 512 for instance. The 64-bit type matters: an end near UINT32_MAX rounds to
// 2^32, which a 32-bit size would shift to 0 and loop on forever.
uint64_t next_power_of_two(uint64_t p_value) {
	uint64_t size = 1;
	while (size < p_value) {
		size <<= 1;
	}
	return size;
}

} // namespace

// Call it before opening: write_container uses these values at close, and reads map positions to
// blocks with block_size. A refused block size leaves the earlier settings unchanged.
void FileAccessCompressed::configure(const String &p_magic, Compression::Mode p_mode, uint32_t p_block_size) {
	ERR_FAIL_COND(p_block_size == 0 || p_block_size > MAX_BLOCK_SIZE);
	CharString text = p_magic.ascii();
	for (int i = 0; i < 4; i++) {
		magic[i] = i < text.length() ? text.get_data()[i] : ' ';
	}
	cmode = p_mode;
	block_size = p_block_size;
}

Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
	ERR_FAIL_COND_V(p_mode_flags == READ_WRITE, ERR_UNAVAILABLE);
	ERR_FAIL_COND_V((p_mode_flags & WRITE) && !is_known_mode(uint32_t(cmode)), ERR_INVALID_PARAMETER);
	if (f) {
		close();
	}
	// Reset after the close above, which may itself set the flag for the previous container.
	write_failed = false;
	Error err = OK;
	FileAccess *base = FileAccess::open(p_path, p_mode_flags, &err);
	if (err != OK) {
		return err;
	}
	path = p_path;
	if (p_mode_flags & WRITE) {
		f = base;
		writing = true;
		levels = Compression::Settings::current();
		write_pos = 0;
		write_max = 0;
		write_buffer.assign(INITIAL_WRITE_BUFFER, 0);
		return OK;
	}
	char read_magic[4] = {};
	if (base->get_buffer(reinterpret_cast<uint8_t *>(read_magic), 4) != 4 || memcmp(read_magic, magic, 4) != 0) {
		base->close();
		// Ownership has not passed to f yet, so the mismatch path must delete base itself.
		delete base;
		return ERR_FILE_UNRECOGNIZED;
	}
	return open_after_magic(base);
}

// A null p_base is refused before the current container is closed. On a bad header, release
// deletes p_base, so the caller must not touch it afterwards.
Error FileAccessCompressed::open_after_magic(FileAccess *p_base) {
	ERR_FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
	if (f) {
		close();
	}
	f = p_base;
	writing = false;
	write_failed = false;
	levels = Compression::Settings::current();
	Error err = read_header();
	if (err != OK) {
		release();
		return err;
	}
	return OK;
}

// Reads and checks the header against the file's length before allocating.
Error FileAccessCompressed::read_header() {
	uint32_t mode = 0;
	uint32_t size = 0;
	ERR_FAIL_COND_V(!read_u32(f, mode) || !read_u32(f, size) || !read_u32(f, read_total), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(!is_known_mode(mode), ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(size == 0 || size > MAX_BLOCK_SIZE, ERR_FILE_CORRUPT);
	// Content of 10000 bytes in blocks of 4096 gives 2 + 1 = 3 entries. Widening before the
	// addition keeps the count from wrapping at block size 1.
	uint64_t count = uint64_t(read_total / size) + 1;
	uint64_t available = f->get_len() - f->get_position();
	// Each entry takes 4 bytes of file, so the table allocated below cannot outgrow what the file
	// really holds.
	ERR_FAIL_COND_V(count * 4 > available, ERR_FILE_CORRUPT);
	// The file's own mode and block size replace whatever configure set.
	cmode = Compression::Mode(mode);
	block_size = size;
	read_blocks.resize(size_t(count));
	// Blocks follow the table, so offsets are running sums: with the table at 16 and 3 entries,
	// block 0 starts at 28, and if it packs to 1000 bytes, block 1 starts at 1028.
	uint64_t offset = f->get_position() + count * 4;
	uint32_t largest = 0;
	for (ReadBlock &block : read_blocks) {
		ERR_FAIL_COND_V(!read_u32(f, block.csize), ERR_FILE_CORRUPT);
		block.offset = offset;
		offset += block.csize;
		largest = block.csize > largest ? block.csize : largest;
	}
	ERR_FAIL_COND_V(offset > f->get_len(), ERR_FILE_CORRUPT);
	comp_buffer.resize(largest);
	read_buffer.resize(block_size);
	// These resets must come before load_block, which sets at_end again when the content is empty.
	at_end = false;
	read_eof = false;
	corrupt = false;
	read_pos = 0;
	file_pos = UINT64_MAX;
	ERR_FAIL_COND_V(!load_block(0), ERR_FILE_CORRUPT);
	return OK;
}

// The last block holds the remainder: 10000 bytes split into 4096, 4096 and 1808, while 8192 split
// into 4096, 4096 and 0.
uint32_t FileAccessCompressed::block_length(uint32_t p_block) const {
	return p_block + 1 == read_blocks.size() ? read_total % block_size : block_size;
}

// Reads block p_block and decompresses it into p_dst, which holds a whole
// block. A short read or a block that decompresses to fewer bytes than it
// holds marks the container corrupt. Blocks read in order need no seek.
bool FileAccessCompressed::decode_block(uint32_t p_block, uint8_t *p_dst) const {
	const ReadBlock &block = read_blocks[p_block];
	int capacity = int(read_blocks.size() == 1 ? read_total : block_size);
	if (file_pos != block.offset) {
		f->seek(block.offset);
	}
	bool ok = f->get_buffer(comp_buffer.data(), block.csize) == block.csize;
	file_pos = ok ? block.offset + block.csize : UINT64_MAX;
	int size = ok ? Compression::decompress(p_dst, capacity, comp_buffer.data(), int(block.csize), cmode, levels) : -1;
	if (size < 0 || uint32_t(size) < block_length(p_block)) {
		corrupt = true;
		// Setting both end flags stops the loop in get_buffer and makes later reads return
		// nothing. Seek refuses while corrupt is set, so the state lasts until another container
		// is read.
		at_end = true;
		read_eof = true;
		return false;
	}
	return true;
}

// Makes block p_block the one in memory.
bool FileAccessCompressed::load_block(uint32_t p_block) const {
	// Cleared first, because a failed decode may leave read_buffer partly overwritten. read_pos is
	// left to the caller.
	block_loaded = false;
	if (!decode_block(p_block, read_buffer.data())) {
		return false;
	}
	read_block = p_block;
	read_block_size = block_length(p_block);
	block_loaded = true;
	if (read_block_size == 0) {
		at_end = true;
	}
	return true;
}

// Called when the current block is consumed: moves to the next one, which
// is decompressed when first read (an empty last block at once), or stays
// at the end of the last.
void FileAccessCompressed::advance_block() const {
	if (read_block + 1 >= read_blocks.size()) {
		// read_pos stays at the block's length, so get_position still gives the full length: 2 *
		// 4096 + 1808 = 10000.
		at_end = true;
		return;
	}
	read_block++;
	read_pos = 0;
	read_block_size = block_length(read_block);
	block_loaded = false;
	if (read_block_size == 0) {
		load_block(read_block);
	}
}

uint8_t FileAccessCompressed::get_8() const {
	ERR_FAIL_COND_V(writing, 0);
	ERR_FAIL_COND_V(!f, 0);
	if (at_end) {
		read_eof = true;
		return 0;
	}
	if (!block_loaded && !load_block(read_block)) {
		return 0;
	}
	uint8_t byte = read_buffer[read_pos++];
	if (read_pos >= read_block_size) {
		advance_block();
	}
	return byte;
}

uint64_t FileAccessCompressed::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(writing, 0);
	ERR_FAIL_COND_V(!f, 0);
	if (at_end) {
		read_eof = true;
		return 0;
	}
	uint64_t copied = 0;
	while (copied < p_length && !at_end) {
		// Reading all 10000 bytes after opening copies block 0 from read_buffer, decodes block 1
		// straight into p_dst, and sends the 1808-byte block 2 through read_buffer, being shorter
		// than block_size.
		if (!block_loaded && read_pos == 0 && read_block_size == block_size && p_length - copied >= block_size) {
			// A whole block wanted: decompressed straight into the destination.
			if (!decode_block(read_block, p_dst + copied)) {
				break;
			}
			copied += block_size;
			advance_block();
			continue;
		}
		if (!block_loaded && !load_block(read_block)) {
			break;
		}
		uint64_t chunk = read_block_size - read_pos;
		chunk = chunk < p_length - copied ? chunk : p_length - copied;
		memcpy(p_dst + copied, read_buffer.data() + read_pos, size_t(chunk));
		copied += chunk;
		read_pos += uint32_t(chunk);
		if (read_pos >= read_block_size) {
			advance_block();
		}
	}
	// Reading exactly up to the end does not raise the flag; only asking for more does.
	if (copied < p_length) {
		read_eof = true;
	}
	return copied;
}

Error FileAccessCompressed::get_error() const {
	// Tested first, since a failed block also sets read_eof.
	if (corrupt) {
		return ERR_FILE_CORRUPT;
	}
	if (write_failed) {
		return ERR_FILE_CANT_WRITE;
	}
	return read_eof ? ERR_FILE_EOF : OK;
}

void FileAccessCompressed::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	if (writing) {
		// Seeking past the written content is refused, so it never contains gaps.
		ERR_FAIL_COND(p_position > write_max);
		write_pos = uint32_t(p_position);
		return;
	}
	ERR_FAIL_COND(p_position > read_total);
	ERR_FAIL_COND(corrupt);
	uint32_t block = uint32_t(p_position / block_size);
	// The block already in memory is reused, so short seeks within it cost no decompression.
	if ((block != read_block || !block_loaded) && !load_block(block)) {
		return;
	}
	read_pos = uint32_t(p_position % block_size);
	if (p_position == read_total) {
		at_end = true;
		return;
	}
	at_end = false;
	read_eof = false;
}

void FileAccessCompressed::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	int64_t length = int64_t(get_len());
	// Offsets are zero or negative in practice: a positive one passes here but is refused by seek.
	ERR_FAIL_COND(p_position < -length);
	seek(uint64_t(length + p_position));
}

uint64_t FileAccessCompressed::get_position() const {
	ERR_FAIL_COND_V(!f, 0);
	if (writing) {
		return write_pos;
	}
	return uint64_t(read_block) * block_size + read_pos;
}

uint64_t FileAccessCompressed::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return writing ? write_max : read_total;
}

bool FileAccessCompressed::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return !writing && read_eof;
}

void FileAccessCompressed::flush() {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!writing);
}

void FileAccessCompressed::store_8(uint8_t p_byte) {
	store_buffer(&p_byte, 1);
}

void FileAccessCompressed::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!writing);
	// The header stores the length in 32 bits, so the content may not pass UINT32_MAX bytes.
	ERR_FAIL_COND(p_length > UINT32_MAX - write_pos);
	uint64_t end = write_pos + p_length;
	if (end > write_buffer.size()) {
		write_buffer.resize(size_t(next_power_of_two(end)));
	}
	if (p_length > 0) {
		memcpy(write_buffer.data() + write_pos, p_src, size_t(p_length));
	}
	write_pos = uint32_t(end);
	// Overwriting earlier bytes after a seek back never shortens the content.
	write_max = write_pos > write_max ? write_pos : write_max;
}

// Writes the header with placeholder sizes, the blocks, then the real sizes.
// False when a block could not be compressed or the wrapped file reported
// a failed write.
bool FileAccessCompressed::write_container() {
	int bound = Compression::get_max_compressed_buffer_size(int(block_size), cmode, levels);
	ERR_FAIL_COND_V(bound <= 0, false);
	f->store_buffer(reinterpret_cast<const uint8_t *>(magic), 4);
	store_u32(f, uint32_t(cmode));
	store_u32(f, block_size);
	store_u32(f, write_max);
	uint32_t count = write_max / block_size + 1;
	// Reserves the size table, since the compressed sizes are known only after the blocks are
	// written.
	for (uint32_t i = 0; i < count; i++) {
		store_u32(f, 0);
	}
	std::vector<uint32_t> sizes(count, 0);
	std::vector<uint8_t> packed(static_cast<size_t>(bound));
	for (uint32_t i = 0; i < count; i++) {
		uint32_t length = i + 1 == count ? write_max % block_size : block_size;
		int size = Compression::compress(packed.data(), write_buffer.data() + uint64_t(i) * block_size, int(length), cmode, levels);
		ERR_FAIL_COND_V(size < 0, false);
		f->store_buffer(packed.data(), uint64_t(size));
		sizes[i] = uint32_t(size);
	}
	// The table starts after four 4-byte words: magic, mode, block size and length.
	f->seek(16);
	for (uint32_t size : sizes) {
		store_u32(f, size);
	}
	f->seek_end();
	f->store_buffer(reinterpret_cast<const uint8_t *>(magic), 4);
	return f->get_error() == OK;
}

// Frees the buffers and closes and deletes the wrapped file. False when
// the wrapped file reported an error after its close.
bool FileAccessCompressed::release() {
	// Assigning new vectors gives the memory back, which clear() need not do.
	write_buffer = std::vector<uint8_t>();
	read_blocks = std::vector<ReadBlock>();
	comp_buffer = std::vector<uint8_t>();
	read_buffer = std::vector<uint8_t>();
	block_loaded = false;
	writing = false;
	bool closed_clean = true;
	if (f) {
		f->close();
		closed_clean = f->get_error() == OK;
		delete f;
		f = nullptr;
	}
	return closed_clean;
}

void FileAccessCompressed::close() {
	if (!f) {
		return;
	}
	if (!writing) {
		release();
		return;
	}
	bool written = write_container();
	// Runs even when writing failed, so the wrapped file is always closed and deleted. It also
	// resets writing, which is why that was tested earlier.
	bool closed_clean = release();
	write_failed = !written || !closed_clean;
}

bool FileAccessCompressed::file_exists(const String &p_name) {
	return FileAccess::exists(p_name);
}

uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
	return FileAccess::get_modified_time(p_file);
}

FileAccessCompressed::~FileAccessCompressed() {
	// Content still unwritten is written here, but its outcome can no longer be queried; call
	// close first to check get_error.
	close();
}
