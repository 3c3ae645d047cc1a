/*
 * Passes each main-loop event on to the attached script: the arguments are packed into Variants
 * and a fixed underscore-prefixed method is called through _script_call. Without a script instance
 * that call yields a null Variant, so iteration and idle return false and the loop is not asked to
 * end. An init script only takes effect once init runs, and finish detaches whatever script is
 * attached by then.
 */
#include "core/os/main_loop.h"

#include "core/class_db.h"
#include "core/script_instance.h"

void MainLoop::_bind_methods() {
	ClassDB::bind_method(D_METHOD("input_text", "text"), &MainLoop::input_text);
	ClassDB::bind_method(D_METHOD("init"), &MainLoop::init);
	ClassDB::bind_method(D_METHOD("iteration", "delta"), &MainLoop::iteration);
	ClassDB::bind_method(D_METHOD("idle", "delta"), &MainLoop::idle);
	ClassDB::bind_method(D_METHOD("finish"), &MainLoop::finish);
	ClassDB::bind_method(D_METHOD("set_init_script", "script"), &MainLoop::set_init_script);

	// Built separately because class_name must be filled in to declare the argument as an
	// InputEvent, not just some Object.
	PropertyInfo event(Variant::OBJECT, "event");
	event.class_name = "InputEvent";
	BIND_VMETHOD(MethodInfo("_input_event", event));
	BIND_VMETHOD(MethodInfo("_input_text", PropertyInfo(Variant::STRING, "text")));
	BIND_VMETHOD(MethodInfo("_initialize"));
	BIND_VMETHOD(MethodInfo(Variant::BOOL, "_iteration", PropertyInfo(Variant::REAL, "delta")));
	BIND_VMETHOD(MethodInfo(Variant::BOOL, "_idle", PropertyInfo(Variant::REAL, "delta")));
	BIND_VMETHOD(MethodInfo("_drop_files", PropertyInfo(Variant::POOL_STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "from_screen")));
	BIND_VMETHOD(MethodInfo("_finalize"));

	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_ENTER);
	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_EXIT);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_IN);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_OUT);
	BIND_CONSTANT(NOTIFICATION_WM_QUIT_REQUEST);
	BIND_CONSTANT(NOTIFICATION_WM_GO_BACK_REQUEST);
	BIND_CONSTANT(NOTIFICATION_WM_UNFOCUS_REQUEST);
	BIND_CONSTANT(NOTIFICATION_OS_MEMORY_WARNING);
	BIND_CONSTANT(NOTIFICATION_TRANSLATION_CHANGED);
	BIND_CONSTANT(NOTIFICATION_WM_ABOUT);
	BIND_CONSTANT(NOTIFICATION_CRASH);
	BIND_CONSTANT(NOTIFICATION_OS_IME_UPDATE);
}

// p_args holds pointers, so the Variants behind them must outlive the call.
Variant MainLoop::_script_call(const StringName &p_method, const Variant **p_args, int p_argcount) {
	ScriptInstance *instance = get_script_instance();
	if (!instance) {
		return Variant();
	}
	Variant::CallError error;
	return instance->call(p_method, p_args, p_argcount, error);
}

void MainLoop::set_init_script(const RefPtr &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::input_event(const Variant &p_event) {
	const Variant *args[1] = { &p_event };
	_script_call("_input_event", args, 1);
}

void MainLoop::input_text(const String &p_text) {
	// This local gives args a Variant to point at until the call returns.
	Variant text = p_text;
	const Variant *args[1] = { &text };
	_script_call("_input_text", args, 1);
}

// The script goes on first, since "_initialize" needs its instance. Without an init script, one
// attached earlier gets the call.
void MainLoop::init() {
	if (!init_script.is_null()) {
		set_script(init_script);
	}
	_script_call("_initialize", nullptr, 0);
}

bool MainLoop::iteration(float p_time) {
	Variant time = p_time;
	const Variant *args[1] = { &time };
	// A script that returns nothing counts as false, so the loop goes on.
	return _script_call("_iteration", args, 1).booleanize();
}

bool MainLoop::idle(float p_time) {
	Variant time = p_time;
	const Variant *args[1] = { &time };
	return _script_call("_idle", args, 1).booleanize();
}

// Detaching first would leave no instance to receive "_finalize".
void MainLoop::finish() {
	_script_call("_finalize", nullptr, 0);
	set_script(RefPtr());
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	Variant files = p_files;
	Variant screen = p_from_screen;
	const Variant *args[2] = { &files, &screen };
	_script_call("_drop_files", args, 2);
}
