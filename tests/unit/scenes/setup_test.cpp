// The packed scene tests need the name table, the class registry with the
// core and scene types, the platform, the deferred-call queue, the text
// format and one project directory (res://) for the whole run.

#include "scenes_test_util.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "scene/register_scene_types.h"
#include "scene/resources/resource_format_text.h"

// Builds the engine state that the whole test program shares and takes it down after the last
// test. A namespace-scope initializer hands the environment to GoogleTest, which then runs SetUp
// once before the tests and TearDown once after them. SetUp works from the platform up to the
// settings and scene types, and TearDown undoes it roughly in reverse. The static members carry
// the project path and the log capture to the tests and are filled only during SetUp, so static
// initializers must not rely on them.
std::filesystem::path ScenesRun::project;
CaptureLogger *ScenesRun::capture = nullptr;

void Holder::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_res", "res"), &Holder::set_res);
	ClassDB::bind_method(D_METHOD("get_res"), &Holder::get_res);
	ClassDB::bind_method(D_METHOD("set_other", "res"), &Holder::set_other);
	ClassDB::bind_method(D_METHOD("get_other"), &Holder::get_other);
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "res", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_res", "get_res");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "other", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_other", "get_other");
}

namespace {
class ScenesEnvironment : public testing::Environment {
	TempDir *project = nullptr; // res://
	TempDir *data_home = nullptr; // XDG_DATA_HOME
	OS_Server *os = nullptr; // the platform singleton
	ProjectSettings *settings = nullptr; // the settings singleton

public:
	void SetUp() override {
		project = new TempDir;
		data_home = new TempDir;
		setenv("XDG_DATA_HOME", data_home->str().c_str(), 1);
		StringName::setup();
		register_variant_methods();
		ClassDB::init();
		os = new OS_Server;
		os->initialize_core();
		ScenesRun::capture = new CaptureLogger;
		os->add_logger(ScenesRun::capture);
		register_core_types();
		ResourceCache::setup();
		ScenesRun::project = project->path;
		// The temporary stream is destroyed at the end of this statement, which closes the file
		// before setup() is pointed at the directory.
		std::ofstream(project->path / "project.oxbow") << "[application]\nconfig/name=\"scenes\"\n";
		settings = memnew(ProjectSettings);
		ASSERT_EQ(settings->setup(String::utf8(project->str().c_str()), ""), OK);
		register_scene_types();
		ClassDB::register_class<Holder>();
		register_text_resource_format();
		// The pointer is not kept; TearDown gets the queue back through get_singleton() and
		// deletes it.
		new MessageQueue;
	}
	void TearDown() override {
		delete MessageQueue::get_singleton();
		unregister_text_resource_format();
		unregister_scene_types();
		memdelete(settings);
		unregister_core_types();
		os->finalize_core();
		delete os;
		unregister_variant_methods();
		StringName::cleanup();
		delete data_home;
		delete project;
	}
};
// GoogleTest takes ownership of the environment, so it must not be deleted here.
const testing::Environment *const scenes_environment = testing::AddGlobalTestEnvironment(new ScenesEnvironment);
} // namespace
