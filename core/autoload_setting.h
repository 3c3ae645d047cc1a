#pragma once

// One "autoload/<name>" project setting: a node made at start-up from the
// scene or script at the setting's path and named <name>. A value that
// begins with "*" marks a global: scripts see the name from the start, as
// null until the node exists.

#include "core/string_name.h"
#include "core/ustring.h"

#include <vector>

struct AutoloadSetting {
	String name; // the node's name: the part of the key after "autoload/"
	String path; // the resource path, without the global mark
	bool global = false; // whether the value carried the global mark

	// The autoload of the setting p_key with the value p_value; false when
	// p_key is not an autoload key.
	static bool parse(const String &p_key, const String &p_value, AutoloadSetting &r_autoload);
	// The project's autoload named p_name; false when there is none.
	static bool find(const StringName &p_name, AutoloadSetting &r_autoload);
	// The project's autoloads in the order of its settings.
	static std::vector<AutoloadSetting> list();
};
