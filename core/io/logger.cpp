/*
 * Filters, formats and writes log text and error reports to the standard streams, to a file with
 * dated backups, or to several loggers at once. The variadic entry points pack their arguments
 * into a va_list and hand it to the virtual logv of the concrete logger, which takes that logger's
 * own lock before writing. The plain error report makes two such calls under one lock. The file
 * logger checks its path and rotates in the constructor, so later calls just add to the open file.
 */
#include "core/io/logger.h"

#include "core/error_macros.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/print_string.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

// --- Logger ---

bool Logger::should_log(bool p_err) {
	return p_err ? _print_error_enabled : _print_line_enabled;
}

const char *Logger::plain_label(int p_type) {
	switch (p_type) {
		case LOG_ERROR:
			return "**ERROR**";
		case LOG_WARNING:
			return "**WARNING**";
		case LOG_SCRIPT:
			return "**SCRIPT ERROR**";
		case LOG_SHADER:
			return "**SHADER ERROR**";
	}
	ERR_PRINT("Unknown error type");
	return "**ERROR**";
}

void Logger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	// The label comes first: an unknown type reports itself before the lock is taken.
	const char *label = plain_label(p_type);
	// A null or empty rationale falls back to the code, which then appears on both lines of the
	// report.
	const char *detail = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	// Each logf_error call below locks again inside logv on the same thread, so the mutex has to
	// be recursive.
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	logf_error("%s: %s\n", label, detail);
	logf_error("   At: %s:%i:%s() - %s\n", p_file, p_line, p_function, p_code);
}

void Logger::logf(const char *p_format, ...) {
	if (!should_log(false)) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	logv(p_format, argp, false);
	va_end(argp);
}

void Logger::logf_error(const char *p_format, ...) {
	if (!should_log(true)) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	logv(p_format, argp, true);
	va_end(argp);
}

// --- StdLogger ---

void StdLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	vfprintf(p_err ? stderr : stdout, p_format, p_list);
}

// --- RotatedFileLogger ---

// Length of the "-YYYY-MM-DD-hh-mm-ss" stamp of a backup name.
static const int BACKUP_STAMP_LENGTH = 20;

RotatedFileLogger::RotatedFileLogger(const String &p_base_path, int p_max_files) {
	max_files = p_max_files > 0 ? p_max_files : 1;
	if (!is_inside_user_dir(p_base_path)) {
		ERR_PRINT(String("Log files must lie inside the user data directory (\"user://\"), refusing: ") + p_base_path);
		return;
	}
	base_path = p_base_path.simplify_path();
	rotate_file();
}

bool RotatedFileLogger::is_inside_user_dir(const String &p_path) {
	if (!p_path.begins_with("user://")) {
		return false;
	}
	Vector<String> parts = p_path.substr(7).replace("\\", "/").split("/", false);
	int depth = 0;
	for (const String &part : parts) {
		if (part == "..") {
			if (depth == 0) {
				return false;
			}
			depth--;
		} else if (part != ".") {
			depth++;
		}
	}
	// Something must be left to name the file.
	return depth > 0;
}

// Does not check the range itself: the caller must know that p_from + p_count lies within the
// text.
static bool is_digit_run(const String &p_text, int p_from, int p_count) {
	for (int i = p_from; i < p_from + p_count; i++) {
		if (p_text[i] < '0' || p_text[i] > '9') {
			return false;
		}
	}
	return true;
}

bool RotatedFileLogger::is_backup_name(const String &p_name, const String &p_base_file) {
	String stem = p_base_file.get_basename();
	String ext = p_base_file.get_extension();
	String suffix = ext.empty() ? String() : "." + ext;
	// The exact length keeps the indexing below inside the name. For "game.log" it is 4 + 20 + 4 =
	// 28, the 20 being 14 digits and 6 dashes.
	if (p_name.length() != stem.length() + BACKUP_STAMP_LENGTH + suffix.length()) {
		return false;
	}
	if (!p_name.begins_with(stem) || !p_name.ends_with(suffix)) {
		return false;
	}
	// "-YYYY-MM-DD-hh-mm-ss": a dash, then digit groups of 4, 2, 2, 2, 2, 2 each led by a dash.
	static const int group_lengths[] = { 4, 2, 2, 2, 2, 2 };
	int at = stem.length();
	for (int len : group_lengths) {
		if (p_name[at] != '-' || !is_digit_run(p_name, at + 1, len)) {
			return false;
		}
		at += len + 1;
	}
	return true;
}

void RotatedFileLogger::close_file() {
	delete file;
	file = nullptr;
}

String RotatedFileLogger::backup_name() const {
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char stamp[80]; // wide enough for any int in the fields
	snprintf(stamp, sizeof(stamp), "-%04d-%02d-%02d-%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
	String name = base_path.get_basename() + stamp;
	String ext = base_path.get_extension();
	return ext.empty() ? name : name + "." + ext;
}

void RotatedFileLogger::clear_old_backups() {
	int max_backups = max_files - 1; // the current log is one of the files
	String base_file = base_path.get_file();
	std::unique_ptr<DirAccess> da(DirAccess::open(base_path.get_base_dir()));
	if (!da) {
		return;
	}
	Vector<String> backups;
	da->list_dir_begin();
	for (String f = da->get_next(); !f.empty(); f = da->get_next()) {
		if (!da->current_is_dir() && is_backup_name(f, base_file)) {
			backups.push_back(f);
		}
	}
	da->list_dir_end();
	if (backups.size() <= max_backups) {
		return;
	}
	// The time stamps make name order the age order, oldest first.
	backups.sort();
	// With max_files at 10, nine backups may stay, so 12 found means the first 3 are removed.
	for (int i = 0; i < backups.size() - max_backups; i++) {
		da->remove(backups[i]);
	}
}

void RotatedFileLogger::rotate_file() {
	close_file();
	if (FileAccess::exists(base_path)) {
		// With a maximum of 1 the old log is overwritten without a copy, and existing backups are
		// left alone.
		if (max_files > 1) {
			std::unique_ptr<DirAccess> da(DirAccess::open(base_path.get_base_dir()));
			if (da) {
				da->copy(base_path.get_file(), backup_name().get_file());
			}
			// Runs after the copy so that the new backup is counted among those kept.
			clear_old_backups();
		}
	} else {
		std::unique_ptr<DirAccess> da(DirAccess::create(DirAccess::ACCESS_USERDATA));
		if (da) {
			da->make_dir_recursive(base_path.get_base_dir());
		}
	}
	// Opening for writing empties an existing log, so the copy must come first. If the open fails,
	// file is null and logv drops its text.
	file = FileAccess::open(base_path, FileAccess::WRITE);
}

void RotatedFileLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	if (!file) {
		return;
	}
	const int static_buf_size = 512;
	char static_buf[static_buf_size];
	va_list list_copy;
	// The first vsnprintf uses up p_list, so a second pass needs a copy taken beforehand.
	va_copy(list_copy, p_list);
	int len = vsnprintf(static_buf, static_buf_size, p_format, p_list);
	if (len < 0) {
		va_end(list_copy);
		return;
	}
	// The returned length leaves out the terminating zero: 511 characters still fit the 512-byte
	// buffer, 512 need the heap.
	if (len >= static_buf_size) {
		std::unique_ptr<char[]> buf(new char[size_t(len) + 1]);
		vsnprintf(buf.get(), size_t(len) + 1, p_format, list_copy);
		file->store_buffer(reinterpret_cast<const uint8_t *>(buf.get()), uint64_t(len));
	} else {
		file->store_buffer(reinterpret_cast<const uint8_t *>(static_buf), uint64_t(len));
	}
	va_end(list_copy);
	// Pushes error text out at once, while ordinary text may wait in the file's buffer.
	if (p_err) {
		file->flush();
	}
}

RotatedFileLogger::~RotatedFileLogger() {
	close_file();
}

// --- CompositeLogger ---

CompositeLogger::CompositeLogger(std::vector<Logger *> p_loggers) :
		loggers(std::move(p_loggers)) {
}

void CompositeLogger::logv(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	for (Logger *logger : loggers) {
		va_list list_copy;
		// Each logger consumes the list it is given, so each gets a fresh copy.
		va_copy(list_copy, p_list);
		logger->logv(p_format, list_copy, p_err);
		va_end(list_copy);
	}
}

// Forwards the separate parts, not formatted text, so a logger with its own log_error can lay them
// out its own way.
void CompositeLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	for (Logger *logger : loggers) {
		logger->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
	}
}

void CompositeLogger::add_logger(Logger *p_logger) {
	// Appending may move the vector's storage while another thread is looping over it to log.
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	loggers.push_back(p_logger);
}

// Takes no lock, so no other thread may still be logging. Each logger must come from new and be
// added only once, or it would be deleted twice.
CompositeLogger::~CompositeLogger() {
	for (Logger *logger : loggers) {
		delete logger;
	}
}
