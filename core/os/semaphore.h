#pragma once

// Counting semaphore with an initial count of 0. The platform installs the
// implementation; before that Semaphore::create returns null.

#include "core/error_list.h"

class Semaphore {
protected:
	static Semaphore *(*create_func)(); // installed by the platform

public:
	// Waits until the count is above 0, then lowers it.
	virtual Error wait() = 0;
	// Raises the count, waking one waiter.
	virtual Error post() = 0;
	// The current count.
	virtual int get() const = 0;

	static Semaphore *create();

	virtual ~Semaphore() {}
};
