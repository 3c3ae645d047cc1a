/*
 * Wraps a pthread mutex and, through make_default, installs the factory for it in create_func.
 */
#include "drivers/unix/mutex_posix.h"

MutexPosix::MutexPosix(bool p_recursive) {
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	if (p_recursive) {
		// The owning thread may lock again, but must unlock as often as it locked before another
		// thread can enter.
		pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	}
	pthread_mutex_init(&mutex, &attr);
	pthread_mutexattr_destroy(&attr);
}

void MutexPosix::lock() {
	pthread_mutex_lock(&mutex);
}

void MutexPosix::unlock() {
	pthread_mutex_unlock(&mutex);
}

Error MutexPosix::try_lock() {
	return pthread_mutex_trylock(&mutex) == 0 ? OK : ERR_BUSY;
}

Mutex *MutexPosix::create_func_posix(bool p_recursive) {
	return new MutexPosix(p_recursive);
}

void MutexPosix::make_default() {
	create_func = create_func_posix;
}

MutexPosix::~MutexPosix() {
	pthread_mutex_destroy(&mutex);
}
