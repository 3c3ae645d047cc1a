/*
 * Wraps a pthread read-write lock: the blocking calls print a failure, while the try calls turn
 * every failure into ERR_BUSY.
 */
#include "drivers/unix/rw_lock_posix.h"

#include "core/error_macros.h"

#include <cerrno>
#include <cstdio>

RWLockPosix::RWLockPosix() {
	pthread_rwlock_init(&rwlock, nullptr);
}

void RWLockPosix::report_failure(int p_err) {
	// The pthread calls return their error code and need not set errno, which is where perror
	// looks.
	errno = p_err;
	perror("Acquiring lock failed");
}

void RWLockPosix::read_lock() {
	int err = pthread_rwlock_rdlock(&rwlock);
	if (err != 0) {
		report_failure(err);
	}
	ERR_FAIL_COND(err != 0);
}

void RWLockPosix::read_unlock() {
	pthread_rwlock_unlock(&rwlock);
}

Error RWLockPosix::read_try_lock() {
	return pthread_rwlock_tryrdlock(&rwlock) == 0 ? OK : ERR_BUSY;
}

void RWLockPosix::write_lock() {
	// Waits until neither readers nor another writer hold the lock.
	int err = pthread_rwlock_wrlock(&rwlock);
	if (err != 0) {
		report_failure(err);
	}
	ERR_FAIL_COND(err != 0);
}

void RWLockPosix::write_unlock() {
	pthread_rwlock_unlock(&rwlock);
}

Error RWLockPosix::write_try_lock() {
	return pthread_rwlock_trywrlock(&rwlock) == 0 ? OK : ERR_BUSY;
}

RWLock *RWLockPosix::create_func_posix() {
	return new RWLockPosix;
}

void RWLockPosix::make_default() {
	// Locks created through create_func are of this class from now on.
	create_func = create_func_posix;
}

RWLockPosix::~RWLockPosix() {
	pthread_rwlock_destroy(&rwlock);
}
