#include "core/object.h"

#include "core/error_macros.h"
#include "core/object_db.h"

Object::Object() : _instance_id(last_instance_id.fetch_add(1, std::memory_order_relaxed) + 1) {
	ObjectDB::add_instance(this);
}

Object::~Object() {
	ObjectDB::remove_instance(this);
}

String Object::get_class() const {
	return "Object";
}

Variant Object::get(const StringName &, bool *r_valid) const {
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void Object::set(const StringName &, const Variant &, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
}

Variant Object::call(const StringName &, const Variant **, int, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

bool Object::has_method(const StringName &) const {
	return false;
}

Variant Object::getvar(const Variant &, bool *r_valid) const {
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

String Reference::get_class() const {
	return "Reference";
}

bool Reference::reference() {
	return _refcount.fetch_add(1, std::memory_order_acq_rel) == 0;
}

bool Reference::unreference() {
	uint32_t count = _refcount.load(std::memory_order_relaxed);
	do {
		ERR_FAIL_COND_V(count == 0, false);
	} while (!_refcount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
	return count == 1;
}
