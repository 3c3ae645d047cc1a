/*
 * Counts posts for waiting threads with an unnamed semaphore; if its creation fails, wait and post
 * return ERR_UNCONFIGURED and get returns 0.
 */
#include "drivers/unix/semaphore_posix.h"

#include <cerrno>
#include <cstdio>

SemaphorePosix::SemaphorePosix() {
	// Shared between threads of this process only; the first wait blocks until a post.
	valid = sem_init(&sem, 0, 0) == 0;
	if (!valid) {
		perror("sem creating");
	}
}

Error SemaphorePosix::wait() {
	if (!valid) {
		return ERR_UNCONFIGURED;
	}
	while (sem_wait(&sem) != 0) {
		// A signal handler can interrupt the wait without any post, so EINTR waits again.
		if (errno != EINTR) {
			return ERR_BUSY;
		}
	}
	return OK;
}

Error SemaphorePosix::post() {
	if (!valid) {
		return ERR_UNCONFIGURED;
	}
	return sem_post(&sem) == 0 ? OK : ERR_BUSY;
}

int SemaphorePosix::get() const {
	int value = 0;
	if (valid) {
		sem_getvalue(&sem, &value);
	}
	return value;
}

Semaphore *SemaphorePosix::create_func_posix() {
	return new SemaphorePosix;
}

void SemaphorePosix::make_default() {
	create_func = create_func_posix;
}

SemaphorePosix::~SemaphorePosix() {
	if (valid) {
		sem_destroy(&sem);
	}
}
