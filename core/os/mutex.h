#pragma once

// Mutual exclusion. The platform installs the implementation (see
// OS_Unix::initialize_core); before that Mutex::create returns null, and
// MutexLock accepts a null mutex.

#include "core/error_list.h"

class Mutex {
protected:
	static Mutex *(*create_func)(bool); // installed by the platform

public:
	virtual void lock() = 0;
	virtual void unlock() = 0;
	// ERR_BUSY when another thread holds the mutex, else OK (and locked).
	virtual Error try_lock() = 0;

	// A recursive mutex unless asked otherwise; null before the platform is set up.
	static Mutex *create(bool p_recursive = true);

	virtual ~Mutex() {}
};

// Locks a mutex for one scope.
class MutexLock {
	Mutex *mutex; // may be null

public:
	explicit MutexLock(Mutex *p_mutex) : mutex(p_mutex) {
		if (mutex) {
			mutex->lock();
		}
	}
	~MutexLock() {
		if (mutex) {
			mutex->unlock();
		}
	}
	MutexLock(const MutexLock &) = delete;
	MutexLock &operator=(const MutexLock &) = delete;
};
