// Stand-in for the named member access of the dynamic value, which is being
// written elsewhere: only object values answer (through Object::get and
// Object::set), every other type reports invalid. Both are weak definitions,
// so the real ones replace them at link time; delete this file when they land.

#include "core/object.h"

__attribute__((weak)) Variant Variant::get_named(const StringName &p_index, bool *r_valid) const {
	Object *obj = get_object();
	if (obj) {
		return obj->get(p_index, r_valid);
	}
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

__attribute__((weak)) void Variant::set_named(const StringName &p_index, const Variant &p_value, bool *r_valid) {
	Object *obj = get_object();
	if (obj) {
		obj->set(p_index, p_value, r_valid);
		return;
	}
	if (r_valid) {
		*r_valid = false;
	}
}
