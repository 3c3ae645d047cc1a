#pragma once

// A counted reference to a Reference object whose exact class is not known
// here: the type-erased form of Ref, held by Variant and by an Object's
// script slot. Copying it takes a reference; dropping the last one deletes
// the object.

class Reference;

class RefPtr {
	Reference *reference = nullptr; // the held object, or null

public:
	RefPtr() {}
	// Takes a newly made object the way its first Ref would (init_ref).
	explicit RefPtr(Reference *p_reference);
	RefPtr(const RefPtr &p_other);
	RefPtr &operator=(const RefPtr &p_other);
	~RefPtr() { unref(); }

	bool is_null() const { return reference == nullptr; }
	bool operator==(const RefPtr &p_other) const { return reference == p_other.reference; }
	bool operator!=(const RefPtr &p_other) const { return reference != p_other.reference; }
	Reference *get_reference() const { return reference; }
	void unref();
};
