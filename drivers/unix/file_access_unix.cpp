#include "drivers/unix/file_access_unix.h"

#include "core/error_macros.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

void FileAccessUnix::check_eof() const {
	if (f && feof(f)) {
		eof = true;
	}
}

// Keeps the first failure: later operations must not hide it.
void FileAccessUnix::fail(Error p_error) {
	if (sticky_error == OK) {
		sticky_error = p_error;
	}
}

Error FileAccessUnix::get_error() const {
	if (sticky_error != OK) {
		return sticky_error;
	}
	return eof ? ERR_FILE_EOF : OK;
}

static Error error_from_errno(int p_errno) {
	switch (p_errno) {
		case ENOENT:
			return ERR_FILE_NOT_FOUND;
		case EACCES:
		case EPERM:
			return ERR_FILE_NO_PERMISSION;
		default:
			return ERR_FILE_CANT_OPEN;
	}
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	close();
	eof = false;
	sticky_error = OK;
	path_src = p_path;
	path = fix_path(p_path);

	// "e": the descriptor is closed in programs that OS::execute starts.
	const char *mode;
	switch (p_mode_flags) {
		case READ:
			mode = "rbe";
			break;
		case WRITE:
			mode = "wbe";
			break;
		case READ_WRITE:
			mode = "rb+e";
			break;
		case WRITE_READ:
			mode = "wb+e";
			break;
		default:
			return ERR_INVALID_PARAMETER;
	}

	CharString native = path.utf8();
	// Directories open fine with stdio but cannot be read or written.
	struct stat st;
	if (stat(native.get_data(), &st) == 0 && S_ISDIR(st.st_mode)) {
		return ERR_FILE_CANT_OPEN;
	}
	f = fopen(native.get_data(), mode);
	if (!f) {
		return error_from_errno(errno);
	}
	return OK;
}

// The close writes what is still buffered; losing it counts as a failed
// write, which get_error reports until the next open.
void FileAccessUnix::close() {
	if (!f) {
		return;
	}
	if (fclose(f) != 0) {
		fail(ERR_FILE_CANT_WRITE);
	}
	f = nullptr;
	eof = false;
}

// A seek leaves the end of the file, so it clears the end-of-file flag,
// but not an earlier failure. A seek first writes out buffered bytes: when
// that fails the stream's error flag is set and the seek is a failed
// write; otherwise the position was refused.
void FileAccessUnix::seek_to(off_t p_offset, int p_whence) {
	eof = false;
	if (fseeko(f, p_offset, p_whence) != 0) {
		fail(ferror(f) ? ERR_FILE_CANT_WRITE : ERR_INVALID_PARAMETER);
	}
}

void FileAccessUnix::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);
	seek_to(off_t(p_position), SEEK_SET);
}

void FileAccessUnix::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	seek_to(off_t(p_position), SEEK_END);
}

uint64_t FileAccessUnix::get_position() const {
	ERR_FAIL_COND_V(!f, 0);
	off_t pos = ftello(f);
	return pos < 0 ? 0 : uint64_t(pos);
}

uint64_t FileAccessUnix::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	struct stat st;
	if (fstat(fileno(f), &st) != 0) {
		return 0;
	}
	// Pending writes count too.
	off_t pos = ftello(f);
	uint64_t len = uint64_t(st.st_size);
	return pos > 0 && uint64_t(pos) > len ? uint64_t(pos) : len;
}

bool FileAccessUnix::eof_reached() const {
	return eof;
}

uint8_t FileAccessUnix::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	uint8_t b;
	if (fread(&b, 1, 1, f) == 0) {
		check_eof();
		b = 0;
	}
	return b;
}

uint64_t FileAccessUnix::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!f, 0);
	if (p_length == 0) {
		return 0;
	}
	ERR_FAIL_COND_V(!p_dst, 0);
	size_t read = fread(p_dst, 1, size_t(p_length), f);
	check_eof();
	return read;
}

void FileAccessUnix::flush() {
	ERR_FAIL_COND(!f);
	if (fflush(f) != 0) {
		fail(ERR_FILE_CANT_WRITE);
	}
}

void FileAccessUnix::store_8(uint8_t p_byte) {
	ERR_FAIL_COND(!f);
	if (fwrite(&p_byte, 1, 1, f) != 1) {
		fail(ERR_FILE_CANT_WRITE);
	}
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	ERR_FAIL_COND(!f);
	if (p_length == 0) {
		return; // nothing to write; fwrite must not see a null buffer
	}
	ERR_FAIL_COND(!p_src);
	if (fwrite(p_src, 1, size_t(p_length), f) != p_length) {
		fail(ERR_FILE_CANT_WRITE);
	}
}

bool FileAccessUnix::file_exists(const String &p_path) {
	struct stat st;
	CharString native = fix_path(p_path).utf8();
	return stat(native.get_data(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	struct stat st;
	CharString native = fix_path(p_file).utf8();
	if (stat(native.get_data(), &st) != 0) {
		return 0;
	}
	return uint64_t(st.st_mtime);
}

FileAccessUnix::~FileAccessUnix() {
	close();
}
