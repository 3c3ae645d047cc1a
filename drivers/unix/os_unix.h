#pragma once

// POSIX services shared by the Unix platforms: time, processes, the
// environment, dynamic libraries and signals.
//
// Signals: SIGTERM, and SIGINT unless a script debugger takes it, only set
// the quit flag (OS::is_quit_requested) that the frame loop polls. A second
// one while the first is still pending ends the process at once, killed by
// that signal. A signal the process started with ignored stays ignored.
// SIGCHLD reaps only the children that execute started without waiting;
// blocking calls wait for their own child, so no exit status is lost.

#include "core/os/os.h"

class OS_Unix : public OS {
	uint64_t ticks_start = 0; // CLOCK_MONOTONIC_RAW at initialize_core, microseconds

	void init_clock();
	static void install_signal_handlers();

public:
	void initialize_core() override;
	void finalize_core() override {}

	uint64_t get_ticks_usec() const override;
	void delay_usec(uint32_t p_usec) const override;
	uint64_t get_unix_time() const override;
	uint64_t get_system_time_secs() const override;
	uint64_t get_system_time_msecs() const override;
	Date get_date(bool p_utc = false) const override;
	Time get_time(bool p_utc = false) const override;

	Error set_cwd(const String &p_cwd) override;
	bool has_environment(const String &p_var) const override;
	String get_environment(const String &p_var) const override;
	String get_locale() const override;
	String get_executable_path() const override;
	Error execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr, bool p_read_stderr = false) override;
	Error kill(const ProcessID &p_pid) override;
	int get_process_id() const override;
	int get_processor_count() const override;
	Error open_dynamic_library(const String &p_path, void *&r_library_handle, bool p_also_set_library_path = false) override;
	Error close_dynamic_library(void *p_library_handle) override;
	Error get_dynamic_library_symbol_handle(void *p_library_handle, const String &p_name, void *&r_symbol_handle, bool p_optional = false) override;

	String get_system_dir(SystemDir p_dir) override;
	void initialize_debugging() override;

	OS_Unix();
};
