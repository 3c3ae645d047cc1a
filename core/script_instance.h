#pragma once

// What an Object asks of the instance of its attached script. A script
// language supplies the implementation; the object owns its instance and
// deletes it when the script changes or the object dies.

#include "core/method_info.h"
#include "core/ref_ptr.h"

class ScriptInstance {
public:
	// True when the script accepts the property.
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	// True when the script has the property; its value goes to r_ret.
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(Vector<PropertyInfo> *p_properties) const = 0;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	// Calls the method on every level of the script's inheritance chain,
	// the most derived script first; the reversed form starts at the base.
	// Nodes run "_enter_tree" and "_ready" reversed (a base is set up before
	// its subclass runs) and "_process", "_physics_process", "_exit_tree" and
	// the input callbacks in the plain order.
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) = 0;
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) = 0;
	virtual void notification(int p_notification) = 0;
	// Told when a Reference owner gains a counted reference.
	virtual void refcount_incremented() {}
	// Asked when a Reference owner loses one; false keeps the owner alive.
	virtual bool refcount_decremented() { return true; }
	// A placeholder stands in for a script that cannot run; it has no methods.
	virtual bool is_placeholder() const { return false; }
	virtual bool has_method(const StringName &p_method) const = 0;
	virtual RefPtr get_script() const = 0;

	virtual ~ScriptInstance() {}
};
