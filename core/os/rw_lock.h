#pragma once

// Read-write lock: many readers or one writer. The platform installs the
// implementation; before that RWLock::create returns null, and the scope
// guards accept a null lock.

#include "core/error_list.h"

class RWLock {
protected:
	static RWLock *(*create_func)(); // installed by the platform

public:
	virtual void read_lock() = 0;
	virtual void read_unlock() = 0;
	// ERR_BUSY when a writer holds the lock, else OK (and read-locked).
	virtual Error read_try_lock() = 0;
	virtual void write_lock() = 0;
	virtual void write_unlock() = 0;
	// ERR_BUSY when anyone holds the lock, else OK (and write-locked).
	virtual Error write_try_lock() = 0;

	static RWLock *create();

	virtual ~RWLock() {}
};

// Holds a read lock for one scope.
class RWLockRead {
	RWLock *lock; // may be null

public:
	explicit RWLockRead(RWLock *p_lock) : lock(p_lock) {
		if (lock) {
			lock->read_lock();
		}
	}
	~RWLockRead() {
		if (lock) {
			lock->read_unlock();
		}
	}
	RWLockRead(const RWLockRead &) = delete;
	RWLockRead &operator=(const RWLockRead &) = delete;
};

// Holds a write lock for one scope.
class RWLockWrite {
	RWLock *lock; // may be null

public:
	explicit RWLockWrite(RWLock *p_lock) : lock(p_lock) {
		if (lock) {
			lock->write_lock();
		}
	}
	~RWLockWrite() {
		if (lock) {
			lock->write_unlock();
		}
	}
	RWLockWrite(const RWLockWrite &) = delete;
	RWLockWrite &operator=(const RWLockWrite &) = delete;
};
