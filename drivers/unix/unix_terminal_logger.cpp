/*
 * Prints each error report as two coloured lines, the message and then its place in the source,
 * with label and colour picked by error type.
 */
#include "drivers/unix/unix_terminal_logger.h"

void UnixTerminalLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (!should_log(true)) {
		return;
	}
	// A null or empty rationale falls back to the failed code's text.
	const char *detail = (p_rationale && p_rationale[0]) ? p_rationale : p_code;
	const char *label; // what the first line starts with
	const char *colour; // the colour number of both lines
	switch (p_type) {
		case LOG_WARNING:
			label = "WARNING";
			colour = "33";
			break;
		case LOG_SCRIPT:
			label = "SCRIPT ERROR";
			colour = "35";
			break;
		case LOG_SHADER:
			label = "SHADER ERROR";
			colour = "36";
			break;
		default:
			label = "ERROR";
			colour = "31";
			break;
	}
	// Held across both calls so that reports from two threads cannot interleave their lines.
	std::lock_guard<std::recursive_mutex> guard(write_lock);
	logf_error("\033[1;%sm%s: %s: \033[0m\033[1m%s\n", colour, label, p_function, detail);
	logf_error("\033[0;%sm   At: %s:%i.\033[0m\n", colour, p_file, p_line);
}
