/*
 * Passes script requests from objects to the registered languages, and supplies the fallback
 * behaviour for script instances. The short call forms pack their arguments into an array and pass
 * it to the virtual form a language implements, and the multilevel defaults end in that same
 * virtual call. The language list and the global class table are static state shared by the whole
 * process; languages are registered before init_languages, which fills the table from the project
 * settings and then starts them. The placeholder at the end reads defaults from its script and
 * stores only what differs, until a failed build makes it keep whatever it is given.
 */
#include "core/script_language.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/project_settings.h"

// The settings key that holds the global class table.
static const char *const GLOBAL_CLASSES_SETTING = "_global_script_classes";

// --- ScriptInstance defaults ---

Variant::Type ScriptInstance::get_property_type(const StringName &, bool *r_is_valid) const {
	if (r_is_valid) {
		*r_is_valid = false;
	}
	return Variant::NIL;
}

// Works through the instance's own get_property_list and get, so a language need not override it.
// A stored property that get declines is left out, and results are appended to whatever r_state
// already holds.
void ScriptInstance::get_property_state(Vector<std::pair<StringName, Variant>> &r_state) {
	Vector<PropertyInfo> properties;
	get_property_list(&properties);
	for (const PropertyInfo &info : properties) {
		if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Variant value;
		if (get(info.name, value)) {
			r_state.push_back(std::make_pair(StringName(info.name), value));
		}
	}
}

// Points at the leading non-Nil values; gives their count.
static int leading_values(const Variant *const (&p_values)[5], const Variant *(&r_ptrs)[5]) {
	int count = 0;
	// Nil marks the end of the arguments, so one in the middle hides those after it: (1, Nil, 3)
	// gives a count of 1. The bound test comes first so that index 5 is never read.
	while (count < 5 && p_values[count]->get_type() != Variant::NIL) {
		r_ptrs[count] = p_values[count];
		count++;
	}
	return count;
}

Variant ScriptInstance::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *const values[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	const Variant *ptrs[5];
	const int count = leading_values(values, ptrs);
	Variant::CallError error;
	// The call error is dropped here, so a caller that must tell a failed call from a Nil result
	// needs the array form.
	return call(p_method, ptrs, count, error);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *const values[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	const Variant *ptrs[5];
	const int count = leading_values(values, ptrs);
	// Picks the virtual array form, so a language's own walk over its inheritance chain is used
	// when it has one.
	call_multilevel(p_method, ptrs, count);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError error;
	call(p_method, p_args, p_argcount, error);
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError error;
	call(p_method, p_args, p_argcount, error);
}

void ScriptInstance::property_set_fallback(const StringName &, const Variant &, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
}

Variant ScriptInstance::property_get_fallback(const StringName &, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

// --- ScriptServer ---

ScriptLanguage *ScriptServer::_languages[MAX_LANGUAGES] = {};
int ScriptServer::_language_count = 0;
bool ScriptServer::scripting_enabled = true;
bool ScriptServer::reload_scripts_on_save = false;
NameMap<ScriptServer::GlobalScriptClass> ScriptServer::global_classes;

void ScriptServer::register_language(ScriptLanguage *p_language) {
	ERR_FAIL_NULL(p_language);
	ERR_FAIL_COND(_language_count >= MAX_LANGUAGES);
	_languages[_language_count++] = p_language;
}

void ScriptServer::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] == p_language) {
			// The count drops first so that it indexes the last used slot. With A, B, C
			// registered, removing A leaves C, B and a null slot; removing C copies the slot onto
			// itself and then clears it. Indices obtained earlier may therefore name another
			// language.
			_language_count--;
			_languages[i] = _languages[_language_count];
			_languages[_language_count] = nullptr;
			return;
		}
	}
}

ScriptLanguage *ScriptServer::get_language(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, _language_count, nullptr);
	return _languages[p_idx];
}

void ScriptServer::thread_enter() {
	for (int i = 0; i < _language_count; i++) {
		// The hooks run on the calling thread, so the thread that will run scripts has to make
		// this call itself.
		_languages[i]->thread_enter();
	}
}

void ScriptServer::thread_exit() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->thread_exit();
	}
}

// Adds every entry of the settings' table that has all four keys.
static void load_global_classes(const Array &p_classes) {
	for (int i = 0; i < p_classes.size(); i++) {
		if (p_classes[i].get_type() != Variant::DICTIONARY) {
			continue;
		}
		Dictionary c = p_classes[i];
		if (!c.has("class") || !c.has("language") || !c.has("path") || !c.has("base")) {
			continue;
		}
		// The argument order here (class, base, language, path) differs from the record's field
		// order (language, path, base). Three of the values are names of one type, so a swap would
		// still compile.
		ScriptServer::add_global_class(c["class"], c["base"], c["language"], c["path"]);
	}
}

void ScriptServer::init_languages() {
	// Clearing first keeps a repeated init from mixing old entries with the settings' ones. The
	// table is filled before any language starts, so a language's init can already look up global
	// classes.
	global_classes.clear();
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings && settings->has_setting(GLOBAL_CLASSES_SETTING)) {
		Variant classes = settings->get_setting(GLOBAL_CLASSES_SETTING);
		if (classes.get_type() == Variant::ARRAY) {
			load_global_classes(classes);
		}
	}
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->init();
	}
}

void ScriptServer::finish_languages() {
	for (int i = 0; i < _language_count; i++) {
		_languages[i]->finish();
	}
	// Emptied last, so the table can still be read while the languages finish.
	global_classes.clear();
}

void ScriptServer::add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language, const String &p_path) {
	// Adding a name that is already present replaces its whole record.
	global_classes[p_class] = GlobalScriptClass{ p_language, p_path, p_base };
}

void ScriptServer::remove_global_class(const StringName &p_class) {
	global_classes.erase(p_class);
}

bool ScriptServer::is_global_class(const StringName &p_class) {
	return global_classes.has(p_class);
}

StringName ScriptServer::get_global_class_language(const StringName &p_class) {
	// The check must precede find, whose result is used without a test of its own.
	ERR_FAIL_COND_V(!global_classes.has(p_class), StringName());
	return global_classes.find(p_class).value().language;
}

String ScriptServer::get_global_class_path(const StringName &p_class) {
	ERR_FAIL_COND_V(!global_classes.has(p_class), String());
	return global_classes.find(p_class).value().path;
}

StringName ScriptServer::get_global_class_base(const StringName &p_class) {
	ERR_FAIL_COND_V(!global_classes.has(p_class), String());
	return global_classes.find(p_class).value().base;
}

void ScriptServer::get_global_class_list(Vector<StringName> *r_global_classes) {
	for (auto E = global_classes.front(); E; E = E.next()) {
		r_global_classes->push_back(E.key());
	}
}

void ScriptServer::save_global_classes() {
	Array classes;
	for (auto E = global_classes.front(); E; E = E.next()) {
		Dictionary d;
		// These four keys are the ones load_global_classes requires; an entry lacking one would be
		// skipped on the next start.
		d["class"] = E.key();
		d["language"] = E.value().language;
		d["path"] = E.value().path;
		d["base"] = E.value().base;
		classes.push_back(d);
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	ERR_FAIL_NULL(settings);
	settings->set_setting(GLOBAL_CLASSES_SETTING, classes);
	settings->save();
}

// --- Script ---

void Script::_bind_methods() {
	ClassDB::bind_method(D_METHOD("can_instance"), &Script::can_instance);
	ClassDB::bind_method(D_METHOD("instance_has", "base_object"), &Script::_instance_has_bind);
	ClassDB::bind_method(D_METHOD("has_source_code"), &Script::has_source_code);
	ClassDB::bind_method(D_METHOD("get_source_code"), &Script::get_source_code);
	ClassDB::bind_method(D_METHOD("set_source_code", "source"), &Script::set_source_code);
	ClassDB::bind_method(D_METHOD("reload", "keep_state"), &Script::_reload_bind, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_base_script"), &Script::get_base_script);
	ClassDB::bind_method(D_METHOD("get_instance_base_type"), &Script::get_instance_base_type);
	ClassDB::bind_method(D_METHOD("has_script_signal", "signal_name"), &Script::has_script_signal);
	ClassDB::bind_method(D_METHOD("is_tool"), &Script::is_tool);
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "source_code", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_source_code", "get_source_code");
}

// --- PlaceHolderScriptInstance ---

PlaceHolderScriptInstance::PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner) :
		owner(p_owner), language(p_language), script(p_script) {
}

PlaceHolderScriptInstance::~PlaceHolderScriptInstance() {
	// Lets the script forget this placeholder before the pointer dangles.
	if (script.is_valid()) {
		script->_placeholder_erased(this);
	}
}

// Accepts a name that already has a stored value or that the script gives a default. With a
// default of 5, setting 7 stores 7, and setting 5 again erases the entry, so get falls back to the
// script's default. After a failed build it declines everything, which leaves the value to
// property_set_fallback.
bool PlaceHolderScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	if (build_failed) {
		return false;
	}
	Variant default_value;
	const bool has_default = script.is_valid() && script->get_property_default_value(p_name, default_value);
	auto E = values.find(p_name);
	if (E != values.end()) {
		// Back at the default: nothing to keep.
		if (has_default && p_value == default_value) {
			values.erase(E);
		} else {
			E->second = p_value;
		}
		return true;
	}
	if (!has_default) {
		return false;
	}
	if (p_value != default_value) {
		values[p_name] = p_value;
	}
	return true;
}

// Stored values win and stay readable after a failed build; the script's defaults are consulted
// only while the build is good.
bool PlaceHolderScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	auto E = values.find(p_name);
	if (E != values.end()) {
		r_ret = E->second;
		return true;
	}
	return !build_failed && script.is_valid() && script->get_property_default_value(p_name, r_ret);
}

void PlaceHolderScriptInstance::get_property_list(Vector<PropertyInfo> *p_properties) const {
	for (const PropertyInfo &info : properties) {
		p_properties->push_back(info);
	}
}

Variant::Type PlaceHolderScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	for (const PropertyInfo &info : properties) {
		if (info.name == p_name) {
			if (r_is_valid) {
				*r_is_valid = true;
			}
			return info.type;
		}
	}
	if (r_is_valid) {
		*r_is_valid = false;
	}
	return Variant::NIL;
}

bool PlaceHolderScriptInstance::has_method(const StringName &p_method) const {
	return !build_failed && script.is_valid() && script->has_method(p_method);
}

// The default multilevel calls also end here, so they run nothing on a placeholder.
Variant PlaceHolderScriptInstance::call(const StringName &, const Variant **, int, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void PlaceHolderScriptInstance::property_set_fallback(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	if (build_failed) {
		// Keeps the value without checking the name, since the script cannot confirm it now. The
		// caller still gets false in r_valid.
		values[p_name] = p_value;
		bool listed = false;
		for (const PropertyInfo &info : properties) {
			listed = listed || info.name == p_name;
		}
		// Lists a name once, with the type of the value that first added it; later values replace
		// only the stored one.
		if (!listed) {
			properties.push_back(PropertyInfo(p_value.get_type(), p_name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_SCRIPT_VARIABLE));
		}
	}
	if (r_valid) {
		*r_valid = false;
	}
}

Variant PlaceHolderScriptInstance::property_get_fallback(const StringName &p_name, bool *r_valid) {
	if (build_failed) {
		auto E = values.find(p_name);
		if (E != values.end()) {
			if (r_valid) {
				*r_valid = true;
			}
			return E->second;
		}
	}
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void PlaceHolderScriptInstance::update(const Vector<PropertyInfo> &p_properties) {
	// The new list is taken even after a failed build; only the pruning below is skipped then,
	// until an update made with the flag cleared.
	properties = p_properties;
	if (build_failed) {
		return;
	}
	std::set<StringName> listed;
	for (const PropertyInfo &info : properties) {
		listed.insert(info.name);
	}
	for (auto E = values.begin(); E != values.end();) {
		// Erasing invalidates the iterator, so the loop goes on from the one erase returns. With
		// values for a and b and a list of b and c, a is dropped, b stays, and c gets no entry.
		E = listed.count(E->first) ? std::next(E) : values.erase(E);
	}
}
