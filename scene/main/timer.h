#pragma once

// A node that counts a wait time down on its internal idle or physics
// notifications and emits "timeout" when it runs out, once or repeatedly.

#include "scene/main/node.h"

class Timer : public Node {
	OXCLASS(Timer, Node);

public:
	enum TimerProcessMode {
		TIMER_PROCESS_PHYSICS,
		TIMER_PROCESS_IDLE,
	};

private:
	float wait_time = 1.0; // length of one period, in seconds
	bool one_shot = false; // stop after the first timeout
	bool autostart = false; // start when the node becomes ready
	bool processing = false; // running (set by start, cleared by stop)
	bool paused = false; // counting suspended while running
	double time_left = -1.0; // seconds remaining; negative when stopped
	TimerProcessMode timer_process_mode = TIMER_PROCESS_IDLE; // which notification counts down

	void _set_process(bool p_process);
	void _count_down(float p_delta);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	bool is_one_shot() const { return one_shot; }
	void set_autostart(bool p_start) { autostart = p_start; }
	bool has_autostart() const { return autostart; }
	// A positive p_time becomes the wait time first.
	void start(float p_time = -1);
	void stop();
	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }
	// True only when the timer is not running: a running timer at zero is not stopped.
	bool is_stopped() const { return !processing; }
	float get_time_left() const { return time_left > 0 ? float(time_left) : 0; }
	void set_timer_process_mode(TimerProcessMode p_mode);
	TimerProcessMode get_timer_process_mode() const { return timer_process_mode; }
};
