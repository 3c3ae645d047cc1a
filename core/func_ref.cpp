/*
 * Turns a stored object id and method name into a call, looking the id up again at every use so
 * that a freed target comes back as null instead of a dangling pointer. Both set_instance and
 * set_function must have run before a call can reach a method.
 */
#include "core/func_ref.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/object_db.h"

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	Object *obj = id != 0 ? ObjectDB::get_instance(id) : nullptr;
	if (!obj) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	return obj->call(function, p_args, p_argcount, r_error);
}

Variant FuncRef::call_funcv(const Array &p_args) {
	Object *obj = id != 0 ? ObjectDB::get_instance(id) : nullptr;
	// Unlike call_func, there is no CallError to fill, so a missing target is reported here and
	// yields nil.
	ERR_FAIL_NULL_V(obj, Variant());
	return obj->callv(function, p_args);
}

void FuncRef::set_instance(Object *p_instance) {
	ERR_FAIL_NULL(p_instance);
	id = p_instance->get_instance_id();
}

void FuncRef::set_function(const StringName &p_name) {
	function = p_name;
}

bool FuncRef::is_valid() const {
	Object *obj = id != 0 ? ObjectDB::get_instance(id) : nullptr;
	return obj && obj->has_method(function);
}

void FuncRef::_bind_methods() {
	MethodInfo info("call_func");
	ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_func", &FuncRef::call_func, info);
	ClassDB::bind_method(D_METHOD("call_funcv", "arg_array"), &FuncRef::call_funcv);
	ClassDB::bind_method(D_METHOD("set_instance", "instance"), &FuncRef::set_instance);
	ClassDB::bind_method(D_METHOD("set_function", "name"), &FuncRef::set_function);
	ClassDB::bind_method(D_METHOD("is_valid"), &FuncRef::is_valid);
}
