#pragma once

// Abstract file access. Paths may start with "res://" (the project's
// resource path), "user://" (the user data directory) or be native paths;
// each kind of path has its own implementation, installed by the platform
// (see OS_Unix::initialize_core).

#include "core/error_list.h"
#include "core/ustring.h"

class FileAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX,
	};

	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3, // existing file, read and written
		WRITE_READ = 7, // truncated or new file, written and read
	};

	typedef FileAccess *(*CreateFunc)();

private:
	static CreateFunc create_func[ACCESS_MAX]; // one implementation per access type
	AccessType access_type = ACCESS_FILESYSTEM; // decides how paths are fixed

protected:
	// The native path for p_path under this object's access type.
	String fix_path(const String &p_path) const;
	virtual Error _open(const String &p_path, int p_mode_flags) = 0;
	virtual uint64_t _get_modified_time(const String &p_file) = 0;

public:
	virtual void close() = 0;
	virtual bool is_open() const = 0;
	// The path the file was opened with.
	virtual String get_path() const = 0;

	virtual void seek(uint64_t p_position) = 0;
	// Seeks p_position bytes from the end (0 or negative).
	virtual void seek_end(int64_t p_position = 0) = 0;
	virtual uint64_t get_position() const = 0;
	virtual uint64_t get_len() const = 0;
	// True once a read went past the end.
	virtual bool eof_reached() const = 0;

	virtual uint8_t get_8() const = 0;
	// Reads up to p_length bytes; returns how many were read.
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const = 0;
	// ERR_FILE_EOF after a read past the end, else OK.
	virtual Error get_error() const = 0;

	virtual void flush() = 0;
	virtual void store_8(uint8_t p_byte) = 0;
	virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) = 0;

	virtual bool file_exists(const String &p_name) = 0;

	AccessType get_access_type() const { return access_type; }

	// The native form of p_path when served by p_access.
	static String fix_path_for_access(const String &p_path, AccessType p_access);

	static FileAccess *create(AccessType p_access);
	// The access type that serves p_path ("res://", "user://" or native).
	static AccessType get_access_type_for_path(const String &p_path);
	static FileAccess *create_for_path(const String &p_path);
	// Opens p_path; null (with the reason in *r_error) when that fails.
	static FileAccess *open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);
	static bool exists(const String &p_name);
	// Seconds since the epoch of the last change, 0 when unknown.
	static uint64_t get_modified_time(const String &p_file);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = []() -> FileAccess * { return new T; };
	}

	virtual ~FileAccess() {}
};
