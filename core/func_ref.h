#pragma once

// A callable value: a method name on an object. The object is watched by id,
// so a FuncRef neither keeps it alive nor calls into it once it is freed.

#include "core/array.h"
#include "core/reference.h"

class FuncRef : public Reference {
	OXCLASS(FuncRef, Reference);

	ObjectID id = 0; // the target object's id, 0 for none
	StringName function; // the method called on it

protected:
	static void _bind_methods();

public:
	// Calls the method with the call's own arguments; an instance that is
	// gone (or was never set) fails with CALL_INSTANCE_IS_NULL and nil.
	Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// Calls the method with the array's elements as its arguments.
	Variant call_funcv(const Array &p_args);
	void set_instance(Object *p_instance);
	void set_function(const StringName &p_name);
	// True while the object lives and has the method.
	bool is_valid() const;
};
