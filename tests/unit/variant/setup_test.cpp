// The dynamic value's tests run without an OS object; names need their table.

#include "core/string_name.h"

#include <gtest/gtest.h>

namespace {
class VariantEnvironment : public testing::Environment {
public:
	void SetUp() override { StringName::setup(); }
	void TearDown() override { StringName::cleanup(); }
};
const testing::Environment *const variant_environment = testing::AddGlobalTestEnvironment(new VariantEnvironment);
} // namespace
