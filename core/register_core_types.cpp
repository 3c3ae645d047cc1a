#include "core/register_core_types.h"

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/object_db.h"
#include "core/reference.h"

void register_core_types() {
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<EncodedObjectAsID>();
}

void unregister_core_types() {
	ObjectDB::cleanup();
	ClassDB::cleanup();
}
