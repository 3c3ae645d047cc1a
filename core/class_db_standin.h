#pragma once

// Stand-in for creating an object by class name, until the class registry
// exists (see STUBS.md). Knows "Object", "Reference" and
// "EncodedObjectAsID"; gives null for every other name.

#include "core/object.h"

Object *standin_instance_class(const String &p_class);
