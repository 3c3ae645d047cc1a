/*
 * Declares an RWLock that many readers or a single writer can hold at once; make_default has to
 * run before create_func yields this class.
 */
#pragma once

// POSIX read-write lock.

#include "core/os/rw_lock.h"

#include <pthread.h>

class RWLockPosix : public RWLock {
	pthread_rwlock_t rwlock; // the system lock

	static RWLock *create_func_posix();
	static void report_failure(int p_err);

public:
	RWLockPosix();

	void read_lock() override;
	void read_unlock() override;
	Error read_try_lock() override;
	void write_lock() override;
	void write_unlock() override;
	Error write_try_lock() override;

	static void make_default();

	~RWLockPosix() override;
};
