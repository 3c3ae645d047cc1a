/*
 * Connects the OXScript module to the engine: one function registers its classes, language, loader
 * and saver, and the other takes back the last three through the pointers kept here, so it must
 * run after the first.
 */
#include "modules/oxscript/register_types.h"

#include "core/class_db.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_function.h"
#include "modules/oxscript/oxscript_loader.h"

namespace {
OXScriptLanguage *script_language = nullptr; // the language object while the module runs
Ref<ResourceFormatLoaderOXScript> script_loader; // the script loader while the module runs
Ref<ResourceFormatSaverOXScript> script_saver; // the script saver while the module runs
} // namespace

void register_oxscript_types() {
	ClassDB::register_class<OXScript>();
	ClassDB::register_class<OXScriptNativeClass>();
	ClassDB::register_class<OXScriptFunctionState>();
	// Created with plain new, so it must be freed with plain delete, not memdelete.
	script_language = new OXScriptLanguage;
	ScriptServer::register_language(script_language);
	script_loader = Ref<ResourceFormatLoaderOXScript>(memnew(ResourceFormatLoaderOXScript));
	ResourceLoader::add_resource_format_loader(script_loader);
	script_saver = Ref<ResourceFormatSaverOXScript>(memnew(ResourceFormatSaverOXScript));
	ResourceSaver::add_resource_format_saver(script_saver);
}

void unregister_oxscript_types() {
	ScriptServer::unregister_language(script_language);
	// Deleted only after the unregister call above, which still needs the pointer.
	delete script_language;
	script_language = nullptr;
	ResourceLoader::remove_resource_format_loader(script_loader);
	// Assigning an empty Ref drops this reference now instead of at static destruction.
	script_loader = Ref<ResourceFormatLoaderOXScript>();
	ResourceSaver::remove_resource_format_saver(script_saver);
	script_saver = Ref<ResourceFormatSaverOXScript>();
}
