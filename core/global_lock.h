#pragma once

// The process-wide lock around the print and error handler lists and the
// OS's pending error explanation. It is recursive, so a handler may print.

void _global_lock();
void _global_unlock();

// Holds the global lock for one scope.
class GlobalLock {
public:
	GlobalLock() { _global_lock(); }
	~GlobalLock() { _global_unlock(); }
	GlobalLock(const GlobalLock &) = delete;
	GlobalLock &operator=(const GlobalLock &) = delete;
};
