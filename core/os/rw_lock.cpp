/*
 * Creates read-write locks through the function stored in create_func.
 */
#include "core/os/rw_lock.h"

RWLock *(*RWLock::create_func)() = nullptr;

RWLock *RWLock::create() {
	return create_func ? create_func() : nullptr;
}
