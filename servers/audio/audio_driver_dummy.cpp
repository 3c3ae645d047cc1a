/*
 * Runs the silent driver's mixing thread. init sizes the buffer and creates the mutex before it
 * starts the thread, since the thread uses both at once. finish joins the thread before it deletes
 * the mutex, and the destructor calls finish too.
 */
#include "servers/audio/audio_driver_dummy.h"

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/project_settings.h"

#include <algorithm>
#include <chrono>

int AudioDriverDummy::buffer_frames_for(int p_latency_ms, int p_mix_rate) {
	int wanted = std::max(1, p_latency_ms * p_mix_rate / 1000);
	int lower = 1;
	// 15 ms at 44100 Hz wants 661 frames: lower stops at 512, upper is 1024, and 512 is nearer
	// (149 against 363). A tie takes the lower.
	while (lower * 2 <= wanted) {
		lower *= 2;
	}
	int upper = lower * 2;
	return (wanted - lower) <= (upper - wanted) ? lower : upper;
}

Error AudioDriverDummy::init() {
	buffer_frames = buffer_frames_for(int(int64_t(GLOBAL_DEF("audio/output_latency", 15))), mix_rate);
	samples_in.assign(size_t(buffer_frames) * size_t(channels), 0);
	mutex = Mutex::create();
	exit_thread = false;
	thread = Thread::create(thread_func, this);
	return thread ? OK : ERR_CANT_CREATE;
}

void AudioDriverDummy::mix_once() {
	MutexLock lock(mutex);
	if (active) {
		std::fill(samples_in.begin(), samples_in.end(), 0);
	}
}

void AudioDriverDummy::thread_func(void *p_udata) {
	AudioDriverDummy *ad = static_cast<AudioDriverDummy *>(p_udata);
	uint32_t usec = uint32_t(uint64_t(ad->buffer_frames) * 1000000 / uint64_t(ad->mix_rate));
	while (!ad->exit_thread) {
		ad->mix_once();
		// One buffer period between mixes; finish wakes the wait at once, so
		// shutting down never waits out a period.
		std::unique_lock<std::mutex> lock(ad->wake_mutex);
		ad->wake.wait_for(lock, std::chrono::microseconds(usec), [ad] { return ad->exit_thread.load(); });
	}
}

void AudioDriverDummy::finish() {
	if (thread) {
		{
			// Holding wake_mutex keeps the flag from changing between the waiter's check and its
			// sleep, where the notify would be lost.
			std::lock_guard<std::mutex> lock(wake_mutex);
			exit_thread = true;
		}
		wake.notify_all();
		Thread::wait_to_finish(thread);
		delete thread;
		thread = nullptr;
	}
	delete mutex;
	mutex = nullptr;
	active = false;
}

AudioDriverDummy::~AudioDriverDummy() {
	finish();
}
