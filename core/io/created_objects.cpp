/*
 * Tracks raw pointers to the plain objects one read makes, so that those nobody ends up owning can
 * be deleted. Objects enter through hold, surviving values go through keep afterwards, and one of
 * the two release calls ends the read and empties both lists.
 */
#include "core/io/created_objects.h"

#include <algorithm>

// Deeper values are not searched; readers limit nesting to less than this.
static const int COLLECT_MAX_DEPTH = 1024;

void CreatedObjects::collect(const Variant &p_value, std::vector<Object *> &r_found, int p_depth) const {
	// The limit also ends the walk through an array that contains itself.
	if (p_depth > COLLECT_MAX_DEPTH) {
		return;
	}
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			Object *obj = p_value.get_object();
			if (obj && !obj->is_reference()) {
				r_found.push_back(obj);
			}
		} break;
		case Variant::ARRAY: {
			Array arr = p_value;
			for (int i = 0; i < arr.size(); i++) {
				collect(arr[i], r_found, p_depth + 1);
			}
		} break;
		case Variant::DICTIONARY: {
			const Dictionary dict = p_value;
			const Array keys = dict.keys();
			const Array values = dict.values();
			for (int i = 0; i < keys.size(); i++) {
				collect(keys[i], r_found, p_depth + 1);
				collect(values[i], r_found, p_depth + 1);
			}
		} break;
		default:
			break;
	}
}

Variant CreatedObjects::hold(Object *p_object) {
	if (p_object && !p_object->is_reference()) {
		created.push_back(p_object);
	}
	return Variant(p_object);
}

void CreatedObjects::keep(const Variant &p_value) {
	if (!created.empty()) {
		collect(p_value, kept, 0);
	}
}

void CreatedObjects::release_all() {
	for (Object *obj : created) {
		memdelete(obj);
	}
	created.clear();
	kept.clear();
}

void CreatedObjects::release_unreachable() {
	std::sort(kept.begin(), kept.end());
	for (Object *obj : created) {
		// kept may hold duplicates or objects from elsewhere; only pointers in created are
		// deleted.
		if (!std::binary_search(kept.begin(), kept.end(), obj)) {
			memdelete(obj);
		}
	}
	created.clear();
	kept.clear();
}
