#include "core/reference.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/object_db.h"
#include "core/script_instance.h"

bool Reference::init_ref() {
	if (!reference()) {
		return false;
	}
	// The count of 1 the object was born with passes to its first holder.
	uint32_t initial = initial_count.load(std::memory_order_relaxed);
	while (initial != 0) {
		if (initial_count.compare_exchange_weak(initial, initial - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
			unreference();
			break;
		}
	}
	return true;
}

bool Reference::reference() {
	uint32_t count = refcount.load(std::memory_order_relaxed);
	do {
		if (count == 0) {
			return false;
		}
	} while (!refcount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
	if (count + 1 <= 2) {
		if (get_script_instance()) {
			get_script_instance()->refcount_incremented();
		}
		_script_bindings_refcount_incremented();
	}
	return true;
}

// The script instance and the language bindings are asked when the count
// falls to one or to zero. For the fall to one they are asked before the
// count is lowered: once it is lowered, the last holder on another thread may
// free the object at any moment. For the fall to zero nobody else holds it.
bool Reference::unreference() {
	uint32_t count = refcount.load(std::memory_order_relaxed);
	for (;;) {
		ERR_FAIL_COND_V(count == 0, false);
		if (count == 2) {
			_refcount_decremented_hooks();
		}
		if (refcount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
			break;
		}
	}
	return count == 1 && _refcount_decremented_hooks();
}

// Asks the script instance and every language binding whether the object
// may die; the answers are combined with AND.
bool Reference::_refcount_decremented_hooks() {
	bool die = true;
	if (get_script_instance()) {
		die = get_script_instance()->refcount_decremented() && die;
	}
	return _script_bindings_refcount_decremented() && die;
}

void Reference::_bind_methods() {
	ClassDB::bind_method(D_METHOD("init_ref"), &Reference::init_ref);
	ClassDB::bind_method(D_METHOD("reference"), &Reference::reference);
	ClassDB::bind_method(D_METHOD("unreference"), &Reference::unreference);
}

// --- RefPtr ---

RefPtr::RefPtr(Reference *p_reference) {
	if (p_reference && p_reference->init_ref()) {
		reference = p_reference;
	}
}

RefPtr::RefPtr(const RefPtr &p_other) {
	if (p_other.reference && p_other.reference->reference()) {
		reference = p_other.reference;
	}
}

RefPtr &RefPtr::operator=(const RefPtr &p_other) {
	if (p_other.reference != reference) {
		RefPtr copy(p_other);
		std::swap(reference, copy.reference);
	}
	return *this;
}

void RefPtr::unref() {
	if (reference && reference->unreference()) {
		memdelete(reference);
	}
	reference = nullptr;
}

// --- WeakRef ---

Variant WeakRef::get_ref() const {
	if (ref == 0) {
		return Variant();
	}
	Object *obj = ObjectDB::get_instance(ref);
	if (!obj) {
		return Variant();
	}
	// A Reference comes back counted, or as a null object while it is dying.
	return Variant(static_cast<const Object *>(obj));
}

void WeakRef::set_obj(Object *p_object) {
	ref = p_object ? p_object->get_instance_id() : 0;
}

void WeakRef::set_ref(const RefPtr &p_ref) {
	Reference *r = p_ref.get_reference();
	ref = r ? r->get_instance_id() : 0;
}

void WeakRef::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_ref"), &WeakRef::get_ref);
}
