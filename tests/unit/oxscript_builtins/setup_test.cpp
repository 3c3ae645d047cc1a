// The built-in function tests run without an OS object unless a test makes
// one; values need the name table and the built-in methods, objects the
// class registry with the core types and the platform's mutexes.

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"

#include <gtest/gtest.h>

namespace {
class BuiltinsEnvironment : public testing::Environment {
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
const testing::Environment *const builtins_environment = testing::AddGlobalTestEnvironment(new BuiltinsEnvironment);
} // namespace
