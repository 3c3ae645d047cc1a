// Entry point of the headless runtime.

#include "main/main.h"
#include "platform/headless/os_server.h"

int main(int argc, char *argv[]) {
	OS_Server os;
	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err != OK) {
		return 255;
	}
	if (Main::start()) {
		os.run();
	}
	Main::cleanup();
	return os.get_exit_code();
}
