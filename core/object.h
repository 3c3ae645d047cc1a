#pragma once

// The smallest object model the dynamic value needs: objects with instance
// ids, no properties and no methods, and reference-counted objects that the
// last holding value deletes. The full object model replaces this file.

#include "core/variant.h"

#include <atomic>

class Object {
	static inline std::atomic<ObjectID> last_instance_id{ 0 }; // ids start at 1
	ObjectID _instance_id; // unique for the run, never reused

public:
	virtual String get_class() const;
	_FORCE_INLINE_ ObjectID get_instance_id() const { return _instance_id; }
	virtual bool is_reference() const { return false; }

	// Plain objects have no properties: reads give null, both are invalid.
	virtual Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	virtual void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	// Plain objects have no methods: every call reports CALL_INVALID_METHOD.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	virtual bool has_method(const StringName &p_method) const;
	// Indexing by any value; plain objects have nothing to find.
	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
	// Plain objects ignore notifications.
	virtual void notification(int, bool = false) {}

	Object();
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;
	virtual ~Object();
};

// An object kept alive by counted references. A value holding it counts one;
// whoever drops the last reference deletes it.
class Reference : public Object {
	std::atomic<uint32_t> _refcount{ 0 }; // live counted references

public:
	String get_class() const override;
	bool is_reference() const final { return true; }

	// Takes one reference; true when it is the first.
	bool reference();
	// Drops one reference; true when none is left (the caller then deletes).
	bool unreference();
	uint32_t get_reference_count() const { return _refcount.load(); }
};
