/*
 * Gives scripts an object to call where the engine has only static loader and saver functions.
 * Calls go straight through to ResourceLoader and ResourceSaver; what is added here is the check
 * for null resources, the reporting of failed loads, and the conversion of string lists into pool
 * arrays that scripts can hold. Each class keeps a pointer to its latest instance, set on
 * construction and cleared when that instance goes.
 */
#include "core/bind/core_bind_resource.h"

#include "core/class_db.h"
#include "core/error_macros.h"

// --- _ResourceLoader ---

_ResourceLoader *_ResourceLoader::singleton = nullptr;

_ResourceLoader::_ResourceLoader() {
	singleton = this;
}

_ResourceLoader::~_ResourceLoader() {
	// An instance that has been replaced must not clear the pointer to its successor.
	if (singleton == this) {
		singleton = nullptr;
	}
}

// The strings of p_list as a pool array.
static PoolStringArray to_pool(const Vector<String> &p_list) {
	PoolStringArray pool;
	for (const String &s : p_list) {
		pool.push_back(s);
	}
	return pool;
}

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::load_interactive(p_path, p_type_hint);
}

Ref<Resource> _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	Error err = OK;
	Ref<Resource> ret = ResourceLoader::load(p_path, p_type_hint, p_no_cache, &err);
	// The macro reports the failure and returns the reference as it stands. The error code itself
	// goes no further, so a script can only test the reference.
	ERR_FAIL_COND_V(err != OK, ret);
	return ret;
}

PoolStringArray _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	Vector<String> extensions;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &extensions);
	return to_pool(extensions);
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	ResourceLoader::set_abort_on_missing_resources(p_abort);
}

PoolStringArray _ResourceLoader::get_dependencies(const String &p_path) {
	Vector<String> dependencies;
	ResourceLoader::get_dependencies(p_path, &dependencies);
	return to_pool(dependencies);
}

bool _ResourceLoader::has_cached(const String &p_path) {
	// The cache is asked for the localized form of the path, so the spelling a script uses need
	// not match it exactly.
	return ResourceCache::has(ResourceLoader::localize(p_path));
}

bool _ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
	return ResourceLoader::exists(p_path, p_type_hint);
}

bool _ResourceLoader::has(const String &p_path) {
	WARN_PRINT("ResourceLoader.has() is deprecated, please replace it with the equivalent has_cached() or the new exists().");
	return has_cached(p_path);
}

void _ResourceLoader::_bind_methods() {
	// The binder does not see the defaults in the C++ declaration, so they are repeated here and
	// must be kept equal. They fill the last arguments: for load, "" is the type hint and false is
	// no_cache, while the path stays required.
	ClassDB::bind_method(D_METHOD("load_interactive", "path", "type_hint"), &_ResourceLoader::load_interactive, DEFVAL(""));
	ClassDB::bind_method(D_METHOD("load", "path", "type_hint", "no_cache"), &_ResourceLoader::load, DEFVAL(""), DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_recognized_extensions_for_type", "type"), &_ResourceLoader::get_recognized_extensions_for_type);
	ClassDB::bind_method(D_METHOD("set_abort_on_missing_resources", "abort"), &_ResourceLoader::set_abort_on_missing_resources);
	ClassDB::bind_method(D_METHOD("get_dependencies", "path"), &_ResourceLoader::get_dependencies);
	ClassDB::bind_method(D_METHOD("has_cached", "path"), &_ResourceLoader::has_cached);
	ClassDB::bind_method(D_METHOD("exists", "path", "type_hint"), &_ResourceLoader::exists, DEFVAL(""));
	ClassDB::bind_method(D_METHOD("has", "path"), &_ResourceLoader::has);
}

// --- _ResourceSaver ---

_ResourceSaver *_ResourceSaver::singleton = nullptr;

_ResourceSaver::_ResourceSaver() {
	singleton = this;
}

_ResourceSaver::~_ResourceSaver() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

Error _ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	// A null reference is reported and refused here, before the saver sees it.
	ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	return ResourceSaver::save(p_path, p_resource, p_flags);
}

PoolStringArray _ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource) {
	ERR_FAIL_COND_V(p_resource.is_null(), PoolStringArray());
	Vector<String> extensions;
	ResourceSaver::get_recognized_extensions(p_resource, &extensions);
	return to_pool(extensions);
}

void _ResourceSaver::_bind_methods() {
	ClassDB::bind_method(D_METHOD("save", "path", "resource", "flags"), &_ResourceSaver::save, DEFVAL(0));
	ClassDB::bind_method(D_METHOD("get_recognized_extensions", "type"), &_ResourceSaver::get_recognized_extensions);
	// The flags are single bits, so scripts can add them up: bundling and compressing is 2 + 32 =
	// 34.
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_RELATIVE_PATHS);
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_BUNDLE_RESOURCES);
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_CHANGE_PATH);
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_OMIT_EDITOR_PROPERTIES);
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_SAVE_BIG_ENDIAN);
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_COMPRESS);
	BIND_ENUM_CONSTANT(SaverFlags, FLAG_REPLACE_SUBRESOURCE_PATHS);
}
