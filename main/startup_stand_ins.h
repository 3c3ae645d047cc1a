#pragma once

// STAND-INS for what start-up calls in subsystems that do not exist yet.
// Each is replaced by the real call when its subsystem lands; STUBS.md
// lists them, and the steps of start-up that call into later subsystems
// (packs, the scene tree, physics, audio, ...) are marked STAND-IN where
// they stand in main/main.cpp.

#include "core/ustring.h"

namespace StartupStandIns {

// A loaded script resource; a null one when loading failed.
struct ScriptRef {
	bool is_null() const { return true; }
};
// Nothing can load a script yet: every load gives a null reference.
ScriptRef load_script(const String &p_path);

} // namespace StartupStandIns
