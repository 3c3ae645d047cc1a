#pragma once

// Loggers receive every printed text and error report. Each logger
// serialises its own writes, so lines from several threads never tear and
// the two lines of one error report stay together.

#include "core/ustring.h"

#include <cstdarg>
#include <mutex>
#include <vector>

class FileAccess;

class Logger {
protected:
	std::recursive_mutex write_lock; // held around each write of this logger

	// "**ERROR**" and friends; an unknown type reports itself and reads as an error.
	static const char *plain_label(int p_type);

public:
	// Any int is a valid value: unknown types print as errors.
	enum ErrorType : int {
		LOG_ERROR,
		LOG_WARNING,
		LOG_SCRIPT,
		LOG_SHADER,
	};

	virtual void logv(const char *p_format, va_list p_list, bool p_err) __attribute__((format(printf, 2, 0))) = 0;
	// The plain two-line form: label and detail, then the location and the code.
	virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = LOG_ERROR);
	virtual ~Logger() {}

	// Whether text of this kind is printed at all (the quiet switches).
	static bool should_log(bool p_err);

	void logf(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void logf_error(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
};

// Standard output for text, standard error for errors.
class StdLogger : public Logger {
public:
	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
};

// Writes to one file under the user data directory, which it rotates once
// when created: the previous log is kept as a dated backup and the oldest
// backups beyond the maximum are removed. Only "user://" paths that stay
// inside that directory are accepted; any other path is reported and the
// logger then writes nothing.
class RotatedFileLogger : public Logger {
	String base_path; // simplified "user://" path of the current log; empty when refused
	int max_files = 1; // current log plus backups kept, at least 1
	FileAccess *file = nullptr; // the open log, or null

	void close_file();
	void clear_old_backups();
	void rotate_file();
	String backup_name() const;

public:
	RotatedFileLogger(const String &p_base_path, int p_max_files = 10);

	// True when p_path is a "user://" path whose ".." parts never climb above the user data directory.
	static bool is_inside_user_dir(const String &p_path);
	// True when p_name is one of this log's backups: base name, "-YYYY-MM-DD-hh-mm-ss", then "." and the extension.
	static bool is_backup_name(const String &p_name, const String &p_base_file);

	bool is_open() const { return file != nullptr; }
	const String &get_base_path() const { return base_path; }

	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));

	~RotatedFileLogger() override;
};

// Forwards to every logger it owns, in order.
class CompositeLogger : public Logger {
	std::vector<Logger *> loggers; // owned

public:
	explicit CompositeLogger(std::vector<Logger *> p_loggers = {});

	void logv(const char *p_format, va_list p_list, bool p_err) override __attribute__((format(printf, 2, 0)));
	void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = LOG_ERROR) override;

	// Appends; the composite owns and deletes it.
	void add_logger(Logger *p_logger);

	~CompositeLogger() override;
};
