/*
 * Forwards the static thread operations to installed function pointers, checking each for null so
 * that early calls get a fixed fallback result.
 */
#include "core/os/thread.h"

Thread *(*Thread::create_func)(ThreadCreateCallback, void *, const Settings &) = nullptr;
Thread::ID (*Thread::get_thread_id_func)() = nullptr;
void (*Thread::wait_to_finish_func)(Thread *) = nullptr;
Error (*Thread::set_name_func)(const String &) = nullptr;
Thread::ID Thread::main_thread_id = 0;

Error Thread::set_name(const String &p_name) {
	// ERR_UNAVAILABLE means no function is installed, unlike a refusal by the system.
	return set_name_func ? set_name_func(p_name) : ERR_UNAVAILABLE;
}

Thread::ID Thread::get_caller_id() {
	return get_thread_id_func ? get_thread_id_func() : 0;
}

void Thread::wait_to_finish(Thread *p_thread) {
	// Returns at once, without waiting, if either is null.
	if (wait_to_finish_func && p_thread) {
		wait_to_finish_func(p_thread);
	}
}

Thread *Thread::create(ThreadCreateCallback p_callback, void *p_userdata, const Settings &p_settings) {
	return create_func ? create_func(p_callback, p_userdata, p_settings) : nullptr;
}
