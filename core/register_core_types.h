#pragma once

// The core classes of the registry. Registering needs the name table
// (StringName::setup) and ClassDB::init first; unregistering reports the
// objects still alive and then empties the registry.

void register_core_types();
// Publishes the project settings and the script-facing OS and Engine
// objects as engine singletons.
void register_core_singletons();
void unregister_core_types();
