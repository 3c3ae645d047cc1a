#include "drivers/unix/thread_posix.h"

#include "core/error_macros.h"
#include "core/ustring.h"

static Thread::ID id_of(pthread_t p_thread) {
	return Thread::ID(p_thread);
}

void *ThreadPosix::thread_callback(void *p_userdata) {
	ThreadPosix *t = static_cast<ThreadPosix *>(p_userdata);
	t->id.store(id_of(pthread_self()));
	t->callback(t->user);
	return nullptr;
}

Thread *ThreadPosix::create_func_posix(ThreadCreateCallback p_callback, void *p_user, const Settings &) {
	ThreadPosix *t = new ThreadPosix;
	t->callback = p_callback;
	t->user = p_user;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
	pthread_attr_setstacksize(&attr, STACK_SIZE);
	int err = pthread_create(&t->pthread, &attr, thread_callback, t);
	pthread_attr_destroy(&attr);
	if (err != 0) {
		t->joined = true; // there is no thread to wait for
		delete t;
		ERR_FAIL_COND_V(err != 0, nullptr);
	}
	// The creator may ask for the id before the thread has run.
	t->id.store(id_of(t->pthread));
	return t;
}

Thread::ID ThreadPosix::get_thread_id_func_posix() {
	return id_of(pthread_self());
}

void ThreadPosix::wait_to_finish_func_posix(Thread *p_thread) {
	ThreadPosix *t = static_cast<ThreadPosix *>(p_thread);
	ERR_FAIL_COND(t->joined);
	pthread_join(t->pthread, nullptr);
	t->joined = true;
}

Error ThreadPosix::set_name_func_posix(const String &p_name) {
	// The system limits names to 15 bytes and refuses longer ones.
	int err = pthread_setname_np(pthread_self(), p_name.utf8().get_data());
	return err == 0 ? OK : ERR_INVALID_PARAMETER;
}

void ThreadPosix::make_default() {
	create_func = create_func_posix;
	get_thread_id_func = get_thread_id_func_posix;
	wait_to_finish_func = wait_to_finish_func_posix;
	set_name_func = set_name_func_posix;
}

ThreadPosix::~ThreadPosix() {
	// A thread nobody waited for must not outlive its object.
	if (!joined) {
		pthread_join(pthread, nullptr);
	}
}
