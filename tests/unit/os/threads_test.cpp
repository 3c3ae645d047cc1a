// Threads, mutexes, semaphores and read-write locks on POSIX.

#include "os_test_util.h"

#include "core/os/mutex.h"
#include "core/os/rw_lock.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>

namespace {

// What a worker thread sees and does.
struct Shared {
	Mutex *mutex = nullptr; // guards counter
	Semaphore *semaphore = nullptr; // posted once per worker
	int counter = 0; // raised by every worker
	std::atomic<Thread::ID> seen_id{ 0 }; // id the worker saw for itself
	size_t stack_size = 0; // the worker's stack size
};

// Body of each worker. The lock is taken anew for every increment, so the threads contend for it,
// and without it concurrent increments could be lost. Posting comes last, so that a successful
// wait means a worker has finished its measurements.
void work(void *p_user) {
	Shared *s = static_cast<Shared *>(p_user);
	for (int i = 0; i < 1000; i++) {
		MutexLock lock(s->mutex);
		s->counter++;
	}
	s->seen_id = Thread::get_caller_id();
	pthread_attr_t attr;
	pthread_getattr_np(pthread_self(), &attr);
	pthread_attr_getstacksize(&attr, &s->stack_size);
	pthread_attr_destroy(&attr);
	s->semaphore->post();
}

TEST(Threads, WorkersShareAMutexAndSignalASemaphore) {
	TestOS t;
	std::unique_ptr<Mutex> mutex(Mutex::create());
	std::unique_ptr<Semaphore> semaphore(Semaphore::create());
	ASSERT_TRUE(mutex && semaphore);
	Shared shared;
	shared.mutex = mutex.get();
	shared.semaphore = semaphore.get();
	Thread *threads[4];
	for (Thread *&th : threads) {
		th = Thread::create(work, &shared);
		ASSERT_NE(th, nullptr);
	}
	// Four waits match the four posts, which is why the semaphore reads 0 further down.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(semaphore->wait(), OK);
	}
	for (Thread *th : threads) {
		// Joining must precede the delete, and also the end of this scope, because the workers use
		// shared through a raw pointer.
		Thread::wait_to_finish(th);
		delete th;
	}
	EXPECT_EQ(shared.counter, 4000);
	EXPECT_EQ(semaphore->get(), 0);
	EXPECT_NE(shared.seen_id.load(), Thread::get_caller_id());
	// 0x40000 is 262144 bytes, or 256 KiB.
	EXPECT_EQ(shared.stack_size, size_t(0x40000));
}

TEST(Threads, ThreadIdMatchesWhatTheThreadSees) {
	TestOS t;
	std::unique_ptr<Semaphore> semaphore(Semaphore::create());
	Shared shared;
	std::unique_ptr<Mutex> mutex(Mutex::create());
	shared.mutex = mutex.get();
	shared.semaphore = semaphore.get();
	Thread *th = Thread::create(work, &shared);
	// After the join the worker has stored its id, and the Thread object must still exist for
	// get_id.
	Thread::wait_to_finish(th);
	EXPECT_EQ(th->get_id(), shared.seen_id.load());
	delete th;
}

TEST(Threads, Naming) {
	TestOS t;
	// This renames the calling thread, here the one running the test. Linux allows 15 bytes plus
	// the terminator, so the ten characters fit.
	EXPECT_EQ(Thread::set_name("oxbow-test"), OK);
	char name[32] = {};
	pthread_getname_np(pthread_self(), name, sizeof(name));
	EXPECT_STREQ(name, "oxbow-test");
	EXPECT_EQ(Thread::set_name("a name far longer than fifteen bytes"), ERR_INVALID_PARAMETER);
}

// Runs one try_lock on another thread and returns its result.
struct TryLockProbe {
	Mutex *mutex = nullptr; // probed
	Error result = FAILED; // what try_lock gave

	static void run(void *p_user) {
		TryLockProbe *p = static_cast<TryLockProbe *>(p_user);
		p->result = p->mutex->try_lock();
		// A lock that was gained has to be released on this same thread, before the thread ends.
		if (p->result == OK) {
			p->mutex->unlock();
		}
	}
};

// Probes from a second thread, because a recursive mutex would simply admit its holder again. The
// join comes before the result is read and before probe leaves the stack.
Error try_lock_elsewhere(Mutex *p_mutex) {
	TryLockProbe probe;
	probe.mutex = p_mutex;
	Thread *th = Thread::create(TryLockProbe::run, &probe);
	Thread::wait_to_finish(th);
	delete th;
	return probe.result;
}

TEST(Threads, MutexIsRecursiveAndTryLockReportsBusy) {
	TestOS t;
	std::unique_ptr<Mutex> m(Mutex::create());
	m->lock();
	EXPECT_EQ(m->try_lock(), OK); // same thread, recursive
	EXPECT_EQ(try_lock_elsewhere(m.get()), ERR_BUSY);
	// The mutex was locked twice, so this unlock lowers the depth from two to one and other
	// threads still find it busy.
	m->unlock();
	EXPECT_EQ(try_lock_elsewhere(m.get()), ERR_BUSY);
	m->unlock();
	EXPECT_EQ(try_lock_elsewhere(m.get()), OK);

	// Passing false asks for a non-recursive mutex, which turns away even the thread that holds
	// it.
	std::unique_ptr<Mutex> plain(Mutex::create(false));
	plain->lock();
	EXPECT_EQ(plain->try_lock(), ERR_BUSY);
	plain->unlock();
}

TEST(Threads, RWLockReadersShareWritersExclude) {
	TestOS t;
	std::unique_ptr<RWLock> rw(RWLock::create());
	{
		RWLockRead r1(rw.get());
		EXPECT_EQ(rw->read_try_lock(), OK);
		// Drops the second read lock, so that r1 alone is what blocks the writer below.
		rw->read_unlock();
		EXPECT_EQ(rw->write_try_lock(), ERR_BUSY);
	}
	{
		// The earlier block has released r1 by now; a write lock requested while this thread still
		// held it could not be granted.
		RWLockWrite w(rw.get());
		EXPECT_EQ(rw->read_try_lock(), ERR_BUSY);
	}
	EXPECT_EQ(rw->write_try_lock(), OK);
	rw->write_unlock();
}

TEST(Threads, GuardsAcceptNull) {
	MutexLock m(nullptr);
	RWLockRead r(nullptr);
	RWLockWrite w(nullptr);
}

} // namespace
