#pragma once

// The core classes of the registry. Registering needs the name table
// (StringName::setup) and ClassDB::init first; unregistering reports the
// objects still alive and then empties the registry.

void register_core_types();
void unregister_core_types();
