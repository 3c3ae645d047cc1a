// Entry point of the headless runtime.

#include "core/class_db.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "platform/headless/os_server.h"

#include <cstring>

int main(int argc, char **argv) {
	OS_Server os;
	os.initialize_core();
	StringName::setup();
	ClassDB::init();
	register_core_types();
	int exit_code = 0;
	for (int i = 1; i < argc; i++) {
		if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
			print_line(String("Usage: ") + argv[0] + " [options] [path to scene or 'project.oxbow' file]");
			exit_code = 255;
			break;
		}
	}
	unregister_core_types();
	StringName::cleanup();
	os.finalize_core();
	return exit_code;
}
