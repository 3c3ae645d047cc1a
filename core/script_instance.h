#pragma once

// What an Object asks of the instance of its attached script. A script
// language supplies the implementation; the object owns its instance and
// deletes it when the script changes or the object dies.

#include "core/method_info.h"
#include "core/ref_ptr.h"

#include <utility>

class Object;
class ScriptLanguage;

class ScriptInstance {
public:
	// Who may call a method or set a property remotely; the numbers are the
	// multiplayer layer's.
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_SYNC,
		RPC_MODE_MASTER,
		RPC_MODE_SLAVE,
		RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC,
		RPC_MODE_PUPPETSYNC,
	};

	// True when the script accepts the property.
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	// True when the script has the property; its value goes to r_ret.
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(Vector<PropertyInfo> *p_properties) const = 0;
	// The type of a listed property; r_is_valid (when given) says whether it is listed.
	virtual Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const;
	// The object the instance belongs to, when the language keeps it.
	virtual Object *get_owner() { return nullptr; }
	// Name and value of every listed property whose usage includes storage.
	virtual void get_property_state(Vector<std::pair<StringName, Variant>> &r_state);

	virtual void get_method_list(Vector<MethodInfo> *) const {}
	virtual bool has_method(const StringName &p_method) const = 0;
	// Takes the arguments up to the first Nil one (at most five).
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	// Takes the arguments up to the first Nil one (at most five).
	void call_multilevel(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	// Calls the method on every level of the script's inheritance chain,
	// the most derived script first; the reversed form starts at the base.
	// Nodes run "_enter_tree" and "_ready" reversed (a base is set up before
	// its subclass runs) and "_process", "_physics_process", "_exit_tree" and
	// the input callbacks in the plain order. Both default to one call with
	// the result dropped, for languages without script inheritance.
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void notification(int p_notification) = 0;

	// Told when a Reference owner gains a counted reference.
	virtual void refcount_incremented() {}
	// Asked when a Reference owner loses one; false keeps the owner alive.
	virtual bool refcount_decremented() { return true; }

	virtual RefPtr get_script() const = 0;
	// A placeholder stands in for a script that cannot run; it has no methods.
	virtual bool is_placeholder() const { return false; }
	// Last chances for a property the instance declined; both report invalid
	// unless a language overrides them.
	virtual void property_set_fallback(const StringName &p_name, const Variant &p_value, bool *r_valid);
	virtual Variant property_get_fallback(const StringName &p_name, bool *r_valid);

	virtual RPCMode get_rpc_mode(const StringName &) const { return RPC_MODE_DISABLED; }
	virtual RPCMode get_rset_mode(const StringName &) const { return RPC_MODE_DISABLED; }
	// The language of the script; null for instances outside any language.
	virtual ScriptLanguage *get_language() { return nullptr; }

	virtual ~ScriptInstance() {}
};
