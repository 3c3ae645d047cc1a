/*
 * Turns a requested path into a resource by asking a table of format loaders in order. A request
 * is localised, looked up in the cache, remapped by translation, table or ".remap" file, and then
 * handed to the loaders that recognise the result. ResourceFormatLoader supplies defaults that
 * forward to an attached script, and the importer comes back in through _load for the file behind
 * an import. The loader table and both remap tables are static and shared by all callers, while
 * the list of loads in progress is kept per thread.
 */
#include "core/io/resource_loader.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_importer.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "core/variant_parser.h"

#include <algorithm>
#include <vector>

// Slots below loader_count are filled without gaps and their order is the order of asking; slots
// from loader_count on are empty.
Ref<ResourceFormatLoader> ResourceLoader::loaders[MAX_LOADERS];
int ResourceLoader::loader_count = 0;
// Maps a source path to its entries, each written as target, colon, locale.
std::unordered_map<String, Vector<String>, StringHasher> ResourceLoader::translation_remaps;
// Maps a path to its replacement; targets are checked when used in _path_remap, not when stored.
std::unordered_map<String, String, StringHasher> ResourceLoader::path_remaps;
bool ResourceLoader::abort_on_missing_resource = true;
ResourceLoader::LoadCallback ResourceLoader::load_callback = nullptr;
ResourceLoader::DependencyErrorNotify ResourceLoader::dep_err_notify = nullptr;
void *ResourceLoader::dep_err_notify_ud = nullptr;

// --- Interactive loaders

Error ResourceInteractiveLoader::wait() {
	// poll returns OK while there is more to do, so the result here is never OK: ERR_FILE_EOF
	// means finished, and other codes are failures.
	Error err = poll();
	while (err == OK) {
		err = poll();
	}
	return err;
}

void ResourceInteractiveLoader::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_resource"), &ResourceInteractiveLoader::get_resource);
	ClassDB::bind_method(D_METHOD("poll"), &ResourceInteractiveLoader::poll);
	ClassDB::bind_method(D_METHOD("wait"), &ResourceInteractiveLoader::wait);
	ClassDB::bind_method(D_METHOD("get_stage"), &ResourceInteractiveLoader::get_stage);
	ClassDB::bind_method(D_METHOD("get_stage_count"), &ResourceInteractiveLoader::get_stage_count);
}

// --- Format loaders

bool ResourceFormatLoader::_script_has(const StringName &p_method) const {
	return get_script_instance() && get_script_instance()->has_method(p_method);
}

// This default and the default load call each other. A loader must override at least one of them
// or have a script with a "load" method, or the two recurse without end.
Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
	Ref<Resource> res = load(p_path, p_original_path, r_error);
	if (res.is_null()) {
		return Ref<ResourceInteractiveLoader>();
	}
	Ref<ResourceInteractiveLoaderDefault> ril = memnew(ResourceInteractiveLoaderDefault);
	ril->resource = res;
	return ril;
}

Ref<Resource> ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (_script_has("load")) {
		Variant result = const_cast<ResourceFormatLoader *>(this)->call("load", p_path, p_original_path);
		// A script reports failure by returning an error code as an int; other results are
		// converted to a resource.
		if (result.get_type() == Variant::INT) {
			if (r_error) {
				*r_error = Error(int(result));
			}
			return RES();
		}
		if (r_error) {
			*r_error = OK;
		}
		return Ref<Resource>(result);
	}
	Ref<ResourceInteractiveLoader> ril = load_interactive(p_path, p_original_path, r_error);
	if (ril.is_null()) {
		return RES();
	}
	ril->set_local_path(p_original_path);
	Error err = ril->wait();
	// End of file is the normal end of polling, so callers get OK for it.
	if (r_error) {
		*r_error = err == ERR_FILE_EOF ? OK : err;
	}
	if (err == ERR_FILE_EOF) {
		return ril->get_resource();
	}
	ERR_FAIL_COND_V(err != OK, RES());
	return RES();
}

bool ResourceFormatLoader::exists(const String &p_path) const {
	return FileAccess::exists(p_path);
}

void ResourceFormatLoader::get_recognized_extensions(Vector<String> *p_extensions) const {
	if (_script_has("get_recognized_extensions")) {
		PoolStringArray list = const_cast<ResourceFormatLoader *>(this)->call("get_recognized_extensions");
		for (int i = 0; i < list.size(); i++) {
			p_extensions->push_back(list[i]);
		}
	}
}

void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, Vector<String> *p_extensions) const {
	// An empty type means no filter, so the extensions are added without asking handles_type.
	if (p_type.empty() || handles_type(p_type)) {
		get_recognized_extensions(p_extensions);
	}
}

bool ResourceFormatLoader::recognize_path(const String &p_path, const String &p_for_type) const {
	String extension = p_path.get_extension();
	Vector<String> extensions;
	if (p_for_type.empty()) {
		get_recognized_extensions(&extensions);
	} else {
		get_recognized_extensions_for_type(p_for_type, &extensions);
	}
	for (const String &e : extensions) {
		// The comparison ignores case, so "icon.PNG" matches the extension "png".
		if (e.nocasecmp_to(extension) == 0) {
			return true;
		}
	}
	return false;
}

bool ResourceFormatLoader::handles_type(const String &p_type) const {
	if (_script_has("handles_type")) {
		return const_cast<ResourceFormatLoader *>(this)->call("handles_type", p_type);
	}
	return false;
}

String ResourceFormatLoader::get_resource_type(const String &p_path) const {
	if (_script_has("get_resource_type")) {
		return const_cast<ResourceFormatLoader *>(this)->call("get_resource_type", p_path);
	}
	return String();
}

void ResourceFormatLoader::get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types) {
	if (_script_has("get_dependencies")) {
		PoolStringArray list = call("get_dependencies", p_path, p_add_types);
		for (int i = 0; i < list.size(); i++) {
			p_dependencies->push_back(list[i]);
		}
	}
}

Error ResourceFormatLoader::rename_dependencies(const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map) {
	if (_script_has("rename_dependencies")) {
		Dictionary renames;
		// Scripts cannot take the C++ map, so it is copied into a Dictionary of old path to new
		// path.
		for (const auto &entry : p_map) {
			renames[entry.first] = entry.second;
		}
		return Error(int(call("rename_dependencies", p_path, renames)));
	}
	return OK;
}

void ResourceFormatLoader::_bind_methods() {
	BIND_VMETHOD(MethodInfo(Variant::NIL, "load", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::STRING, "original_path")));
	BIND_VMETHOD(MethodInfo(Variant::POOL_STRING_ARRAY, "get_recognized_extensions"));
	BIND_VMETHOD(MethodInfo(Variant::BOOL, "handles_type", PropertyInfo(Variant::STRING, "typename")));
	BIND_VMETHOD(MethodInfo(Variant::STRING, "get_resource_type", PropertyInfo(Variant::STRING, "path")));
	BIND_VMETHOD(MethodInfo(Variant::NIL, "get_dependencies", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::STRING, "add_types")));
	BIND_VMETHOD(MethodInfo(Variant::INT, "rename_dependencies", PropertyInfo(Variant::STRING, "path"), PropertyInfo(Variant::STRING, "renames")));
}

// --- Paths

String ResourceLoader::localize(const String &p_path) {
	if (p_path.is_rel_path()) {
		return "res://" + p_path;
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? settings->localize_path(p_path) : p_path;
}

bool ResourceLoader::is_contained_path(const String &p_path, bool p_allow_user) {
	int prefix = 0;
	if (p_path.begins_with("res://")) {
		prefix = 6;
	} else if (p_allow_user && p_path.begins_with("user://")) {
		prefix = 7;
	} else {
		return false;
	}
	int depth = 0;
	// Backslashes count as separators, so "..\\" cannot slip past as part of a name. Empty pieces
	// and "." leave the depth as it is.
	for (const String &piece : p_path.substr(prefix).replace("\\", "/").split("/")) {
		if (piece == "..") {
			if (depth == 0) {
				return false;
			}
			depth--;
		} else if (!piece.empty() && piece != ".") {
			depth++;
		}
	}
	return true;
}

// A target read from a remap or import file; refused when it leaves the project.
static bool accept_target(const String &p_target) {
	if (ResourceLoader::is_contained_path(p_target, false)) {
		return true;
	}
	ERR_PRINT("Remap target outside the project refused: " + p_target);
	return false;
}

String ResourceLoader::_translation_remap(const String &p_path, bool &r_found) {
	auto it = translation_remaps.find(p_path);
	// Tells whether the table lists p_path, not whether the path changed: it stays true when no
	// entry fits the locale and p_path itself comes back.
	r_found = it != translation_remaps.end();
	if (!r_found) {
		return p_path;
	}
	TranslationServer *ts = TranslationServer::get_singleton();
	if (!ts) {
		return p_path;
	}
	String locale = ts->get_locale();
	for (const String &entry : it->second) {
		int split = entry.rfind(":");
		if (split == -1) {
			continue;
		}
		String entry_locale = entry.substr(split + 1).strip_edges();
		if (!entry_locale.empty() && entry_locale.begins_with(locale)) {
			String target = entry.left(split);
			// The first matching entry decides. If its target is refused, later entries are not
			// tried and the source path is kept.
			return accept_target(target) ? target : p_path;
		}
	}
	return p_path;
}

// The path named by p_path + ".remap", or p_path when there is none.
String ResourceLoader::_remap_file_target(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path + ".remap", FileAccess::READ);
	if (!f) {
		return p_path;
	}
	String target = p_path;
	VariantParser::StreamFile stream;
	stream.f = f;
	String section;
	int line = 1;
	while (true) {
		VariantParser::Tag tag;
		String assign, err_text;
		Variant value;
		Error err = VariantParser::parse_tag_assign_eof(&stream, line, err_text, tag, assign, value);
		if (err == ERR_FILE_EOF) {
			break;
		}
		// The target changes only just before the loop ends, so a parse error leaves p_path as the
		// result.
		if (err != OK) {
			ERR_PRINT("Parse error: " + p_path + ".remap:" + itos(line) + " error: " + err_text);
			break;
		}
		if (assign.empty()) {
			section = tag.name;
			continue;
		}
		// Only keys in the "remap" section count; the first key outside it ends the reading.
		if (section != "remap") {
			break;
		}
		if (assign == "path") {
			String to = value;
			if (accept_target(to)) {
				target = to;
			}
			// The first "path" key is final, whether its target was accepted or refused.
			break;
		}
	}
	delete f;
	return target;
}

String ResourceLoader::_path_remap(const String &p_path, bool *r_translation_remapped) {
	bool translated = false;
	// The order matters: the translated path is the key for the path table, so both remaps can
	// apply in turn. With "a" translated to "b" and the table mapping "b" to "c", the result is
	// "c".
	String new_path = _translation_remap(p_path, translated);
	if (r_translation_remapped) {
		*r_translation_remapped = translated;
	}
	auto it = path_remaps.find(new_path);
	if (it != path_remaps.end() && accept_target(it->second)) {
		new_path = it->second;
	}
	// The ".remap" file is read only when the tables left the path as it was, so a translated or
	// table-mapped path does not consult one.
	if (new_path == p_path) {
		new_path = _remap_file_target(p_path);
	}
	return new_path;
}

String ResourceLoader::import_remap(const String &p_path) {
	ResourceFormatImporter *importer = ResourceFormatImporter::get_singleton();
	if (!importer || !importer->recognize_path(p_path)) {
		return p_path;
	}
	String internal = importer->get_internal_resource_path(p_path);
	// An unusable ".import" file gives an empty path, and the caller then gets its own path back.
	return internal.empty() ? p_path : internal;
}

// --- Loading

namespace {
// The paths being dispatched on this thread, outermost first: a path that
// is already there needs itself.
thread_local std::vector<String> loads_in_progress;
// Deepest chain of nested loads: each level costs stack.
constexpr size_t MAX_LOAD_NESTING = 64;

// Marks one path as in progress for one scope.
class LoadGuard {
public:
	Error error = OK; // ERR_CYCLIC_LINK or ERR_PARAMETER_RANGE_ERROR when refused

	explicit LoadGuard(const String &p_path) {
		// The list belongs to this thread, so two threads loading the same path do not count as a
		// cycle. An import takes two levels, one for the source path and one for the imported
		// file, so 32 nested imports fill the limit of 64.
		if (std::find(loads_in_progress.begin(), loads_in_progress.end(), p_path) != loads_in_progress.end()) {
			ERR_PRINT("Cyclic resource load: " + p_path);
			error = ERR_CYCLIC_LINK;
		} else if (loads_in_progress.size() >= MAX_LOAD_NESTING) {
			ERR_PRINT("Resource loads nest too deeply at: " + p_path);
			error = ERR_PARAMETER_RANGE_ERROR;
		} else {
			loads_in_progress.push_back(p_path);
		}
	}
	~LoadGuard() {
		// A refused guard pushed nothing, so popping here would remove an outer load's entry.
		// Guards end in reverse order of creation, so the last entry is this guard's own.
		if (error == OK) {
			loads_in_progress.pop_back();
		}
	}
	// A copy would pop the same entry a second time.
	LoadGuard(const LoadGuard &) = delete;
	LoadGuard &operator=(const LoadGuard &) = delete;
};
} // namespace

// p_path must already be remapped, as no remap happens here, and r_error must not be null. When no
// loader recognises the path r_error keeps its old value, so callers set it to an error
// beforehand.
Ref<Resource> ResourceLoader::_load(const String &p_path, const String &p_original_path, const String &p_type_hint, Error *r_error) {
	// Lives until the function returns, so loads started from inside a loader see this path as in
	// progress.
	LoadGuard guard(p_path);
	if (guard.error != OK) {
		*r_error = guard.error;
		return RES();
	}
	for (int i = 0; i < loader_count; i++) {
		if (!loaders[i]->recognize_path(p_path, p_type_hint)) {
			continue;
		}
		Ref<Resource> res = loaders[i]->load(p_path, p_original_path.empty() ? p_path : p_original_path, r_error);
		// A null result lets the next loader that recognises the path try; r_error then holds what
		// the last one tried reported.
		if (res.is_valid()) {
			return res;
		}
	}
	ERR_FAIL_V(RES());
}

Ref<Resource> ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	Error local_error;
	// From here on err is never null, which _load relies on.
	Error *err = r_error ? r_error : &local_error;
	*err = ERR_CANT_OPEN;
	String local_path = localize(p_path);
	if (!p_no_cache) {
		// The cache is asked for the localised path before any remap, the same path that set_path
		// gives the resource below. Callers thus find a translated resource under the name they
		// asked for.
		Ref<Resource> cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			*err = OK;
			print_verbose("Loading resource: " + local_path + " (cached)");
			return cached;
		}
	}
	bool translated = false;
	String path = _path_remap(local_path, &translated);
	ERR_FAIL_COND_V(path == "", RES());
	print_verbose("Loading resource: " + path);
	Ref<Resource> res = _load(path, local_path, p_type_hint, err);
	if (res.is_null()) {
		return RES();
	}
	if (!p_no_cache) {
		// With p_no_cache the resource is not given the requested path here, just as the cache was
		// not asked for it.
		res->set_path(local_path);
	}
	if (translated) {
		res->set_as_translation_remapped(true);
	}
	if (load_callback) {
		// Gets the path as the caller wrote it, not the localised one, and is not called for a
		// cached resource.
		load_callback(res, p_path);
	}
	return res;
}

// Follows the same steps as load up to the dispatch, but hands back a loader to be polled. The
// cache path and the translation mark are passed to that loader, since the resource may not exist
// yet.
Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
	Error local_error;
	Error *err = r_error ? r_error : &local_error;
	*err = ERR_CANT_OPEN;
	String local_path = localize(p_path);
	if (!p_no_cache) {
		Ref<Resource> cached = ResourceCache::get(local_path);
		if (cached.is_valid()) {
			*err = OK;
			print_verbose("Loading resource: " + local_path + " (cached)");
			// A cached resource is wrapped in a default loader, so callers can treat it like any
			// other interactive load.
			Ref<ResourceInteractiveLoaderDefault> ril = memnew(ResourceInteractiveLoaderDefault);
			ril->resource = cached;
			return ril;
		}
	}
	bool translated = false;
	String path = _path_remap(local_path, &translated);
	ERR_FAIL_COND_V(path == "", Ref<ResourceInteractiveLoader>());
	print_verbose("Loading resource: " + path);
	for (int i = 0; i < loader_count; i++) {
		if (!loaders[i]->recognize_path(path, p_type_hint)) {
			continue;
		}
		Ref<ResourceInteractiveLoader> ril = loaders[i]->load_interactive(path, local_path, err);
		if (ril.is_null()) {
			continue;
		}
		if (!p_no_cache) {
			ril->set_local_path(local_path);
		}
		if (translated) {
			ril->set_translation_remapped(true);
		}
		return ril;
	}
	ERR_FAIL_V(Ref<ResourceInteractiveLoader>());
}

// --- Queries

bool ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	String local_path = localize(p_path);
	// A cached resource counts as existing without a look at the loaders or the disk.
	if (ResourceCache::has(local_path)) {
		return true;
	}
	String path = _path_remap(local_path);
	for (int i = 0; i < loader_count; i++) {
		if (loaders[i]->recognize_path(path, p_type_hint) && loaders[i]->exists(path)) {
			return true;
		}
	}
	return false;
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, Vector<String> *p_extensions) {
	for (int i = 0; i < loader_count; i++) {
		loaders[i]->get_recognized_extensions_for_type(p_type, p_extensions);
	}
}

String ResourceLoader::get_resource_type(const String &p_path) {
	String local_path = localize(p_path);
	for (int i = 0; i < loader_count; i++) {
		String type = loaders[i]->get_resource_type(local_path);
		// The first loader with a non-empty answer wins; recognize_path is not asked first.
		if (!type.empty()) {
			return type;
		}
	}
	return String();
}

void ResourceLoader::get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types) {
	String path = _path_remap(localize(p_path));
	// The importer calls back into this function with the imported path, so an ".import" file that
	// names its own source is stopped here. A refusal adds no dependencies and returns no error.
	LoadGuard guard(path);
	if (guard.error != OK) {
		return;
	}
	// Every loader that recognises the path may add to the list, unlike the functions below, where
	// the first one alone answers.
	for (int i = 0; i < loader_count; i++) {
		if (loaders[i]->recognize_path(path)) {
			loaders[i]->get_dependencies(path, p_dependencies, p_add_types);
		}
	}
}

Error ResourceLoader::rename_dependencies(const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map) {
	String path = _path_remap(localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		if (loaders[i]->recognize_path(path)) {
			return loaders[i]->rename_dependencies(path, p_map);
		}
	}
	// No loader for the path means there is nothing to rename, which counts as success.
	return OK;
}

bool ResourceLoader::is_import_valid(const String &p_path) {
	String path = _path_remap(localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		if (loaders[i]->recognize_path(path)) {
			return loaders[i]->is_import_valid(path);
		}
	}
	// A path that no loader recognises is reported as not valid.
	return false;
}

int ResourceLoader::get_import_order(const String &p_path) {
	String path = _path_remap(localize(p_path));
	for (int i = 0; i < loader_count; i++) {
		if (loaders[i]->recognize_path(path)) {
			return loaders[i]->get_import_order(path);
		}
	}
	return 0;
}

// --- Registry

void ResourceLoader::add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front) {
	ERR_FAIL_COND(p_format_loader.is_null());
	ERR_FAIL_COND(loader_count >= MAX_LOADERS);
	if (p_at_front) {
		// Moves from the top down so that no slot is overwritten before it is copied. With three
		// loaders, slot 2 goes to 3, 1 to 2 and 0 to 1, which frees slot 0 for the new one.
		for (int i = loader_count; i > 0; i--) {
			loaders[i] = loaders[i - 1];
		}
		loaders[0] = p_format_loader;
	} else {
		loaders[loader_count] = p_format_loader;
	}
	loader_count++;
}

void ResourceLoader::remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader) {
	ERR_FAIL_COND(p_format_loader.is_null());
	int i = 0;
	// p_format_loader may refer to a slot of this very table, as when remove_custom_loaders passes
	// loaders[i]. It must not be read after the shift below starts, because the slot then holds
	// another loader.
	while (i < loader_count && loaders[i] != p_format_loader) {
		i++;
	}
	ERR_FAIL_COND(i >= loader_count);
	for (; i < loader_count - 1; i++) {
		loaders[i] = loaders[i + 1];
	}
	// After the shift the last loader is in two slots, so the spare reference is released as the
	// count goes down.
	loaders[--loader_count].unref();
}

void ResourceLoader::clear_loaders() {
	for (int i = 0; i < loader_count; i++) {
		loaders[i].unref();
	}
	loader_count = 0;
}

bool ResourceLoader::_add_custom_loader(const String &p_script_path, Ref<ResourceFormatLoader> &r_loader) {
	Ref<Resource> res = load(p_script_path);
	ERR_FAIL_COND_V(res.is_null(), false);
	ERR_FAIL_COND_V(!res->is_class("Script"), false);
	// The class check above makes this cast valid; the base is the native class the script builds
	// on, which is what can be instanced here.
	StringName base = Object::cast_to<Script>(res.ptr())->get_instance_base_type();
	bool valid_type = ClassDB::is_parent_class(base, "ResourceFormatLoader");
	ERR_FAIL_COND_V(!valid_type, false);
	Object *obj = ClassDB::instance(base);
	ERR_FAIL_COND_V(obj == __null, false);
	r_loader = Ref<ResourceFormatLoader>(Object::cast_to<ResourceFormatLoader>(obj));
	// The native object carries the script, and the ResourceFormatLoader defaults then find the
	// script's methods through _script_has.
	r_loader->set_script(res.get_ref_ptr());
	return true;
}

bool ResourceLoader::add_custom_resource_format_loader(const String &p_script_path) {
	Ref<ResourceFormatLoader> loader;
	if (!_add_custom_loader(p_script_path, loader)) {
		return false;
	}
	add_resource_format_loader(loader);
	return true;
}

void ResourceLoader::remove_custom_resource_format_loader(const String &p_script_path) {
	for (int i = 0; i < loader_count; i++) {
		Ref<Resource> script = loaders[i]->get_script();
		// Matches on the path of the attached script; loaders without a script are passed over.
		if (script.is_valid() && script->get_path() == p_script_path) {
			remove_resource_format_loader(loaders[i]);
			// Only the first match is removed. The removal has shifted the table, so the loop does
			// not go on.
			return;
		}
	}
}

// Every global script class that extends ResourceFormatLoader directly
// becomes a loader.
void ResourceLoader::add_custom_loaders() {
	const StringName custom_loader_base_class = ResourceFormatLoader::get_static_class_name();
	Vector<StringName> global_classes;
	ScriptServer::get_global_class_list(&global_classes);
	for (const StringName &class_name : global_classes) {
		if (ScriptServer::get_global_class_base(class_name) == custom_loader_base_class) {
			add_custom_resource_format_loader(ScriptServer::get_global_class_path(class_name));
		}
	}
}

void ResourceLoader::remove_custom_loaders() {
	// Runs backwards because a removal moves later loaders down one slot. Going forwards, removing
	// slot 1 would put the old slot 2 there and the loop would step past it.
	for (int i = loader_count - 1; i >= 0; i--) {
		if (!loaders[i]->get_script().is_null()) {
			remove_resource_format_loader(loaders[i]);
		}
	}
}

// --- Remap tables

void ResourceLoader::load_translation_remaps() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("locale/translation_remaps")) {
		return;
	}
	Dictionary remaps = settings->get("locale/translation_remaps");
	Array keys = remaps.keys();
	for (int i = 0; i < keys.size(); i++) {
		PoolStringArray entries = remaps[keys[i]];
		Vector<String> list;
		for (int j = 0; j < entries.size(); j++) {
			list.push_back(entries[j]);
		}
		// A listed path replaces its earlier entries; paths that are not listed keep theirs until
		// clear_translation_remaps is called.
		translation_remaps[String(keys[i])] = list;
	}
}

void ResourceLoader::clear_translation_remaps() {
	translation_remaps.clear();
}

void ResourceLoader::reload_translation_remaps() {
	Vector<Ref<Resource>> list = ResourceCache::get_remapped_resources();
	// The list holds a reference to each resource, so none of them is freed while the others
	// reload.
	for (const Ref<Resource> &r : list) {
		r->reload_from_file();
	}
}

void ResourceLoader::load_path_remaps() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting("path_remap/remapped_paths")) {
		return;
	}
	PoolStringArray remaps = settings->get("path_remap/remapped_paths");
	int rc = remaps.size();
	// The setting is a flat list of pairs, source then target, so an odd count rejects the whole
	// list before anything is stored.
	ERR_FAIL_COND(rc & 1);
	// Four strings a, b, c, d give a to b and c to d. If a source appears twice, the later pair
	// wins.
	for (int i = 0; i < rc; i += 2) {
		path_remaps[remaps[i]] = remaps[i + 1];
	}
}

void ResourceLoader::clear_path_remaps() {
	path_remaps.clear();
}
