#pragma once

// Process-wide printing: print_line to standard output, print_error to
// standard error, both through the OS loggers and then every print handler.

#include "core/ustring.h"

#include <atomic>

// Receives (user data, text, is-error).
typedef void (*PrintHandlerFunc)(void *, const String &, bool);

// One node of the print handler list; owned by whoever adds it.
struct PrintHandlerList {
	PrintHandlerFunc printfunc = nullptr; // called for every printed text
	void *userdata = nullptr; // passed back as the first argument
	PrintHandlerList *next = nullptr; // next older handler
};

void add_print_handler(PrintHandlerList *p_handler);
void remove_print_handler(PrintHandlerList *p_handler);

extern std::atomic<bool> _print_line_enabled; // false silences standard-output text
extern std::atomic<bool> _print_error_enabled; // false silences error text and reports

void print_line(const String &p_string);
void print_error(const String &p_string);
void print_verbose(const String &p_string);
