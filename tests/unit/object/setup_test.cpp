// The object model tests run without an OS object; they need the name table,
// the class registry with the core types and a deferred-call queue.

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"

#include <gtest/gtest.h>

namespace {
class ObjectEnvironment : public testing::Environment {
	MessageQueue *queue = nullptr; // the queue the tests flush

public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
		ClassDB::init();
		register_core_types();
		queue = new MessageQueue;
	}
	void TearDown() override {
		delete queue;
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const object_environment = testing::AddGlobalTestEnvironment(new ObjectEnvironment);
} // namespace
