#pragma once

// The operating system as the engine sees it: printing and logging, error
// explanations, time, the command line, the environment, processes, the
// user data directory and the main loop. One object of a platform class
// derived from OS exists; its constructor registers it as the singleton.

#include "core/error_list.h"
#include "core/io/logger.h"
#include "core/ustring.h"
#include "core/vector.h"

#include <atomic>

class MainLoop;

// What decides the user data directory: three project settings and the
// project's resource path.
struct UserDataDirSettings {
	String app_name; // "application/config/name"
	bool use_custom_user_dir = false; // "application/config/use_custom_user_dir"
	String custom_user_dir_name; // "application/config/custom_user_dir_name"
	String resource_path; // where "res://" points
};

class OS {
	friend class Main; // hands the main loop over (set_main_loop)

	static OS *singleton; // the one platform object, or null
	// Set by the termination signals; polled by the frame loop.
	static std::atomic<bool> quit_requested;
	static std::atomic<void (*)()> debug_break_func; // see set_debug_break_func

	String _execpath; // executable path given to set_cmdline
	Vector<String> _cmdline; // remaining command-line arguments
	String _local_clipboard; // clipboard text kept in memory
	bool restart_on_exit = false; // run the executable again at exit
	Vector<String> restart_commandline; // arguments for that run
	bool low_processor_usage_mode = false; // sleep between frames
	int low_processor_usage_mode_sleep_usec = 10000; // how long
	bool _verbose_stdout = false; // print_verbose prints
	bool _no_window = false; // no window wanted (no effect here)
	int _render_thread_mode = RENDER_THREAD_SAFE; // RenderThreadMode
	int _exit_code = 0; // returned by main
	String last_error; // pending error explanation, empty when none
	CompositeLogger *_logger = nullptr; // owned; receives all output
	int _orientation = 0; // ScreenOrientation (no effect here)
	bool _keep_screen_on = true; // no effect here
	bool _allow_hidpi = false; // no effect here
	bool _allow_layered = false; // no effect here
	bool _use_vsync = true; // no effect here
	uint64_t _splash_tick = 0; // ticks when the boot splash was shown

protected:
	// Replaces the whole logger chain; takes ownership.
	void _set_logger(CompositeLogger *p_logger);
	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	const String &_get_cmdline_execpath() const { return _execpath; }

public:
	enum RenderThreadMode {
		RENDER_THREAD_UNSAFE,
		RENDER_THREAD_SAFE,
		RENDER_SEPARATE_THREAD,
	};

	enum ScreenOrientation {
		SCREEN_LANDSCAPE,
		SCREEN_PORTRAIT,
		SCREEN_REVERSE_LANDSCAPE,
		SCREEN_REVERSE_PORTRAIT,
		SCREEN_SENSOR_LANDSCAPE,
		SCREEN_SENSOR_PORTRAIT,
		SCREEN_SENSOR,
	};

	enum PowerState {
		POWERSTATE_UNKNOWN, // cannot tell
		POWERSTATE_ON_BATTERY, // not plugged in, running on the battery
		POWERSTATE_NO_BATTERY, // plugged in, no battery available
		POWERSTATE_CHARGING, // plugged in, battery charging
		POWERSTATE_CHARGED, // plugged in, battery full
	};

	enum SystemDir {
		SYSTEM_DIR_DESKTOP,
		SYSTEM_DIR_DCIM,
		SYSTEM_DIR_DOCUMENTS,
		SYSTEM_DIR_DOWNLOADS,
		SYSTEM_DIR_MOVIES,
		SYSTEM_DIR_MUSIC,
		SYSTEM_DIR_PICTURES,
		SYSTEM_DIR_RINGTONES,
	};

	enum Weekday {
		DAY_SUNDAY,
		DAY_MONDAY,
		DAY_TUESDAY,
		DAY_WEDNESDAY,
		DAY_THURSDAY,
		DAY_FRIDAY,
		DAY_SATURDAY,
	};

	enum Month {
		MONTH_JANUARY = 1,
		MONTH_FEBRUARY,
		MONTH_MARCH,
		MONTH_APRIL,
		MONTH_MAY,
		MONTH_JUNE,
		MONTH_JULY,
		MONTH_AUGUST,
		MONTH_SEPTEMBER,
		MONTH_OCTOBER,
		MONTH_NOVEMBER,
		MONTH_DECEMBER,
	};

	// A calendar date.
	struct Date {
		int year = 0; // full year
		Month month = MONTH_JANUARY; // 1 to 12
		int day = 0; // 1 to 31
		Weekday weekday = DAY_SUNDAY; // day of the week
		bool dst = false; // daylight-saving time in effect
	};

	// A time of day.
	struct Time {
		int hour = 0; // 0 to 23
		int min = 0; // 0 to 59
		int sec = 0; // 0 to 60
	};

	// The requested display mode (kept, without effect, on this platform).
	struct VideoMode {
		int width = 1024; // pixels
		int height = 600; // pixels
		bool fullscreen = false; // fullscreen requested
		bool resizable = true; // window may be resized
		bool borderless_window = false; // no decorations
		bool maximized = false; // maximized window requested
		bool always_on_top = false; // stays above other windows
		bool use_vsync = false; // wait for vertical sync
		bool layered = false; // per-pixel transparency
	};

	typedef int64_t ProcessID;

	static OS *get_singleton() { return singleton; }

	// --- Life cycle: core services first, then the platform's servers,
	// torn down in reverse order ---
	virtual void initialize_core() = 0;
	virtual Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) = 0;
	virtual void finalize() = 0;
	virtual void finalize_core() = 0;

	// --- Output ---
	virtual void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, Logger::ErrorType p_type = Logger::LOG_ERROR);
	// Appends to the logger chain; the OS owns it from now on.
	void add_logger(Logger *p_logger);
	// Prints "ERROR: " and the text to standard error; never blocks.
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!");

	// --- Error explanations (under the global lock) ---
	void set_last_error(const char *p_error);
	String get_last_error() const;
	void clear_last_error();

	// --- Time ---
	virtual uint64_t get_ticks_usec() const = 0;
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
	virtual void delay_usec(uint32_t p_usec) const = 0;
	virtual uint64_t get_unix_time() const = 0;
	virtual uint64_t get_system_time_secs() const = 0;
	virtual uint64_t get_system_time_msecs() const = 0;
	virtual Date get_date(bool p_utc = false) const = 0;
	virtual Time get_time(bool p_utc = false) const = 0;

	// --- Environment and processes ---
	virtual Error set_cwd(const String &p_cwd) = 0;
	virtual bool has_environment(const String &p_var) const = 0;
	// A missing variable reads as "".
	virtual String get_environment(const String &p_var) const = 0;
	virtual String get_locale() const = 0;
	virtual String get_executable_path() const = 0;
	// Runs p_path with p_arguments, each passed to the program as it is
	// (never through a shell). Blocking: waits and reports the exit code;
	// with r_pipe, collects standard output (and standard error when
	// p_read_stderr) there. Not blocking: r_child_id receives the process id.
	virtual Error execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr, bool p_read_stderr = false) = 0;
	// Kills and reaps a process; pids of 0 and below are refused.
	virtual Error kill(const ProcessID &p_pid) = 0;
	virtual int get_process_id() const = 0;
	virtual int get_processor_count() const = 0;
	virtual Error open_dynamic_library(const String &p_path, void *&r_library_handle, bool p_also_set_library_path = false) = 0;
	virtual Error close_dynamic_library(void *p_library_handle) = 0;
	virtual Error get_dynamic_library_symbol_handle(void *p_library_handle, const String &p_name, void *&r_symbol_handle, bool p_optional = false) = 0;

	// --- Identity and drivers ---
	virtual String get_name() const = 0;
	virtual int get_video_driver_count() const = 0;
	virtual const char *get_video_driver_name(int p_driver) const = 0;
	virtual int get_audio_driver_count() const = 0;
	virtual const char *get_audio_driver_name(int p_driver) const = 0;
	// True for the OS name, "release", "standalone", "64", "x86_64", "pc"
	// and the project's custom features.
	bool has_feature(const String &p_feature) const;

	// --- Main loop ---
	virtual MainLoop *get_main_loop() const = 0;
	virtual void delete_main_loop() = 0;
	// True once SIGTERM (or SIGINT without a script debugger) arrived. The
	// frame loop polls it and ends the game cleanly.
	static bool is_quit_requested() { return quit_requested.load(); }
	// Called from the signal handler: sets the flag and tells whether it was already set.
	static bool _signal_quit_request() { return quit_requested.exchange(true); }
	static void clear_quit_request() { quit_requested.store(false); }

	// --- Directories ---
	virtual String get_data_path() const;
	virtual String get_config_path() const;
	virtual String get_cache_path() const;
	// The engine's folder name under the data path.
	String get_oxbow_dir_name() const { return "oxbow"; }
	// The directory "user://" stands for, from the current project settings.
	virtual String get_user_data_dir() const;
	// The rule behind get_user_data_dir, for any settings.
	String get_user_data_dir_for(const UserDataDirSettings &p_settings) const;
	// Makes p_dir_name usable as one directory name (or a relative path).
	String get_safe_dir_name(const String &p_dir_name, bool p_allow_dir_separator = false) const;
	// Creates the user data directory when it cannot be opened.
	void _ensure_user_data_dir();
	// A standard user folder; "" when it is unknown.
	virtual String get_system_dir(SystemDir p_dir);

	// --- Power ---
	virtual PowerState get_power_state() { return POWERSTATE_UNKNOWN; }
	virtual int get_power_seconds_left() { return -1; }
	virtual int get_power_percent_left() { return -1; }

	// Called from the interrupt signal while a script debugger is active
	// (it asks the debugger to stop at the next line), so it must be
	// async-signal-safe. The debugger registers it.
	typedef void (*DebugBreakFunc)();
	static void set_debug_break_func(DebugBreakFunc p_func) { debug_break_func.store(p_func); }
	static DebugBreakFunc get_debug_break_func() { return debug_break_func.load(); }
	// With a registered debugger, routes the interrupt signal to it.
	virtual void initialize_debugging() {}

	// --- Command line, exit and flags ---
	void set_cmdline(const String &p_execpath, const Vector<String> &p_args);
	const Vector<String> &get_cmdline_args() const { return _cmdline; }
	void clear_cmdline();
	virtual int get_exit_code() const { return _exit_code; }
	virtual void set_exit_code(int p_code) { _exit_code = p_code; }
	void set_restart_on_exit(bool p_restart, const Vector<String> &p_restart_arguments);
	bool is_restart_on_exit_set() const { return restart_on_exit; }
	Vector<String> get_restart_on_exit_arguments() const { return restart_commandline; }
	bool is_stdout_verbose() const { return _verbose_stdout; }
	void set_stdout_verbose(bool p_enabled) { _verbose_stdout = p_enabled; }
	virtual void set_low_processor_usage_mode(bool p_enabled) { low_processor_usage_mode = p_enabled; }
	virtual bool is_in_low_processor_usage_mode() const { return low_processor_usage_mode; }
	virtual void set_low_processor_usage_mode_sleep_usec(int p_usec) { low_processor_usage_mode_sleep_usec = p_usec; }
	virtual int get_low_processor_usage_mode_sleep_usec() const { return low_processor_usage_mode_sleep_usec; }
	void set_no_window_mode(bool p_enabled) { _no_window = p_enabled; }
	bool is_no_window_mode_enabled() const { return _no_window; }
	void set_render_thread_mode(RenderThreadMode p_mode) { _render_thread_mode = p_mode; }
	RenderThreadMode get_render_thread_mode() const { return RenderThreadMode(_render_thread_mode); }
	virtual void disable_crash_handler() {}
	virtual bool is_disable_crash_handler() const { return false; }

	// --- Window, screen, mouse and clipboard (no window on this platform) ---
	virtual bool can_draw() const = 0;
	virtual VideoMode get_video_mode(int p_screen = 0) const = 0;
	virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) = 0;
	virtual void set_window_title(const String &) {}
	virtual void set_clipboard(const String &p_text) { _local_clipboard = p_text; }
	virtual String get_clipboard() const { return _local_clipboard; }
	virtual int get_screen_count() const { return 1; }
	virtual int get_current_screen() const { return 0; }
	virtual void set_current_screen(int) {}
	virtual int get_screen_dpi(int = -1) const { return 72; }
	virtual int get_mouse_button_state() const { return 0; }
	virtual void set_window_fullscreen(bool) {}
	virtual bool is_window_fullscreen() const { return false; }
	virtual void set_window_resizable(bool) {}
	virtual bool is_window_resizable() const { return false; }
	virtual void set_window_minimized(bool) {}
	virtual bool is_window_minimized() const { return false; }
	virtual void set_window_maximized(bool) {}
	virtual bool is_window_maximized() const { return false; }
	virtual void set_window_always_on_top(bool) {}
	virtual bool is_window_always_on_top() const { return false; }
	virtual void set_borderless_window(bool) {}
	virtual bool get_borderless_window() { return false; }
	virtual bool has_touchscreen_ui_hint() const { return false; }
	virtual void set_context(int) {}
	void set_screen_orientation(ScreenOrientation p_orientation) { _orientation = p_orientation; }
	ScreenOrientation get_screen_orientation() const { return ScreenOrientation(_orientation); }
	void set_keep_screen_on(bool p_enabled) { _keep_screen_on = p_enabled; }
	bool is_keep_screen_on() const { return _keep_screen_on; }
	void set_allow_hidpi(bool p_enabled) { _allow_hidpi = p_enabled; }
	bool is_hidpi_allowed() const { return _allow_hidpi; }
	void set_allow_layered(bool p_enabled) { _allow_layered = p_enabled; }
	bool is_layered_allowed() const { return _allow_layered; }
	virtual void set_use_vsync(bool p_enabled) { _use_vsync = p_enabled; }
	virtual bool is_vsync_enabled() const { return _use_vsync; }
	void set_boot_splash_tick(uint64_t p_tick) { _splash_tick = p_tick; }
	uint64_t get_boot_splash_tick() const { return _splash_tick; }

	OS();
	virtual ~OS();
};
