// Engine defaults, clamped setters and the singleton registry.

#include "os_test_util.h"

#include "core/engine.h"

#include <gtest/gtest.h>

namespace {

// Checks the values a new Engine starts with, what its setters do with negative input, and its
// list of named singletons. Constructing an Engine also makes it the one get_singleton returns.
// The registry test adds a TestOS so that the report from a failed lookup can be read back from
// its capture.
TEST(Engine, DefaultsAndSetters) {
	Engine engine;
	EXPECT_EQ(Engine::get_singleton(), &engine);
	EXPECT_EQ(engine.get_iterations_per_second(), 60);
	EXPECT_FLOAT_EQ(engine.get_physics_jitter_fix(), 0.5f);
	EXPECT_FLOAT_EQ(engine.get_frames_per_second(), 1.0f);
	EXPECT_FLOAT_EQ(engine.get_time_scale(), 1.0f);
	EXPECT_FLOAT_EQ(engine.get_target_fps(), 0.0f);
	EXPECT_EQ(engine.get_frames_drawn(), 0u);
	engine.set_target_fps(-5);
	EXPECT_FLOAT_EQ(engine.get_target_fps(), 0.0f);
	engine.set_target_fps(30);
	EXPECT_FLOAT_EQ(engine.get_target_fps(), 30.0f);
	engine.set_physics_jitter_fix(-1);
	EXPECT_FLOAT_EQ(engine.get_physics_jitter_fix(), 0.0f);
	// Unlike the two setters above, this one stores a negative value as given.
	engine.set_iterations_per_second(-3);
	EXPECT_EQ(engine.get_iterations_per_second(), -3);
}

TEST(Engine, SingletonRegistry) {
	TestOS t;
	Engine engine;
	// Only the pointer's identity is compared below, so no real Object is needed.
	Object *fake = reinterpret_cast<Object *>(&t);
	engine.add_singleton({ "Thing", fake });
	EXPECT_TRUE(engine.has_singleton("Thing"));
	EXPECT_EQ(engine.get_singleton_object("Thing"), fake);
	ASSERT_EQ(engine.get_singletons().size(), 1u);
	EXPECT_EQ(str(engine.get_singletons()[0].name), "Thing");

	EXPECT_FALSE(engine.has_singleton("Other"));
	EXPECT_EQ(engine.get_singleton_object("Other"), nullptr);
	// The report quotes the macro's arguments after expansion, where NULL has become __null.
	EXPECT_NE(t.capture->err.find("Condition ' !E ' is true. returned: __null"), std::string::npos);
}

} // namespace
