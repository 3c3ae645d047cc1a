#include "modules/oxscript/register_types.h"

#include "core/class_db.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_function.h"

namespace {
OXScriptLanguage *script_language = nullptr; // the language object while the module runs
} // namespace

void register_oxscript_types() {
	ClassDB::register_class<OXScript>();
	ClassDB::register_class<OXScriptNativeClass>();
	ClassDB::register_class<OXScriptFunctionState>();
	script_language = new OXScriptLanguage;
}

void unregister_oxscript_types() {
	delete script_language;
	script_language = nullptr;
}
