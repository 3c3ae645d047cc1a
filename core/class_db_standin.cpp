/*
 * Allocates a new object by matching the name against fixed strings, and keeps no pointer to it.
 */
#include "core/class_db_standin.h"

#include "core/io/marshalls.h"

Object *standin_instance_class(const String &p_class) {
	if (p_class == "Object") {
		return new Object;
	}
	if (p_class == "Reference") {
		return new Reference;
	}
	if (p_class == "EncodedObjectAsID") {
		return new EncodedObjectAsID;
	}
	// No object was allocated, so callers must check for null.
	return nullptr;
}
