/*
 * Routes mutex creation through create_func, passing the recursive flag on unchanged.
 */
#include "core/os/mutex.h"

Mutex *(*Mutex::create_func)(bool) = nullptr;

Mutex *Mutex::create(bool p_recursive) {
	return create_func ? create_func(p_recursive) : nullptr;
}
