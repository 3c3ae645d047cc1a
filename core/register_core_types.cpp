#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/bind/core_bind_json.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/io/config_file.h"
#include "core/io/marshalls.h"
#include "core/io/pck_packer.h"
#include "core/object_db.h"
#include "core/os/main_loop.h"
#include "core/project_settings.h"
#include "core/reference.h"

static _OS *_os = nullptr; // published to scripts as "OS"
static _Engine *_engine = nullptr; // published to scripts as "Engine"
static _JSON *_json = nullptr; // published to scripts as "JSON"

void register_core_types() {
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<EncodedObjectAsID>();
	ClassDB::register_class<ConfigFile>();
	ClassDB::register_class<PCKPacker>();
	ClassDB::register_virtual_class<ProjectSettings>();
	ClassDB::register_class<MainLoop>();
	ClassDB::register_class<_OS>();
	ClassDB::register_class<_Engine>();
	ClassDB::register_class<JSONParseResult>();
	ClassDB::register_class<_JSON>();
	_os = memnew(_OS);
	_engine = memnew(_Engine);
	_json = memnew(_JSON);
}

void register_core_singletons() {
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "ProjectSettings", ProjectSettings::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "OS", _OS::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "Engine", _Engine::get_singleton() });
	Engine::get_singleton()->add_singleton(Engine::Singleton{ "JSON", _JSON::get_singleton() });
}

void unregister_core_types() {
	memdelete(_os);
	_os = nullptr;
	memdelete(_engine);
	_engine = nullptr;
	memdelete(_json);
	_json = nullptr;
	ObjectDB::cleanup();
	ClassDB::cleanup();
}
