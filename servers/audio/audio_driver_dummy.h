#pragma once

// The silent audio driver: a thread mixes 44100 Hz stereo into a buffer
// that nobody plays, one buffer per buffer duration.
//
// STAND-IN in part: there is no audio server yet, so a mix only clears the
// buffer, and the latency comes from the settings stand-in. See STUBS.md.

#include "core/error_list.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class Mutex;
class Thread;

class AudioDriverDummy {
	Thread *thread = nullptr; // the mixing thread, or null
	Mutex *mutex = nullptr; // recursive; held around each mix
	std::vector<int32_t> samples_in; // one buffer of interleaved samples
	int buffer_frames = 0; // frames per buffer
	int mix_rate = 44100; // frames per second
	int channels = 2; // stereo
	std::atomic<bool> active{ false }; // start() ran: the server wants mixing
	std::atomic<bool> exit_thread{ false }; // asks the thread to end
	std::mutex wake_mutex; // guards the wait between mixes
	std::condition_variable wake; // ends the wait between mixes early when the thread must exit

	static void thread_func(void *p_udata);
	void mix_once();

public:
	// The buffer length for a latency: the power of two nearest to latency × rate / 1000 frames.
	static int buffer_frames_for(int p_latency_ms, int p_mix_rate);

	const char *get_name() const { return "Dummy"; }
	Error init();
	void start() { active = true; }
	void finish();
	int get_mix_rate() const { return mix_rate; }
	int get_buffer_frames() const { return buffer_frames; }

	~AudioDriverDummy();
};
