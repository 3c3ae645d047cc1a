#pragma once

// POSIX threads: joinable, with a 256 KiB stack.

#include "core/os/thread.h"

#include <atomic>
#include <pthread.h>

class ThreadPosix : public Thread {
	pthread_t pthread = {}; // the running thread
	ThreadCreateCallback callback = nullptr; // what the thread runs
	void *user = nullptr; // the callback's argument
	std::atomic<ID> id{ 0 }; // pthread_self of the new thread
	bool joined = false; // wait_to_finish already ran

	static void *thread_callback(void *p_userdata);
	static Thread *create_func_posix(ThreadCreateCallback p_callback, void *p_user, const Settings &p_settings);
	static ID get_thread_id_func_posix();
	static void wait_to_finish_func_posix(Thread *p_thread);
	static Error set_name_func_posix(const String &p_name);

	ThreadPosix() {}

public:
	// Bytes of stack for every new thread.
	static constexpr size_t STACK_SIZE = 0x40000;

	ID get_id() const override { return id; }

	static void make_default();

	~ThreadPosix() override;
};
