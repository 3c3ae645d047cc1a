// The frame timer against synthetic clocks: how many physics steps and how
// much idle time each frame gets.

#include "core/engine.h"
#include "main/main_timer_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int PHYSICS_FPS = 60;
const float SLICE = float(1.0 / PHYSICS_FPS);

// A timer fed with frames of the given wall-clock lengths.
struct TimerRun {
	std::vector<MainFrameTime> frames; // what each frame got
	uint64_t wall_usec = 0; // total wall-clock time fed in
};

TimerRun run_frames(int p_fixed_fps, const std::vector<uint64_t> &p_frame_usec) {
	MainTimerSync timer;
	uint64_t now = 1000000;
	timer.init(now);
	TimerRun run;
	for (uint64_t length : p_frame_usec) {
		now += length;
		run.wall_usec += length;
		timer.set_cpu_ticks_usec(now);
		timer.set_fixed_fps(p_fixed_fps);
		run.frames.push_back(timer.advance(SLICE, PHYSICS_FPS));
	}
	return run;
}

// A repeatable spread of frame lengths around p_mean_usec, up to p_spread_usec either way.
std::vector<uint64_t> jittery_frames(int p_count, uint64_t p_mean_usec, uint64_t p_spread_usec) {
	std::vector<uint64_t> lengths;
	uint32_t state = 12345;
	for (int i = 0; i < p_count; i++) {
		state = state * 1103515245u + 12345u;
		int64_t offset = int64_t((state >> 16) % (2 * p_spread_usec + 1)) - int64_t(p_spread_usec);
		lengths.push_back(uint64_t(int64_t(p_mean_usec) + offset));
	}
	return lengths;
}

class MainTimerSyncTest : public ::testing::Test {
protected:
	Engine engine; // the jitter fix (0.5) comes from here
};

// Whatever the frames were, the idle clock stays within the jitter fix (half
// a step) of the clock given by p_frame_seconds, and the physics clock within
// one step behind the idle clock, after every frame.
void expect_clocks_agree(const TimerRun &p_run, const std::vector<double> &p_frame_seconds) {
	double idle = 0;
	int steps = 0;
	double clock = 0;
	for (size_t i = 0; i < p_run.frames.size(); i++) {
		SCOPED_TRACE(i);
		idle += p_run.frames[i].frame_idle_time;
		steps += p_run.frames[i].frame_physics_steps;
		clock += p_frame_seconds[i];
		EXPECT_NEAR(idle, clock, 0.5 * SLICE + 1e-5);
		EXPECT_GE(idle - steps * SLICE, -1e-5);
		EXPECT_LE(idle - steps * SLICE, SLICE + 1e-5);
	}
}

// Frames after the first CONTROL_WINDOW, once the step pattern has settled.
const size_t SETTLED = MainTimerSync::CONTROL_WINDOW;

TEST_F(MainTimerSyncTest, ForcedRates) {
	struct Case {
		int fixed_fps; // forced frame rate
		std::vector<int> pattern; // the settled steps of consecutive frames, repeating
	};
	const Case cases[] = { { 60, { 1 } }, { 30, { 2 } }, { 120, { 1, 0 } } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.fixed_fps);
		// The wall clock is ignored: frames of wildly different lengths.
		const int count = 240;
		TimerRun run = run_frames(c.fixed_fps, jittery_frames(count, 50000, 49000));
		expect_clocks_agree(run, std::vector<double>(count, 1.0 / c.fixed_fps));
		size_t phase = 0;
		while (run.frames[SETTLED].frame_physics_steps != c.pattern[phase]) {
			phase++;
			ASSERT_LT(phase, c.pattern.size());
		}
		for (size_t i = SETTLED; i < run.frames.size(); i++) {
			SCOPED_TRACE(i);
			EXPECT_NEAR(run.frames[i].frame_idle_time, 1.0 / c.fixed_fps, 1e-6);
			EXPECT_EQ(run.frames[i].frame_physics_steps, c.pattern[(i - SETTLED + phase) % c.pattern.size()]);
		}
	}
}

TEST_F(MainTimerSyncTest, JitteryWallClock) {
	// Frames of 1/60 s on average, each up to 3 ms early or late.
	const std::vector<uint64_t> lengths = jittery_frames(600, 16667, 3000);
	TimerRun run = run_frames(-1, lengths);
	std::vector<double> seconds;
	for (uint64_t length : lengths) {
		seconds.push_back(length * 1e-6);
	}
	expect_clocks_agree(run, seconds);
	// The jitter does not reach the step count: one step per frame but for
	// the rare frame that absorbs the drift of the average.
	int single = 0;
	for (size_t i = SETTLED; i < run.frames.size(); i++) {
		const MainFrameTime &f = run.frames[i];
		EXPECT_GE(f.frame_physics_steps, 0) << i;
		EXPECT_LE(f.frame_physics_steps, 2) << i;
		single += f.frame_physics_steps == 1;
		// Smoothing: the idle time stays near one step, never the raw measurement.
		EXPECT_NEAR(f.frame_idle_time, SLICE, 0.5 * SLICE + 1e-6) << i;
	}
	EXPECT_GE(single, int(run.frames.size() - SETTLED) * 95 / 100);
}

TEST_F(MainTimerSyncTest, LongStallHitsTheStepCap) {
	std::vector<uint64_t> lengths(60, 16667);
	lengths.push_back(1000000);
	TimerRun run = run_frames(-1, lengths);
	const MainFrameTime stall = run.frames.back();
	// The timer asks for the whole second's worth of steps...
	EXPECT_GE(stall.frame_physics_steps, 59);
	EXPECT_LE(stall.frame_physics_steps, 61);
	// ...and the frame loop runs no more than 8, shortening the idle step by the rest.
	int steps = stall.frame_physics_steps;
	double idle = MainTimerSync::cap_physics_steps(steps, MainTimerSync::MAX_PHYSICS_STEPS_PER_FRAME, SLICE, stall.frame_idle_time);
	EXPECT_EQ(steps, 8);
	EXPECT_NEAR(idle, stall.frame_idle_time - (stall.frame_physics_steps - 8) * SLICE, 1e-6);

	// Under the cap nothing changes.
	steps = 3;
	EXPECT_EQ(MainTimerSync::cap_physics_steps(steps, 8, SLICE, 0.05), 0.05);
	EXPECT_EQ(steps, 3);
}

TEST(MainFrameTime, ClampIdle) {
	struct Case {
		float idle, min, max, expected;
	};
	const Case cases[] = {
		{ 0.5f, 0.1f, 0.9f, 0.5f },
		{ 0.05f, 0.1f, 0.9f, 0.1f },
		{ 1.5f, 0.1f, 0.9f, 0.9f },
		// Crossed bounds: the lower one is checked first.
		{ 0.5f, 0.6f, 0.4f, 0.6f },
		{ 0.3f, 0.6f, 0.4f, 0.6f },
		{ 0.7f, 0.6f, 0.4f, 0.4f },
	};
	for (const Case &c : cases) {
		MainFrameTime f;
		f.frame_idle_time = c.idle;
		f.clamp_idle(c.min, c.max);
		EXPECT_EQ(f.frame_idle_time, c.expected) << c.idle << " " << c.min << " " << c.max;
	}
}

} // namespace
