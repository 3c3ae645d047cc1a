/*
 * Makes semaphores by calling create_func once it is set.
 */
#include "core/os/semaphore.h"

Semaphore *(*Semaphore::create_func)() = nullptr;

Semaphore *Semaphore::create() {
	return create_func ? create_func() : nullptr;
}
