#pragma once

// The headless platform: no window, no graphics and no sound device. It
// runs games with servers that accept every call and draw or play nothing.

#include "core/os/input_default.h"
#include "drivers/unix/os_unix.h"
#include "platform/headless/crash_handler.h"
#include "platform/headless/power_x11.h"
#include "servers/visual/visual_server_raster.h"

class OS_Server : public OS_Unix {
	VideoMode current_videomode; // requested mode, kept without effect
	int video_driver_index = 0; // the chosen video driver
	MainLoop *main_loop = nullptr; // owned
	VisualServerRaster *visual_server = nullptr; // owned, from initialize to finalize
	InputDefault *input = nullptr; // owned, from initialize to finalize
	PowerX11 *power_manager = nullptr; // owned, from initialize to finalize
	CrashHandler crash_handler; // installs nothing here
	Vector<String> args; // copy of the command line
	bool force_quit = false; // ends the frame loop
	bool grab = false; // mouse grab requested (no mouse here)

protected:
	void set_main_loop(MainLoop *p_main_loop) override;

public:
	String get_name() const override { return "Server"; }
	int get_video_driver_count() const override { return 1; }
	const char *get_video_driver_name(int p_driver) const override;
	int get_audio_driver_count() const override;
	const char *get_audio_driver_name(int p_driver) const override;

	void initialize_core() override;
	Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	void finalize() override;
	// The frame loop: MainLoop::init, then Main::iteration until it asks to
	// stop, the force-quit flag is set or a termination signal arrived, then
	// MainLoop::finish.
	void run();

	MainLoop *get_main_loop() const override { return main_loop; }
	void delete_main_loop() override;
	void set_force_quit(bool p_quit) { force_quit = p_quit; }
	bool is_force_quit() const { return force_quit; }
	void set_mouse_grab(bool p_grab) { grab = p_grab; }
	bool is_mouse_grab_enabled() const { return grab; }
	int get_video_driver_index() const { return video_driver_index; }

	bool can_draw() const override { return false; }
	VideoMode get_video_mode(int p_screen = 0) const override;
	void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override;

	PowerState get_power_state() override;
	int get_power_seconds_left() override;
	int get_power_percent_left() override;

	void disable_crash_handler() override { crash_handler.disable(); }
	bool is_disable_crash_handler() const override { return crash_handler.is_disabled(); }

	~OS_Server() override;
};
