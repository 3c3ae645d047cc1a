/*
 * Splits the time of each frame into whole physics steps and idle time. The clock is seeded with
 * init; after that a frame sets the current ticks and calls advance, which measures the gap and
 * passes it to advance_checked. There advance_core picks the step count, and the idle time is
 * clamped afterwards. accum_time and clock_deficit carry what one frame leaves over into the next,
 * while the two step tables pull the count towards the recent rhythm.
 */
#include "main/main_timer_sync.h"

#include "core/engine.h"

#include <climits>
#include <cmath>

void MainFrameTime::clamp_idle(float p_min, float p_max) {
	if (frame_idle_time < p_min) {
		frame_idle_time = p_min;
	} else if (frame_idle_time > p_max) {
		frame_idle_time = p_max;
	}
}

// floor() as an int; a value outside the int range (or not a number, which
// a broken rate could produce) saturates instead of being undefined.
static int floor_to_int(float p_value) {
	float f = std::floor(p_value);
	// Written as a negation so that NaN, which fails each ordered comparison, enters this branch
	// too.
	if (!(f > float(INT_MIN))) {
		return f != f ? 0 : INT_MIN;
	}
	// float(INT_MAX) rounds up to 2147483648, one past the int range, so equality has to saturate
	// as well.
	if (f >= float(INT_MAX)) {
		return INT_MAX;
	}
	return int(f);
}

static float jitter_fix() {
	const Engine *engine = Engine::get_singleton();
	return engine ? engine->get_physics_jitter_fix() : 0.5f;
}

MainTimerSync::MainTimerSync() {
	// Seeds a history of about one step per frame: entry 11 stands for 11 or 12 steps in 12
	// frames.
	for (int i = 0; i < CONTROL_WINDOW; i++) {
		steps_accumulated[i] = i;
		steps_typical[i] = i;
	}
}

void MainTimerSync::init(uint64_t p_cpu_ticks_usec) {
	tick_prev_usec = p_cpu_ticks_usec;
	tick_now_usec = p_cpu_ticks_usec;
}

void MainTimerSync::set_cpu_ticks_usec(uint64_t p_cpu_ticks_usec) {
	tick_now_usec = p_cpu_ticks_usec;
}

void MainTimerSync::set_fixed_fps(int p_fixed_fps) {
	fixed_rate = p_fixed_fps;
}

float MainTimerSync::get_cpu_idle_step() {
	float seconds = float(tick_now_usec - tick_prev_usec) * 1e-6f;
	tick_prev_usec = tick_now_usec;
	return seconds;
}

int MainTimerSync::get_average_physics_steps(float &r_min, float &r_max) const {
	r_min = float(steps_typical[0]);
	r_max = r_min + 1;
	// Entry i allows typical to typical + 1 steps over i + 1 frames, which narrows the per-frame
	// range. Typical values 0 and 1 turn 0..1 into 0.5..1. An entry that would empty the range
	// ends the search.
	for (int i = 1; i < CONTROL_WINDOW; i++) {
		float typical = float(steps_typical[i]);
		float frames = float(i + 1);
		float lower = typical / frames;
		if (lower > r_max) {
			return i;
		}
		if (lower > r_min) {
			r_min = lower;
		}
		float upper = (typical + 1) / frames;
		if (upper < r_min) {
			return i;
		}
		if (upper < r_max) {
			r_max = upper;
		}
	}
	return CONTROL_WINDOW;
}

MainFrameTime MainTimerSync::advance_core(float p_slice, int p_rate, float p_idle) {
	MainFrameTime ret;
	ret.frame_idle_time = p_idle;

	accum_time += p_idle;
	float rate = float(p_rate);
	int steps = floor_to_int(accum_time * rate);

	// The window allows between min_typical and max_typical steps this frame.
	int min_typical = steps_typical[0];
	int max_typical = min_typical + 1;
	bool update_typical = false;
	// This frame has to lift the last i + 1 frames to the typical total for i + 2. With 3 steps
	// done and a typical 4, it may add 1 or 2.
	for (int i = 0; i < CONTROL_WINDOW - 1; i++) {
		int steps_left = steps_typical[i + 1] - steps_accumulated[i];
		if (steps_left > max_typical || steps_left + 1 < min_typical) {
			update_typical = true;
			break;
		}
		if (steps_left > min_typical) {
			min_typical = steps_left;
		}
		if (steps_left + 1 < max_typical) {
			max_typical = steps_left + 1;
		}
	}

	// Bend the step count towards the typical pattern when the jitter fix allows it.
	if (steps < min_typical) {
		// With 0.9 steps of time saved up and a fix of 0.5, floor(1.4) permits 1 step where the
		// plain floor gives 0.
		int possible = floor_to_int(accum_time * rate + jitter_fix());
		if (possible < min_typical) {
			steps = possible;
			update_typical = true;
		} else {
			steps = min_typical;
		}
	} else if (steps > max_typical) {
		int possible = floor_to_int(accum_time * rate - jitter_fix());
		if (possible > max_typical) {
			steps = possible;
			update_typical = true;
		} else {
			steps = max_typical;
		}
	}

	accum_time -= float(steps) * p_slice;

	// Runs from the oldest entry down, so each sum is read before it is overwritten.
	for (int i = CONTROL_WINDOW - 2; i >= 0; i--) {
		steps_accumulated[i + 1] = steps_accumulated[i] + steps;
	}
	steps_accumulated[0] = steps;

	if (update_typical) {
		for (int i = CONTROL_WINDOW - 1; i >= 0; i--) {
			if (steps_typical[i] > steps_accumulated[i]) {
				steps_typical[i] = steps_accumulated[i];
			} else if (steps_typical[i] < steps_accumulated[i] - 1) {
				steps_typical[i] = steps_accumulated[i] - 1;
			}
		}
	}

	ret.frame_physics_steps = steps;
	return ret;
}

MainFrameTime MainTimerSync::advance_checked(float p_slice, int p_rate, float p_idle) {
	// A forced frame rate ignores the measured time. Only a positive rate
	// forces one: a zero rate would make the frame infinitely long.
	if (fixed_rate > 0) {
		p_idle = float(1.0 / fixed_rate);
	}

	float requested = p_idle + clock_deficit;
	MainFrameTime ret = advance_core(p_slice, p_rate, requested);
	// The idle clock may run ahead of the physics clock by at most one step.
	float offset = ret.frame_idle_time - accum_time;

	float min_steps, max_steps;
	if (get_average_physics_steps(min_steps, max_steps) > 3) {
		ret.clamp_idle(min_steps * p_slice, max_steps * p_slice);
	}

	// A later clamp overrides an earlier one: the step pattern yields to the wall clock, and both
	// yield to keeping accum_time between 0 and one slice.
	float max_deviation = jitter_fix() * p_slice;
	ret.clamp_idle(requested - max_deviation, requested + max_deviation);
	ret.clamp_idle(offset, offset + p_slice);

	accum_time = ret.frame_idle_time - offset;
	clock_deficit = requested - ret.frame_idle_time;
	return ret;
}

MainFrameTime MainTimerSync::advance(float p_slice, int p_rate) {
	return advance_checked(p_slice, p_rate, get_cpu_idle_step());
}

double MainTimerSync::cap_physics_steps(int &r_steps, int p_max_steps, float p_slice, double p_idle_step) {
	if (r_steps <= p_max_steps) {
		return p_idle_step;
	}
	// With 11 steps, a cap of 8 and a slice of 1/60 s, the idle step loses 0.05 s.
	p_idle_step -= (r_steps - p_max_steps) * p_slice;
	r_steps = p_max_steps;
	return p_idle_step;
}
