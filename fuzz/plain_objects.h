#pragma once

// Fuzz helpers: the plain (not reference-counted) objects a value holds are
// the caller's to free once a read hands them out.

#include "core/object.h"
#include "core/variant.h"

#include <algorithm>
#include <vector>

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
		delete obj;
	}
}
