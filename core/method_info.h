#pragma once

// Descriptions of properties and methods, as the class registry, the script
// languages and the built-in value methods report them.

#include "core/dictionary.h"
#include "core/variant.h"

#include <type_traits>

// How an editor would present a property; the runtime passes hints through.
enum PropertyHint {
	PROPERTY_HINT_NONE,
	PROPERTY_HINT_RANGE,
	PROPERTY_HINT_EXP_RANGE,
	PROPERTY_HINT_ENUM,
	PROPERTY_HINT_EXP_EASING,
	PROPERTY_HINT_LENGTH,
	PROPERTY_HINT_KEY_ACCEL = 7, // 6 is an editor hint without a name
	PROPERTY_HINT_FLAGS,
	PROPERTY_HINT_LAYERS_2D_RENDER,
	PROPERTY_HINT_LAYERS_2D_PHYSICS, // 10
	PROPERTY_HINT_LAYERS_3D_RENDER,
	PROPERTY_HINT_LAYERS_3D_PHYSICS,
	PROPERTY_HINT_FILE,
	PROPERTY_HINT_DIR,
	PROPERTY_HINT_GLOBAL_FILE, // 15
	PROPERTY_HINT_GLOBAL_DIR,
	PROPERTY_HINT_RESOURCE_TYPE,
	PROPERTY_HINT_MULTILINE_TEXT,
	PROPERTY_HINT_PLACEHOLDER_TEXT,
	PROPERTY_HINT_COLOR_NO_ALPHA, // 20
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSY,
	PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS,
};

enum PropertyUsageFlags : uint32_t {
	PROPERTY_USAGE_STORAGE = 1, // saved in files
	PROPERTY_USAGE_EDITOR = 2,
	PROPERTY_USAGE_NETWORK = 4,
	PROPERTY_USAGE_EDITOR_HELPER = 8,
	PROPERTY_USAGE_CHECKABLE = 16,
	PROPERTY_USAGE_CHECKED = 32,
	PROPERTY_USAGE_INTERNATIONALIZED = 64,
	PROPERTY_USAGE_GROUP = 128,
	PROPERTY_USAGE_CATEGORY = 256,
	PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
	PROPERTY_USAGE_RESTART_IF_CHANGED = 4096,
	PROPERTY_USAGE_SCRIPT_VARIABLE = 8192,
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
	PROPERTY_USAGE_DEFAULT_INTL = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED,
	PROPERTY_USAGE_NOEDITOR = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK,
};

enum MethodFlags : uint32_t {
	METHOD_FLAG_NORMAL = 1,
	METHOD_FLAG_EDITOR = 2,
	METHOD_FLAG_NOSCRIPT = 4,
	METHOD_FLAG_CONST = 8,
	METHOD_FLAG_REVERSE = 16,
	METHOD_FLAG_VIRTUAL = 32,
	METHOD_FLAG_FROM_SCRIPT = 64,
	METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

struct PropertyInfo {
	Variant::Type type = Variant::NIL; // type of the value
	String name; // property, argument or result name
	StringName class_name; // class of an object value, when known
	PropertyHint hint = PROPERTY_HINT_NONE; // editor presentation
	String hint_string; // details of the hint
	uint32_t usage = PROPERTY_USAGE_DEFAULT; // PropertyUsageFlags

	PropertyInfo() {}
	PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = String(), uint32_t p_usage = PROPERTY_USAGE_DEFAULT, const StringName &p_class_name = StringName()) :
			type(p_type), name(p_name), class_name(p_class_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}
	// An object-typed entry naming its class.
	explicit PropertyInfo(const StringName &p_class_name) : type(Variant::OBJECT), class_name(p_class_name) {}

	// Keys "name", "class_name", "type", "hint", "hint_string", "usage".
	operator Dictionary() const;
	// Reads the keys that are present; missing ones keep their defaults.
	static PropertyInfo from_dict(const Dictionary &p_dict);
};

struct MethodInfo {
	String name; // method name
	PropertyInfo return_info; // type of the result (NIL for none or any)
	uint32_t flags = METHOD_FLAG_NORMAL; // MethodFlags
	int id = 0; // registry-specific number
	Vector<PropertyInfo> arguments; // in call order
	Vector<Variant> default_arguments; // values of the trailing arguments, in order

	MethodInfo() {}
	// A name, optionally a result first, then the parameters.
	template <class... Args>
		requires(std::is_same_v<Args, PropertyInfo> && ...)
	explicit MethodInfo(const String &p_name, const Args &...p_args) : name(p_name), arguments{ p_args... } {}
	template <class... Args>
		requires(std::is_same_v<Args, PropertyInfo> && ...)
	MethodInfo(Variant::Type p_return, const String &p_name, const Args &...p_args) : name(p_name), arguments{ p_args... } {
		return_info.type = p_return;
	}
	template <class... Args>
		requires(std::is_same_v<Args, PropertyInfo> && ...)
	MethodInfo(const PropertyInfo &p_return, const String &p_name, const Args &...p_args) : name(p_name), return_info(p_return), arguments{ p_args... } {}

	// Keys "name", "args", "default_args", "flags", "id", "return".
	operator Dictionary() const;
	static MethodInfo from_dict(const Dictionary &p_dict);
};
