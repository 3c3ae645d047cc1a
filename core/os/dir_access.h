#pragma once

// Abstract directory access, with one implementation per access type like
// FileAccess. Relative paths are taken from the current directory; a new
// object for resources or user data starts in the resource path or the user
// data directory.

#include "core/error_list.h"
#include "core/ustring.h"

class DirAccess {
public:
	enum AccessType {
		ACCESS_RESOURCES,
		ACCESS_USERDATA,
		ACCESS_FILESYSTEM,
		ACCESS_MAX,
	};

	typedef DirAccess *(*CreateFunc)();

private:
	static CreateFunc create_func[ACCESS_MAX]; // one implementation per access type
	AccessType access_type = ACCESS_FILESYSTEM; // decides how paths are fixed

protected:
	// The native path: "res://" or "user://" replaced by the native
	// directory, and a relative path taken from the current directory.
	String fix_path(const String &p_path);

public:
	// Listing: begin, then get_next until it returns "", then end.
	virtual Error list_dir_begin() = 0;
	virtual String get_next() = 0;
	virtual bool current_is_dir() const = 0;
	virtual bool current_is_hidden() const = 0;
	virtual void list_dir_end() = 0;

	virtual Error change_dir(const String &p_dir) = 0;
	virtual String get_current_dir() = 0;
	virtual Error make_dir(const String &p_dir) = 0;
	// Creates p_dir and every missing parent.
	Error make_dir_recursive(const String &p_dir);

	virtual bool file_exists(const String &p_file) = 0;
	virtual bool dir_exists(const String &p_dir) = 0;
	virtual Error rename(const String &p_from, const String &p_to) = 0;
	// Removes a file or an empty directory.
	virtual Error remove(const String &p_name) = 0;
	// Copies a file's bytes.
	virtual Error copy(const String &p_from, const String &p_to);

	AccessType get_access_type() const { return access_type; }

	static DirAccess *create(AccessType p_access);
	static DirAccess *create_for_path(const String &p_path);
	// A directory access whose current directory is p_dir; null on failure.
	static DirAccess *open(const String &p_dir, Error *r_error = nullptr);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = []() -> DirAccess * { return new T; };
	}

	virtual ~DirAccess() {}
};
