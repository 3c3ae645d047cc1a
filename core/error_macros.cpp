/*
 * Turns a failed check into one report, sent first to the OS object, or to a standard-error logger
 * before one exists, and then to the registered handlers. An explanation is stored ahead of the
 * report, attached to it as the rationale and cleared afterwards. The handler list and the early
 * explanation text are guarded by the global lock.
 */
#include "core/error_macros.h"

#include "core/global_lock.h"
#include "core/io/logger.h"
#include "core/os/os.h"
#include "core/ustring.h"

#include <cstdio>
#include <cstdlib>

std::atomic<bool> _err_error_exists{ false };

static ErrorHandlerList *error_handler_list = nullptr; // newest first

// Explanation registered while no OS exists (code that runs before start-up, unit tests).
static String &early_last_error() {
	// Built on first use, so checks that run during static initialisation find it ready.
	static String text;
	return text;
}

void add_error_handler(ErrorHandlerList *p_handler) {
	GlobalLock lock;
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
}

void remove_error_handler(ErrorHandlerList *p_handler) {
	GlobalLock lock;
	ErrorHandlerList *prev = nullptr;
	ErrorHandlerList *l = error_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev) {
				prev->next = l->next;
			} else {
				error_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
}

void _err_set_last_error(const char *p_text) {
	if (OS *os = OS::get_singleton()) {
		os->set_last_error(p_text);
		return;
	}
	GlobalLock lock;
	early_last_error() = String::utf8(p_text ? p_text : "Unknown Error");
}

void _err_clear_last_error() {
	if (OS *os = OS::get_singleton()) {
		os->clear_last_error();
	}
	// Runs even when an OS exists, so text stored before start-up is dropped too.
	GlobalLock lock;
	early_last_error() = String();
}

static String pending_explanation() {
	if (OS *os = OS::get_singleton()) {
		return os->get_last_error();
	}
	GlobalLock lock;
	return early_last_error();
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type) {
	// Read once, so attaching the explanation and clearing it below follow the same decision.
	bool explained = _err_error_exists.load();
	CharString rationale = explained ? pending_explanation().utf8() : CharString();
	Logger::ErrorType type = Logger::ErrorType(p_type);
	if (OS *os = OS::get_singleton()) {
		os->print_error(p_function, p_file, p_line, p_error, rationale.get_data(), type);
	} else {
		// Before start-up: the plain form, straight to standard error.
		static StdLogger early_logger;
		early_logger.log_error(p_function, p_file, p_line, p_error, rationale.get_data(), type);
	}
	{
		GlobalLock lock;
		// The lock stays held during the calls, so no other thread can unlink a node mid-walk.
		for (ErrorHandlerList *l = error_handler_list; l; l = l->next) {
			l->errfunc(l->userdata, p_function, p_file, p_line, p_error, rationale.get_data(), p_type);
		}
	}
	if (explained) {
		_err_clear_last_error();
		_err_error_exists = false;
	}
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type) {
	_err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), p_type);
}

void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, bool p_fatal) {
	String msg = String(p_fatal ? "FATAL: " : "") + "Index " + p_index_str + "=" + itos(p_index) + " out of size (" + p_size_str + "=" + itos(p_size) + ")";
	_err_print_error(p_function, p_file, p_line, msg);
}

void _err_crash_now() {
	// abort() need not flush stdio buffers, so pending output could be lost without this.
	fflush(stdout);
	abort();
}
