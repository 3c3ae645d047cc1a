#pragma once

// Loading resources: the registry of format loaders, path localisation, the
// three remapping layers (translation remaps, configured path remaps and
// ".remap" files), caching by the path the caller asked for, and loading
// step by step through an interactive loader.
//
// Paths read from files (remap targets, ".remap" and ".import" targets,
// dependencies) must stay inside res:// (dependencies may also name
// user://); others are refused. A load that needs itself, directly or
// through other files, fails with ERR_CYCLIC_LINK.

#include "core/resource.h"

#include <unordered_map>

// One load in progress, advanced by poll until it reports ERR_FILE_EOF
// (finished) or another error (failed).
class ResourceInteractiveLoader : public Reference {
	OXCLASS(ResourceInteractiveLoader, Reference);

protected:
	static void _bind_methods();

public:
	virtual void set_local_path(const String &p_local_path) = 0;
	virtual Ref<Resource> get_resource() = 0;
	virtual Error poll() = 0;
	virtual int get_stage() const = 0;
	virtual int get_stage_count() const = 0;
	virtual void set_translation_remapped(bool p_remapped) = 0;
	// Polls until the result is not OK and returns it.
	virtual Error wait();
};

// Hands out a resource that is already loaded.
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
	OXCLASS(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
	Ref<Resource> resource; // the loaded resource

	void set_local_path(const String &) override {}
	Ref<Resource> get_resource() override { return resource; }
	Error poll() override { return ERR_FILE_EOF; }
	int get_stage() const override { return 1; }
	int get_stage_count() const override { return 1; }
	void set_translation_remapped(bool p_remapped) override {
		if (resource.is_valid()) {
			resource->set_as_translation_remapped(p_remapped);
		}
	}
};

// A file format's loader. A format implements load or load_interactive;
// each default is built on the other. A script attached to a loader may
// implement the operations instead.
class ResourceFormatLoader : public Reference {
	OXCLASS(ResourceFormatLoader, Reference);

protected:
	static void _bind_methods();
	// The script's method p_method, when the attached script has one.
	bool _script_has(const StringName &p_method) const;

public:
	virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
	virtual bool exists(const String &p_path) const;
	virtual void get_recognized_extensions(Vector<String> *p_extensions) const;
	virtual void get_recognized_extensions_for_type(const String &p_type, Vector<String> *p_extensions) const;
	virtual bool recognize_path(const String &p_path, const String &p_for_type = String()) const;
	virtual bool handles_type(const String &p_type) const;
	virtual String get_resource_type(const String &p_path) const;
	virtual void get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types = false);
	virtual Error rename_dependencies(const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map);
	virtual bool is_import_valid(const String &) const { return true; }
	virtual int get_import_order(const String &) const { return 0; }
};

class ResourceLoader {
public:
	static constexpr int MAX_LOADERS = 64;
	// Told when a dependency of p_file is missing and loading goes on.
	typedef void (*DependencyErrorNotify)(void *p_ud, const String &p_file, const String &p_dependency, const String &p_type);
	// Called after every successful load with the path as given.
	typedef void (*LoadCallback)(const Ref<Resource> &p_resource, const String &p_path);

private:
	static Ref<ResourceFormatLoader> loaders[MAX_LOADERS]; // consulted in order
	static int loader_count; // entries of loaders in use
	static std::unordered_map<String, Vector<String>, StringHasher> translation_remaps; // path to "target:locale" entries
	static std::unordered_map<String, String, StringHasher> path_remaps; // path to its target
	static bool abort_on_missing_resource; // a missing dependency fails the load
	static LoadCallback load_callback; // or null
	static DependencyErrorNotify dep_err_notify; // or null
	static void *dep_err_notify_ud; // handed to dep_err_notify

	static String _path_remap(const String &p_path, bool *r_translation_remapped = nullptr);
	static String _translation_remap(const String &p_path, bool &r_found);
	static String _remap_file_target(const String &p_path);
	static Ref<Resource> _load(const String &p_path, const String &p_original_path, const String &p_type_hint, Error *r_error);
	static bool _add_custom_loader(const String &p_script_path, Ref<ResourceFormatLoader> &r_loader);

	friend class ResourceFormatImporter;

public:
	static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static Ref<Resource> load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false, Error *r_error = nullptr);
	static bool exists(const String &p_path, const String &p_type_hint = "");

	static void get_recognized_extensions_for_type(const String &p_type, Vector<String> *p_extensions);
	static String get_resource_type(const String &p_path);
	static void get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types = false);
	static Error rename_dependencies(const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map);
	static bool is_import_valid(const String &p_path);
	static int get_import_order(const String &p_path);

	static void add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front = false);
	static void remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader);
	static bool add_custom_resource_format_loader(const String &p_script_path);
	static void remove_custom_resource_format_loader(const String &p_script_path);
	static void add_custom_loaders();
	static void remove_custom_loaders();

	// A relative path becomes res://; others are localised.
	static String localize(const String &p_path);
	// True when p_path is a res:// path (or user:// with p_allow_user) whose
	// ".." pieces never climb above the root.
	static bool is_contained_path(const String &p_path, bool p_allow_user);
	static String path_remap(const String &p_path) { return _path_remap(p_path); }
	static String import_remap(const String &p_path);

	static void load_translation_remaps();
	static void clear_translation_remaps();
	static void reload_translation_remaps();
	static void load_path_remaps();
	static void clear_path_remaps();

	static void set_load_callback(LoadCallback p_callback) { load_callback = p_callback; }
	static void set_abort_on_missing_resources(bool p_abort) { abort_on_missing_resource = p_abort; }
	static bool get_abort_on_missing_resources() { return abort_on_missing_resource; }
	static void set_dependency_error_notify_func(void *p_ud, DependencyErrorNotify p_notify) {
		dep_err_notify = p_notify;
		dep_err_notify_ud = p_ud;
	}
	static void notify_dependency_error(const String &p_file, const String &p_dependency, const String &p_type) {
		if (dep_err_notify) {
			dep_err_notify(dep_err_notify_ud, p_file, p_dependency, p_type);
		}
	}
	// Drops every loader (at clean-up).
	static void clear_loaders();
};
