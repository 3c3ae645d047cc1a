#pragma once

// Turns wall-clock time into fixed physics steps and one variable idle step
// per frame. The number of physics steps settles on a repeating pattern that
// matches the ratio of frame rate to physics rate; the idle time handed to
// the game is smoothed so that it never strays from the wall clock by more
// than the jitter-fix fraction of a step, and the physics and idle clocks
// stay within one physics step of each other. All arithmetic is 32-bit float.

#include <cstdint>

// What one frame gets: its idle time and how many physics steps to run.
struct MainFrameTime {
	float frame_idle_time = 0; // seconds of idle time for this frame
	int frame_physics_steps = 0; // physics steps to run this frame

	// Raises the idle time to p_min when below it, else lowers it to p_max when above.
	void clamp_idle(float p_min, float p_max);
};

class MainTimerSync {
public:
	enum {
		CONTROL_WINDOW = 12, // frames of step history kept
		MAX_PHYSICS_STEPS_PER_FRAME = 8, // cap on a frame's steps without a forced frame rate
	};

	// Lowers r_steps to p_max_steps and returns p_idle_step shortened by the
	// dropped steps' time; both stay as they are when under the cap.
	static double cap_physics_steps(int &r_steps, int p_max_steps, float p_slice, double p_idle_step);

private:
	uint64_t tick_prev_usec = 0; // wall clock at the previous frame, microseconds
	uint64_t tick_now_usec = 0; // wall clock at this frame, microseconds
	float accum_time = 0; // seconds of physics time not yet stepped
	float clock_deficit = 0; // seconds the idle clock lags the wall clock
	// Entry i: physics steps done in the last i+1 frames.
	int steps_accumulated[CONTROL_WINDOW];
	// Entry i: the typical value of entry i of steps_accumulated (the real
	// value is this or this plus one).
	int steps_typical[CONTROL_WINDOW];
	int fixed_rate = 0; // forced frames per second, -1 for real time

	// Seconds since the previous call.
	float get_cpu_idle_step();
	// The bounds of the typical steps per frame over the window; returns how
	// many of the window's entries agree with them.
	int get_average_physics_steps(float &r_min, float &r_max) const;
	MainFrameTime advance_core(float p_slice, int p_rate, float p_idle);

public:
	void init(uint64_t p_cpu_ticks_usec);
	void set_cpu_ticks_usec(uint64_t p_cpu_ticks_usec);
	// -1 synchronises with the wall clock; a positive value forces that many frames per second.
	void set_fixed_fps(int p_fixed_fps);
	// The frame's steps and idle time for the wall-clock time since the previous frame.
	MainFrameTime advance(float p_slice, int p_rate);
	// The same for a given measured idle time.
	MainFrameTime advance_checked(float p_slice, int p_rate, float p_idle);

	MainTimerSync();
};
