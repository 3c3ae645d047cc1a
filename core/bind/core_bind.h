#pragma once

// The script-facing faces of the OS and Engine singletons, published to
// scripts as "OS" and "Engine". Each call forwards to the engine singleton.

#include "core/object.h"

class _OS : public Object {
	OXCLASS(_OS, Object);

	static _OS *singleton; // the published instance, or null

protected:
	static void _bind_methods();

public:
	static _OS *get_singleton() { return singleton; }

	String get_name() const;
	bool has_feature(const String &p_feature) const;
	Vector<String> get_cmdline_args() const;
	bool has_environment(const String &p_var) const;
	String get_environment(const String &p_var) const;

	uint64_t get_ticks_msec() const;
	uint64_t get_ticks_usec() const;
	uint64_t get_unix_time() const;
	uint64_t get_system_time_secs() const;
	uint64_t get_system_time_msecs() const;
	// "year", "month", "day", "weekday" and "dst".
	Dictionary get_date(bool p_utc = false) const;
	// "hour", "minute" and "second".
	Dictionary get_time(bool p_utc = false) const;
	// The date and the time together.
	Dictionary get_datetime(bool p_utc = false) const;
	// Waits; a negative time waits nothing.
	void delay_usec(int64_t p_usec) const;
	void delay_msec(int64_t p_msec) const;

	int get_process_id() const;
	int get_exit_code() const;
	void set_exit_code(int p_code);
	String get_executable_path() const;
	String get_user_data_dir() const;
	// Blocking: the program's exit code, its output appended to r_output as
	// one string. Not blocking: the new process id. -1 when it cannot start.
	int execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking = true, Array r_output = Array(), bool p_read_stderr = false);
	Error kill(int p_pid);

	_OS();
	~_OS() override;
};

class _Engine : public Object {
	OXCLASS(_Engine, Object);

	static _Engine *singleton; // the published instance, or null

protected:
	static void _bind_methods();

public:
	static _Engine *get_singleton() { return singleton; }

	void set_iterations_per_second(int p_ips);
	int get_iterations_per_second() const;
	void set_physics_jitter_fix(float p_threshold);
	float get_physics_jitter_fix() const;
	void set_target_fps(int p_fps);
	int get_target_fps() const;
	void set_time_scale(float p_scale);
	float get_time_scale() const;
	float get_frames_per_second() const;
	uint64_t get_frames_drawn() const;
	uint64_t get_physics_frames() const;
	uint64_t get_idle_frames() const;
	bool is_in_physics_frame() const;
	bool has_singleton(const String &p_name) const;
	Object *get_singleton_object(const String &p_name) const;
	Dictionary get_version_info() const;

	_Engine();
	~_Engine() override;
};
