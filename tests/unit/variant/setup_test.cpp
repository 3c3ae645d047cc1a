// The dynamic value's tests run without an OS object; names and the built-in
// methods need their tables, and objects made by class name (the value
// encodings) need the class registry with the core types.

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/unix/mutex_posix.h"

#include <gtest/gtest.h>

namespace {
class VariantEnvironment : public testing::Environment {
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
const testing::Environment *const variant_environment = testing::AddGlobalTestEnvironment(new VariantEnvironment);
} // namespace
