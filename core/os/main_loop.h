#pragma once

// The object the OS drives once per frame: init, then iteration for every
// physics step and idle once per frame until one of them returns true, then
// finish. The base class hands each call to its script, if it has one, under
// "_initialize", "_iteration", "_idle", "_finalize", "_input_event",
// "_input_text" and "_drop_files"; the scene tree is the usual subclass.

#include "core/object.h"

class MainLoop : public Object {
	OXCLASS(MainLoop, Object);

	RefPtr init_script; // attached by init

	// Calls p_method on the script instance; null when there is none.
	Variant _script_call(const StringName &p_method, const Variant **p_args, int p_argcount);

protected:
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_WM_MOUSE_ENTER = 2,
		NOTIFICATION_WM_MOUSE_EXIT = 3,
		NOTIFICATION_WM_FOCUS_IN = 4,
		NOTIFICATION_WM_FOCUS_OUT = 5,
		NOTIFICATION_WM_QUIT_REQUEST = 6,
		NOTIFICATION_WM_GO_BACK_REQUEST = 7,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 8,
		NOTIFICATION_OS_MEMORY_WARNING = 9,
		NOTIFICATION_TRANSLATION_CHANGED = 90,
		NOTIFICATION_WM_ABOUT = 91,
		NOTIFICATION_CRASH = 92,
		NOTIFICATION_OS_IME_UPDATE = 93,
	};

	virtual void input_event(const Variant &p_event);
	virtual void input_text(const String &p_text);
	// Attaches the init script, then runs "_initialize".
	virtual void init();
	// One physics step of p_time seconds; true asks the frame loop to end.
	virtual bool iteration(float p_time);
	// The idle step of p_time seconds; true asks the frame loop to end.
	virtual bool idle(float p_time);
	// Runs "_finalize", then detaches the script.
	virtual void finish();
	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0);

	// The script init attaches.
	void set_init_script(const RefPtr &p_init_script);
};
