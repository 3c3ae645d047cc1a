// Core tests run without an OS object; names need their table.

#include "core/string_name.h"

#include <gtest/gtest.h>

namespace {
class CoreEnvironment : public testing::Environment {
public:
	void SetUp() override { StringName::setup(); }
	void TearDown() override { StringName::cleanup(); }
};
const testing::Environment *const core_environment = testing::AddGlobalTestEnvironment(new CoreEnvironment);
} // namespace
