#pragma once

// The script class object, its instances, the engine-class handle and the
// language object registered with the script server.

#include "core/name_map.h"
#include "core/reference.h"
#include "core/script_language.h"

#include "modules/oxscript/oxscript_function.h"
#include "modules/oxscript/oxscript_resolver.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

class OXScriptFunction;

// The value that stands for an engine class inside scripts.
class OXScriptNativeClass : public Reference {
	OXCLASS(OXScriptNativeClass, Reference);

	StringName name; // the engine class's name

	Variant _new();

protected:
	static void _bind_methods();
	// A named read gives the engine class's integer constant of that name.
	bool _get(const StringName &p_name, Variant &r_ret) const;

public:
	const StringName &get_name() const { return name; }
	explicit OXScriptNativeClass(const StringName &p_name = StringName()) : name(p_name) {}
};

class OXScript;

// The state of one object's script: its member values.
class OXScriptInstance : public ScriptInstance {
	friend class OXScript;
	friend class OXScriptFunction;

	Object *owner = nullptr; // the object this instance belongs to
	Ref<OXScript> script; // the script, kept loaded while the instance lives
	std::vector<Variant> members; // one value per member of the script chain
	bool base_ref = false; // the owner is a Reference

	// Runs p_method of the first script in the chain that has it.
	bool _call_hook(const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret) const;

public:
	// The OXScript instance of p_object, or null for none or another language's.
	static OXScriptInstance *of(const Object *p_object);

	Object *get_owner() const { return owner; }
	OXScript *get_oxscript() const { return script.ptr(); }
	std::vector<Variant> &get_members() { return members; }

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(Vector<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	void get_method_list(Vector<MethodInfo> *p_list) const override;
	Object *get_owner() override { return owner; }
	ScriptLanguage *get_language() override;
	RPCMode get_rpc_mode(const StringName &p_method) const override;
	RPCMode get_rset_mode(const StringName &p_member) const override;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	bool has_method(const StringName &p_method) const override;
	RefPtr get_script() const override;

	~OXScriptInstance() override;
};

// One compiled class: its base chain, member table, constants and functions.
class OXScript : public Script {
	OXCLASS(OXScript, Script);

public:
	// Where a member variable lives in an instance.
	struct MemberInfo {
		int index = 0; // position in the instance's member array
		StringName setter; // function run by a set from outside, or empty
		StringName getter; // function run by a get from outside, or empty
		int rpc_mode = 0; // how the member may be set remotely
		OXScriptDataType data_type; // the declared type
		PropertyInfo property; // its property-list entry: the export, else a script variable neither stored nor shown
	};

private:
	friend class OXScriptFunction;
	friend class OXScriptInstance;
	friend class OXScriptCompiler;

	Ref<OXScript> base; // the base script, keeping it loaded
	OXScript *_base = nullptr; // the same, for quick walks of the chain
	OXScript *_owner = nullptr; // the enclosing script of an inner class
	Ref<OXScriptNativeClass> native; // the engine class a top script extends
	NameMap<MemberInfo> member_indices; // member names, base members included
	NameMap<Variant> constants; // class constants and inner classes by name
	NameMap<OXScriptFunction *> member_functions; // owned functions by name
	OXScriptFunction *initializer = nullptr; // the _init function, if any
	NameMap<std::vector<StringName>> signals; // declared signals and their argument names
	NameMap<Ref<OXScript>> subclasses; // inner classes by name
	std::vector<Ref<OXScript>> used_scripts; // scripts of other files its declared types name, kept loaded
	StringName name; // the class name of an inner class, empty for a top script
	bool tool = false; // the script runs in the editor too
	bool valid = false; // the last reload or byte-code load compiled
	String path; // where the script came from, for messages
	String source; // the source text
	std::set<Object *> instances; // objects with an instance of this script, under instances_lock
	// Guards every script's instance set. Static rather than the language
	// object's, so that instances outliving the language never lock a
	// freed mutex.
	static std::mutex instances_lock;

	// Empties every table the compiler fills.
	void _clear_tables();
	void _keep_loaded(const Ref<OXScript> &p_script) { used_scripts.push_back(p_script); }
	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// Compiles a finished parse; prints failures as script errors of p_function.
	Error _compile(const class OXScriptParser &p_parser, bool p_keep_state, const char *p_function);
	// Gives every inner class the recorded path, recursively.
	void _set_subclass_path(const String &p_path);
	void _print_script_error(const char *p_function, int p_line, const String &p_message) const;
	void _remove_instance(Object *p_owner);
	PoolByteArray _get_as_byte_code_bind() const;

	static void _function_tables_changed();

protected:
	static void _bind_methods();
	// A named read of the script object gives its constants and inner
	// classes, and "script/source" the source text.
	bool _get(const StringName &p_name, Variant &r_ret) const;
	bool _set(const StringName &p_name, const Variant &p_value);
	void _get_property_list(Vector<PropertyInfo> *p_list) const;

public:
	// Counts every change of any script's function table and every script's
	// end, so a call site that remembers (script, count) never matches a
	// table that changed or a script that was freed and reallocated.
	static std::atomic<uint64_t> function_epoch;

	// Sets the base script (null for none); members of the base come first.
	void set_base(const Ref<OXScript> &p_base);
	OXScript *get_base() const { return _base; }
	void set_owner_script(OXScript *p_owner) { _owner = p_owner; }
	OXScript *get_owner_script() const { return _owner; }
	// The class name of an inner class; empty for a top script.
	const StringName &get_class_name_of() const { return name; }
	// The inner class of that name; null for none.
	Ref<OXScript> get_subclass(const StringName &p_name) const;
	void set_native(const Ref<OXScriptNativeClass> &p_native) { native = p_native; }
	// The engine class at the top of the base chain (null for none).
	Ref<OXScriptNativeClass> get_native_base() const;
	// Adds a member at the next index; returns that index.
	int add_member(const StringName &p_name);
	int get_member_count() const { return int(member_indices.size()); }
	const NameMap<MemberInfo> &get_member_indices() const { return member_indices; }
	void set_constant(const StringName &p_name, const Variant &p_value) { constants.insert(p_name, p_value); }
	// Takes ownership of p_function and files it under its name.
	void add_function(OXScriptFunction *p_function);
	// This script's own function of that name (no bases).
	OXScriptFunction *get_own_function(const StringName &p_name) const;
	// The nearest function of that name in this script or its bases.
	OXScriptFunction *find_function(const StringName &p_name) const;
	// The constant of that name in this script, then its enclosing scripts,
	// then the same for each base script; null when there is none.
	const Variant *find_constant(const StringName &p_name) const;
	// True when p_script is this script or one of its bases.
	bool inherits_script(const OXScript *p_script) const;
	// Makes an instance for p_object, attaches it and runs the initializer
	// with the arguments; null (instance detached) on a call error.
	class OXScriptInstance *create_instance(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// A new object of the native base with an instance of this script,
	// initialised by _init with the arguments (null on failure).
	Variant instance_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	const NameMap<std::vector<StringName>> &get_signals() const { return signals; }
	bool has_signal(const StringName &p_signal) const;
	// The recorded path: the resource path, or the owner's for an inner class.
	void set_script_path(const String &p_path) { path = p_path; }
	const String &get_path() const { return path; }

	// Reads the whole file as UTF-8 source and records its path.
	Error load_source_code(const String &p_path);
	// Reads a compiled token buffer from p_path, parses and compiles it.
	Error load_byte_code(const String &p_path);
	// The source as a compiled token buffer.
	Vector<uint8_t> get_as_byte_code() const;

	// Calls the nearest function of that name without an instance.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;

	bool can_instance() const override { return valid; }
	Ref<Script> get_base_script() const override { return base; }
	StringName get_instance_base_type() const override;
	OXScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;
	bool has_source_code() const override { return !source.empty(); }
	String get_source_code() const override { return source; }
	void set_source_code(const String &p_code) override { source = p_code; }
	Error reload(bool p_keep_state = false) override;
	bool has_method(const StringName &p_method) const override { return find_function(p_method) != nullptr; }
	MethodInfo get_method_info(const StringName &p_method) const override;
	bool is_tool() const override { return tool; }
	bool is_valid() const override { return valid; }
	ScriptLanguage *get_language() const override;
	bool has_script_signal(const StringName &p_signal) const override { return has_signal(p_signal); }
	void get_script_signal_list(Vector<MethodInfo> *r_signals) const override;
	bool get_property_default_value(const StringName &, Variant &) const override { return false; }
	void get_script_method_list(Vector<MethodInfo> *p_list) const override;
	void get_script_property_list(Vector<PropertyInfo> *p_list) const override;
	void get_constants(std::map<StringName, Variant> *r_constants) override;
	void get_members(std::set<StringName> *r_members) override;

	~OXScript();
};

// The language object: owns the global values compiled code addresses by
// index, and the call depth limit.
class OXScriptLanguage : public ScriptLanguage {
	static OXScriptLanguage *singleton; // the one language object, or null

	NameMap<int> globals; // global name to its index in global_array
	// Global values by index. Globals are added only while no script code
	// runs, since running frames hold a pointer into this array.
	std::vector<Variant> global_array;
	NameMap<Variant> named_globals; // named global constants
	int max_call_stack = 1024; // deepest allowed nesting of script calls
	uint64_t script_frame_time = 0; // script time spent in this frame
	OXScriptResolver resolver; // the parser's view of names outside a script, installed by init

public:
	static OXScriptLanguage *get_singleton() { return singleton; }

	// Overwrites an existing global's value or adds the name at the next
	// index; a global's index never changes. Returns the index.
	int add_global(const StringName &p_name, const Variant &p_value);
	// Adds a handle for every registered engine class not yet a global,
	// under the class name without one leading underscore.
	void add_native_class_globals();
	// The index of a global; -1 for none.
	int get_global_index(const StringName &p_name) const;
	Variant *get_global_array() { return global_array.data(); }
	int get_global_count() const { return int(global_array.size()); }
	int get_max_call_stack() const { return max_call_stack; }
	void set_max_call_stack(int p_depth) { max_call_stack = p_depth; }

	String get_name() const override { return "OXScript"; }
	void init() override;
	String get_type() const override { return "OXScript"; }
	String get_extension() const override { return "ox"; }
	Error execute_file(const String &) override { return OK; }
	void finish() override;
	void get_reserved_words(Vector<String> *p_words) const override;
	void get_comment_delimiters(Vector<String> *p_delimiters) const override;
	void get_string_delimiters(Vector<String> *p_delimiters) const override;
	Ref<Script> get_template(const String &p_class_name, const String &p_base_class_name) const override;
	bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path = "", Vector<String> *r_functions = nullptr, Vector<Warning> *r_warnings = nullptr, std::set<int> *r_safe_lines = nullptr) const override;
	Script *create_script() const override;
	bool has_named_classes() const override { return false; }
	bool supports_builtin_mode() const override { return true; }
	bool can_inherit_from_file() override { return true; }
	int find_function(const String &, const String &) const override { return -1; }
	String make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const override;
	void auto_indent_code(String &, int, int) const override {}
	void add_global_constant(const StringName &p_variable, const Variant &p_value) override { add_global(p_variable, p_value); }
	void add_named_global_constant(const StringName &p_name, const Variant &p_value) override { named_globals.insert(p_name, p_value); }
	bool has_named_global(const StringName &p_name) const { return named_globals.has(p_name); }
	void remove_named_global_constant(const StringName &p_name) override { named_globals.erase(p_name); }

	String debug_get_error() const override { return String(); }
	int debug_get_stack_level_count() const override { return 0; }
	int debug_get_stack_level_line(int p_level) const override;
	String debug_get_stack_level_function(int p_level) const override;
	String debug_get_stack_level_source(int p_level) const override;
	void debug_get_stack_level_locals(int, Vector<String> *, Vector<Variant> *, int = -1, int = -1) override {}
	void debug_get_stack_level_members(int, Vector<String> *, Vector<Variant> *, int = -1, int = -1) override {}
	void debug_get_globals(Vector<String> *, Vector<Variant> *, int = -1, int = -1) override {}
	String debug_parse_stack_level_expression(int, const String &, int = -1, int = -1) override { return String(); }

	void reload_all_scripts() override {}
	void reload_tool_script(const Ref<Script> &, bool) override {}
	void get_recognized_extensions(Vector<String> *p_extensions) const override { p_extensions->push_back("ox"); }
	void get_public_functions(Vector<MethodInfo> *) const override {}
	void get_public_constants(Vector<std::pair<String, Variant>> *) const override {}

	void profiling_start() override {}
	void profiling_stop() override {}
	int profiling_get_accumulated_data(ProfilingInfo *, int) override { return 0; }
	int profiling_get_frame_data(ProfilingInfo *, int) override { return 0; }

	void frame() override { script_frame_time = 0; }

	bool handles_global_class_type(const String &p_type) const override { return p_type == "OXScript"; }
	String get_global_class_name(const String &p_path, String *r_base_type = nullptr, String *r_icon_path = nullptr) const override;

	OXScriptLanguage();
	~OXScriptLanguage() override;
};
