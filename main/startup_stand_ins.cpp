/*
 * Answers a load with an empty ScriptRef, ignoring the path.
 */
#include "main/startup_stand_ins.h"

namespace StartupStandIns {

ScriptRef load_script(const String &) {
	return ScriptRef();
}

} // namespace StartupStandIns
