/*
 * Implements the platform-independent part of the OS: output goes through a replaceable logger
 * chain, the last error text is kept under the global lock, and user directories come from
 * environment variables and project settings. _ensure_user_data_dir asks get_user_data_dir for the
 * path; that gathers the settings and leaves the rule to get_user_data_dir_for, which cleans names
 * with get_safe_dir_name and places them under get_data_path. The constructor installs a logger,
 * so printing works as soon as the object exists.
 */
#include "core/os/os.h"

#include "core/error_macros.h"
#include "core/global_lock.h"
#include "core/os/dir_access.h"
#include "core/project_settings.h"

#include <cstdarg>
#include <cstdio>

OS *OS::singleton = nullptr;
std::atomic<bool> OS::quit_requested{ false };
std::atomic<OS::DebugBreakFunc> OS::debug_break_func{ nullptr };

OS::OS() {
	singleton = this;
	_logger = new CompositeLogger({ new StdLogger });
}

OS::~OS() {
	delete _logger;
	// If a later OS object has registered itself, its registration is kept.
	if (singleton == this) {
		singleton = nullptr;
	}
}

void OS::_set_logger(CompositeLogger *p_logger) {
	delete _logger;
	_logger = p_logger;
}

void OS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	_logger->logv(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	_logger->logv(p_format, argp, true);
	va_end(argp);
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, Logger::ErrorType p_type) {
	_logger->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
}

void OS::add_logger(Logger *p_logger) {
	// The chain is null after _set_logger(nullptr); the new one is then started without a
	// StdLogger.
	if (!_logger) {
		_logger = new CompositeLogger;
	}
	_logger->add_logger(p_logger);
}

void OS::alert(const String &p_alert, const String &) {
	fprintf(stderr, "ERROR: %s\n", p_alert.utf8().get_data());
}

void OS::set_last_error(const char *p_error) {
	GlobalLock lock;
	last_error = String::utf8(p_error ? p_error : "Unknown Error");
}

String OS::get_last_error() const {
	// The returned copy is made before the lock is released, so no other setter can change the
	// text midway.
	GlobalLock lock;
	return last_error;
}

void OS::clear_last_error() {
	GlobalLock lock;
	last_error = String();
}

bool OS::has_feature(const String &p_feature) const {
	static const char *const builtin[] = { "release", "standalone", "64", "x86_64", "pc" };
	if (p_feature == get_name()) {
		return true;
	}
	for (const char *feature : builtin) {
		if (p_feature == feature) {
			return true;
		}
	}
	// Without project settings, only the OS name and the built-in list can match.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings && settings->has_custom_feature(p_feature);
}

String OS::get_config_path() const {
	if (has_environment("XDG_CONFIG_HOME")) {
		return get_environment("XDG_CONFIG_HOME");
	}
	if (has_environment("HOME")) {
		return get_environment("HOME").plus_file(".config");
	}
	return ".";
}

String OS::get_data_path() const {
	if (has_environment("XDG_DATA_HOME")) {
		return get_environment("XDG_DATA_HOME");
	}
	if (has_environment("HOME")) {
		return get_environment("HOME").plus_file(".local/share");
	}
	// HOME is unset here, so the base get_config_path yields XDG_CONFIG_HOME or ".".
	return get_config_path();
}

String OS::get_cache_path() const {
	if (has_environment("XDG_CACHE_HOME")) {
		return get_environment("XDG_CACHE_HOME");
	}
	if (has_environment("HOME")) {
		return get_environment("HOME").plus_file(".cache");
	}
	return get_config_path();
}

String OS::get_user_data_dir() const {
	UserDataDirSettings settings;
	ProjectSettings *project = ProjectSettings::get_singleton();
	if (project) {
		settings.app_name = project->get("application/config/name");
		settings.use_custom_user_dir = project->get("application/config/use_custom_user_dir");
		settings.custom_user_dir_name = project->get("application/config/custom_user_dir_name");
		settings.resource_path = project->get_resource_path();
	}
	return get_user_data_dir_for(settings);
}

// An empty app name wins over everything, even a custom directory. With data path "/d" and name
// "a:b" the result is "/d/oxbow/app_userdata/a-b"; with custom directory "x/y" it is "/d/x/y".
String OS::get_user_data_dir_for(const UserDataDirSettings &p_settings) const {
	String appname = get_safe_dir_name(p_settings.app_name);
	if (appname.empty()) {
		return p_settings.resource_path;
	}
	if (p_settings.use_custom_user_dir) {
		String custom_dir = get_safe_dir_name(p_settings.custom_user_dir_name, true);
		if (custom_dir.empty()) {
			custom_dir = appname;
		}
		return get_data_path() + "/" + custom_dir;
	}
	return get_data_path().plus_file(get_oxbow_dir_name()).plus_file("app_userdata").plus_file(appname);
}

// Backslashes are converted first so that the last step sees one kind of separator: "a\b:c"
// becomes "a/b:c", "a/b-c", then "a-b-c". With separators allowed it stays "a/b-c", while "../x"
// becomes "-/x".
String OS::get_safe_dir_name(const String &p_dir_name, bool p_allow_dir_separator) const {
	static const char *const invalid[] = { ":", "*", "?", "\"", "<", ">", "|" };
	String safe = p_dir_name.replace("\\", "/").strip_edges();
	for (const char *c : invalid) {
		safe = safe.replace(c, "-");
	}
	return safe.replace(p_allow_dir_separator ? ".." : "/", "-");
}

void OS::_ensure_user_data_dir() {
	String dd = get_user_data_dir();
	DirAccess *da = DirAccess::open(dd);
	if (da) {
		delete da;
		return;
	}
	da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	ERR_FAIL_NULL(da);
	Error err = da->make_dir_recursive(dd);
	// Deleted before the check, because ERR_FAIL_COND returns from the function on failure.
	delete da;
	ERR_FAIL_COND(err != OK);
}

String OS::get_system_dir(SystemDir) {
	return String();
}

void OS::set_cmdline(const String &p_execpath, const Vector<String> &p_args) {
	_execpath = p_execpath;
	_cmdline = p_args;
}

// Also empties the in-memory clipboard; the restart arguments stay.
void OS::clear_cmdline() {
	_execpath = String();
	_cmdline.clear();
	_local_clipboard = String();
}

void OS::set_restart_on_exit(bool p_restart, const Vector<String> &p_restart_arguments) {
	restart_on_exit = p_restart;
	restart_commandline = p_restart_arguments;
}
