#pragma once

// STAND-IN: the registry of live objects by instance id, as far as the
// deferred-call queue needs it. The object model replaces this file; see
// STUBS.md.

#include "core/variant.h"

class ObjectDB {
	friend class Object;
	static void add_instance(Object *p_object);
	static void remove_instance(Object *p_object);

public:
	// The live object with this id, or null.
	static Object *get_instance(ObjectID p_instance_id);
};
