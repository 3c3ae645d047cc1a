#pragma once

// Frame counters, timing parameters and the registry of named singletons.
// Created first at start-up; the frame loop writes the counters.

#include "core/ustring.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class Dictionary;
class Object;

class Engine {
	friend class Main;

public:
	// A named object published to scripts.
	struct Singleton {
		String name; // the name scripts see
		Object *ptr = nullptr; // not owned
	};

private:
	static Engine *singleton; // the one instance, or null

	uint64_t frames_drawn = 0; // frames rendered
	uint32_t _frame_delay = 0; // milliseconds slept per frame
	uint64_t _frame_ticks = 0; // start of the current frame, microseconds
	float _frame_step = 0; // idle time of the current frame, seconds
	int ips = 60; // physics iterations per second
	float physics_jitter_fix = 0.5; // fraction of a step the idle time may deviate
	float _fps = 1; // frames in the last second
	int _target_fps = 0; // frame-rate cap, 0 for none
	float _time_scale = 1.0; // game speed factor
	bool _pixel_snap = false; // snap 2D drawing to pixels
	uint64_t _physics_frames = 0; // physics steps run
	uint64_t _idle_frames = 0; // frames run
	bool _in_physics = false; // inside the physics steps of a frame
	std::vector<Singleton> singletons; // in registration order
	std::unordered_map<String, Object *, StringHasher> singleton_ptrs; // name to object
	bool editor_hint = false; // running inside an editor (never here)

public:
	static Engine *get_singleton() { return singleton; }

	virtual void set_iterations_per_second(int p_ips) { ips = p_ips; }
	virtual int get_iterations_per_second() const { return ips; }
	virtual void set_target_fps(int p_fps) { _target_fps = p_fps > 0 ? p_fps : 0; }
	virtual float get_target_fps() const { return float(_target_fps); }
	virtual float get_frames_per_second() const { return _fps; }

	void set_physics_jitter_fix(float p_threshold) { physics_jitter_fix = p_threshold > 0 ? p_threshold : 0; }
	float get_physics_jitter_fix() const { return physics_jitter_fix; }
	void set_frame_delay(uint32_t p_msec) { _frame_delay = p_msec; }
	uint32_t get_frame_delay() const { return _frame_delay; }
	void set_time_scale(float p_scale) { _time_scale = p_scale; }
	float get_time_scale() const { return _time_scale; }
	void set_pixel_snap(bool p_snap) { _pixel_snap = p_snap; }
	bool get_use_pixel_snap() const { return _pixel_snap; }
	void set_editor_hint(bool p_enabled) { editor_hint = p_enabled; }
	bool is_editor_hint() const { return editor_hint; }

	uint64_t get_frames_drawn() const { return frames_drawn; }
	uint64_t get_frame_ticks() const { return _frame_ticks; }
	float get_frame_step() const { return _frame_step; }
	uint64_t get_physics_frames() const { return _physics_frames; }
	uint64_t get_idle_frames() const { return _idle_frames; }
	bool is_in_physics_frame() const { return _in_physics; }

	void add_singleton(const Singleton &p_singleton);
	bool has_singleton(const String &p_name) const;
	// The object published under p_name; reports and gives null when there is none.
	Object *get_singleton_object(const String &p_name) const;
	const std::vector<Singleton> &get_singletons() const { return singletons; }

	// "major", "minor", "patch", "status", "build", "year", "hash" ("unknown"
	// without a revision hash) and "string" (such as "1.0-stable (headless)").
	Dictionary get_version_info() const;

	Engine();
	virtual ~Engine();
};
