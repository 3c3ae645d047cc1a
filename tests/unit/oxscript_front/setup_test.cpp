// The front end's tests run without an OS object; names and the value
// operators need their tables.

#include "core/string_name.h"
#include "core/variant.h"

#include <gtest/gtest.h>

namespace {
class FrontEnvironment : public testing::Environment {
public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
	}
	void TearDown() override {
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const front_environment = testing::AddGlobalTestEnvironment(new FrontEnvironment);
} // namespace
