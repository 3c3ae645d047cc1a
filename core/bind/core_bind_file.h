#pragma once

// The script-facing file and directory objects, reached by scripts as
// "File" and "Directory". Each wraps one engine FileAccess or DirAccess.

#include "core/io/compression.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/reference.h"

#include <memory>

class _File : public Reference {
	OXCLASS(_File, Reference);

	std::unique_ptr<FileAccess> f; // the open file, or null
	bool endian_swap = false; // big-endian numbers, also for files opened later

	Error _adopt(FileAccess *p_file);

protected:
	static void _bind_methods();

public:
	enum ModeFlags {
		READ = FileAccess::READ,
		WRITE = FileAccess::WRITE,
		READ_WRITE = FileAccess::READ_WRITE,
		WRITE_READ = FileAccess::WRITE_READ,
	};

	enum CompressionMode {
		COMPRESSION_FASTLZ = Compression::MODE_FASTLZ,
		COMPRESSION_DEFLATE = Compression::MODE_DEFLATE,
		COMPRESSION_ZSTD = Compression::MODE_ZSTD,
		COMPRESSION_GZIP = Compression::MODE_GZIP,
	};

	// Each open closes the file held before.
	Error open(const String &p_path, ModeFlags p_mode_flags);
	// A block-compressed container with the magic "OCPF" and 4096-byte blocks.
	Error open_compressed(const String &p_path, ModeFlags p_mode_flags, CompressionMode p_compress_mode = COMPRESSION_FASTLZ);
	// An encrypted container, written when the flags are exactly WRITE and
	// read otherwise. The key must be 32 bytes.
	Error open_encrypted(const String &p_path, ModeFlags p_mode_flags, const Vector<uint8_t> &p_key);
	// As open_encrypted, with the key made from the password.
	Error open_encrypted_with_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass);
	void close();
	bool is_open() const;
	String get_path() const;

	void seek(int64_t p_position);
	void seek_end(int64_t p_position = 0);
	uint64_t get_position() const;
	uint64_t get_len() const;
	bool eof_reached() const;
	Error get_error() const;

	void set_endian_swap(bool p_swap);
	bool get_endian_swap() const;

	uint8_t get_8() const;
	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	real_t get_real() const;
	// Up to p_length bytes; fewer at the end of the file.
	Vector<uint8_t> get_buffer(int64_t p_length) const;
	String get_line() const;
	Vector<String> get_csv_line(const String &p_delim = ",") const;
	// The whole content as text; the position is kept.
	String get_as_text() const;
	String get_pascal_string() const;
	// A 32-bit length and one encoded value. Objects in full are rebuilt
	// only with p_allow_objects.
	Variant get_var(bool p_allow_objects = false) const;

	void store_8(uint8_t p_value);
	void store_16(uint16_t p_value);
	void store_32(uint32_t p_value);
	void store_64(uint64_t p_value);
	void store_float(float p_value);
	void store_double(double p_value);
	void store_real(real_t p_value);
	void store_buffer(const Vector<uint8_t> &p_buffer);
	void store_string(const String &p_string);
	void store_line(const String &p_line);
	void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
	void store_pascal_string(const String &p_string);
	// Objects are written in full with p_full_objects, else as their ids.
	void store_var(const Variant &p_var, bool p_full_objects = false);

	bool file_exists(const String &p_path) const;
	uint64_t get_modified_time(const String &p_file) const;

	~_File() override;
};

class _Directory : public Reference {
	OXCLASS(_Directory, Reference);

	std::unique_ptr<DirAccess> d; // the directory access, or null
	bool skip_navigational = false; // the listing leaves out "." and ".."
	bool skip_hidden = false; // the listing leaves out hidden entries
	int navigational_left = 0; // how many of "." and ".." the listing still gives first
	bool navigational_current = false; // the entry given last is "." or ".."

	String _native_resource_root() const;
	Error _check_path(const String &p_path) const;

protected:
	static void _bind_methods();

public:
	Error open(const String &p_path);
	Error list_dir_begin(bool p_skip_navigational = false, bool p_skip_hidden = false);
	// The next entry name, "" at the end.
	String get_next();
	bool current_is_dir() const;
	void list_dir_end();

	int get_drive_count();
	String get_drive(int p_drive);

	Error change_dir(const String &p_dir);
	String get_current_dir();
	Error make_dir(const String &p_dir);
	Error make_dir_recursive(const String &p_dir);
	bool file_exists(const String &p_file);
	bool dir_exists(const String &p_dir);
	// Free bytes on the file system that holds the directory; 0 in a pack.
	uint64_t get_space_left();
	Error copy(const String &p_from, const String &p_to);
	Error rename(const String &p_from, const String &p_to);
	Error remove(const String &p_path);

	_Directory();
};
