#pragma once

// Abstract file access. Paths may start with "res://" (the project's
// resource path), "user://" (the user data directory) or be native paths;
// each kind of path has its own implementation, installed by the platform
// (see OS_Unix::initialize_core).

#include "core/error_list.h"
#include "core/math/math_defs.h"
#include "core/ustring.h"
#include "core/vector.h"

#include <string>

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
	bool endian_swap = false; // numbers are read and stored big-endian

	uint64_t get_number(int p_bytes) const;
	void store_number(uint64_t p_value, int p_bytes);
	bool get_line_bytes(std::string &r_line) const;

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
	// A failed write (also one found by flush or close, reported after the
	// close too) sticks until the file is opened again; otherwise
	// ERR_FILE_EOF after a read past the end, else OK.
	virtual Error get_error() const = 0;

	virtual void flush() = 0;
	virtual void store_8(uint8_t p_byte) = 0;
	virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) = 0;

	virtual bool file_exists(const String &p_name) = 0;

	// --- Typed reads and writes over the byte operations. Numbers are
	// little-endian unless endian swap is on; text is UTF-8. ---
	void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	bool get_endian_swap() const { return endian_swap; }

	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	real_t get_real() const;
	// The text up to the next "\n" (not included); a "\r" just before it is dropped.
	String get_line() const;
	// One record of delimiter-separated fields. A field in double quotes may
	// hold the delimiter, line breaks and doubled quotes (one quote each).
	Vector<String> get_csv_line(const String &p_delim = ",") const;
	// A 32-bit byte count, then that many bytes of text; empty (with an
	// error) when the count passes the end of the file.
	String get_pascal_string() const;
	// The text from the position to the end.
	String get_as_utf8_string() const;

	void store_16(uint16_t p_value);
	void store_32(uint32_t p_value);
	void store_64(uint64_t p_value);
	void store_float(float p_value);
	void store_double(double p_value);
	void store_real(real_t p_value);
	// The text without terminator.
	void store_string(const String &p_text);
	// The text and a "\n".
	void store_line(const String &p_text);
	void store_pascal_string(const String &p_text);
	// One record that get_csv_line reads back as p_values.
	void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");

	// Text from bytes that should be UTF-8; other bytes are kept one
	// character each.
	static String decode_text(const char *p_bytes, uint64_t p_length);
	// Whether a "res://" path steps above the resource root with "..".
	static bool escapes_resources(const String &p_path);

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
