/*
 * Picks a format saver for a resource and target path, keeps the ordered table of savers, and
 * writes files through a temporary sibling. A save walks the static table from the front; a saver
 * is tried only if it recognizes the resource and lists the path's extension, and the base saver
 * class passes such questions to its attached script. Entries 0 to saver_count - 1 stay free of
 * gaps, because the loops dereference them unchecked. AtomicFileWriter works apart from the table:
 * open, write through get_file, then commit, or abandon to drop the data.
 */
#include "core/io/resource_saver.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "core/script_language.h"

#include <atomic>

Ref<ResourceFormatSaver> ResourceSaver::savers[MAX_SAVERS];
int ResourceSaver::saver_count = 0;
ResourceSaver::SaveCallback ResourceSaver::save_callback = nullptr;

// --- Format savers

bool ResourceFormatSaver::_script_has(const StringName &p_method) const {
	return get_script_instance() && get_script_instance()->has_method(p_method);
}

// Forwards to the script and turns its integer result back into an Error. Without a script method
// it returns ERR_METHOD_NOT_FOUND, which ResourceSaver::save treats like any other failure and
// moves on to the next saver.
Error ResourceFormatSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	if (_script_has("save")) {
		return Error(int(call("save", p_path, p_resource, p_flags)));
	}
	return ERR_METHOD_NOT_FOUND;
}

bool ResourceFormatSaver::recognize(const Ref<Resource> &p_resource) const {
	if (_script_has("recognize")) {
		return const_cast<ResourceFormatSaver *>(this)->call("recognize", p_resource);
	}
	return false;
}

void ResourceFormatSaver::get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) const {
	if (_script_has("get_recognized_extensions")) {
		PoolStringArray list = const_cast<ResourceFormatSaver *>(this)->call("get_recognized_extensions", p_resource);
		for (int i = 0; i < list.size(); i++) {
			p_extensions->push_back(list[i]);
		}
	}
}

void ResourceFormatSaver::_bind_methods() {
	BIND_VMETHOD(MethodInfo(Variant::INT, "save", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), PropertyInfo(Variant::INT, "flags")));
	BIND_VMETHOD(MethodInfo(Variant::BOOL, "recognize", PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource")));
	BIND_VMETHOD(MethodInfo(Variant::POOL_STRING_ARRAY, "get_recognized_extensions", PropertyInfo(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource")));
}

// --- Saving

bool ResourceSaver::_saver_fits(const Ref<ResourceFormatSaver> &p_saver, const Ref<Resource> &p_resource, const String &p_extension) {
	if (!p_saver->recognize(p_resource)) {
		return false;
	}
	Vector<String> extensions;
	p_saver->get_recognized_extensions(p_resource, &extensions);
	for (const String &e : extensions) {
		// Case is ignored, so a path ending in "TRES" fits a saver that lists "tres".
		if (e.nocasecmp_to(p_extension) == 0) {
			return true;
		}
	}
	return false;
}

// Tries the fitting savers in table order until one returns OK. A failing saver does not end the
// search; if none succeeds, the error of the last one tried is returned, or ERR_FILE_UNRECOGNIZED
// when none fitted.
Error ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	String extension = p_path.get_extension();
	Error err = ERR_FILE_UNRECOGNIZED;
	for (int i = 0; i < saver_count; i++) {
		if (!_saver_fits(savers[i], p_resource, extension)) {
			continue;
		}
		String old_path = p_resource->get_path();
		ProjectSettings *settings = ProjectSettings::get_singleton();
		String local_path = settings ? settings->localize_path(p_path) : p_path;
		// The path is changed before the saver runs, so that the saver sees the resource under its
		// destination path; after a successful save the old path is put back.
		if (p_flags & FLAG_CHANGE_PATH) {
			p_resource->set_path(local_path);
		}
		err = savers[i]->save(p_path, p_resource, p_flags);
		if (err == OK) {
			if (p_flags & FLAG_CHANGE_PATH) {
				p_resource->set_path(old_path);
			}
			// The prefix is tested on the path as given, not on local_path, so a save through an
			// absolute file system path does not reach the callback.
			if (save_callback && p_path.begins_with("res://")) {
				save_callback(p_resource, p_path);
			}
			return OK;
		}
	}
	return err;
}

// Appends to the caller's list without clearing it or filtering repeats: an extension offered by
// two savers can appear twice.
void ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) {
	for (int i = 0; i < saver_count; i++) {
		if (savers[i]->recognize(p_resource)) {
			savers[i]->get_recognized_extensions(p_resource, p_extensions);
		}
	}
}

// --- Registry

void ResourceSaver::add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front) {
	ERR_FAIL_COND(p_format_saver.is_null());
	// Both branches below write one entry past the used ones, so a free slot must exist first.
	ERR_FAIL_COND(saver_count >= MAX_SAVERS);
	if (p_at_front) {
		// Shifts from the back so that no entry is overwritten before it has been copied.
		for (int i = saver_count; i > 0; i--) {
			savers[i] = savers[i - 1];
		}
		savers[0] = p_format_saver;
	} else {
		savers[saver_count] = p_format_saver;
	}
	saver_count++;
}

void ResourceSaver::remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver) {
	ERR_FAIL_COND(p_format_saver.is_null());
	int i = 0;
	while (i < saver_count && savers[i] != p_format_saver) {
		i++;
	}
	ERR_FAIL_COND(i >= saver_count);
	// Closes the gap while keeping the order of the rest. The argument may itself be a reference
	// into savers and change here, so it is not read after the search.
	for (; i < saver_count - 1; i++) {
		savers[i] = savers[i + 1];
	}
	// The last slot still holds a second reference to the entry just moved down, or the removed
	// saver itself, and must let go of it.
	savers[--saver_count].unref();
}

void ResourceSaver::clear_savers() {
	for (int i = 0; i < saver_count; i++) {
		savers[i].unref();
	}
	saver_count = 0;
}

// Instances the native base class of the script, which must be ResourceFormatSaver or derive from
// it, and attaches the script to that object. The new saver goes to the end of the table, behind
// those already registered.
bool ResourceSaver::add_custom_resource_format_saver(const String &p_script_path) {
	Ref<Resource> res = ResourceLoader::load(p_script_path);
	ERR_FAIL_COND_V(res.is_null(), false);
	ERR_FAIL_COND_V(!res->is_class("Script"), false);
	StringName base = Object::cast_to<Script>(res.ptr())->get_instance_base_type();
	bool valid_type = ClassDB::is_parent_class(base, "ResourceFormatSaver");
	ERR_FAIL_COND_V(!valid_type, false);
	Object *obj = ClassDB::instance(base);
	ERR_FAIL_COND_V(obj == __null, false);
	Ref<ResourceFormatSaver> saver(Object::cast_to<ResourceFormatSaver>(obj));
	saver->set_script(res.get_ref_ptr());
	add_resource_format_saver(saver);
	return true;
}

// Removes the first saver whose script has this path; when none matches, nothing happens.
void ResourceSaver::remove_custom_resource_format_saver(const String &p_script_path) {
	for (int i = 0; i < saver_count; i++) {
		Ref<Resource> script = savers[i]->get_script();
		if (script.is_valid() && script->get_path() == p_script_path) {
			remove_resource_format_saver(savers[i]);
			return;
		}
	}
}

// Every global script class that extends ResourceFormatSaver directly
// becomes a saver.
void ResourceSaver::add_custom_savers() {
	const StringName custom_saver_base_class = ResourceFormatSaver::get_static_class_name();
	Vector<StringName> global_classes;
	ScriptServer::get_global_class_list(&global_classes);
	for (const StringName &class_name : global_classes) {
		if (ScriptServer::get_global_class_base(class_name) == custom_saver_base_class) {
			add_custom_resource_format_saver(ScriptServer::get_global_class_path(class_name));
		}
	}
}

// Walks backwards because each removal shifts the later entries down; going forwards would skip
// the one that moves into the freed slot.
void ResourceSaver::remove_custom_savers() {
	for (int i = saver_count - 1; i >= 0; i--) {
		if (!savers[i]->get_script().is_null()) {
			remove_resource_format_saver(savers[i]);
		}
	}
}

// --- Atomic writes

Error AtomicFileWriter::open(const String &p_path) {
	// Reusing a writer drops its uncommitted file first, while temp still names it.
	abandon();
	target = p_path;
	OS *os = OS::get_singleton();
	// Process and sequence number keep concurrent saves of one file apart.
	static std::atomic<uint32_t> sequence{ 0 };
	// For "a.tres" in process 4120, the first name is "a.tres.tmp4120_0" and the next ends in
	// "_1".
	temp = p_path + ".tmp" + itos(os ? os->get_process_id() : 0) + "_" + itos(sequence++);
	Error err = OK;
	file = FileAccess::open(temp, FileAccess::WRITE, &err);
	return file ? OK : ERR_CANT_OPEN;
}

Error AtomicFileWriter::commit() {
	ERR_FAIL_COND_V(!file, ERR_UNCONFIGURED);
	// Closing writes the last buffered bytes, so the error is read after it.
	file->close();
	bool failed = file->get_error() != OK && file->get_error() != ERR_FILE_EOF;
	// The handle goes before the rename, since some platforms refuse to rename an open file. With
	// file null, the destructor's abandon does nothing after a commit.
	delete file;
	file = nullptr;
	DirAccess *dir = DirAccess::create_for_path(target);
	Error err = failed ? ERR_FILE_CANT_WRITE : (dir ? dir->rename(temp, target) : ERR_CANT_CREATE);
	if (err != OK && dir) {
		dir->remove(temp);
	}
	delete dir;
	return err;
}

// Does nothing unless a file is open, so it may be called repeatedly, and after commit.
void AtomicFileWriter::abandon() {
	if (!file) {
		return;
	}
	delete file;
	file = nullptr;
	DirAccess *dir = DirAccess::create_for_path(temp);
	if (dir) {
		dir->remove(temp);
		delete dir;
	}
}
