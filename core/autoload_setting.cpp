/*
 * Turns project settings into autoload records: parse reads one key and value, while find and list
 * look settings up and pass them through it. Without a ProjectSettings instance, find returns
 * false and list returns an empty vector.
 */
#include "core/autoload_setting.h"

#include "core/project_settings.h"

static const char *const AUTOLOAD_PREFIX = "autoload/";
static const char *const GLOBAL_MARK = "*";

bool AutoloadSetting::parse(const String &p_key, const String &p_value, AutoloadSetting &r_autoload) {
	if (!p_key.begins_with(AUTOLOAD_PREFIX)) {
		return false;
	}
	r_autoload.name = p_key.get_slicec('/', 1);
	r_autoload.global = p_value.begins_with(GLOBAL_MARK);
	r_autoload.path = r_autoload.global ? p_value.substr(1) : p_value;
	return true;
}

bool AutoloadSetting::find(const StringName &p_name, AutoloadSetting &r_autoload) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	String key = AUTOLOAD_PREFIX + String(p_name);
	if (!settings || !settings->has_setting(key)) {
		return false;
	}
	return parse(key, settings->get(key), r_autoload);
}

std::vector<AutoloadSetting> AutoloadSetting::list() {
	std::vector<AutoloadSetting> autoloads;
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return autoloads;
	}
	Vector<PropertyInfo> props;
	settings->get_property_list(&props);
	for (int i = 0; i < props.size(); i++) {
		const String &key = props[i].name;
		AutoloadSetting autoload;
		// The prefix is tested first so that values are fetched only for autoload keys.
		if (key.begins_with(AUTOLOAD_PREFIX) && parse(key, settings->get(key), autoload)) {
			autoloads.push_back(autoload);
		}
	}
	return autoloads;
}
