#include "core/print_string.h"

#include <cstdio>

// Provisional routing straight to the standard streams; the OS layer takes
// over once it exists.

bool _print_line_enabled = true;
bool _print_error_enabled = true;

void add_print_handler(PrintHandlerList *) {}
void remove_print_handler(PrintHandlerList *) {}

void print_line(const String &p_string) {
	if (_print_line_enabled) {
		printf("%s\n", p_string.utf8().get_data());
	}
}

void print_error(const String &p_string) {
	if (_print_error_enabled) {
		fprintf(stderr, "%s\n", p_string.utf8().get_data());
	}
}

void print_verbose(const String &) {}
