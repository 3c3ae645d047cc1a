// Entry point of the headless runtime.

#include "core/print_string.h"
#include "core/string_name.h"

#include <cstring>

int main(int argc, char **argv) {
	for (int i = 1; i < argc; i++) {
		if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
			print_line(String("Usage: ") + argv[0] + " [options] [path to scene or 'project.oxbow' file]");
			return 255;
		}
	}
	return 0;
}
