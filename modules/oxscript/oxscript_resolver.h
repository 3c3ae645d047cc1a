#pragma once

// Answers the parser's questions about names outside the script being
// parsed: global classes, autoloads, the language's globals and other
// scripts.

#include "modules/oxscript/oxscript_parser.h"

#include <unordered_set>

class OXScriptResolver : public OXScriptParser::Resolver {
	std::unordered_set<StringName, StringNameHasher> constant_names; // the names of the engine's global constant table, filled on first use

public:
	bool get_global_class_path(const StringName &p_name, String &r_path) override;
	bool get_autoload_script_path(const StringName &p_name, String &r_path) override;
	bool is_global_name(const StringName &p_name) override;
	bool get_global_constant(const StringName &p_name, Variant &r_value) override;
	Error load_script(const String &p_path, Ref<Resource> &r_script) override;
	ScriptKind get_script_kind(const Ref<Resource> &p_resource) override;
	Ref<Resource> get_subclass(const Ref<Resource> &p_script, const StringName &p_name) override;
	StringName get_instance_base_type(const Ref<Resource> &p_script) override;
	bool has_member(const Ref<Resource> &p_script, const StringName &p_name) override;
	bool has_function_or_signal(const Ref<Resource> &p_script, const StringName &p_name) override;
};
