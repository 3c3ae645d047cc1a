// The object model tests run without an OS object; they need the name table,
// the class registry with the core types, the platform's mutexes and a
// deferred-call queue. A test may replace the queue with one of its own, as
// long as a queue is live when it ends: the one live at the end is deleted.

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"

#include <gtest/gtest.h>

namespace {
class ObjectEnvironment : public testing::Environment {
public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
		MutexPosix::make_default();
		ClassDB::init();
		register_core_types();
		new MessageQueue;
	}
	void TearDown() override {
		delete MessageQueue::get_singleton();
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const object_environment = testing::AddGlobalTestEnvironment(new ObjectEnvironment);
} // namespace
