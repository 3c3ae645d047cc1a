#pragma once

// The registry of live objects by instance id. Ids count up from 1 and are
// never reused during a run, so an id names one object for ever: looking
// up the id of a deleted object gives null. This is the one thread-safe way
// to reach an object from another thread.

#include "core/variant.h"

#include <shared_mutex>
#include <unordered_map>

class ObjectDB {
	static std::unordered_map<ObjectID, Object *> instances; // id to object
	static std::unordered_map<Object *, ObjectID> instance_checks; // object to id
	static ObjectID instance_counter; // last id handed out
	static std::shared_mutex lock; // guards the three above

	friend class Object;
	// Registers a new object and gives its id (0 when it already has one).
	static ObjectID add_instance(Object *p_object);
	static void remove_instance(Object *p_object);

public:
	typedef void (*DebugFunc)(Object *p_obj);

	// The live object with this id, or null.
	static Object *get_instance(ObjectID p_instance_id);
	// Whether this address is a live object.
	static bool instance_validate(Object *p_ptr);
	static int get_object_count();
	// Calls p_func for every object alive when the walk starts and still
	// alive when its turn comes.
	static void debug_objects(DebugFunc p_func);

	// Reports the objects still alive (a leak at shutdown) and forgets them.
	static void cleanup();
};
