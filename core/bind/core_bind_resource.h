#pragma once

// The script-facing faces of the resource loader and saver, published to
// scripts as "ResourceLoader" and "ResourceSaver".

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

class _ResourceLoader : public Object {
	OXCLASS(_ResourceLoader, Object);

	static _ResourceLoader *singleton; // the published instance, or null

protected:
	static void _bind_methods();

public:
	static _ResourceLoader *get_singleton() { return singleton; }

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	// Reports a failed load and still returns what was loaded (null).
	Ref<Resource> load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	PoolStringArray get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	PoolStringArray get_dependencies(const String &p_path);
	bool has_cached(const String &p_path);
	bool exists(const String &p_path, const String &p_type_hint = "");
	// The deprecated name of has_cached.
	bool has(const String &p_path);

	_ResourceLoader();
	~_ResourceLoader() override;
};

class _ResourceSaver : public Object {
	OXCLASS(_ResourceSaver, Object);

	static _ResourceSaver *singleton; // the published instance, or null

protected:
	static void _bind_methods();

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

	static _ResourceSaver *get_singleton() { return singleton; }

	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
	PoolStringArray get_recognized_extensions(const Ref<Resource> &p_resource);

	_ResourceSaver();
	~_ResourceSaver() override;
};
