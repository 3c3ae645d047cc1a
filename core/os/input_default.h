#pragma once

// STAND-IN for the default input object: it only keeps the main loop that
// input events will go to. The input change replaces it; see STUBS.md.

class MainLoop;

class InputDefault {
	MainLoop *main_loop = nullptr; // receives input events; not owned

public:
	void set_main_loop(MainLoop *p_main_loop) { main_loop = p_main_loop; }
	MainLoop *get_main_loop() const { return main_loop; }
};
