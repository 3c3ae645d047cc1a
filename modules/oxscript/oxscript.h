#pragma once

// The script class object, its instances, the engine-class handle and the
// language object, reduced to what compiled functions read while they run.
// STAND-IN: OXScript is a plain Reference until the script and resource
// framework exists, and the instance answers only calls and members by name
// (STUBS.md).

#include "core/name_map.h"
#include "core/reference.h"
#include "core/script_instance.h"

#include "modules/oxscript/oxscript_function.h"

#include <atomic>
#include <vector>

class OXScriptFunction;

// The value that stands for an engine class inside scripts.
class OXScriptNativeClass : public Reference {
	OXCLASS(OXScriptNativeClass, Reference);

	StringName name; // the engine class's name

	Variant _new();

protected:
	static void _bind_methods();

public:
	const StringName &get_name() const { return name; }
	explicit OXScriptNativeClass(const StringName &p_name = StringName()) : name(p_name) {}
};

// One compiled class: its base chain, member table, constants and functions.
class OXScript : public Reference {
	OXCLASS(OXScript, Reference);

public:
	// Where a member variable lives in an instance.
	struct MemberInfo {
		int index = 0; // position in the instance's member array
		StringName setter; // function run by a set from outside, or empty
		StringName getter; // function run by a get from outside, or empty
		int rpc_mode = 0; // how the member may be set remotely
		OXScriptDataType data_type; // the declared type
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
	StringName name; // the class name of an inner class, empty for a top script
	bool tool = false; // the script runs in the editor too
	String path; // where the script came from, for messages

	// Empties every table the compiler fills.
	void _clear_tables();
	Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	static void _function_tables_changed();

protected:
	static void _bind_methods();
	// A named read of the script object gives its constants and inner classes.
	bool _get(const StringName &p_name, Variant &r_ret) const;

public:
	// Counts every change of any script's function table and every script's
	// end, so a call site that remembers (script, count) never matches a
	// table that changed or a script that was freed and reallocated.
	static std::atomic<uint64_t> function_epoch;

	// Sets the base script (null for none); members of the base come first.
	void set_base(const Ref<OXScript> &p_base);
	OXScript *get_base() const { return _base; }
	void set_owner_script(OXScript *p_owner) { _owner = p_owner; }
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
	// Makes an instance for p_object and attaches it; null on failure.
	class OXScriptInstance *instance_create(Object *p_object);
	// A new object of the native base with an instance of this script,
	// initialised by _init with the arguments (null on failure).
	Variant instance_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	const NameMap<std::vector<StringName>> &get_signals() const { return signals; }
	bool has_signal(const StringName &p_signal) const;
	void set_path(const String &p_path) { path = p_path; }
	const String &get_path() const { return path; }

	~OXScript();
};

// The state of one object's script: its member values.
class OXScriptInstance : public ScriptInstance {
	friend class OXScript;
	friend class OXScriptFunction;

	Object *owner = nullptr; // the object this instance belongs to
	Ref<OXScript> script; // the script, kept loaded while the instance lives
	std::vector<Variant> members; // one value per member of the script chain
	bool base_ref = false; // the owner is a Reference

public:
	// The OXScript instance of p_object, or null for none or another language's.
	static OXScriptInstance *of(const Object *p_object);

	Object *get_owner() const { return owner; }
	OXScript *get_oxscript() const { return script.ptr(); }
	std::vector<Variant> &get_members() { return members; }

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(Vector<PropertyInfo> *) const override {}
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	bool has_method(const StringName &p_method) const override;
	RefPtr get_script() const override;
};

// The language object: owns the global values compiled code addresses by
// index, and the call depth limit.
class OXScriptLanguage {
	static OXScriptLanguage *singleton; // the one language object, or null

	NameMap<int> globals; // global name to its index in global_array
	// Global values by index. Globals are added only while no script code
	// runs, since running frames hold a pointer into this array.
	std::vector<Variant> global_array;
	int max_call_stack = 1024; // deepest allowed nesting of script calls

public:
	static OXScriptLanguage *get_singleton() { return singleton; }

	// Overwrites an existing global's value or adds the name at the next
	// index; a global's index never changes. Returns the index.
	int add_global(const StringName &p_name, const Variant &p_value);
	// Adds a handle for every registered engine class not yet a global.
	// STAND-IN: the language's start-up fills the globals once the script
	// framework runs it; until then the module calls this at registration.
	void add_native_class_globals();
	// The index of a global; -1 for none.
	int get_global_index(const StringName &p_name) const;
	Variant *get_global_array() { return global_array.data(); }
	int get_global_count() const { return int(global_array.size()); }
	int get_max_call_stack() const { return max_call_stack; }
	void set_max_call_stack(int p_depth) { max_call_stack = p_depth; }

	OXScriptLanguage();
	~OXScriptLanguage();
};
