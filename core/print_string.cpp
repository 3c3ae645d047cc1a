/*
 * Sends text to the OS object, or straight to the C standard streams while no OS exists, and then
 * to a linked list of callbacks. Adding, removing and calling handlers each take the global lock.
 */
#include "core/print_string.h"

#include "core/global_lock.h"
#include "core/os/os.h"

#include <cstdio>

std::atomic<bool> _print_line_enabled{ true };
std::atomic<bool> _print_error_enabled{ true };

static PrintHandlerList *print_handler_list = nullptr; // newest first

void add_print_handler(PrintHandlerList *p_handler) {
	GlobalLock lock;
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
}

void remove_print_handler(PrintHandlerList *p_handler) {
	GlobalLock lock;
	PrintHandlerList *prev = nullptr;
	PrintHandlerList *l = print_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev) {
				prev->next = l->next;
			} else {
				print_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
	// A null l means the walk reached the end without meeting p_handler.
	ERR_FAIL_COND(l == NULL);
}

static void call_print_handlers(const String &p_string, bool p_error) {
	GlobalLock lock;
	for (PrintHandlerList *l = print_handler_list; l; l = l->next) {
		l->printfunc(l->userdata, p_string, p_error);
	}
}

void print_line(const String &p_string) {
	if (!_print_line_enabled) {
		return;
	}
	if (OS *os = OS::get_singleton()) {
		// The text is passed as an argument, so a percent sign in it is not read as a format.
		os->print("%s\n", p_string.utf8().get_data());
	} else {
		printf("%s\n", p_string.utf8().get_data());
	}
	call_print_handlers(p_string, false);
}

void print_error(const String &p_string) {
	if (!_print_error_enabled) {
		return;
	}
	if (OS *os = OS::get_singleton()) {
		os->printerr("%s\n", p_string.utf8().get_data());
	} else {
		fprintf(stderr, "%s\n", p_string.utf8().get_data());
	}
	call_print_handlers(p_string, true);
}

void print_verbose(const String &p_string) {
	OS *os = OS::get_singleton();
	// Without an OS nothing is printed; print_line's own switch applies as well.
	if (os && os->is_stdout_verbose()) {
		print_line(p_string);
	}
}
