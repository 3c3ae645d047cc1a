#include "core/io/file_access_zip.h"

#include "core/error_macros.h"

#include <algorithm>
#include <cstring>

static const uint64_t MAX_READ_CHUNK = 1 << 30; // bytes asked of the reader at once
static const uint64_t SKIP_CHUNK = 16384; // bytes decompressed at a time when seeking forward

FileAccessZip::FileAccessZip(const String &p_path, const ZipArchive::Entry &p_entry) :
		path(p_path), entry(p_entry) {
	zfile = ZipArchive::open_archive(entry.archive);
	ERR_FAIL_COND(!zfile);
	if (!_rewind()) {
		close();
	}
}

FileAccessZip::~FileAccessZip() {
	close();
}

// Opens the entry's data stream afresh at its first byte, after checking
// that the archive still holds the entry as it was mounted.
bool FileAccessZip::_rewind() const {
	if (entry_open) {
		unzCloseCurrentFile(zfile);
		entry_open = false;
	}
	stream_pos = 0;
	ERR_FAIL_COND_V(unzGoToFilePos64(zfile, &entry.file_pos) != UNZ_OK, false);
	unz_file_info64 info;
	ERR_FAIL_COND_V(unzGetCurrentFileInfo64(zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK, false);
	ERR_FAIL_COND_V(info.uncompressed_size != entry.size, false);
	ERR_FAIL_COND_V(unzOpenCurrentFile(zfile) != UNZ_OK, false);
	entry_open = true;
	return true;
}

// Decompresses up to p_length bytes; fewer only when the data is damaged.
uint64_t FileAccessZip::_inflate(uint8_t *p_dst, uint64_t p_length) const {
	uint64_t done = 0;
	while (done < p_length) {
		unsigned chunk = unsigned(std::min(p_length - done, MAX_READ_CHUNK));
		int got = unzReadCurrentFile(zfile, p_dst + done, chunk);
		if (got <= 0) {
			break;
		}
		done += uint64_t(got);
		stream_pos += uint64_t(got);
	}
	return done;
}

// Brings the stream to p_target: forward by decompressing, backward by
// starting over.
bool FileAccessZip::_reach(uint64_t p_target) const {
	if ((!entry_open || stream_pos > p_target) && !_rewind()) {
		return false;
	}
	uint8_t scratch[SKIP_CHUNK];
	while (stream_pos < p_target) {
		uint64_t step = std::min(p_target - stream_pos, SKIP_CHUNK);
		if (_inflate(scratch, step) != step) {
			return false;
		}
	}
	return true;
}

// The whole entry has been produced: closing the stream checks its CRC.
bool FileAccessZip::_finish() const {
	if (stream_pos < entry.size) {
		return true;
	}
	entry_open = false;
	return unzCloseCurrentFile(zfile) == UNZ_OK;
}

Error FileAccessZip::_open(const String &, int) {
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

void FileAccessZip::close() {
	if (!zfile) {
		return;
	}
	if (entry_open) {
		unzCloseCurrentFile(zfile);
		entry_open = false;
	}
	unzClose(zfile);
	zfile = nullptr;
}

void FileAccessZip::seek(uint64_t p_position) {
	pos = p_position;
	eof = false;
}

void FileAccessZip::seek_end(int64_t p_position) {
	int64_t target = int64_t(entry.size) + p_position;
	seek(target < 0 ? 0 : uint64_t(target));
}

uint8_t FileAccessZip::get_8() const {
	uint8_t byte = 0;
	get_buffer(&byte, 1);
	return byte;
}

uint64_t FileAccessZip::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	if (!zfile || error != OK) {
		return 0;
	}
	uint64_t left = pos < entry.size ? entry.size - pos : 0;
	if (p_length > left) {
		eof = true;
	}
	uint64_t want = std::min(p_length, left);
	if (want == 0) {
		return 0;
	}
	bool intact = _reach(pos) && _inflate(p_dst, want) == want && _finish();
	if (!intact) {
		// Nothing of a failed read is handed out.
		memset(p_dst, 0, want);
		error = ERR_FILE_CORRUPT;
	}
	ERR_FAIL_COND_V(!intact, 0);
	pos += want;
	return want;
}

Error FileAccessZip::get_error() const {
	if (error != OK) {
		return error;
	}
	return eof ? ERR_FILE_EOF : OK;
}

void FileAccessZip::flush() {
	ERR_FAIL();
}

void FileAccessZip::store_8(uint8_t) {
	ERR_FAIL();
}

void FileAccessZip::store_buffer(const uint8_t *, uint64_t) {
	ERR_FAIL();
}
