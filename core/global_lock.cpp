#include "core/global_lock.h"

#include <mutex>

// A function-local object exists from its first use on, so the lock works
// even in code that runs before the OS is set up.
static std::recursive_mutex &global_mutex() {
	static std::recursive_mutex mutex;
	return mutex;
}

void _global_lock() {
	global_mutex().lock();
}

void _global_unlock() {
	global_mutex().unlock();
}
