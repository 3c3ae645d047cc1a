/*
 * Counts a wait time down by the deltas of one internal notification, idle or physics. Starting
 * loads the time and switches that notification on; running out emits "timeout". Two states are
 * kept apart: processing stays true for a running timer even while it is paused, whereas the
 * node's internal process flag is on just while time is being counted. Pausing therefore keeps the
 * remaining time.
 */
#include "scene/main/timer.h"

#include "core/class_db.h"
#include "core/error_macros.h"

void Timer::_set_process(bool p_process) {
	const bool counting = p_process && !paused;
	if (timer_process_mode == TIMER_PROCESS_PHYSICS) {
		set_physics_process_internal(counting);
	} else {
		set_process_internal(counting);
	}
	// Stores the request, not counting, so that set_paused can pass it back in and resume a timer
	// that was running.
	processing = p_process;
}

// Restarts a full period if already running. A paused timer is loaded but waits for
// set_paused(false) to count.
void Timer::start(float p_time) {
	if (p_time > 0) {
		wait_time = p_time;
	}
	time_left = wait_time;
	_set_process(true);
}

void Timer::stop() {
	time_left = -1;
	_set_process(false);
	// Also cancels a start still waiting for the ready notification.
	autostart = false;
}

void Timer::set_paused(bool p_paused) {
	if (paused == p_paused) {
		return;
	}
	paused = p_paused;
	_set_process(processing);
}

void Timer::set_wait_time(float p_time) {
	ERR_FAIL_COND(p_time <= 0);
	// A countdown under way keeps its time; the new length applies from the next reload.
	wait_time = p_time;
}

void Timer::set_timer_process_mode(TimerProcessMode p_mode) {
	if (timer_process_mode == p_mode) {
		return;
	}
	// Moves a live countdown to the other notification and leaves time_left alone. A stopped or
	// paused timer has neither flag on, so just the mode changes.
	if (timer_process_mode == TIMER_PROCESS_PHYSICS && is_physics_processing_internal()) {
		set_physics_process_internal(false);
		set_process_internal(true);
	} else if (timer_process_mode == TIMER_PROCESS_IDLE && is_processing_internal()) {
		set_process_internal(false);
		set_physics_process_internal(true);
	}
	timer_process_mode = p_mode;
}

// A repeating timer keeps the overshoot and fires at most once per step.
void Timer::_count_down(float p_delta) {
	time_left -= p_delta;
	if (time_left >= 0) {
		return;
	}
	if (one_shot) {
		stop();
	} else {
		// With 0.1 left, a wait of 1 and a delta of 0.3, time_left becomes -0.2, then 0.8, so
		// periods do not drift.
		time_left += wait_time;
	}
	// Emitted last so that a handler can call start again; a stop after the signal would undo it.
	emit_signal(SNAME("timeout"));
}

void Timer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY:
			if (autostart) {
				start();
				autostart = false;
			}
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			if (timer_process_mode == TIMER_PROCESS_IDLE && is_processing_internal()) {
				_count_down(get_process_delta_time());
			}
			break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			if (timer_process_mode == TIMER_PROCESS_PHYSICS && is_physics_processing_internal()) {
				_count_down(get_physics_process_delta_time());
			}
			break;
		default:
			break;
	}
}

void Timer::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_wait_time", "time_sec"), &Timer::set_wait_time);
	ClassDB::bind_method(D_METHOD("get_wait_time"), &Timer::get_wait_time);
	ClassDB::bind_method(D_METHOD("set_one_shot", "enable"), &Timer::set_one_shot);
	ClassDB::bind_method(D_METHOD("is_one_shot"), &Timer::is_one_shot);
	ClassDB::bind_method(D_METHOD("set_autostart", "enable"), &Timer::set_autostart);
	ClassDB::bind_method(D_METHOD("has_autostart"), &Timer::has_autostart);
	ClassDB::bind_method(D_METHOD("start", "time_sec"), &Timer::start, DEFVAL(-1));
	ClassDB::bind_method(D_METHOD("stop"), &Timer::stop);
	ClassDB::bind_method(D_METHOD("set_paused", "paused"), &Timer::set_paused);
	ClassDB::bind_method(D_METHOD("is_paused"), &Timer::is_paused);
	ClassDB::bind_method(D_METHOD("is_stopped"), &Timer::is_stopped);
	ClassDB::bind_method(D_METHOD("get_time_left"), &Timer::get_time_left);
	ClassDB::bind_method(D_METHOD("set_timer_process_mode", "mode"), &Timer::set_timer_process_mode);
	ClassDB::bind_method(D_METHOD("get_timer_process_mode"), &Timer::get_timer_process_mode);

	ADD_SIGNAL(MethodInfo("timeout"));

	ADD_PROPERTY(PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"), "set_timer_process_mode", "get_timer_process_mode");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_RANGE, "0.01,4096,0.01"), "set_wait_time", "get_wait_time");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "paused", PROPERTY_HINT_NONE, "", 0), "set_paused", "is_paused");
	// The empty setter name makes this property read-only.
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "time_left", PROPERTY_HINT_NONE, "", 0), "", "get_time_left");

	BIND_ENUM_CONSTANT(TimerProcessMode, TIMER_PROCESS_PHYSICS);
	BIND_ENUM_CONSTANT(TimerProcessMode, TIMER_PROCESS_IDLE);
}
