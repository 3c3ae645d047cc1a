// The file object tests encode values and objects and make packers: the
// name table and the class registry with the core types exist for the
// whole run.

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "core/variant.h"

#include <gtest/gtest.h>

namespace {
class FilesEnvironment : public testing::Environment {
public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
		ClassDB::init();
		register_core_types();
	}
	void TearDown() override {
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const files_environment = testing::AddGlobalTestEnvironment(new FilesEnvironment);
} // namespace
