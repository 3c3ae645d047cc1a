#pragma once

// The language-neutral layer between objects and script languages:
// ScriptServer keeps the registered languages and the table of named global
// script classes; ScriptLanguage is what every language implements; Script
// is the resource base of script code; PlaceHolderScriptInstance keeps the
// property values of a script that cannot run.

#include "core/name_map.h"
#include "core/resource.h"
#include "core/script_instance.h"

#include <map>
#include <set>

class ScriptLanguage;
class PlaceHolderScriptInstance;

class ScriptServer {
public:
	static constexpr int MAX_LANGUAGES = 16;

private:
	// One entry of the global class table.
	struct GlobalScriptClass {
		StringName language; // the name of the script's language
		String path; // the script's path
		StringName base; // the class the script extends
	};

	static ScriptLanguage *_languages[MAX_LANGUAGES]; // registered languages, by index
	static int _language_count; // how many of _languages are in use
	static bool scripting_enabled; // when false only tool scripts run
	static bool reload_scripts_on_save; // editors reload a script after saving it
	static NameMap<GlobalScriptClass> global_classes; // class name to its record

public:
	static void register_language(ScriptLanguage *p_language);
	// Moves the last registered language into the freed index.
	static void unregister_language(ScriptLanguage *p_language);
	static int get_language_count() { return _language_count; }
	static ScriptLanguage *get_language(int p_idx);

	static void set_scripting_enabled(bool p_enabled) { scripting_enabled = p_enabled; }
	static bool is_scripting_enabled() { return scripting_enabled; }
	static void set_reload_scripts_on_save(bool p_enable) { reload_scripts_on_save = p_enable; }
	static bool is_reload_scripts_on_save_enabled() { return reload_scripts_on_save; }

	// A thread other than the main one starts or stops running scripts.
	static void thread_enter();
	static void thread_exit();

	// Loads the global class table from the project settings, then runs
	// every language's init in registration order.
	static void init_languages();
	// Runs every language's finish, then empties the global class table.
	static void finish_languages();

	static void add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language, const String &p_path);
	static void remove_global_class(const StringName &p_class);
	static bool is_global_class(const StringName &p_class);
	static StringName get_global_class_language(const StringName &p_class);
	static String get_global_class_path(const StringName &p_class);
	static StringName get_global_class_base(const StringName &p_class);
	// The names in the order they were added.
	static void get_global_class_list(Vector<StringName> *r_global_classes);
	// Writes the table into "_global_script_classes" and saves the settings.
	static void save_global_classes();
};

class Script : public Resource {
	OXCLASS(Script, Resource);

	friend class PlaceHolderScriptInstance;

protected:
	static void _bind_methods();
	// Told when a placeholder made by placeholder_instance_create goes away.
	virtual void _placeholder_erased(PlaceHolderScriptInstance *) {}
	// Bound forms.
	bool _instance_has_bind(Object *p_object) const { return instance_has(p_object); }
	Error _reload_bind(bool p_keep_state) { return reload(p_keep_state); }

public:
	bool editor_can_reload_from_file() override { return true; }

	virtual bool can_instance() const = 0;
	virtual Ref<Script> get_base_script() const = 0;
	// The engine class an instance's owner must be (or derive from).
	virtual StringName get_instance_base_type() const = 0;
	// Owned by p_this afterwards; null when the script cannot serve it.
	virtual ScriptInstance *instance_create(Object *p_this) = 0;
	virtual PlaceHolderScriptInstance *placeholder_instance_create(Object *) { return nullptr; }
	virtual bool instance_has(const Object *p_this) const = 0;

	virtual bool has_source_code() const = 0;
	virtual String get_source_code() const = 0;
	virtual void set_source_code(const String &p_code) = 0;
	virtual Error reload(bool p_keep_state = false) = 0;

	bool has_method(const StringName &p_method) const override = 0;
	virtual MethodInfo get_method_info(const StringName &p_method) const = 0;
	virtual bool is_tool() const = 0;
	virtual bool is_valid() const = 0;
	virtual ScriptLanguage *get_language() const = 0;

	virtual bool has_script_signal(const StringName &p_signal) const = 0;
	virtual void get_script_signal_list(Vector<MethodInfo> *r_signals) const = 0;
	// True when the script declares a default for the property (in r_value).
	virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const = 0;
	virtual void update_exports() {}
	virtual void get_script_method_list(Vector<MethodInfo> *p_list) const = 0;
	virtual void get_script_property_list(Vector<PropertyInfo> *p_list) const = 0;
	virtual int get_member_line(const StringName &) const { return -1; }
	virtual void get_constants(std::map<StringName, Variant> *) {}
	virtual void get_members(std::set<StringName> *) {}
};

class ScriptLanguage {
public:
	// One frame of a running script's call stack.
	struct StackInfo {
		String file; // the script's path
		String func; // the function's name
		int line = 0; // the line being run
	};

	// Time spent in one function while profiling.
	struct ProfilingInfo {
		StringName signature; // names the function
		uint64_t call_count = 0; // calls since profiling started
		uint64_t total_time = 0; // time inside it, callees included
		uint64_t self_time = 0; // time inside it, callees excluded
	};

	// A warning found by validate.
	struct Warning {
		int line = 0; // where it was found
		int code = 0; // the language's warning number
		String string_code; // the warning's name
		String message; // what is printed
	};

	// What lookup_code found for a symbol.
	struct LookupResult {
		enum Type {
			RESULT_SCRIPT_LOCATION,
			RESULT_CLASS,
			RESULT_CLASS_CONSTANT,
			RESULT_CLASS_PROPERTY,
			RESULT_CLASS_METHOD,
			RESULT_CLASS_ENUM,
			RESULT_CLASS_TBD_GLOBALSCOPE,
		};
		Type type = RESULT_SCRIPT_LOCATION; // what kind of symbol it is
		Ref<Script> script; // the script that declares it, if any
		String class_name; // the class that declares it
		String class_member; // the member's name
		int location = -1; // its line in the script
	};

	virtual String get_name() const = 0;
	virtual void init() = 0;
	virtual String get_type() const = 0;
	virtual String get_extension() const = 0;
	virtual Error execute_file(const String &p_path) = 0;
	virtual void finish() = 0;

	virtual void get_reserved_words(Vector<String> *p_words) const = 0;
	virtual void get_comment_delimiters(Vector<String> *p_delimiters) const = 0;
	virtual void get_string_delimiters(Vector<String> *p_delimiters) const = 0;
	virtual Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const = 0;
	virtual void make_template(const String &, const String &, Ref<Script> &) {}
	virtual bool is_using_templates() { return false; }
	virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", Vector<String> *r_functions = nullptr, Vector<Warning> *r_warnings = nullptr, std::set<int> *r_safe_lines = nullptr) const = 0;
	virtual String validate_path(const String &) const { return ""; }
	virtual Script *create_script() const = 0;
	virtual bool has_named_classes() const = 0;
	virtual bool supports_builtin_mode() const = 0;
	virtual bool can_inherit_from_file() { return false; }
	virtual int find_function(const String &p_function, const String &p_code) const = 0;
	virtual String make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const = 0;
	virtual Error open_in_external_editor(const Ref<Script> &, int, int) { return ERR_UNAVAILABLE; }
	virtual bool overrides_external_editor() { return false; }
	virtual Error complete_code(const String &, const String &, Object *, Vector<String> *, bool &, String &) { return ERR_UNAVAILABLE; }
	virtual Error lookup_code(const String &, const String &, const String &, Object *, LookupResult &) { return ERR_UNAVAILABLE; }
	virtual void auto_indent_code(String &p_code, int p_from_line, int p_to_line) const = 0;
	virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) = 0;
	virtual void add_named_global_constant(const StringName &, const Variant &) {}
	virtual void remove_named_global_constant(const StringName &) {}

	// Called on a thread other than the main one before and after it runs scripts.
	virtual void thread_enter() {}
	virtual void thread_exit() {}

	virtual String debug_get_error() const = 0;
	virtual int debug_get_stack_level_count() const = 0;
	virtual int debug_get_stack_level_line(int p_level) const = 0;
	virtual String debug_get_stack_level_function(int p_level) const = 0;
	virtual String debug_get_stack_level_source(int p_level) const = 0;
	virtual void debug_get_stack_level_locals(int p_level, Vector<String> *p_locals, Vector<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual void debug_get_stack_level_members(int p_level, Vector<String> *p_members, Vector<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual ScriptInstance *debug_get_stack_level_instance(int) { return nullptr; }
	virtual void debug_get_globals(Vector<String> *p_globals, Vector<Variant> *p_values, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1, int p_max_depth = -1) = 0;
	virtual Vector<StackInfo> debug_get_current_stack_info() { return Vector<StackInfo>(); }

	virtual void reload_all_scripts() = 0;
	virtual void reload_tool_script(const Ref<Script> &p_script, bool p_soft_reload) = 0;
	virtual void get_recognized_extensions(Vector<String> *p_extensions) const = 0;
	virtual void get_public_functions(Vector<MethodInfo> *p_functions) const = 0;
	virtual void get_public_constants(Vector<std::pair<String, Variant>> *p_constants) const = 0;

	virtual void profiling_start() = 0;
	virtual void profiling_stop() = 0;
	// Fill at most p_info_max entries; give how many were filled.
	virtual int profiling_get_accumulated_data(ProfilingInfo *p_info_arr, int p_info_max) = 0;
	virtual int profiling_get_frame_data(ProfilingInfo *p_info_arr, int p_info_max) = 0;

	// The language's own data for an engine object, made on first request
	// (Object::get_script_instance_binding) and freed with the object.
	virtual void *alloc_instance_binding_data(Object *) { return nullptr; }
	virtual void free_instance_binding_data(void *) {}
	virtual void refcount_incremented_instance_binding(Object *) {}
	// False keeps the Reference alive.
	virtual bool refcount_decremented_instance_binding(Object *) { return true; }

	// Once per idle frame.
	virtual void frame() {}

	virtual bool handles_global_class_type(const String &) const { return false; }
	virtual String get_global_class_name(const String &, String * = nullptr, String * = nullptr) const { return String(); }

	virtual ~ScriptLanguage() {}
};

// Stands in for a script that cannot run: keeps the values set on it that
// differ from the script's defaults, and answers no calls.
class PlaceHolderScriptInstance : public ScriptInstance {
	Object *owner; // the object this instance belongs to
	ScriptLanguage *language; // the script's language
	Ref<Script> script; // the script it stands for
	Vector<PropertyInfo> properties; // what get_property_list reports
	std::map<StringName, Variant> values; // the values that differ from the script's defaults
	bool build_failed = false; // the script did not compile: keep whatever is set

public:
	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(Vector<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	Object *get_owner() override { return owner; }

	bool has_method(const StringName &p_method) const override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void notification(int) override {}

	RefPtr get_script() const override { return script.get_ref_ptr(); }
	bool is_placeholder() const override { return true; }
	void property_set_fallback(const StringName &p_name, const Variant &p_value, bool *r_valid) override;
	Variant property_get_fallback(const StringName &p_name, bool *r_valid) override;
	ScriptLanguage *get_language() override { return language; }

	// Replaces the property list; stored values of names no longer listed go,
	// unless the build failed (then nothing is known about the names).
	void update(const Vector<PropertyInfo> &p_properties);
	void set_build_failed(bool p_failed) { build_failed = p_failed; }
	bool get_build_failed() const { return build_failed; }

	PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner);
	~PlaceHolderScriptInstance() override;
};
