/*
 * Enters the core classes in the class registry, creates the objects scripts see as built-in
 * globals, and takes both down again at exit. The three public functions run in order:
 * register_core_types builds the objects, register_core_singletons hands them to the engine by
 * name, and unregister_core_types deletes them. The static pointers below own those objects from
 * the first call to the last. Resource types have their own pair of helpers, because the path
 * cache and the format loaders must be set up and emptied in a fixed order around them.
 */
#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/bind/core_bind_file.h"
#include "core/bind/core_bind_resource.h"
#include "core/bind/core_bind_json.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/func_ref.h"
#include "core/io/config_file.h"
#include "core/io/marshalls.h"
#include "core/io/pck_packer.h"
#include "core/io/resource_importer.h"
#include "core/object_db.h"
#include "core/os/main_loop.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/translation.h"

static _OS *_os = nullptr; // published to scripts as "OS"
static _Engine *_engine = nullptr; // published to scripts as "Engine"
static _ResourceLoader *_resource_loader = nullptr; // published to scripts as "ResourceLoader"
static _ResourceSaver *_resource_saver = nullptr; // published to scripts as "ResourceSaver"
static Ref<ResourceFormatImporter> resource_format_importer; // the ".import" redirection

static void register_resource_types() {
	// The cache's lock must exist before a resource sets a path, because that code locks through
	// it.
	ResourceCache::setup();
	ClassDB::register_class<Resource>();
	ClassDB::register_virtual_class<Script>();
	ClassDB::register_virtual_class<ResourceInteractiveLoader>();
	ClassDB::register_class<ResourceFormatLoader>();
	ClassDB::register_class<ResourceFormatSaver>();
	ClassDB::register_class<ResourceFormatImporter>();
	ClassDB::register_virtual_class<TranslationServer>();
	ClassDB::register_class<_ResourceLoader>();
	ClassDB::register_class<_ResourceSaver>();
	_resource_loader = memnew(_ResourceLoader);
	_resource_saver = memnew(_ResourceSaver);
	// STAND-IN: the translation catalogue loader and the binary loader and
	// saver come first, and the image loader after the importer (STUBS.md).
	resource_format_importer.instance();
	// The static Ref keeps its own hold on the importer, so it has to be released separately at
	// shutdown.
	ResourceLoader::add_resource_format_loader(resource_format_importer);
}

static void unregister_resource_types() {
	ResourceLoader::clear_loaders();
	ResourceSaver::clear_savers();
	// Without this the static Ref would keep the importer until static destruction, after ObjectDB
	// and ClassDB have been cleaned up.
	resource_format_importer.unref();
	memdelete(_resource_loader);
	_resource_loader = nullptr;
	memdelete(_resource_saver);
	_resource_saver = nullptr;
	// Comes last because it deletes the lock that a resource with a path takes in its destructor,
	// and because paths still registered by now are reported as leftovers.
	ResourceCache::clear();
}
static _JSON *_json = nullptr; // published to scripts as "JSON"

void register_core_types() {
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<FuncRef>();
	ClassDB::register_class<EncodedObjectAsID>();
	ClassDB::register_class<ConfigFile>();
	ClassDB::register_class<PCKPacker>();
	ClassDB::register_virtual_class<ProjectSettings>();
	ClassDB::register_class<MainLoop>();
	ClassDB::register_class<_OS>();
	ClassDB::register_class<_Engine>();
	ClassDB::register_class<_File>();
	ClassDB::register_class<_Directory>();
	_os = memnew(_OS);
	_engine = memnew(_Engine);
	// Called after Object and Reference are registered, since the resource classes build on them.
	register_resource_types();
	ClassDB::register_class<JSONParseResult>();
	ClassDB::register_class<_JSON>();
	_json = memnew(_JSON);
}

// ProjectSettings is not created by register_core_types as the others are, so its object must
// already exist when this runs.
void register_core_singletons() {
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "ProjectSettings", ProjectSettings::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "OS", _OS::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "Engine", _Engine::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "ResourceLoader", _ResourceLoader::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "ResourceSaver", _ResourceSaver::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "JSON", _JSON::get_singleton() });
}

void unregister_core_types() {
	unregister_resource_types();
	memdelete(_os);
	_os = nullptr;
	memdelete(_engine);
	_engine = nullptr;
	memdelete(_json);
	_json = nullptr;
	// Runs after the objects made here are deleted, so they are not among those reported as still
	// alive.
	ObjectDB::cleanup();
	ClassDB::cleanup();
}
