#include "modules/oxscript/oxscript_resolver.h"

#include "core/autoload_setting.h"
#include "core/global_constants.h"
#include "core/io/resource_loader.h"
#include "core/script_language.h"
#include "modules/oxscript/oxscript.h"

namespace {

// The setting "autoload/<p_name>" when it marks a global.
bool find_global_autoload(const StringName &p_name, AutoloadSetting &r_autoload) {
	return AutoloadSetting::find(p_name, r_autoload) && r_autoload.global;
}

} // namespace

bool OXScriptResolver::get_global_class_path(const StringName &p_name, String &r_path) {
	if (!ScriptServer::is_global_class(p_name)) {
		return false;
	}
	r_path = ScriptServer::get_global_class_path(p_name);
	return true;
}

bool OXScriptResolver::get_autoload_script_path(const StringName &p_name, String &r_path) {
	AutoloadSetting autoload;
	if (!find_global_autoload(p_name, autoload)) {
		return false;
	}
	String ext = autoload.path.get_extension().to_lower();
	if (ext != "ox" && ext != "oxc" && ext != "oxe") {
		return false;
	}
	r_path = autoload.path;
	return true;
}

bool OXScriptResolver::is_global_name(const StringName &p_name) {
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	if (language && (language->get_global_index(p_name) >= 0 || language->has_named_global(p_name))) {
		return true;
	}
	AutoloadSetting autoload;
	return find_global_autoload(p_name, autoload);
}

bool OXScriptResolver::get_global_constant(const StringName &p_name, Variant &r_value) {
	if (constant_names.empty()) {
		for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
			constant_names.insert(GlobalConstants::get_global_constant_name(i));
		}
	}
	// Only the constant table folds: classes, singletons and autoloads stay
	// globals that compiled code reads when it runs. The language's current
	// value is used, since a later global of the same name replaces it.
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	int index = language && constant_names.count(p_name) ? language->get_global_index(p_name) : -1;
	if (index < 0) {
		return false;
	}
	r_value = language->get_global_array()[index];
	return true;
}

Error OXScriptResolver::load_script(const String &p_path, Ref<Resource> &r_script) {
	Error err = OK;
	Ref<Resource> res = ResourceLoader::load(p_path, "", false, &err);
	if (err == ERR_CYCLIC_LINK) {
		return ERR_BUSY;
	}
	Script *script = Object::cast_to<Script>(res.ptr());
	if (!script) {
		return err != OK ? err : ERR_INVALID_DATA;
	}
	// The loader caches a script before compiling it, so a script met again
	// while it compiles (a cycle) comes back still invalid; so does one that
	// failed to compile. Neither can be used.
	if (!script->is_valid()) {
		return ERR_BUSY;
	}
	r_script = res;
	return OK;
}

OXScriptParser::Resolver::ScriptKind OXScriptResolver::get_script_kind(const Ref<Resource> &p_resource) {
	if (Object::cast_to<OXScript>(p_resource.ptr())) {
		return OWN_SCRIPT;
	}
	return Object::cast_to<Script>(p_resource.ptr()) ? OTHER_SCRIPT : NOT_A_SCRIPT;
}

Ref<Resource> OXScriptResolver::get_subclass(const Ref<Resource> &p_script, const StringName &p_name) {
	OXScript *script = Object::cast_to<OXScript>(p_script.ptr());
	return script ? Ref<Resource>(script->get_subclass(p_name)) : Ref<Resource>();
}

StringName OXScriptResolver::get_instance_base_type(const Ref<Resource> &p_script) {
	Script *script = Object::cast_to<Script>(p_script.ptr());
	return script ? script->get_instance_base_type() : StringName();
}

bool OXScriptResolver::has_member(const Ref<Resource> &p_script, const StringName &p_name) {
	Script *script = Object::cast_to<Script>(p_script.ptr());
	for (; script; script = script->get_base_script().ptr()) {
		std::set<StringName> members;
		script->get_members(&members);
		std::map<StringName, Variant> constants;
		script->get_constants(&constants);
		if (members.count(p_name) || constants.count(p_name)) {
			return true;
		}
	}
	return false;
}

bool OXScriptResolver::has_function_or_signal(const Ref<Resource> &p_script, const StringName &p_name) {
	Script *script = Object::cast_to<Script>(p_script.ptr());
	for (; script; script = script->get_base_script().ptr()) {
		if (script->has_method(p_name) || script->has_script_signal(p_name)) {
			return true;
		}
	}
	return false;
}
