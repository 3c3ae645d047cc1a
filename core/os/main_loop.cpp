#include "core/os/main_loop.h"

String MainLoop::get_class() const {
	return "MainLoop";
}

Variant MainLoop::_script_call(const StringName &, const Variant **, int) {
	// STAND-IN: objects cannot carry scripts yet, so there is never one to
	// call (STUBS.md).
	return Variant();
}

void MainLoop::set_init_script(const Variant &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::input_event(const Variant &p_event) {
	const Variant *args[1] = { &p_event };
	_script_call("_input_event", args, 1);
}

void MainLoop::input_text(const String &p_text) {
	Variant text = p_text;
	const Variant *args[1] = { &text };
	_script_call("_input_text", args, 1);
}

void MainLoop::init() {
	_script_call("_initialize", nullptr, 0);
}

bool MainLoop::iteration(float p_time) {
	Variant time = p_time;
	const Variant *args[1] = { &time };
	return _script_call("_iteration", args, 1).booleanize();
}

bool MainLoop::idle(float p_time) {
	Variant time = p_time;
	const Variant *args[1] = { &time };
	return _script_call("_idle", args, 1).booleanize();
}

void MainLoop::finish() {
	_script_call("_finalize", nullptr, 0);
	init_script = Variant();
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	Variant list = p_files;
	Variant screen = p_from_screen;
	const Variant *args[2] = { &list, &screen };
	_script_call("_drop_files", args, 2);
}
