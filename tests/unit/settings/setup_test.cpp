// The settings tests keep registries whose keys are names: the name table
// must exist for the whole run.

#include "core/string_name.h"

#include <gtest/gtest.h>

namespace {
class NamesEnvironment : public testing::Environment {
public:
	void SetUp() override { StringName::setup(); }
	void TearDown() override { StringName::cleanup(); }
};
const testing::Environment *const names_environment = testing::AddGlobalTestEnvironment(new NamesEnvironment);
} // namespace
