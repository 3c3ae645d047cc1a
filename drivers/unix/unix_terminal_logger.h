#pragma once

// The standard streams, with error reports in colour.

#include "core/io/logger.h"

class UnixTerminalLogger : public StdLogger {
public:
	void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = LOG_ERROR) override;
};
