#include "core/io/file_access_pack.h"

#include "core/error_macros.h"
#include "core/version.h"

#include <mbedtls/md5.h>

#include <algorithm>
#include <cstring>

PackedData *PackedData::singleton = nullptr;

static const uint32_t PACK_MAGIC = 0x4350584f; // "OXPC" read as a little-endian word
static const uint64_t PACK_HEADER_SIZE = 88; // magic, versions, reserved words and count
static const uint64_t PACK_TRAILER_SIZE = 12; // pack length and magic after an appended pack
static const uint64_t INDEX_ENTRY_MIN_SIZE = 4 + 8 + 8 + 16; // an entry with an empty path
static const uint32_t MAX_PACKED_PATH_BYTES = 4096; // longest path an entry may hold

// --- PackedData

PackedData::PathMD5::PathMD5(const String &p_path) {
	CharString bytes = p_path.utf8();
	uint8_t digest[16] = {};
	mbedtls_md5_ret(reinterpret_cast<const unsigned char *>(bytes.get_data()), size_t(bytes.length()), digest);
	memcpy(&a, digest, 8);
	memcpy(&b, digest + 8, 8);
}

PackedData::PackedData() :
		root(std::make_unique<PackedDir>()) {
	singleton = this;
	add_pack_source(new PackedSourcePCK);
}

PackedData::~PackedData() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void PackedData::add_pack_source(PackSource *p_source) {
	if (p_source) {
		sources.emplace_back(p_source);
	}
}

Error PackedData::add_pack(const String &p_path) {
	for (const std::unique_ptr<PackSource> &source : sources) {
		if (source->try_open_pack(p_path)) {
			mounted++;
			return OK;
		}
	}
	return ERR_FILE_UNRECOGNIZED;
}

void PackedData::add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src) {
	PathMD5 key(p_path);
	bool is_new = files.find(key) == files.end();
	PackedFile &entry = files[key];
	entry.pack = p_pack_path;
	entry.offset = p_offset;
	entry.size = p_size;
	memcpy(entry.md5, p_md5, 16);
	entry.src = p_src;
	if (is_new) {
		_add_to_tree(p_path);
	}
}

// The directories the parts of a path before its last lead through, from
// the root down, as an open of the path on disk would walk them: empty and
// "." parts name no directory and ".." undoes the part before it (the index
// reader refuses paths that climb above "res://").
static std::vector<String> directory_names(const Vector<String> &p_parts) {
	std::vector<String> names;
	for (int i = 0; i + 1 < p_parts.size(); i++) {
		const String &part = p_parts[i];
		if (part == "..") {
			if (!names.empty()) {
				names.pop_back();
			}
		} else if (!part.empty() && part != ".") {
			names.push_back(part);
		}
	}
	return names;
}

// The last part of the path is the file's name unless it is empty, "." or "..".
void PackedData::_add_to_tree(const String &p_path) {
	String rest = p_path.begins_with("res://") ? p_path.substr(6) : p_path;
	const Vector<String> parts = rest.split("/");
	PackedDir *dir = root.get();
	for (const String &name : directory_names(parts)) {
		std::unique_ptr<PackedDir> &sub = dir->subdirs[name];
		if (!sub) {
			sub = std::make_unique<PackedDir>();
			sub->name = name;
			sub->parent = dir;
		}
		dir = sub.get();
	}
	const String &file = parts[parts.size() - 1];
	if (!file.empty() && file != "." && file != "..") {
		dir->files.insert(file);
	}
}

bool PackedData::has_path(const String &p_path) const {
	return files.find(PathMD5(p_path)) != files.end();
}

FileAccess *PackedData::try_open_path(const String &p_path) const {
	auto it = files.find(PathMD5(p_path));
	if (it == files.end() || it->second.offset == 0) {
		return nullptr;
	}
	return it->second.src->get_file(p_path, it->second);
}

// --- The native pack format

namespace {

// Reads little-endian words from a file, remembering any short read.
struct PackReader {
	FileAccess *f; // the file read
	bool failed = false; // a read came up short

	uint64_t get_uint(int p_bytes) {
		uint8_t buf[8] = {};
		if (f->get_buffer(buf, uint64_t(p_bytes)) != uint64_t(p_bytes)) {
			failed = true;
		}
		uint64_t v = 0;
		for (int i = p_bytes - 1; i >= 0; i--) {
			v = (v << 8) | buf[i];
		}
		return v;
	}
	uint32_t get_32() { return uint32_t(get_uint(4)); }
	uint64_t get_64() { return get_uint(8); }
};

// One index entry, checked before any is registered.
struct IndexEntry {
	String path; // the packed path
	uint64_t offset; // absolute position of the data
	uint64_t size; // length of the data
	uint8_t md5[16]; // digest as stored
};

// Whether p_rest (a path below "res://") stays inside it.
bool stays_inside(const String &p_rest) {
	int depth = 0;
	for (const String &part : p_rest.replace("\\", "/").split("/")) {
		if (part == "..") {
			depth--;
		} else if (!part.empty() && part != ".") {
			depth++;
		}
		if (depth < 0) {
			return false;
		}
	}
	return true;
}

// Finds where the pack starts: at 0, or before an appended pack's trailer.
// r_end is the end of the pack's bytes.
bool locate_pack(FileAccess *p_f, uint64_t &r_end) {
	PackReader r{ p_f };
	uint64_t len = p_f->get_len();
	r_end = len;
	if (r.get_32() == PACK_MAGIC && !r.failed) {
		return true;
	}
	if (len < PACK_HEADER_SIZE + PACK_TRAILER_SIZE) {
		return false;
	}
	p_f->seek(len - 4);
	if (r.get_32() != PACK_MAGIC) {
		return false;
	}
	p_f->seek(len - PACK_TRAILER_SIZE);
	uint64_t pack_len = r.get_64();
	ERR_FAIL_COND_V(r.failed || pack_len < PACK_HEADER_SIZE || pack_len > len - PACK_TRAILER_SIZE, false);
	r_end = len - PACK_TRAILER_SIZE;
	p_f->seek(r_end - pack_len);
	return r.get_32() == PACK_MAGIC && !r.failed;
}

// Reads the index after the magic; false when it is refused or damaged.
bool read_index(FileAccess *p_f, uint64_t p_end, std::vector<IndexEntry> &r_entries) {
	PackReader r{ p_f };
	uint32_t version = r.get_32();
	uint32_t ver_major = r.get_32();
	uint32_t ver_minor = r.get_32();
	r.get_32(); // patch version
	ERR_FAIL_COND_V(r.failed, false);
	ERR_FAIL_COND_V(version != 1, false);
	ERR_FAIL_COND_V(ver_major > VERSION_MAJOR, false);
	ERR_FAIL_COND_V(ver_major == VERSION_MAJOR && ver_minor > VERSION_MINOR, false);
	for (int i = 0; i < 16; i++) {
		r.get_32(); // reserved
	}
	uint32_t count = r.get_32();
	ERR_FAIL_COND_V(r.failed, false);
	uint64_t pos = p_f->get_position();
	ERR_FAIL_COND_V(pos > p_end || count > (p_end - pos) / INDEX_ENTRY_MIN_SIZE, false);
	r_entries.reserve(count);
	for (uint32_t i = 0; i < count; i++) {
		uint32_t path_len = r.get_32();
		ERR_FAIL_COND_V(r.failed || path_len > MAX_PACKED_PATH_BYTES || path_len > p_end - p_f->get_position(), false);
		std::vector<char> bytes(path_len);
		ERR_FAIL_COND_V(p_f->get_buffer(reinterpret_cast<uint8_t *>(bytes.data()), path_len) != path_len, false);
		IndexEntry entry;
		ERR_FAIL_COND_V(path_len == 0 || entry.path.parse_utf8(bytes.data(), int(path_len)), false);
		entry.offset = r.get_64();
		entry.size = r.get_64();
		ERR_FAIL_COND_V(p_f->get_buffer(entry.md5, 16) != 16 || r.failed, false);
		ERR_FAIL_COND_V(!entry.path.begins_with("res://") || !stays_inside(entry.path.substr(6)), false);
		ERR_FAIL_COND_V(entry.offset > p_end || entry.size > p_end - entry.offset, false);
		r_entries.push_back(entry);
	}
	return true;
}

} // namespace

bool PackedSourcePCK::try_open_pack(const String &p_path) {
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ));
	if (!f) {
		return false;
	}
	uint64_t end = 0;
	if (!locate_pack(f.get(), end)) {
		return false;
	}
	std::vector<IndexEntry> entries;
	if (!read_index(f.get(), end, entries)) {
		return false;
	}
	PackedData *pd = PackedData::get_singleton();
	ERR_FAIL_COND_V(!pd, false);
	for (const IndexEntry &entry : entries) {
		pd->add_path(p_path, entry.path, entry.offset, entry.size, entry.md5, this);
	}
	return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, const PackedData::PackedFile &p_file) {
	return new FileAccessPack(p_path, p_file);
}

// --- FileAccessPack

FileAccessPack::FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file) :
		pack_path(p_file.pack), path(p_path), offset(p_file.offset), size(p_file.size) {
	f.reset(FileAccess::open(pack_path, FileAccess::READ));
	ERR_FAIL_COND(!f);
	f->seek(offset);
}

Error FileAccessPack::_open(const String &, int) {
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

void FileAccessPack::close() {
	if (f) {
		f->close();
	}
}

bool FileAccessPack::is_open() const {
	return f && f->is_open();
}

void FileAccessPack::seek(uint64_t p_position) {
	eof = p_position > size;
	if (f) {
		f->seek(offset + std::min(p_position, size));
	}
	pos = p_position;
}

void FileAccessPack::seek_end(int64_t p_position) {
	seek(uint64_t(int64_t(size) + p_position));
}

uint8_t FileAccessPack::get_8() const {
	if (pos >= size || !f) {
		eof = true;
		return 0;
	}
	const_cast<FileAccessPack *>(this)->pos++;
	return f->get_8();
}

uint64_t FileAccessPack::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	if (eof) {
		return 0;
	}
	uint64_t left = pos < size ? size - pos : 0;
	uint64_t to_read = p_length;
	if (to_read > left) {
		eof = true;
		to_read = left;
	}
	const_cast<FileAccessPack *>(this)->pos += p_length;
	if (to_read == 0 || !f) {
		return 0;
	}
	return f->get_buffer(p_dst, to_read);
}

void FileAccessPack::flush() {
	ERR_FAIL();
}

void FileAccessPack::store_8(uint8_t) {
	ERR_FAIL();
}

void FileAccessPack::store_buffer(const uint8_t *, uint64_t) {
	ERR_FAIL();
}

// --- DirAccessPack

DirAccessPack::DirAccessPack() {
	PackedData *pd = PackedData::get_singleton();
	current = pd ? pd->get_root() : nullptr;
}

Error DirAccessPack::list_dir_begin() {
	list_dirs.clear();
	list_files.clear();
	ERR_FAIL_COND_V(!current, ERR_UNCONFIGURED);
	for (const auto &sub : current->subdirs) {
		list_dirs.push_back(sub.first);
	}
	list_files.assign(current->files.begin(), current->files.end());
	// Taken from the back, so reversed to come out in sorted order.
	std::reverse(list_dirs.begin(), list_dirs.end());
	std::reverse(list_files.begin(), list_files.end());
	return OK;
}

String DirAccessPack::get_next() {
	std::vector<String> &list = list_dirs.empty() ? list_files : list_dirs;
	cdir = !list_dirs.empty();
	if (list.empty()) {
		cdir = false;
		return String();
	}
	String name = list.back();
	list.pop_back();
	return name;
}

void DirAccessPack::list_dir_end() {
	list_dirs.clear();
	list_files.clear();
}

Error DirAccessPack::change_dir(const String &p_dir) {
	ERR_FAIL_COND_V(!current, ERR_UNCONFIGURED);
	String path = p_dir.replace("\\", "/");
	bool absolute = false;
	if (path.begins_with("res://")) {
		path = path.substr(6);
		absolute = true;
	}
	// Parts are applied one by one below, so runs of "/" and "." parts need
	// no simplifying first; a simplification would drop leading ".." parts.
	if (path.begins_with("/")) {
		path = path.substr(1);
		absolute = true;
	}
	PackedData::PackedDir *dir = current;
	if (absolute) {
		while (dir->parent) {
			dir = dir->parent;
		}
	}
	for (const String &part : path.split("/", false)) {
		if (part == ".") {
			continue;
		}
		if (part == "..") {
			dir = dir->parent ? dir->parent : dir;
			continue;
		}
		auto it = dir->subdirs.find(part);
		if (it == dir->subdirs.end()) {
			return ERR_INVALID_PARAMETER;
		}
		dir = it->second.get();
	}
	current = dir;
	return OK;
}

String DirAccessPack::get_current_dir() {
	String path;
	for (PackedData::PackedDir *dir = current; dir && dir->parent; dir = dir->parent) {
		path = path.empty() ? dir->name : dir->name + "/" + path;
	}
	return "res://" + path;
}

bool DirAccessPack::file_exists(const String &p_file) {
	return current && current->files.count(p_file) > 0;
}

bool DirAccessPack::dir_exists(const String &p_dir) {
	return current && current->subdirs.count(p_dir) > 0;
}
