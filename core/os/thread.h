#pragma once

// Threads. The platform installs the implementation (see
// OS_Unix::initialize_core); before that Thread::create returns null.

#include "core/error_list.h"
#include "core/typedefs.h"

class String;

class Thread {
public:
	typedef void (*ThreadCreateCallback)(void *p_userdata);
	typedef uint64_t ID;

	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH,
	};

	// Options for a new thread.
	struct Settings {
		Priority priority = PRIORITY_NORMAL; // scheduling hint
	};

protected:
	static Thread *(*create_func)(ThreadCreateCallback, void *, const Settings &); // installed by the platform
	static ID (*get_thread_id_func)(); // installed by the platform
	static void (*wait_to_finish_func)(Thread *); // installed by the platform
	static Error (*set_name_func)(const String &); // installed by the platform
	static ID main_thread_id; // recorded at start-up

public:
	// The id of this thread object's thread.
	virtual ID get_id() const = 0;

	// Names the calling thread; ERR_INVALID_PARAMETER when the system refuses.
	static Error set_name(const String &p_name);
	static ID get_main_id() { return main_thread_id; }
	static void set_main_id(ID p_id) { main_thread_id = p_id; }
	// The id of the calling thread (0 before the platform is set up).
	static ID get_caller_id();
	// Waits for the thread to end; the object must still be deleted.
	static void wait_to_finish(Thread *p_thread);
	// Starts p_callback(p_userdata) on a new thread.
	static Thread *create(ThreadCreateCallback p_callback, void *p_userdata, const Settings &p_settings);
	static Thread *create(ThreadCreateCallback p_callback, void *p_userdata) { return create(p_callback, p_userdata, Settings()); }

	virtual ~Thread() {}
};
