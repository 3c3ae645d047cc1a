#pragma once

// The objects that one read (a binary decode or a text parse) creates.
//
// A Reference object frees itself when its last holder lets go, but a plain
// object is owned by whoever holds its pointer. When a read fails, or drops
// a value it made (a dictionary key given twice, a property the object does
// not have), the plain objects made for it would be lost; the reader
// releases them here instead.

#include "core/object.h"
#include "core/os/memory.h"
#include "core/variant.h"

#include <vector>

class CreatedObjects {
	std::vector<Object *> created; // plain objects this read made
	std::vector<Object *> kept; // plain objects reached from values that outlive the read

	void collect(const Variant &p_value, std::vector<Object *> &r_found, int p_depth) const;

public:
	// A new object as a value: counted for a Reference, recorded otherwise.
	Variant hold(Object *p_object);
	// p_value outlives the read (it is the result, or was stored in an
	// object's property): the plain objects it reaches are kept.
	void keep(const Variant &p_value);
	// The read failed: deletes every plain object it made.
	void release_all();
	// The read succeeded: deletes the plain objects it made that no kept
	// value reaches.
	void release_unreachable();
};
