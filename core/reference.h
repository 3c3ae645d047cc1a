#pragma once

// Objects kept alive by counted references. A new Reference starts with a
// count of 1 that its first holder takes over (init_ref), so the first Ref
// or Variant leaves the count at 1; whoever drops the last reference
// deletes the object with memdelete. A script instance may keep its owner
// alive past that point.

#include "core/object.h"

#include <atomic>

class Reference : public Object {
	OXCLASS(Reference, Object);

	std::atomic<uint32_t> refcount{ 1 }; // live counted references; 0 while dying
	std::atomic<uint32_t> initial_count{ 1 }; // 1 until the first holder takes the object over

	bool _refcount_decremented_hooks();

protected:
	static void _bind_methods();

public:
	bool is_reference() const final { return true; }

	// Takes the object over for its first holder; false when it is dying.
	bool init_ref();
	// Raises the count unless the object is dying; false when it is.
	bool reference();
	// Lowers the count; true when the caller must delete the object.
	bool unreference();
	int reference_get_count() const { return int(refcount.load(std::memory_order_acquire)); }
	// The same count, unsigned.
	uint32_t get_reference_count() const { return refcount.load(std::memory_order_acquire); }
	// True once a holder took the object over.
	bool is_referenced() const { return initial_count.load(std::memory_order_acquire) == 0; }
};

// A counted handle to a T (a Reference class).
template <class T>
class Ref {
	T *reference = nullptr; // the held object, or null

	// Shares p_object when it is alive; stays null otherwise.
	void _take(T *p_object) {
		if (p_object && p_object->reference()) {
			reference = p_object;
		}
	}

public:
	Ref() {}
	// Takes a new (or any live) object; the first holder takes it over.
	Ref(T *p_object) {
		if (p_object && p_object->init_ref()) {
			reference = p_object;
		}
	}
	Ref(const Ref &p_from) { _take(p_from.reference); }
	Ref(Ref &&p_from) noexcept : reference(p_from.reference) { p_from.reference = nullptr; }
	template <class U>
	Ref(const Ref<U> &p_from) { _take(Object::cast_to<T>(p_from.ptr())); }
	// Null when the value holds no T.
	Ref(const Variant &p_variant) { _take(Object::cast_to<T>(p_variant.get_object())); }
	Ref(const RefPtr &p_ref) { _take(Object::cast_to<T>(p_ref.get_reference())); }
	~Ref() { unref(); }

	Ref &operator=(const Ref &p_from) {
		if (p_from.reference != reference) {
			Ref copy(p_from);
			std::swap(reference, copy.reference);
		}
		return *this;
	}
	Ref &operator=(Ref &&p_from) noexcept {
		if (this != &p_from) {
			unref();
			reference = p_from.reference;
			p_from.reference = nullptr;
		}
		return *this;
	}

	operator Variant() const { return Variant(static_cast<const Object *>(reference)); }
	operator RefPtr() const { return get_ref_ptr(); }
	RefPtr get_ref_ptr() const { return RefPtr(reference); }

	_FORCE_INLINE_ T *ptr() const { return reference; }
	_FORCE_INLINE_ T *operator->() const { return reference; }
	_FORCE_INLINE_ T &operator*() const { return *reference; }
	_FORCE_INLINE_ bool is_valid() const { return reference != nullptr; }
	_FORCE_INLINE_ bool is_null() const { return reference == nullptr; }
	bool operator==(const Ref &p_other) const { return reference == p_other.reference; }
	bool operator!=(const Ref &p_other) const { return reference != p_other.reference; }
	bool operator<(const Ref &p_other) const { return std::less<T *>()(reference, p_other.reference); }

	// Replaces the held object with a new T.
	void instance() { *this = Ref(memnew(T)); }
	void unref() {
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		reference = nullptr;
	}
};

// Holds an object's id without keeping the object alive.
class WeakRef : public Reference {
	OXCLASS(WeakRef, Reference);

	ObjectID ref = 0; // the watched object's id, 0 for none

protected:
	static void _bind_methods();

public:
	// Nil when the object is gone; a counted value for a Reference.
	Variant get_ref() const;
	void set_obj(Object *p_object);
	void set_ref(const RefPtr &p_ref);
};
