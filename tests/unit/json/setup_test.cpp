// The JSON tests need the name table, the value methods and the class
// registry with the core types (for the script-facing JSON classes).

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"

#include <gtest/gtest.h>

namespace {
class JSONEnvironment : public testing::Environment {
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
const testing::Environment *const json_environment = testing::AddGlobalTestEnvironment(new JSONEnvironment);
} // namespace
