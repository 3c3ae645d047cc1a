#pragma once

// The pack file system: a registry of the files that mounted packs provide,
// the native pack format's reader, and the file and directory accesses that
// read from inside packs.

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/ustring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class PackSource;

// Every file that mounted packs provide, keyed by the MD5 of its path.
class PackedData {
public:
	// The MD5 of a path's UTF-8 text as two 64-bit halves in memory order.
	struct PathMD5 {
		uint64_t a = 0; // first 8 bytes of the digest
		uint64_t b = 0; // last 8 bytes of the digest

		PathMD5() = default;
		explicit PathMD5(const String &p_path);
		bool operator<(const PathMD5 &p_other) const { return a != p_other.a ? a < p_other.a : b < p_other.b; }
	};

	// Where one packed file's bytes are.
	struct PackedFile {
		String pack; // path of the file that holds the pack
		uint64_t offset = 0; // absolute position of the data in the pack file; 0 marks an erased entry
		uint64_t size = 0; // length of the data
		uint8_t md5[16] = {}; // digest of the contents as stored, not checked
		PackSource *src = nullptr; // the source that reads it, not owned
	};

	// One directory of the tree of packed paths.
	struct PackedDir {
		PackedDir *parent = nullptr; // null for the root
		String name; // this directory's own name
		std::map<String, std::unique_ptr<PackedDir>> subdirs; // subdirectories by name
		std::set<String> files; // names of the files directly inside
	};

private:
	static PackedData *singleton; // the one registry, or null
	std::map<PathMD5, PackedFile> files; // every packed file
	std::vector<std::unique_ptr<PackSource>> sources; // tried in order by add_pack
	std::unique_ptr<PackedDir> root; // "res://"
	bool disabled = false; // when set, opens and mounts ignore the registry
	int mounted = 0; // packs accepted so far

	void _add_to_tree(const String &p_path);

public:
	static PackedData *get_singleton() { return singleton; }

	void add_pack_source(PackSource *p_source);
	Error add_pack(const String &p_path);
	void add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }
	// True while the registry serves opens and at least one pack is mounted.
	bool is_active() const { return !disabled && mounted > 0; }

	bool has_path(const String &p_path) const;
	// A file access reading p_path from its pack; null when the registry
	// does not know it (or it was erased) or its source cannot open it.
	FileAccess *try_open_path(const String &p_path) const;
	PackedDir *get_root() const { return root.get(); }

	PackedData();
	~PackedData();
};

// Recognises one kind of pack.
class PackSource {
public:
	virtual bool try_open_pack(const String &p_path) = 0;
	virtual FileAccess *get_file(const String &p_path, const PackedData::PackedFile &p_file) = 0;
	virtual ~PackSource() {}
};

// The native pack format, standalone or appended to another file.
class PackedSourcePCK : public PackSource {
public:
	bool try_open_pack(const String &p_path) override;
	FileAccess *get_file(const String &p_path, const PackedData::PackedFile &p_file) override;
};

// Reads one packed file from inside its pack.
class FileAccessPack : public FileAccess {
	String pack_path; // the pack's file
	String path; // the packed path this was opened as
	uint64_t offset; // start of the data in the pack file
	uint64_t size; // length of the data
	uint64_t pos = 0; // position within the packed file
	mutable bool eof = false; // set by a read past the end
	std::unique_ptr<FileAccess> f; // the pack file, null when it could not be opened

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	void close() override;
	bool is_open() const override;
	String get_path() const override { return path; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return size; }
	bool eof_reached() const override { return eof; }

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;
	Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }

	void flush() override;
	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;
	bool file_exists(const String &) override { return false; }

	FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file);
};

// Lists the registry's directory tree as "res://".
class DirAccessPack : public DirAccess {
	PackedData::PackedDir *current; // the current directory
	std::vector<String> list_dirs; // directory names still to list
	std::vector<String> list_files; // file names still to list
	bool cdir = false; // whether the name returned last is a directory

public:
	Error list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override { return cdir; }
	bool current_is_hidden() const override { return false; }
	void list_dir_end() override;

	Error change_dir(const String &p_dir) override;
	String get_current_dir() override;
	Error make_dir(const String &) override { return ERR_UNAVAILABLE; }

	bool file_exists(const String &p_file) override;
	bool dir_exists(const String &p_dir) override;
	Error rename(const String &, const String &) override { return ERR_UNAVAILABLE; }
	Error remove(const String &) override { return ERR_UNAVAILABLE; }

	DirAccessPack();
};
