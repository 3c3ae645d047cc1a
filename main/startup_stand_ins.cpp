#include "main/startup_stand_ins.h"

#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/settings_stand_in.h"
#include "core/string_name.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace StartupStandIns {

static std::map<String, Variant> &settings() {
	static std::map<String, Variant> values;
	return values;
}

static bool holds_project(const std::filesystem::path &p_dir) {
	std::error_code ec;
	return std::filesystem::is_regular_file(p_dir / "project.oxbow", ec) || std::filesystem::is_regular_file(p_dir / "project.binary", ec);
}

static void set_resource_path(const std::filesystem::path &p_dir) {
	UserDataDirSettings user_dir = SettingsStandIn::get_user_data_dir_settings();
	user_dir.resource_path = String::utf8(p_dir.string().c_str());
	SettingsStandIn::set_user_data_dir_settings(user_dir);
}

Error settings_setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	if (!p_main_pack.empty()) {
		return ERR_CANT_OPEN;
	}
	std::error_code ec;
	std::filesystem::path start = std::filesystem::absolute(std::filesystem::path(p_path.utf8().get_data()), ec).lexically_normal();
	if (ec) {
		return ERR_CANT_CREATE;
	}
	set_resource_path(start);
	for (std::filesystem::path dir = start;; dir = dir.parent_path()) {
		if (holds_project(dir)) {
			set_resource_path(dir);
			return OK;
		}
		if (!p_upwards || dir == dir.parent_path()) {
			return ERR_FILE_NOT_FOUND;
		}
	}
}

Variant global_def(const String &p_key, const Variant &p_default, bool) {
	auto found = settings().find(p_key);
	return found == settings().end() ? p_default : found->second;
}

Variant global_get(const String &p_key) {
	auto found = settings().find(p_key);
	return found == settings().end() ? Variant() : found->second;
}

void set_custom_property_info(const String &, const PropertyInfo &) {
}

bool is_using_datapack() {
	return false;
}

String localize_path(const String &p_path) {
	String root = SettingsStandIn::get_resource_path();
	if (p_path.begins_with("res://") || root.empty()) {
		return p_path;
	}
	String prefix = root.ends_with("/") ? root : root + "/";
	return p_path.begins_with(prefix) ? "res://" + p_path.substr(prefix.length()) : p_path;
}

void set_setting(const String &p_key, const Variant &p_value) {
	settings()[p_key] = p_value;
}

void clear_settings() {
	settings().clear();
}

static std::map<String, MainLoopFactory> &main_loop_types() {
	static std::map<String, MainLoopFactory> types = {
		{ "MainLoop", []() { return new MainLoop; } },
	};
	return types;
}

void register_main_loop_type(const String &p_name, MainLoopFactory p_factory) {
	main_loop_types()[p_name] = p_factory;
}

void unregister_main_loop_type(const String &p_name) {
	main_loop_types().erase(p_name);
}

bool class_exists(const String &p_name) {
	return main_loop_types().count(p_name) != 0;
}

MainLoop *instance_main_loop(const String &p_name) {
	auto found = main_loop_types().find(p_name);
	return found == main_loop_types().end() ? nullptr : found->second();
}

void message_queue_create() {
}

void message_queue_flush() {
}

void message_queue_delete() {
}

void register_core_types() {
	StringName::setup();
}

void unregister_core_types() {
	StringName::cleanup();
}

ScriptRef load_script(const String &) {
	return ScriptRef();
}

} // namespace StartupStandIns
