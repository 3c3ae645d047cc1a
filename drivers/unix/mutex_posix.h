#pragma once

// POSIX mutex, recursive unless created otherwise.

#include "core/os/mutex.h"

#include <pthread.h>

class MutexPosix : public Mutex {
	pthread_mutex_t mutex; // the system mutex

	static Mutex *create_func_posix(bool p_recursive);

public:
	explicit MutexPosix(bool p_recursive);

	void lock() override;
	void unlock() override;
	Error try_lock() override;

	static void make_default();

	~MutexPosix() override;
};
