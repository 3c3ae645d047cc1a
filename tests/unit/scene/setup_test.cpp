// The scene tests run without an OS object; they need the name table, the
// class registry with the core and scene types, the platform's mutexes, the
// project settings (the tree and the name rules declare settings) and a
// deferred-call queue.

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"
#include "scene/register_scene_types.h"

#include <gtest/gtest.h>

namespace {
class SceneEnvironment : public testing::Environment {
	ProjectSettings *settings = nullptr; // the settings singleton for the run

public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
		MutexPosix::make_default();
		ClassDB::init();
		register_core_types();
		settings = memnew(ProjectSettings);
		register_scene_types();
		new MessageQueue;
	}
	void TearDown() override {
		delete MessageQueue::get_singleton();
		unregister_scene_types();
		memdelete(settings);
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const scene_environment = testing::AddGlobalTestEnvironment(new SceneEnvironment);
} // namespace
