#include "core/io/zip_archive.h"

#include "core/error_macros.h"
#include "core/io/file_access_zip.h"

#include <cstring>
#include <vector>

ZipArchive *ZipArchive::singleton = nullptr;

// Deflate turns one byte into at most 1032 (two bits per 258-byte match);
// one match of slack covers a stream's first bytes.
static const uint64_t MAX_DEFLATE_RATIO = 1032;
static const uint64_t MAX_DEFLATE_SLACK = 258;

// --- The archive reader's file callbacks, over FileAccess

namespace {

// The opened file is the stream handle. When the caller hands an opaque
// pointer, it receives the length of the file opened.
voidpf ZCALLBACK zip_open(voidpf p_opaque, const void *p_filename, int p_mode) {
	if ((p_mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !p_filename) {
		return nullptr;
	}
	FileAccess *f = FileAccess::open(String::utf8(static_cast<const char *>(p_filename)), FileAccess::READ);
	if (f && p_opaque) {
		*static_cast<uint64_t *>(p_opaque) = f->get_len();
	}
	return f;
}

uLong ZCALLBACK zip_read(voidpf, voidpf p_stream, void *p_buf, uLong p_size) {
	return uLong(static_cast<FileAccess *>(p_stream)->get_buffer(static_cast<uint8_t *>(p_buf), p_size));
}

uLong ZCALLBACK zip_write(voidpf, voidpf, const void *, uLong) {
	return 0;
}

ZPOS64_T ZCALLBACK zip_tell(voidpf, voidpf p_stream) {
	return static_cast<FileAccess *>(p_stream)->get_position();
}

// Seeks within the file only: a target past its end fails.
long ZCALLBACK zip_seek(voidpf, voidpf p_stream, ZPOS64_T p_offset, int p_origin) {
	FileAccess *f = static_cast<FileAccess *>(p_stream);
	uint64_t len = f->get_len();
	uint64_t base = 0;
	if (p_origin == ZLIB_FILEFUNC_SEEK_CUR) {
		base = f->get_position();
	} else if (p_origin == ZLIB_FILEFUNC_SEEK_END) {
		base = len;
	} else if (p_origin != ZLIB_FILEFUNC_SEEK_SET) {
		return -1;
	}
	if (base > len || p_offset > len - base) {
		return -1;
	}
	f->seek(base + p_offset);
	return 0;
}

int ZCALLBACK zip_close(voidpf, voidpf p_stream) {
	delete static_cast<FileAccess *>(p_stream);
	return 0;
}

int ZCALLBACK zip_error(voidpf, voidpf p_stream) {
	return static_cast<FileAccess *>(p_stream)->get_error() == OK ? 0 : 1;
}

// Opens an archive; *r_length (when given) receives the file's length.
unzFile open_with_length(const String &p_path, uint64_t *r_length) {
	zlib_filefunc64_def io = {};
	io.zopen64_file = zip_open;
	io.zread_file = zip_read;
	io.zwrite_file = zip_write;
	io.ztell64_file = zip_tell;
	io.zseek64_file = zip_seek;
	io.zclose_file = zip_close;
	io.zerror_file = zip_error;
	// Only the open callback uses it, and only while unzOpen2_64 runs.
	io.opaque = r_length;
	CharString path = p_path.utf8();
	return unzOpen2_64(path.get_data(), &io);
}

// --- Checking entries

// The current entry's information and its name, or the reader's error.
int read_entry_info(unzFile p_zf, unz_file_info64 &r_info, std::vector<char> &r_name) {
	int err = unzGetCurrentFileInfo64(p_zf, &r_info, nullptr, 0, nullptr, 0, nullptr, 0);
	if (err != UNZ_OK) {
		return err;
	}
	// A name holds at most 65535 bytes; one more for the terminator.
	r_name.assign(r_info.size_filename + 1, '\0');
	return unzGetCurrentFileInfo64(p_zf, &r_info, r_name.data(), uLong(r_name.size()), nullptr, 0, nullptr, 0);
}

// Whether an entry name stays below "res://": UTF-8 without zero bytes or
// backslashes, not absolute, no ".." part.
bool is_safe_entry_name(const std::vector<char> &p_raw, String &r_name) {
	size_t len = p_raw.size() - 1;
	if (len == 0 || strlen(p_raw.data()) != len || memchr(p_raw.data(), '\\', len) || p_raw[0] == '/') {
		return false;
	}
	if (r_name.parse_utf8(p_raw.data(), int(len))) {
		return false;
	}
	for (const String &part : r_name.split("/")) {
		if (part == "..") {
			return false;
		}
	}
	return true;
}

// Whether the entry can be read: stored or deflated, not encrypted, its
// compressed data no longer than the archive, and its uncompressed size one
// that the compressed data can produce.
bool is_readable_entry(const unz_file_info64 &p_info, uint64_t p_archive_length) {
	if ((p_info.flag & 1) || p_info.compressed_size > p_archive_length) {
		return false;
	}
	if (p_info.compression_method == 0) {
		return p_info.uncompressed_size == p_info.compressed_size;
	}
	return p_info.compression_method == Z_DEFLATED && p_info.uncompressed_size <= p_info.compressed_size * MAX_DEFLATE_RATIO + MAX_DEFLATE_SLACK;
}

// One entry found while walking the archive's directory.
struct FoundEntry {
	String path; // "res://" + the entry name
	bool is_dir; // the name ends in "/"
	ZipArchive::Entry entry; // where it lives
};

// Walks the whole directory, skipping refused entries. False when the
// directory itself is damaged.
bool read_directory(unzFile p_zf, const String &p_archive, uint64_t p_length, std::vector<FoundEntry> &r_found) {
	unz_global_info64 gi;
	ERR_FAIL_COND_V(unzGetGlobalInfo64(p_zf, &gi) != UNZ_OK, false);
	if (gi.number_entry == 0) {
		return true;
	}
	int err = unzGoToFirstFile(p_zf);
	for (; err == UNZ_OK; err = unzGoToNextFile(p_zf)) {
		unz_file_info64 info;
		std::vector<char> raw;
		err = read_entry_info(p_zf, info, raw);
		ERR_CONTINUE(err != (0));
		String name;
		ERR_CONTINUE(!is_safe_entry_name(raw, name));
		ERR_CONTINUE(!is_readable_entry(info, p_length));
		FoundEntry found{ "res://" + name, name.ends_with("/"), {} };
		found.entry.archive = p_archive;
		found.entry.size = info.uncompressed_size;
		ERR_CONTINUE(unzGetFilePos64(p_zf, &found.entry.file_pos) != UNZ_OK);
		r_found.push_back(found);
	}
	return err == UNZ_END_OF_LIST_OF_FILE;
}

} // namespace

// --- ZipArchive

ZipArchive::ZipArchive() {
	singleton = this;
}

ZipArchive::~ZipArchive() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

unzFile ZipArchive::open_archive(const String &p_path) {
	return open_with_length(p_path, nullptr);
}

bool ZipArchive::try_open_pack(const String &p_path) {
	String ext = p_path.get_extension().to_lower();
	if (ext != "zip" && ext != "pcz") {
		return false;
	}
	uint64_t length = 0;
	unzFile zf = open_with_length(p_path, &length);
	if (!zf) {
		return false;
	}
	std::vector<FoundEntry> found;
	bool ok = read_directory(zf, p_path, length, found);
	unzClose(zf);
	ERR_FAIL_COND_V(!ok, false);
	PackedData *pd = PackedData::get_singleton();
	ERR_FAIL_COND_V(!pd, false);
	static const uint8_t no_md5[16] = {};
	for (const FoundEntry &f : found) {
		// A directory entry only adds its directory to the tree; it is
		// registered as erased, so opening it finds no file.
		pd->add_path(p_path, f.path, f.is_dir ? 0 : 1, 0, no_md5, this);
		if (f.is_dir) {
			entries.erase(f.path);
		} else {
			entries[f.path] = f.entry;
		}
	}
	return true;
}

FileAccess *ZipArchive::get_file(const String &p_path, const PackedData::PackedFile &) {
	auto it = entries.find(p_path);
	ERR_FAIL_COND_V(it == entries.end(), nullptr);
	FileAccessZip *f = new FileAccessZip(p_path, it->second);
	if (!f->is_open()) {
		delete f;
		return nullptr;
	}
	return f;
}
