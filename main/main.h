#pragma once

// Start-up, the frame and teardown. main hands the command line to setup
// (phase one: core singletons, options, the project; with its last argument
// true it runs phase two, setup2: the OS layer, the servers, the script
// languages), then start builds the main loop, the OS loop calls iteration
// once per frame until it returns true, and cleanup tears everything down in
// reverse order.

#include "core/error_list.h"
#include "core/os/thread.h"

#include <cstdint>

class Main {
	static uint32_t frame; // microseconds towards the next one-second statistics tick
	static uint32_t frames; // frames since the last statistics tick
	static uint64_t last_ticks; // wall clock at the previous frame, microseconds
	static uint64_t target_ticks; // deadline of the frame-rate cap, microseconds
	static bool force_redraw_requested; // draw the next frame even in low-processor mode

public:
	static void print_help(const char *p_binary);
	static bool is_project_manager() { return false; }
	// Phase one. ERR_INVALID_PARAMETER for every refusal (a bad or missing
	// option value, help, version, no project, no main scene); otherwise OK
	// or the error of phase two.
	static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	// Phase two; a non-zero argument replaces the recorded main thread id.
	static Error setup2(Thread::ID p_main_tid_override = 0);
	// Builds the main loop and hands it to the OS; false when the loop must not run.
	static bool start();
	// One frame; true when the loop must end.
	static bool iteration();
	static void force_redraw();
	static void cleanup();
};
