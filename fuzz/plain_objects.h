#pragma once

// Fuzz helpers for the value readers: the names and the class registry they
// need, and freeing the plain (not reference-counted) objects a value holds,
// which are the caller's once a read hands them out.

#include "core/class_db.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Sets everything up once; the class registry is torn down again at exit.
inline bool set_up_classes() {
	StringName::setup();
	MutexPosix::make_default();
	ClassDB::init();
	register_core_types();
	atexit(unregister_core_types);
	return true;
}

inline void collect_plain_objects(const Variant &p_value, std::vector<Object *> &r_found, int p_depth = 0) {
	if (p_depth > 1024) {
		return;
	}
	if (p_value.get_type() == Variant::OBJECT) {
		Object *obj = p_value.get_object();
		if (obj && !obj->is_reference() && std::find(r_found.begin(), r_found.end(), obj) == r_found.end()) {
			r_found.push_back(obj);
		}
	} else if (p_value.get_type() == Variant::ARRAY) {
		const Array arr = p_value;
		for (int i = 0; i < arr.size(); i++) {
			collect_plain_objects(arr[i], r_found, p_depth + 1);
		}
	} else if (p_value.get_type() == Variant::DICTIONARY) {
		const Dictionary dict = p_value;
		const Array keys = dict.keys();
		const Array values = dict.values();
		for (int i = 0; i < keys.size(); i++) {
			collect_plain_objects(keys[i], r_found, p_depth + 1);
			collect_plain_objects(values[i], r_found, p_depth + 1);
		}
	}
}

// Frees the plain objects p_value holds and clears it.
inline void free_plain_objects(Variant &r_value) {
	std::vector<Object *> found;
	collect_plain_objects(r_value, found);
	r_value = Variant();
	for (Object *obj : found) {
		memdelete(obj);
	}
}
