#pragma once

// Unnamed POSIX semaphore starting at 0.

#include "core/os/semaphore.h"

#include <semaphore.h>

class SemaphorePosix : public Semaphore {
	mutable sem_t sem; // the system semaphore
	bool valid = false; // sem_init succeeded

	static Semaphore *create_func_posix();

public:
	SemaphorePosix();

	Error wait() override;
	Error post() override;
	int get() const override;

	static void make_default();

	~SemaphorePosix() override;
};
