// Timer: counting in both modes over many fixed frames, one-shot, scaled
// steps, pausing, the overshoot carry and the stopped state.

#include "scene_test_util.h"

#include "scene/main/timer.h"

namespace {

class TimerTest : public TreeTest {
protected:
	Timer *timer = nullptr; // in the tree, counting its timeouts
	int timeouts = 0; // "timeout" emissions seen
	Probe *counter = nullptr; // receives "timeout"

	Timer *make_timer(float p_wait, Timer::TimerProcessMode p_mode, bool p_one_shot = false) {
		timer = memnew(Timer);
		timer->set_wait_time(p_wait);
		timer->set_timer_process_mode(p_mode);
		timer->set_one_shot(p_one_shot);
		counter = quiet("Counter");
		root->add_child(counter);
		timer->connect("timeout", counter, "hit");
		root->add_child(timer);
		return timer;
	}
	int count_timeouts() {
		int n = 0;
		for (const std::string &e : take()) {
			n += e == "hit Counter";
		}
		return n;
	}
};

// Steps are binary fractions, so the sums are exact: with a step of 1/64 a
// 0.5-second timer fires on steps 33, 65, ... (only past the wait time).
TEST_F(TimerTest, CountsOverSixHundredFrames) {
	struct Case {
		const char *name; // what the case shows
		Timer::TimerProcessMode mode; // which step counts
		bool one_shot; // stops after the first timeout
		float physics_step; // seconds per physics step
		float idle_step; // seconds per idle step
		bool tree_paused; // the tree is paused throughout
		Node::PauseMode pause_mode; // the timer's pause mode
		int paused_frames; // the timer itself is paused for the first frames
		int expected; // timeouts in 600 frames
	};
	const Case cases[] = {
		{ "idle", Timer::TIMER_PROCESS_IDLE, false, 1.0 / 32, 1.0 / 64, false, Node::PAUSE_MODE_INHERIT, 0, 18 },
		{ "physics", Timer::TIMER_PROCESS_PHYSICS, false, 1.0 / 32, 1.0 / 64, false, Node::PAUSE_MODE_INHERIT, 0, 37 },
		{ "one shot", Timer::TIMER_PROCESS_IDLE, true, 1.0 / 32, 1.0 / 64, false, Node::PAUSE_MODE_INHERIT, 0, 1 },
		{ "time scale 2", Timer::TIMER_PROCESS_IDLE, false, 1.0 / 16, 2.0 / 64, false, Node::PAUSE_MODE_INHERIT, 0, 37 },
		{ "tree paused", Timer::TIMER_PROCESS_IDLE, false, 1.0 / 32, 1.0 / 64, true, Node::PAUSE_MODE_INHERIT, 0, 0 },
		{ "tree paused, timer processes", Timer::TIMER_PROCESS_PHYSICS, false, 1.0 / 32, 1.0 / 64, true, Node::PAUSE_MODE_PROCESS, 0, 37 },
		{ "timer paused for 100 frames", Timer::TIMER_PROCESS_IDLE, false, 1.0 / 32, 1.0 / 64, false, Node::PAUSE_MODE_INHERIT, 100, 15 },
	};
	for (const Case &k : cases) {
		make_timer(0.5, k.mode, k.one_shot);
		timer->set_pause_mode(k.pause_mode);
		timer->start();
		timer->set_paused(k.paused_frames > 0);
		tree->set_pause(k.tree_paused);
		for (int i = 0; i < 600; i++) {
			if (i == k.paused_frames) {
				timer->set_paused(false);
			}
			frame(k.idle_step, 1, k.physics_step);
		}
		EXPECT_EQ(count_timeouts(), k.expected) << k.name;
		EXPECT_EQ(timer->is_stopped(), k.one_shot) << k.name;
		tree->set_pause(false);
		memdelete(timer);
		memdelete(counter);
	}
}

TEST_F(TimerTest, OvershootCarriesIntoTheNextPeriod) {
	make_timer(1.0, Timer::TIMER_PROCESS_IDLE);
	timer->start();
	frame(2.5);
	EXPECT_EQ(count_timeouts(), 1);
	EXPECT_EQ(timer->get_time_left(), 0);
	frame(0.001f);
	EXPECT_EQ(count_timeouts(), 1);
	EXPECT_NEAR(timer->get_time_left(), 0.499, 1e-4);
}

// A running timer whose time has just reached zero has not fired yet and is
// still running.
TEST_F(TimerTest, RunningAtZeroIsNotStopped) {
	make_timer(0.5, Timer::TIMER_PROCESS_IDLE);
	timer->start();
	frame(0.5);
	EXPECT_EQ(count_timeouts(), 0);
	EXPECT_EQ(timer->get_time_left(), 0);
	EXPECT_FALSE(timer->is_stopped());
	frame(1.0 / 64);
	EXPECT_EQ(count_timeouts(), 1);
}

TEST_F(TimerTest, OneShotIsStoppedInsideItsHandler) {
	make_timer(0.25, Timer::TIMER_PROCESS_IDLE, true);
	bool stopped_in_handler = false;
	counter->on_hit = [&](Probe *) {
		stopped_in_handler = timer->is_stopped();
		timer->start(1.0);
	};
	timer->start();
	frame(0.5);
	EXPECT_TRUE(stopped_in_handler);
	EXPECT_FALSE(timer->is_stopped());
	EXPECT_EQ(timer->get_wait_time(), 1.0f);
}

TEST_F(TimerTest, AutostartModeSwitchAndRefusals) {
	timer = memnew(Timer);
	timer->set_autostart(true);
	root->add_child(timer);
	EXPECT_FALSE(timer->is_stopped());
	EXPECT_FALSE(timer->has_autostart());
	frame(0.25);
	timer->set_timer_process_mode(Timer::TIMER_PROCESS_PHYSICS);
	EXPECT_TRUE(timer->is_physics_processing_internal());
	EXPECT_FALSE(timer->is_processing_internal());
	frame(0.25, 1, 0.125);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.625);
	timer->set_paused(true);
	frame(0.25, 1, 0.125);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.625);
	std::string errors = captured_errors([&] { timer->set_wait_time(0); });
	EXPECT_NE(errors.find("Condition ' p_time <= 0 ' is true."), std::string::npos);
	EXPECT_NE(errors.find("scene/main/timer.cpp"), std::string::npos);
	timer->set_autostart(true);
	timer->stop();
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_EQ(timer->get_time_left(), 0);
}

} // namespace
