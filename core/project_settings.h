#pragma once

// The registry of the project's configuration. Its properties are the
// settings, keyed by slash-separated names ("application/run/main_scene").
// At start-up setup() finds the project and loads its settings file, in
// text ("project.oxbow") or binary ("project.binary") form, then an
// optional override file. Code declares the settings it reads, with their
// defaults, through _GLOBAL_DEF, so a read always answers either the
// project's value or the declared default.
//
// A key followed by "." and a feature tag ("run/main_scene.Server") is a
// variant of the base key: when the running system has the tag, reads of
// the base key answer the variant's value.
//
// The registry also fixes the two virtual roots: "res://" is the resource
// path (the project directory) and "user://" the user data directory.

#include "core/object.h"
#include "core/variant.h"

#include <map>
#include <mutex>
#include <set>

class ProjectSettings : public Object {
	OXCLASS(ProjectSettings, Object);

public:
	// One setting.
	struct VariantContainer {
		int order = 0; // sort key for listing and saving
		bool persist = false; // kept for the editor; no effect here
		Variant variant; // current value
		Variant initial; // the declared default; a value equal to it is not saved
		bool hide_from_editor = false; // left out of the property list and of saving
		bool overridden = false; // _set leaves the value unchanged
		bool restart_if_changed = false; // changing it needs a restart
	};

	// An ordered map with the membership test the registry's checks use.
	template <class K, class V>
	struct PropertyMap : public std::map<K, V> {
		bool has(const K &p_key) const { return this->find(p_key) != this->end(); }
	};

	// Extra values handed to save_custom, by key.
	typedef std::map<String, Variant> CustomMap;

	// The text format version this code writes and the newest it reads.
	static constexpr int CONFIG_VERSION = 4;
	// Order of the first setting that is not declared with _GLOBAL_DEF.
	static constexpr int NO_BUILTIN_ORDER_BASE = 1 << 16;
	// Order given to an extra saved value that is not a setting.
	static constexpr int CUSTOM_ORDER = 0xFFFFFFF;

private:
	static ProjectSettings *singleton; // the one registry, or null

	mutable std::recursive_mutex mutex; // held by every property access
	PropertyMap<StringName, VariantContainer> props; // the settings
	int last_order = NO_BUILTIN_ORDER_BASE; // next order for settings made by _set
	int last_builtin_order = 0; // next order for settings declared with _GLOBAL_DEF
	String resource_path; // directory behind "res://", no trailing "/"; empty with a pack
	std::map<StringName, PropertyInfo> custom_prop_info; // editor hints by base key
	bool using_datapack = false; // a pack supplied the project
	Vector<String> input_presets; // names of the built-in input actions
	std::set<String> custom_features; // feature tags the project declares
	std::map<StringName, StringName> feature_overrides; // base key -> active tagged key
	bool disable_feature_overrides = false; // reads ignore tagged variants

	void _add_builtin_input_map();
	void _add_builtin_hints();
	bool _has_active_feature(const String &p_key) const;

	Error _setup(const String &p_path, const String &p_main_pack, bool p_upwards);
	Error _setup_from_pack(const String &p_main_pack);
	Error _setup_from_executable_pack(bool &r_found);
	Error _setup_from_directory(const String &p_path, bool p_upwards);
	// The settings of a "res://" project, then the override file p_override.
	Error _load_res_settings(const String &p_override);

	Error _load_settings_text(const String &p_path);
	Error _load_settings_binary(const String &p_path);
	Error _load_settings_text_or_binary(const String &p_text_path, const String &p_bin_path);
	void _convert_to_last_version(int64_t p_from_version);

	Error _save_settings_text(const String &p_file, const std::map<String, Vector<String>> &p_props, const CustomMap &p_custom, const String &p_custom_features);
	Error _save_settings_binary(const String &p_file, const std::map<String, Vector<String>> &p_props, const CustomMap &p_custom, const String &p_custom_features);
	// The value saved for p_key: the extra value when there is one.
	Variant _saved_value(const String &p_key, const CustomMap &p_custom) const;

	// Mounts a pack as "res://"; false when that fails.
	bool _load_resource_pack(const String &p_pack);
	// Whether start-up connected a remote file system client.
	bool _has_remote_fs_client() const;

	String _localize_directory(const String &p_path) const;
	bool _is_in_resource_path(const String &p_path) const;

	// The script form of save_custom: the current settings to p_path.
	Error _save_custom_bnd(const String &p_path);

protected:
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(Vector<PropertyInfo> *p_list) const;

public:
	static ProjectSettings *get_singleton() { return singleton; }

	// Finds the project (a remote file system, a pack, a pack next to the
	// executable, the resource directory, or p_path and, with p_upwards,
	// its parents), loads its settings and then the override setting's file.
	Error setup(const String &p_path, const String &p_main_pack, bool p_upwards = false);

	bool has_setting(const String &p_var) const;
	void set_setting(const String &p_setting, const Variant &p_value);
	Variant get_setting(const String &p_setting) const;

	void set_initial_value(const String &p_name, const Variant &p_value);
	void set_restart_if_changed(const String &p_name, bool p_restart);
	void set_order(const String &p_name, int p_order);
	int get_order(const String &p_name) const;
	// Gives p_name the next built-in order unless it already has one.
	void set_builtin_order(const String &p_name);
	// Removes p_name.
	void clear(const String &p_name);

	void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);
	// The script form: "name" and "type" are required, "hint" and
	// "hint_string" optional.
	void add_property_info(const Dictionary &p_info);

	bool property_can_revert(const String &p_name);
	Variant property_get_revert(const String &p_name);

	String localize_path(const String &p_path) const;
	String globalize_path(const String &p_path) const;

	String get_resource_path() const;
	bool is_using_datapack() const;
	bool has_custom_feature(const String &p_feature) const;
	Vector<String> get_input_presets() const { return input_presets; }
	void set_disable_feature_overrides(bool p_disable);

	// Saves the project file "project.oxbow" in the resource path.
	Error save();
	// Saves to p_path (".oxbow" text, ".binary" binary) every setting that
	// differs from its default (with p_merge_with_current) and the extra
	// values, declaring p_custom_features.
	Error save_custom(const String &p_path = "", const CustomMap &p_custom = CustomMap(), const Vector<String> &p_custom_features = Vector<String>(), bool p_merge_with_current = true);

	ProjectSettings();
	~ProjectSettings();
};

// Declares a setting with its default and returns its current value.
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default, bool p_restart_if_changed = false);

#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)
#define GLOBAL_DEF_RST(m_var, m_value) _GLOBAL_DEF(m_var, m_value, true)
#define GLOBAL_GET(m_var) ProjectSettings::get_singleton()->get(m_var)
