/*
 * Converts property and method descriptions to dictionaries and back. MethodInfo nests
 * PropertyInfo dictionaries for its arguments and result, so both directions rely on the
 * PropertyInfo conversions. Reading starts from a default-built object and overwrites a field just
 * when its key exists, so partial dictionaries are accepted.
 */
#include "core/method_info.h"

#include "core/array.h"

PropertyInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	d["class_name"] = class_name;
	d["type"] = type;
	d["hint"] = hint;
	d["hint_string"] = hint_string;
	d["usage"] = usage;
	return d;
}

PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo pi;
	if (p_dict.has("type")) {
		int type = p_dict["type"];
		// Numbers outside 0 to VARIANT_MAX - 1 become NIL, so the cast cannot yield a type that
		// does not exist.
		pi.type = type >= 0 && type < Variant::VARIANT_MAX ? Variant::Type(type) : Variant::NIL;
	}
	if (p_dict.has("name")) {
		pi.name = p_dict["name"];
	}
	if (p_dict.has("class_name")) {
		pi.class_name = p_dict["class_name"];
	}
	if (p_dict.has("hint")) {
		pi.hint = PropertyHint(int(p_dict["hint"]));
	}
	if (p_dict.has("hint_string")) {
		pi.hint_string = p_dict["hint_string"];
	}
	if (p_dict.has("usage")) {
		pi.usage = p_dict["usage"];
	}
	return pi;
}

MethodInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	Array args;
	for (const PropertyInfo &arg : arguments) {
		args.push_back(Dictionary(arg));
	}
	d["args"] = args;
	Array defaults;
	for (const Variant &value : default_arguments) {
		defaults.push_back(value);
	}
	d["default_args"] = defaults;
	d["flags"] = flags;
	d["id"] = id;
	d["return"] = Dictionary(return_info);
	return d;
}

MethodInfo MethodInfo::from_dict(const Dictionary &p_dict) {
	MethodInfo mi;
	if (p_dict.has("name")) {
		mi.name = p_dict["name"];
	}
	if (p_dict.has("args")) {
		Array args = p_dict["args"];
		for (int i = 0; i < args.size(); i++) {
			mi.arguments.push_back(PropertyInfo::from_dict(args[i]));
		}
	}
	if (p_dict.has("default_args")) {
		// Order matters, as these belong to the trailing arguments: with 3 arguments and 2 values,
		// they go with arguments 1 and 2, counting from 0.
		Array defaults = p_dict["default_args"];
		for (int i = 0; i < defaults.size(); i++) {
			mi.default_arguments.push_back(defaults[i]);
		}
	}
	if (p_dict.has("return")) {
		mi.return_info = PropertyInfo::from_dict(p_dict["return"]);
	}
	if (p_dict.has("flags")) {
		mi.flags = p_dict["flags"];
	}
	if (p_dict.has("id")) {
		mi.id = p_dict["id"];
	}
	return mi;
}
