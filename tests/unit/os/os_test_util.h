#pragma once

// Helpers shared by the OS tests: a logger that keeps what it receives, a
// temporary directory, an environment variable that is restored, a limit
// on file sizes, and a headless OS with a named project whose user data
// lives in a temporary XDG_DATA_HOME.

#include "core/io/logger.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "platform/headless/os_server.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

// Keeps standard-output text and error text apart.
class CaptureLogger : public Logger {
public:
	std::string out; // text logged as normal output
	std::string err; // text logged as errors

	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0))) {
		if (!should_log(p_err)) {
			return;
		}
		va_list copy;
		va_copy(copy, p_list);
		int len = vsnprintf(nullptr, 0, p_format, copy);
		va_end(copy);
		std::string text(size_t(len), '\0');
		vsnprintf(text.data(), size_t(len) + 1, p_format, p_list);
		(p_err ? err : out) += text;
	}
};

// Runs the real log_error of a logger class, keeping what it writes.
template <class L>
class Capturing : public L {
public:
	std::string out; // text logged as normal output
	std::string err; // text logged as errors

	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0))) {
		if (!Logger::should_log(p_err)) {
			return;
		}
		char buf[4096];
		vsnprintf(buf, sizeof(buf), p_format, p_list);
		(p_err ? err : out) += buf;
	}
};

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
	std::filesystem::path path; // the directory

	TempDir() {
		char tmpl[] = "/tmp/oxbow_os_test_XXXXXX";
		path = mkdtemp(tmpl);
	}
	~TempDir() { std::filesystem::remove_all(path); }
	std::string str() const { return path.string(); }
};

// Sets (or unsets) an environment variable for one scope.
class ScopedEnv {
	std::string name; // variable name
	std::optional<std::string> old; // value before, if it was set

public:
	ScopedEnv(const char *p_name, const char *p_value) : name(p_name) {
		if (const char *v = getenv(p_name)) {
			old = v;
		}
		if (p_value) {
			setenv(p_name, p_value, 1);
		} else {
			unsetenv(p_name);
		}
	}
	~ScopedEnv() {
		if (old) {
			setenv(name.c_str(), old->c_str(), 1);
		} else {
			unsetenv(name.c_str());
		}
	}
};

// While it lives, writes in this process fail past p_bytes of a file, as
// on a full disk.
class FileSizeLimit {
	struct rlimit saved = {}; // the limit to restore
	void (*saved_handler)(int) = SIG_DFL; // the SIGXFSZ handler to restore

public:
	explicit FileSizeLimit(rlim_t p_bytes) {
		getrlimit(RLIMIT_FSIZE, &saved);
		saved_handler = signal(SIGXFSZ, SIG_IGN);
		struct rlimit limited = saved;
		limited.rlim_cur = p_bytes;
		setrlimit(RLIMIT_FSIZE, &limited);
	}
	~FileSizeLimit() {
		setrlimit(RLIMIT_FSIZE, &saved);
		signal(SIGXFSZ, saved_handler);
	}
};

inline std::string read_file(const std::filesystem::path &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

inline void write_file(const std::filesystem::path &p_path, const std::string &p_text) {
	std::ofstream out(p_path, std::ios::binary);
	out << p_text;
}

inline std::string str(const String &p_string) {
	return p_string.utf8().get_data();
}

// A headless OS with its core set up, a fresh settings registry naming the
// project "os_test", and the user data directory inside a temporary
// XDG_DATA_HOME. A capture logger is added after the terminal logger.
class TestOS {
public:
	TempDir data_home; // XDG_DATA_HOME
	ScopedEnv env{ "XDG_DATA_HOME", data_home.str().c_str() };
	OS_Server os; // the singleton while this lives
	CaptureLogger *capture = new CaptureLogger; // owned by the OS
	std::unique_ptr<ProjectSettings> settings; // the registry while this lives

	TestOS() {
		os.initialize_core();
		os.add_logger(capture);
		settings = std::make_unique<ProjectSettings>();
		settings->set_setting("application/config/name", "os_test");
	}
	~TestOS() {
		settings.reset();
		os.finalize_core();
	}
	std::filesystem::path user_dir() const { return data_home.path / "oxbow" / "app_userdata" / "os_test"; }
};
