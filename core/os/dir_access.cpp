/*
 * Holds the platform-independent side of directory access: picking an implementation, fixing
 * paths, making nested directories and copying files. create chooses between mounted packs and the
 * installed factory, then moves the new object to its root; open builds on it and moves on to the
 * requested directory. The caller owns the object it gets and deletes it.
 */
#include "core/os/dir_access.h"

#include "core/io/file_access_pack.h"
#include "core/os/file_access.h"

DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = {};

String DirAccess::fix_path(const String &p_path) {
	String path = FileAccess::fix_path_for_access(p_path.replace("\\", "/"), FileAccess::AccessType(access_type));
	if (!path.begins_with("/")) {
		// With "/data" as current directory, "a\b" becomes "a/b" above and "/data/a/b" here.
		path = get_current_dir().plus_file(path);
	}
	return path;
}

Error DirAccess::make_dir_recursive(const String &p_dir) {
	if (p_dir.empty()) {
		return OK;
	}
	String full = fix_path(p_dir);
	Vector<String> parts = full.split("/", false);
	String path = "/";
	for (const String &part : parts) {
		// The path grows from the root one part at a time: "/a/b" tries "/a", then "/a/b", so each
		// parent exists before its child is made.
		path = path.plus_file(part);
		if (dir_exists(path)) {
			continue;
		}
		Error err = make_dir(path);
		// Something else may create the directory between the check and make_dir, so finding it
		// there counts as success.
		if (err != OK && err != ERR_ALREADY_EXISTS) {
			return err;
		}
	}
	return OK;
}

Error DirAccess::copy(const String &p_from, const String &p_to) {
	Error err;
	// The source is opened first, so a missing one fails before the destination is opened for
	// writing.
	FileAccess *src = FileAccess::open(fix_path(p_from), FileAccess::READ, &err);
	if (!src) {
		return err;
	}
	FileAccess *dst = FileAccess::open(fix_path(p_to), FileAccess::WRITE, &err);
	if (!dst) {
		delete src;
		return err;
	}
	uint8_t buf[4096];
	err = OK;
	while (true) {
		uint64_t n = src->get_buffer(buf, sizeof(buf));
		if (n == 0) {
			break;
		}
		dst->store_buffer(buf, n);
		if (dst->get_error() != OK) {
			err = ERR_FILE_CANT_WRITE;
			break;
		}
	}
	delete src;
	// The close writes the last buffered bytes.
	dst->close();
	if (dst->get_error() != OK) {
		err = ERR_FILE_CANT_WRITE;
	}
	delete dst;
	return err;
}

DirAccess *DirAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	// While packs are mounted, "res://" is the packs' directory tree.
	PackedData *packs = PackedData::get_singleton();
	bool packed = p_access == ACCESS_RESOURCES && packs && packs->is_active();
	if (!packed && !create_func[p_access]) {
		return nullptr;
	}
	DirAccess *d = packed ? new DirAccessPack : create_func[p_access]();
	// Set before change_dir, because fix_path reads it to resolve the prefix.
	d->access_type = p_access;
	// Start where this kind of path is rooted; it may not exist yet.
	if (p_access == ACCESS_RESOURCES) {
		d->change_dir("res://");
	} else if (p_access == ACCESS_USERDATA) {
		d->change_dir("user://");
	}
	return d;
}

DirAccess *DirAccess::create_for_path(const String &p_path) {
	return create(AccessType(FileAccess::get_access_type_for_path(p_path)));
}

DirAccess *DirAccess::open(const String &p_dir, Error *r_error) {
	DirAccess *d = create_for_path(p_dir);
	Error err = d ? d->change_dir(p_dir) : ERR_UNAVAILABLE;
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		// d may be null here, when no implementation was available; deleting null does nothing.
		delete d;
		return nullptr;
	}
	return d;
}
