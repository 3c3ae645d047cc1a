#include "core/os/file_access.h"

#include "core/io/file_access_pack.h"
#include "core/os/os.h"
#include "core/project_settings.h"

FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = {};

String FileAccess::fix_path_for_access(const String &p_path, AccessType p_access) {
	if (p_access == FileAccess::ACCESS_RESOURCES && p_path.begins_with("res://")) {
		ProjectSettings *settings = ProjectSettings::get_singleton();
		String resource_path = settings ? settings->get_resource_path() : String();
		String rest = p_path.substr(6);
		return resource_path.empty() ? rest : resource_path.plus_file(rest);
	}
	if (p_access == FileAccess::ACCESS_USERDATA && p_path.begins_with("user://")) {
		OS *os = OS::get_singleton();
		String data_dir = os ? os->get_user_data_dir() : String();
		String rest = p_path.substr(7);
		return data_dir.empty() ? rest : data_dir.plus_file(rest);
	}
	return p_path;
}

String FileAccess::fix_path(const String &p_path) const {
	return fix_path_for_access(p_path.replace("\\", "/"), access_type);
}

FileAccess *FileAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access]) {
		return nullptr;
	}
	FileAccess *f = create_func[p_access]();
	f->access_type = p_access;
	return f;
}

FileAccess::AccessType FileAccess::get_access_type_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return ACCESS_RESOURCES;
	}
	if (p_path.begins_with("user://")) {
		return ACCESS_USERDATA;
	}
	return ACCESS_FILESYSTEM;
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	return create(get_access_type_for_path(p_path));
}

// Whether a "res://" path steps above the resource root with "..".
static bool escapes_resources(const String &p_path) {
	int depth = 0;
	for (const String &part : p_path.substr(6).replace("\\", "/").split("/")) {
		if (part == "..") {
			depth--;
		} else if (!part.empty() && part != ".") {
			depth++;
		}
		if (depth < 0) {
			return true;
		}
	}
	return false;
}

// Why a "res://" path may not reach the file system, or OK.
static Error check_resource_path(const String &p_path) {
	if (!p_path.begins_with("res://")) {
		return OK;
	}
	if (escapes_resources(p_path)) {
		return ERR_FILE_BAD_PATH;
	}
	// Running from a pack, the resource path is empty: a path the packs do
	// not hold must not be looked up in the working directory instead.
	PackedData *packs = PackedData::get_singleton();
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (packs && packs->is_active() && settings && settings->get_resource_path().empty()) {
		return ERR_FILE_NOT_FOUND;
	}
	return OK;
}

FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	PackedData *packs = PackedData::get_singleton();
	if (!(p_mode_flags & WRITE) && packs && !packs->is_disabled()) {
		if (FileAccess *packed = packs->try_open_path(p_path)) {
			if (r_error) {
				*r_error = OK;
			}
			return packed;
		}
	}
	Error err = check_resource_path(p_path);
	FileAccess *f = err == OK ? create_for_path(p_path) : nullptr;
	if (err == OK) {
		err = f ? f->_open(p_path, p_mode_flags) : ERR_UNAVAILABLE;
	}
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		delete f;
		return nullptr;
	}
	return f;
}

bool FileAccess::exists(const String &p_name) {
	PackedData *packs = PackedData::get_singleton();
	if (packs && !packs->is_disabled() && packs->has_path(p_name)) {
		return true;
	}
	FileAccess *f = open(p_name, READ);
	if (!f) {
		return false;
	}
	delete f;
	return true;
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
	FileAccess *f = create_for_path(p_file);
	if (!f) {
		return 0;
	}
	uint64_t mtime = f->_get_modified_time(p_file);
	delete f;
	return mtime;
}
