// The front end's tests run without an OS object; names and the value
// operators need their tables, and Object's constants the class registry.

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"

#include <gtest/gtest.h>

namespace {
class FrontEnvironment : public testing::Environment {
public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
		MutexPosix::make_default();
		ClassDB::init();
		register_core_types();
	}
	void TearDown() override {
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const front_environment = testing::AddGlobalTestEnvironment(new FrontEnvironment);
} // namespace
