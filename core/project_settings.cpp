#include "core/project_settings.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/os/dir_access.h"
#include "core/os/os.h"

#include <algorithm>

ProjectSettings *ProjectSettings::singleton = nullptr;

// Leaves usage at its default, because _get_property_list overwrites it when listing the setting.
static PropertyInfo hint_info(Variant::Type p_type, const String &p_name, PropertyHint p_hint, const String &p_hint_string) {
	PropertyInfo info(p_type, p_name);
	info.hint = p_hint;
	info.hint_string = p_hint_string;
	return info;
}

// --- Construction

// The built-in input actions, each with a dead zone and its events.
void ProjectSettings::_add_builtin_input_map() {
	static const char *const actions[] = {
		"ui_accept",
		"ui_select",
		"ui_cancel",
		"ui_focus_next",
		"ui_focus_prev",
		"ui_left",
		"ui_right",
		"ui_up",
		"ui_down",
		"ui_page_up",
		"ui_page_down",
		"ui_home",
		"ui_end",
	};
	for (const char *action : actions) {
		Dictionary entry;
		entry["deadzone"] = 0.5;
		// STAND-IN: the default key and joypad events join when the input
		// event classes exist (see STUBS.md).
		entry["events"] = Array();
		String key = String("input/") + action;
		_GLOBAL_DEF(key, entry);
		// The full key, such as "input/ui_accept", is recorded, not the bare action name.
		input_presets.push_back(key);
	}
}

// Editor hints for settings that other code declares; they may not exist yet.
void ProjectSettings::_add_builtin_hints() {
	// Written straight into the map, since set_custom_property_info refuses a key that has no
	// setting.
	custom_prop_info["display/window/handheld/orientation"] = hint_info(Variant::STRING, "display/window/handheld/orientation", PROPERTY_HINT_ENUM, "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
	custom_prop_info["rendering/threads/thread_model"] = hint_info(Variant::INT, "rendering/threads/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["physics/2d/thread_model"] = hint_info(Variant::INT, "physics/2d/thread_model", PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
	custom_prop_info["rendering/quality/intended_usage/framebuffer_allocation"] = hint_info(Variant::INT, "rendering/quality/intended_usage/framebuffer_allocation", PROPERTY_HINT_ENUM, "2D,2D Without Sampling,3D,3D Without Effects");
}

ProjectSettings::ProjectSettings() {
	// Must come first: _GLOBAL_DEF reaches the registry through get_singleton.
	singleton = this;

	// Declaration order becomes listing order: this setting gets built-in order 0, the next one 1,
	// and so on.
	_GLOBAL_DEF("application/config/name", "");
	_GLOBAL_DEF("application/run/main_scene", "");
	custom_prop_info["application/run/main_scene"] = hint_info(Variant::STRING, "application/run/main_scene", PROPERTY_HINT_FILE, "*.tscn,*.scn,*.res");
	_GLOBAL_DEF("application/run/disable_stdout", false);
	_GLOBAL_DEF("application/run/disable_stderr", false);
	_GLOBAL_DEF("application/config/use_custom_user_dir", false);
	_GLOBAL_DEF("application/config/custom_user_dir_name", "");
	_GLOBAL_DEF("application/config/project_settings_override", "");

	_add_builtin_input_map();

	_GLOBAL_DEF("debug/settings/profiler/max_functions", 16384);
	custom_prop_info["debug/settings/profiler/max_functions"] = hint_info(Variant::INT, "debug/settings/profiler/max_functions", PROPERTY_HINT_RANGE, "128,65535,1");
	_GLOBAL_DEF("compression/formats/zstd/long_distance_matching", false);
	_GLOBAL_DEF("compression/formats/zstd/compression_level", 3);
	custom_prop_info["compression/formats/zstd/compression_level"] = hint_info(Variant::INT, "compression/formats/zstd/compression_level", PROPERTY_HINT_RANGE, "1,22,1");
	_GLOBAL_DEF("compression/formats/zstd/window_log_size", 27);
	custom_prop_info["compression/formats/zstd/window_log_size"] = hint_info(Variant::INT, "compression/formats/zstd/window_log_size", PROPERTY_HINT_RANGE, "10,30,1");
	_GLOBAL_DEF("compression/formats/zlib/compression_level", -1);
	custom_prop_info["compression/formats/zlib/compression_level"] = hint_info(Variant::INT, "compression/formats/zlib/compression_level", PROPERTY_HINT_RANGE, "-1,9,1");
	_GLOBAL_DEF("compression/formats/gzip/compression_level", -1);
	custom_prop_info["compression/formats/gzip/compression_level"] = hint_info(Variant::INT, "compression/formats/gzip/compression_level", PROPERTY_HINT_RANGE, "-1,9,1");

	_add_builtin_hints();
}

ProjectSettings::~ProjectSettings() {
	// Another instance may have taken over the singleton; destroying this one then leaves that
	// pointer alone.
	if (singleton == this) {
		singleton = nullptr;
	}
}

// --- Property access

bool ProjectSettings::_has_active_feature(const String &p_key) const {
	Vector<String> parts = p_key.split(".");
	OS *os = OS::get_singleton();
	// Part 0 is the base key, so tags start at 1. One active tag is enough: "a.x.y" matches when
	// only y is active.
	for (int i = 1; i < parts.size(); i++) {
		String tag = parts[i].strip_edges();
		if ((os && os->has_feature(tag)) || custom_features.count(tag)) {
			return true;
		}
	}
	return false;
}

bool ProjectSettings::_set(const StringName &p_name, const Variant &p_value) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	// A nil value removes the whole record, so its default, order and flags go with it.
	if (p_value.get_type() == Variant::NIL) {
		props.erase(p_name);
		return true;
	}
	String key = p_name;
	// This key only adds tags and never becomes a setting. Tags from repeated writes accumulate,
	// and the set drops duplicates.
	if (key == "_custom_features") {
		Vector<String> features = String(p_value).split(",");
		for (int i = 0; i < features.size(); i++) {
			custom_features.insert(features[i]);
		}
		return true;
	}
	// The choice is made at write time: with the tag Server active, writing
	// "run/main_scene.Server" redirects "run/main_scene" to it. Tags that become active later do
	// not revisit keys already written. If two variants of one base key are active, the one
	// written last wins.
	if (!disable_feature_overrides && key.find(".") != -1 && _has_active_feature(key)) {
		feature_overrides[StringName(key.get_slicec('.', 0))] = p_name;
	}
	auto found = props.find(p_name);
	if (found != props.end()) {
		// Only the value changes here, so order, default and flags survive. An overridden record
		// drops the new value, yet the write still reports success.
		if (!found->second.overridden) {
			found->second.variant = p_value;
		}
		return true;
	}
	VariantContainer setting;
	// Orders from 65536 upward mark a setting that has not been declared; set_builtin_order tests
	// for that.
	setting.order = last_order++;
	setting.variant = p_value;
	props[p_name] = setting;
	return true;
}

bool ProjectSettings::_get(const StringName &p_name, Variant &r_ret) const {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	StringName name = p_name;
	if (!disable_feature_overrides) {
		// Redirects are keyed by base key, so asking for the full tagged key returns that key's
		// own value.
		auto override = feature_overrides.find(name);
		if (override != feature_overrides.end()) {
			name = override->second;
		}
	}
	auto found = props.find(name);
	// On a miss r_ret is left untouched.
	if (found == props.end()) {
		WARN_PRINT("Property not found: " + String(p_name));
		return false;
	}
	r_ret = found->second.variant;
	return true;
}

namespace {

// A setting as listing and saving sort it: by order, then by key.
struct SortedSetting {
	String name; // the key
	int order = 0; // its order number
	const ProjectSettings::VariantContainer *setting = nullptr; // its record, when it is one

	bool operator<(const SortedSetting &p_other) const {
		// set_order can give two settings the same number; comparing names then keeps the listing
		// order predictable.
		return order == p_other.order ? name < p_other.name : order < p_other.order;
	}
};

uint32_t usage_for(const String &p_key, bool p_restart) {
	// Keys under these prefixes are stored but not flagged for the editor: "input/ui_accept" gets
	// storage only, "application/config/name" gets both flags.
	bool storage_only = p_key.begins_with("input/") || p_key.begins_with("import/") || p_key.begins_with("export/");
	uint32_t usage = storage_only ? uint32_t(PROPERTY_USAGE_STORAGE) : uint32_t(PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_STORAGE);
	return p_restart ? usage | PROPERTY_USAGE_RESTART_IF_CHANGED : usage;
}

} // namespace

void ProjectSettings::_get_property_list(Vector<PropertyInfo> *p_list) const {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	std::vector<SortedSetting> sorted;
	for (const auto &entry : props) {
		if (!entry.second.hide_from_editor) {
			// The pointer refers into props. It stays valid because map nodes do not move and the
			// lock is held until the list is built.
			sorted.push_back({ String(entry.first), entry.second.order, &entry.second });
		}
	}
	std::sort(sorted.begin(), sorted.end());
	for (const SortedSetting &entry : sorted) {
		uint32_t usage = usage_for(entry.name, entry.setting->restart_if_changed);
		// Hints are found by base key, so "a/b.Server" takes the hint of "a/b" and then gets its
		// own full name back.
		auto info = custom_prop_info.find(StringName(entry.name.get_slicec('.', 0)));
		PropertyInfo pi;
		if (info != custom_prop_info.end()) {
			pi = info->second;
			pi.name = entry.name;
		} else {
			// Without a hint the type comes from the current value.
			pi = PropertyInfo(entry.setting->variant.get_type(), entry.name);
		}
		pi.usage = usage;
		p_list->push_back(pi);
	}
}

bool ProjectSettings::has_setting(const String &p_var) const {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	return props.has(p_var);
}

void ProjectSettings::set_setting(const String &p_setting, const Variant &p_value) {
	set(p_setting, p_value);
}

Variant ProjectSettings::get_setting(const String &p_setting) const {
	return get(p_setting);
}

void ProjectSettings::set_initial_value(const String &p_name, const Variant &p_value) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	// The check matters because operator[] below would create an empty record for a missing key.
	ERR_FAIL_COND(!props.has(p_name));
	props[p_name].initial = p_value;
}

void ProjectSettings::set_restart_if_changed(const String &p_name, bool p_restart) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	props[p_name].restart_if_changed = p_restart;
}

void ProjectSettings::set_order(const String &p_name, int p_order) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	props[p_name].order = p_order;
}

int ProjectSettings::get_order(const String &p_name) const {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	// An unknown key reports an error and yields -1.
	ERR_FAIL_COND_V(!props.has(p_name), -1);
	return props.at(p_name).order;
}

void ProjectSettings::set_builtin_order(const String &p_name) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	VariantContainer &setting = props[p_name];
	// Only an order of 65536 or more is replaced, so a repeated declaration, or a lower number
	// given by set_order, keeps its place. A setting loaded as 65540 before its declaration moves
	// down to the next built-in number.
	if (setting.order >= NO_BUILTIN_ORDER_BASE) {
		setting.order = last_builtin_order++;
	}
}

void ProjectSettings::clear(const String &p_name) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	ERR_FAIL_COND(!props.has(p_name));
	// The entry in custom_prop_info stays, so a setting created again under this key gets its hint
	// back.
	props.erase(p_name);
}

void ProjectSettings::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	ERR_FAIL_COND(!props.has(p_prop));
	custom_prop_info[p_prop] = p_info;
	// The stored name is forced to the key, whatever name p_info carries.
	custom_prop_info[p_prop].name = p_prop;
}

void ProjectSettings::add_property_info(const Dictionary &p_info) {
	ERR_FAIL_COND(!p_info.has("name"));
	ERR_FAIL_COND(!p_info.has("type"));
	PropertyInfo pinfo;
	pinfo.name = p_info["name"];
	int64_t type = p_info["type"];
	// The range is checked before the cast, so a number that is no Variant type is rejected.
	ERR_FAIL_INDEX(type, int64_t(Variant::VARIANT_MAX));
	pinfo.type = Variant::Type(type);
	if (p_info.has("hint")) {
		pinfo.hint = PropertyHint(int64_t(p_info["hint"]));
	}
	if (p_info.has("hint_string")) {
		pinfo.hint_string = p_info["hint_string"];
	}
	// The setting must already exist; otherwise this call reports an error and the hint is
	// dropped.
	set_custom_property_info(pinfo.name, pinfo);
}

bool ProjectSettings::property_can_revert(const String &p_name) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	auto found = props.find(p_name);
	// An unknown key cannot revert. A current value of 5 with an initial value of 3 can.
	return found != props.end() && found->second.variant != found->second.initial;
}

Variant ProjectSettings::property_get_revert(const String &p_name) {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	auto found = props.find(p_name);
	// The result is nil for an unknown key and also for a setting that was never given an initial
	// value.
	return found != props.end() ? found->second.initial : Variant();
}

String ProjectSettings::get_resource_path() const {
	return resource_path;
}

bool ProjectSettings::is_using_datapack() const {
	return using_datapack;
}

bool ProjectSettings::has_custom_feature(const String &p_feature) const {
	std::lock_guard<std::recursive_mutex> lock(mutex);
	return custom_features.count(p_feature) != 0;
}

void ProjectSettings::set_disable_feature_overrides(bool p_disable) {
	// Redirects already recorded are kept, so they apply again once the switch is cleared. Tagged
	// keys written while it is set record none.
	disable_feature_overrides = p_disable;
}

// A value that is already present wins over the default: with 5 loaded and a default of 3, the
// call returns 5 and records 3 as the initial value.
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default, bool p_restart_if_changed) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings->has_setting(p_var)) {
		settings->set(p_var, p_default);
	}
	// This read follows redirects, so an active tagged variant is returned, while the default,
	// order and restart flag below go to the base record.
	Variant ret = settings->get(p_var);
	// These three setters fail on a missing key, so they have to follow the set above.
	settings->set_initial_value(p_var, p_default);
	settings->set_builtin_order(p_var);
	settings->set_restart_if_changed(p_var, p_restart_if_changed);
	return ret;
}

// --- Paths

// Whether p_path is the resource path or lies inside it. Only a whole
// directory name matches: "/game" holds "/game/a" but not "/gamedata".
bool ProjectSettings::_is_in_resource_path(const String &p_path) const {
	return p_path == resource_path || p_path.begins_with(resource_path + "/");
}

// p_path as a "res://" path when a directory access can enter it (and it is
// inside the project), else p_path itself.
String ProjectSettings::_localize_directory(const String &p_path) const {
	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_NULL_V(dir, p_path);
	String path = p_path.replace("\\", "/").simplify_path();
	String localized;
	// A file or a missing directory cannot be entered and takes the other branch.
	if (dir->change_dir(path) == OK) {
		String cwd = dir->get_current_dir().replace("\\", "/");
		localized = _is_in_resource_path(cwd) ? "res://" + cwd.substr(resource_path.length()).trim_prefix("/") : p_path;
	} else {
		int sep = path.rfind("/");
		if (sep == -1) {
			localized = "res://" + path;
		} else {
			String parent = localize_path(path.substr(0, sep));
			String rest = path.substr(sep + 1);
			localized = parent.empty() ? String() : (parent.ends_with("/") ? parent + rest : parent + "/" + rest);
		}
	}
	delete dir;
	return localized;
}

String ProjectSettings::localize_path(const String &p_path) const {
	// Without a resource path there is no project directory to compare with, so the path comes
	// back unchanged.
	if (resource_path.empty()) {
		return p_path;
	}
	// Virtual paths and absolute paths outside the project are only simplified. Relative paths and
	// absolute paths inside the project go on to the directory lookup.
	if (p_path.begins_with("res://") || p_path.begins_with("user://") || (p_path.is_abs_path() && !_is_in_resource_path(p_path.replace("\\", "/")))) {
		return p_path.simplify_path();
	}
	return _localize_directory(p_path);
}

String ProjectSettings::globalize_path(const String &p_path) const {
	if (p_path.begins_with("res://")) {
		return resource_path.empty() ? p_path.replace("res://", "") : p_path.replace("res:/", resource_path);
	}
	if (p_path.begins_with("user://")) {
		OS *os = OS::get_singleton();
		String data_dir = os ? os->get_user_data_dir() : String();
		return data_dir.empty() ? p_path.replace("user://", "") : p_path.replace("user:/", data_dir);
	}
	return p_path;
}

// --- Script interface

Error ProjectSettings::_save_custom_bnd(const String &p_path) {
	// The other arguments keep their defaults: no extra values, no custom features, and merging
	// with the current settings.
	return save_custom(p_path);
}

// The quoted names are what scripts call, so changing one breaks its callers. The script method
// save_custom goes to _save_custom_bnd, which takes only the path.
void ProjectSettings::_bind_methods() {
	ClassDB::bind_method(D_METHOD("has_setting", "name"), &ProjectSettings::has_setting);
	ClassDB::bind_method(D_METHOD("set_setting", "name", "value"), &ProjectSettings::set_setting);
	ClassDB::bind_method(D_METHOD("get_setting", "name"), &ProjectSettings::get_setting);
	ClassDB::bind_method(D_METHOD("set_order", "name", "position"), &ProjectSettings::set_order);
	ClassDB::bind_method(D_METHOD("get_order", "name"), &ProjectSettings::get_order);
	ClassDB::bind_method(D_METHOD("set_initial_value", "name", "value"), &ProjectSettings::set_initial_value);
	ClassDB::bind_method(D_METHOD("add_property_info", "hint"), &ProjectSettings::add_property_info);
	ClassDB::bind_method(D_METHOD("clear", "name"), &ProjectSettings::clear);
	ClassDB::bind_method(D_METHOD("localize_path", "path"), &ProjectSettings::localize_path);
	ClassDB::bind_method(D_METHOD("globalize_path", "path"), &ProjectSettings::globalize_path);
	ClassDB::bind_method(D_METHOD("save"), &ProjectSettings::save);
	ClassDB::bind_method(D_METHOD("property_can_revert", "name"), &ProjectSettings::property_can_revert);
	ClassDB::bind_method(D_METHOD("property_get_revert", "name"), &ProjectSettings::property_get_revert);
	ClassDB::bind_method(D_METHOD("save_custom", "file"), &ProjectSettings::_save_custom_bnd);
}
