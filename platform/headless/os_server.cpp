/*
 * Runs the engine on a Unix system without a display. initialize selects the dummy rasterizer and
 * then creates the visual server, audio driver, input and power objects; run repeats
 * Main::iteration on the main loop set beforehand; finalize frees the main loop first and then
 * these objects. Their pointers are null outside that span, which set_main_loop and the power
 * getters test for.
 */
#include "platform/headless/os_server.h"

#include "core/error_macros.h"
#include "core/os/main_loop.h"
#include "main/main.h"
#include "servers/audio/audio_driver_manager.h"
#include "servers/visual/rasterizer_dummy.h"

const char *OS_Server::get_video_driver_name(int p_driver) const {
	// One driver exists, so index 0 is the valid one; another index reports an error and gives "".
	ERR_FAIL_INDEX_V(p_driver, get_video_driver_count(), "");
	return "Dummy";
}

int OS_Server::get_audio_driver_count() const {
	return AudioDriverManager::get_driver_count();
}

const char *OS_Server::get_audio_driver_name(int p_driver) const {
	return AudioDriverManager::get_driver_name(p_driver);
}

void OS_Server::initialize_core() {
	crash_handler.initialize();
	OS_Unix::initialize_core();
}

Error OS_Server::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
	args = get_cmdline_args();
	main_loop = nullptr;
	video_driver_index = p_video_driver;
	current_videomode = p_desired;

	RasterizerDummy::make_current();
	visual_server = new VisualServerRaster;
	visual_server->init();

	AudioDriverManager::initialize(p_audio_driver);

	input = new InputDefault;
	power_manager = new PowerX11;

	_ensure_user_data_dir();
	// The placeholder texture loader joins once resources can be loaded (STUBS.md).
	return OK;
}

void OS_Server::finalize() {
	// The main loop is deleted while the visual server and the input object still exist.
	delete_main_loop();
	if (visual_server) {
		visual_server->finish();
		delete visual_server;
		visual_server = nullptr;
	}
	// STAND-IN: the audio server stops its driver once it exists (STUBS.md).
	AudioDriverManager::finish();
	delete input;
	input = nullptr;
	delete power_manager;
	power_manager = nullptr;
	args.clear();
}

void OS_Server::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
	// Before initialize and after finalize there is no input object, so the loop is just stored.
	if (input) {
		input->set_main_loop(p_main_loop);
	}
}

void OS_Server::delete_main_loop() {
	memdelete(main_loop);
	main_loop = nullptr;
}

void OS_Server::run() {
	// A quit flag set before run is cleared here and does not stop the loop.
	force_quit = false;
	if (!main_loop) {
		return;
	}
	main_loop->init();
	while (!force_quit && !is_quit_requested()) {
		if (Main::iteration()) {
			break;
		}
	}
	main_loop->finish();
}

OS::VideoMode OS_Server::get_video_mode(int) const {
	return current_videomode;
}

void OS_Server::set_video_mode(const VideoMode &p_video_mode, int) {
	current_videomode = p_video_mode;
}

OS::PowerState OS_Server::get_power_state() {
	return power_manager ? power_manager->get_power_state() : POWERSTATE_UNKNOWN;
}

int OS_Server::get_power_seconds_left() {
	return power_manager ? power_manager->get_power_seconds_left() : -1;
}

int OS_Server::get_power_percent_left() {
	return power_manager ? power_manager->get_power_percent_left() : -1;
}

OS_Server::~OS_Server() {
	// The mixing thread must not outlive the OS it sleeps through.
	AudioDriverManager::finish();
	// After finalize these pointers are null, and deleting null does nothing.
	delete visual_server;
	delete input;
	delete power_manager;
}
