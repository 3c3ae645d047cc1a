// The dynamic value's tests run without an OS object; names and the built-in
// methods need their tables.

#include "core/string_name.h"
#include "core/variant.h"

#include <gtest/gtest.h>

namespace {
class VariantEnvironment : public testing::Environment {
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
const testing::Environment *const variant_environment = testing::AddGlobalTestEnvironment(new VariantEnvironment);
} // namespace
