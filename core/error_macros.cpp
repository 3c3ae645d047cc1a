#include "core/error_macros.h"

#include "core/ustring.h"

#include <cstdio>
#include <cstdlib>

// Provisional routing straight to standard error; the OS layer takes over
// these reports once it exists.

std::atomic<bool> _err_error_exists{ false };

void add_error_handler(ErrorHandlerList *) {}
void remove_error_handler(ErrorHandlerList *) {}
void _err_set_last_error(const char *) {}
void _err_clear_last_error() {}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType) {
	fprintf(stderr, "ERROR: %s: %s\n   At: %s:%i.\n", p_function, p_error, p_file, p_line);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type) {
	_err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), p_type);
}

void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, bool p_fatal) {
	String msg = String(p_fatal ? "FATAL: " : "") + "Index " + p_index_str + "=" + itos(p_index) + " out of size (" + p_size_str + "=" + itos(p_size) + ")";
	_err_print_error(p_function, p_file, p_line, msg);
}

void _err_crash_now() {
	fflush(stdout);
	abort();
}
