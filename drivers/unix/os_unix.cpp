/*
 * Implements the operating system services on POSIX calls: clocks, signals, environment, child
 * processes and shared libraries. initialize_core installs the thread, lock, file and directory
 * back ends, starts the tick clock and then sets the signal handlers. execute forks a child and
 * either waits for it, optionally collecting its output through a pipe, or records its pid in a
 * fixed table. The SIGCHLD handler, execute and kill share that table, which is why its slots are
 * atomic.
 */
#include "drivers/unix/os_unix.h"

#include "core/error_macros.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/mutex_posix.h"
#include "drivers/unix/rw_lock_posix.h"
#include "drivers/unix/semaphore_posix.h"
#include "drivers/unix/thread_posix.h"
#include "drivers/unix/unix_terminal_logger.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// --- Children started without waiting ---
//
// The SIGCHLD handler reaps exactly these, so that it never takes the exit
// status of a child someone else waits for. Slots hold a pid or 0 and are
// only changed with atomic compare-and-swap, which is async-signal-safe.

static const int MAX_TRACKED_CHILDREN = 256;
// Static storage starts out zeroed, so each slot is free at first.
static std::atomic<pid_t> tracked_children[MAX_TRACKED_CHILDREN];
static_assert(std::atomic<pid_t>::is_always_lock_free, "the SIGCHLD handler needs lock-free slots");

// Claims the first free slot and returns false when all 256 are taken. A failed exchange
// overwrites expected with the slot's value, so it is set anew for each slot.
static bool track_child(pid_t p_pid) {
	for (std::atomic<pid_t> &slot : tracked_children) {
		pid_t expected = 0;
		if (slot.compare_exchange_strong(expected, p_pid)) {
			return true;
		}
	}
	return false;
}

static bool untrack_child(pid_t p_pid) {
	for (std::atomic<pid_t> &slot : tracked_children) {
		pid_t expected = p_pid;
		if (slot.compare_exchange_strong(expected, 0)) {
			return true;
		}
	}
	return false;
}

// Reaps the slot's child when it has finished.
static void reap_tracked(std::atomic<pid_t> &p_slot) {
	pid_t pid = p_slot.load();
	// WNOHANG keeps this from blocking inside the signal handler. The exchange clears the slot
	// only if it still holds this pid, so a slot that was freed and reused meanwhile is left
	// alone.
	if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
		p_slot.compare_exchange_strong(pid, 0);
	}
}

static void handle_sigchld(int) {
	// waitpid may change errno, and the interrupted code may be about to read it.
	int saved_errno = errno;
	// Pending SIGCHLD signals merge into one, so a single call may stand for several finished
	// children and has to look at every slot.
	for (std::atomic<pid_t> &slot : tracked_children) {
		reap_tracked(slot);
	}
	errno = saved_errno;
}

// --- Termination and interrupt ---

static void handle_quit_signal(int p_signal) {
	if (OS::_signal_quit_request()) {
		// Still pending: the user insists. The signal is blocked while this
		// handler runs, so the raised one ends the process right after it.
		struct sigaction sa = {};
		sa.sa_handler = SIG_DFL;
		sigaction(p_signal, &sa, nullptr);
		raise(p_signal);
	}
}

static void handle_debug_break(int) {
	if (OS::DebugBreakFunc func = OS::get_debug_break_func()) {
		func();
	}
}

// With p_keep_ignored, a signal that is currently ignored is left that way, as for a program
// started under nohup.
static void install_handler(int p_signal, void (*p_handler)(int), int p_flags, bool p_keep_ignored) {
	struct sigaction sa = {};
	sa.sa_handler = p_handler;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = p_flags;
	struct sigaction old = {};
	if (p_keep_ignored && sigaction(p_signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
		return;
	}
	if (sigaction(p_signal, &sa, nullptr) < 0) {
		perror("ERROR sigaction() failed:");
	}
}

void OS_Unix::install_signal_handlers() {
	// SA_NOCLDSTOP limits the signal to children that end, not those merely stopped; SA_RESTART
	// resumes many interrupted system calls instead of failing them with EINTR.
	install_handler(SIGCHLD, handle_sigchld, SA_RESTART | SA_NOCLDSTOP, false);
	install_handler(SIGTERM, handle_quit_signal, SA_RESTART, true);
	install_handler(SIGINT, handle_quit_signal, SA_RESTART, true);
}

// Takes SIGINT over from the quit handler, even if it was ignored. It must run after
// initialize_core, whose handler set-up would otherwise replace this one.
void OS_Unix::initialize_debugging() {
	if (get_debug_break_func()) {
		install_handler(SIGINT, handle_debug_break, SA_RESTART, false);
	}
}

// --- Set-up ---

OS_Unix::OS_Unix() {
	// Piped or redirected output still arrives line by line.
	static bool stdout_configured = false;
	if (!stdout_configured && !isatty(STDOUT_FILENO)) {
		setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
	}
	stdout_configured = true;
	_set_logger(new CompositeLogger({ new UnixTerminalLogger }));
}

void OS_Unix::init_clock() {
	struct timespec tv_now = {};
	ERR_FAIL_COND(clock_gettime(CLOCK_MONOTONIC_RAW, &tv_now) != 0);
	// Seconds and nanoseconds become microseconds: 5 s and 250000000 ns give 5250000.
	ticks_start = uint64_t(tv_now.tv_sec) * 1000000 + uint64_t(tv_now.tv_nsec) / 1000;
}

void OS_Unix::initialize_core() {
	ThreadPosix::make_default();
	SemaphorePosix::make_default();
	MutexPosix::make_default();
	RWLockPosix::make_default();
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	init_clock();
	install_signal_handlers();
}

// --- Time ---

uint64_t OS_Unix::get_ticks_usec() const {
	// This clock does not follow changes to the system time, so differences between ticks stay
	// meaningful.
	struct timespec tv_now = {};
	clock_gettime(CLOCK_MONOTONIC_RAW, &tv_now);
	uint64_t now = uint64_t(tv_now.tv_sec) * 1000000 + uint64_t(tv_now.tv_nsec) / 1000;
	return now - ticks_start;
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	// 2500000 microseconds split into 2 s and 500000000 ns, which keeps the nanosecond field below
	// one second as nanosleep requires.
	struct timespec rem = { time_t(p_usec / 1000000), long(p_usec % 1000000) * 1000 };
	// When a signal interrupts the sleep, nanosleep stores the remaining time in rem, so the next
	// round sleeps only for the rest.
	while (nanosleep(&rem, &rem) == -1 && errno == EINTR) {
	}
}

uint64_t OS_Unix::get_unix_time() const {
	return uint64_t(time(nullptr));
}

uint64_t OS_Unix::get_system_time_secs() const {
	struct timeval tv_now;
	gettimeofday(&tv_now, nullptr);
	return uint64_t(tv_now.tv_sec);
}

uint64_t OS_Unix::get_system_time_msecs() const {
	struct timeval tv_now;
	gettimeofday(&tv_now, nullptr);
	// Fractions of a millisecond are cut off: 7 s and 250999 microseconds give 7250.
	return uint64_t(tv_now.tv_sec) * 1000 + uint64_t(tv_now.tv_usec) / 1000;
}

static struct tm broken_down_now(bool p_utc) {
	time_t t = time(nullptr);
	struct tm result = {};
	if (p_utc) {
		gmtime_r(&t, &result);
	} else {
		localtime_r(&t, &result);
	}
	return result;
}

OS::Date OS_Unix::get_date(bool p_utc) const {
	struct tm lt = broken_down_now(p_utc);
	Date date;
	// tm_year counts from 1900 and tm_mon from 0, so January 2024 arrives as 124 and 0.
	date.year = 1900 + lt.tm_year;
	date.month = Month(lt.tm_mon + 1);
	date.day = lt.tm_mday;
	date.weekday = Weekday(lt.tm_wday);
	// tm_isdst is negative when the information is unavailable; that counts as no daylight saving.
	date.dst = lt.tm_isdst > 0;
	return date;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	struct tm lt = broken_down_now(p_utc);
	Time time;
	time.hour = lt.tm_hour;
	time.min = lt.tm_min;
	time.sec = lt.tm_sec;
	return time;
}

// --- Environment ---

Error OS_Unix::set_cwd(const String &p_cwd) {
	return chdir(p_cwd.utf8().get_data()) == 0 ? OK : ERR_CANT_OPEN;
}

bool OS_Unix::has_environment(const String &p_var) const {
	return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_environment(const String &p_var) const {
	const char *value = getenv(p_var.utf8().get_data());
	return value ? String::utf8(value) : String();
}

String OS_Unix::get_locale() const {
	if (!has_environment("LANG")) {
		return "en";
	}
	String locale = get_environment("LANG");
	// Drops the encoding: "de_DE.UTF-8" has its dot at 5 and becomes "de_DE".
	int tp = locale.find(".");
	return tp >= 0 ? locale.substr(0, tp) : locale;
}

String OS_Unix::get_executable_path() const {
	char buf[PATH_MAX];
	ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf));
	// readlink adds no terminator and silently truncates, so a completely filled buffer is treated
	// as a failure and the length is passed on explicitly below.
	if (len <= 0 || size_t(len) >= sizeof(buf)) {
		WARN_PRINT("Couldn't get executable path from /proc/self/exe, using argv[0]");
		return _get_cmdline_execpath();
	}
	return String::utf8(buf, int(len));
}

int OS_Unix::get_process_id() const {
	return getpid();
}

int OS_Unix::get_processor_count() const {
	// Counts configured processors, including those currently offline.
	return int(sysconf(_SC_NPROCESSORS_CONF));
}

// --- Processes ---

// Reads the pipe until every writer has closed it.
static String read_all(int p_fd) {
	std::vector<char> bytes;
	char buf[4096];
	while (true) {
		ssize_t n = read(p_fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n <= 0) {
			break;
		}
		bytes.insert(bytes.end(), buf, buf + n);
	}
	String text;
	// Decoding waits until all bytes are in, because a multi-byte character may be split between
	// two reads.
	text.parse_utf8(bytes.data(), int(bytes.size()));
	return text;
}

// Returns the child's exit status, 137 for one killed by SIGKILL (signal 9), or -1 when waiting
// fails. An interrupted wait is resumed.
static int wait_for(pid_t p_pid) {
	int status = 0;
	while (waitpid(p_pid, &status, 0) < 0) {
		if (errno != EINTR) {
			return -1;
		}
	}
	if (WIFEXITED(status)) {
		return WEXITSTATUS(status);
	}
	// Like a shell: a child killed by signal N reports 128 + N.
	return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Runs in the child between fork and exec, where only async-signal-safe
// calls are allowed: everything it needs was prepared by the parent.
[[noreturn]] static void run_child(char *const *p_argv, const CharString &p_failure, int p_out_fd, bool p_read_stderr) {
	// Keep a way to report failure even when standard error is redirected.
	int report_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	if (p_out_fd >= 0) {
		// The copy made by dup2 lacks the close-on-exec flag, so it survives execvp while the
		// original pipe descriptors are closed.
		dup2(p_out_fd, STDOUT_FILENO);
		if (p_read_stderr) {
			dup2(p_out_fd, STDERR_FILENO);
		} else {
			int null_fd = open("/dev/null", O_WRONLY);
			if (null_fd >= 0) {
				dup2(null_fd, STDERR_FILENO);
				close(null_fd);
			}
		}
	}
	execvp(p_argv[0], p_argv);
	// Reached only when execvp failed, as it does not return on success.
	ssize_t ignored = write(report_fd >= 0 ? report_fd : STDERR_FILENO, p_failure.get_data(), size_t(p_failure.length()));
	(void)ignored;
	// _exit skips exit handlers and does not flush stdio buffers inherited from the parent, whose
	// contents would otherwise appear twice.
	_exit(127);
}

// r_child_id is filled only without blocking, r_pipe and r_exitcode only with it. A program that
// cannot be started still yields OK, because the fork succeeded; a blocking caller then sees exit
// code 127.
Error OS_Unix::execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, ProcessID *r_child_id, String *r_pipe, int *r_exitcode, bool p_read_stderr) {
	std::vector<CharString> args;
	args.push_back(p_path.utf8());
	for (const String &arg : p_arguments) {
		args.push_back(arg.utf8());
	}
	// These pointers refer to the buffers in args, so args must be complete before this and stay
	// unchanged until the fork.
	std::vector<char *> argv;
	for (CharString &arg : args) {
		argv.push_back(arg.ptrw() ? arg.ptrw() : const_cast<char *>(""));
	}
	argv.push_back(nullptr);

	const char *failure_format = "**ERROR** OS_Unix::execute - Could not create child process while executing: %s\n";
	std::vector<char> failure_buf(strlen(failure_format) + size_t(args[0].length()) + 1);
	snprintf(failure_buf.data(), failure_buf.size(), failure_format, args[0].get_data());
	CharString failure(failure_buf.data());

	bool capture = p_blocking && r_pipe;
	int pipe_fds[2] = { -1, -1 };
	// O_CLOEXEC keeps both ends out of programs started by other threads at the same time; a stray
	// write end there would keep read_all waiting.
	if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0) {
		return ERR_CANT_OPEN;
	}

	pid_t pid = fork();
	if (pid == 0) {
		run_child(argv.data(), failure, pipe_fds[1], p_read_stderr);
	}
	// The parent's own write end has to go, or read_all would never see the end of the output.
	if (capture) {
		close(pipe_fds[1]);
	}
	if (pid < 0) {
		if (capture) {
			close(pipe_fds[0]);
		}
		return ERR_CANT_FORK;
	}

	if (!p_blocking) {
		if (track_child(pid)) {
			// It may have ended before it was tracked.
			for (std::atomic<pid_t> &slot : tracked_children) {
				if (slot.load() == pid) {
					reap_tracked(slot);
				}
			}
		} else {
			WARN_PRINT("Too many child processes running; this one stays unreaped until OS::kill.");
		}
		if (r_child_id) {
			*r_child_id = pid;
		}
		return OK;
	}

	// Reads before waiting: a child that fills the pipe blocks until someone empties it, so
	// waiting first could hang both sides.
	if (capture) {
		*r_pipe = read_all(pipe_fds[0]);
		close(pipe_fds[0]);
	}
	int exit_code = wait_for(pid);
	if (r_exitcode) {
		*r_exitcode = exit_code;
	}
	return OK;
}

Error OS_Unix::kill(const ProcessID &p_pid) {
	// 0 and negative ids name whole process groups.
	ERR_FAIL_COND_V(p_pid <= 0, ERR_INVALID_PARAMETER);
	pid_t pid = pid_t(p_pid);
	// Takes the child out of the table so that the SIGCHLD handler leaves it to the waitpid below.
	untrack_child(pid);
	if (::kill(pid, SIGKILL) != 0) {
		return ERR_INVALID_PARAMETER;
	}
	// Not our child: waitpid returns at once.
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return OK;
}

// --- Dynamic libraries ---

Error OS_Unix::open_dynamic_library(const String &p_path, void *&r_library_handle, bool) {
	// RTLD_NOW resolves undefined functions at load time, so a missing one fails here and not at
	// its first call.
	r_library_handle = dlopen(p_path.utf8().get_data(), RTLD_NOW);
	if (!r_library_handle) {
		ERR_PRINT(String("Can't open dynamic library: ") + p_path + ". Error: " + String::utf8(dlerror()));
		return ERR_CANT_OPEN;
	}
	return OK;
}

Error OS_Unix::close_dynamic_library(void *p_library_handle) {
	return dlclose(p_library_handle) == 0 ? OK : FAILED;
}

Error OS_Unix::get_dynamic_library_symbol_handle(void *p_library_handle, const String &p_name, void *&r_symbol_handle, bool p_optional) {
	dlerror(); // clear any old error
	r_symbol_handle = dlsym(p_library_handle, p_name.utf8().get_data());
	// A symbol's value may itself be null, so dlerror decides whether the lookup failed, not the
	// returned handle.
	const char *error = dlerror();
	if (error) {
		if (!p_optional) {
			ERR_PRINT(String("Can't resolve symbol ") + p_name + ". Error: " + String::utf8(error));
		}
		return ERR_CANT_RESOLVE;
	}
	return OK;
}

// --- System folders ---

String OS_Unix::get_system_dir(SystemDir p_dir) {
	const char *kind;
	switch (p_dir) {
		case SYSTEM_DIR_DESKTOP:
			kind = "DESKTOP";
			break;
		case SYSTEM_DIR_DCIM:
		case SYSTEM_DIR_PICTURES:
			kind = "PICTURES";
			break;
		case SYSTEM_DIR_DOCUMENTS:
			kind = "DOCUMENTS";
			break;
		case SYSTEM_DIR_DOWNLOADS:
			kind = "DOWNLOAD";
			break;
		case SYSTEM_DIR_MOVIES:
			kind = "VIDEOS";
			break;
		default:
			kind = "MUSIC";
			break;
	}
	String pipe;
	Vector<String> arg = { String(kind) };
	// The output ends in a newline, which strip_edges removes. If the tool is not installed,
	// execute still returns OK with nothing captured, and the result is an empty string.
	Error err = execute("xdg-user-dir", arg, true, nullptr, &pipe);
	return err == OK ? pipe.strip_edges() : String();
}
