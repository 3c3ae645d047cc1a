#pragma once

// A one-shot countdown made by SceneTree::create_timer. The tree keeps it
// alive until it emits "timeout"; after that only outside references do.

#include "core/reference.h"

class SceneTreeTimer : public Reference {
	OXCLASS(SceneTreeTimer, Reference);

	float time_left = 0; // seconds until "timeout"
	bool process_pause = true; // counts down while the tree is paused

protected:
	static void _bind_methods();

public:
	void set_time_left(float p_time) { time_left = p_time; }
	float get_time_left() const { return time_left; }
	void set_pause_mode_process(bool p_pause_mode_process) { process_pause = p_pause_mode_process; }
	bool is_pause_mode_process() const { return process_pause; }
};
