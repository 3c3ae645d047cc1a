// Headless start and stop, the silent audio driver and the power reading.

#include "os_test_util.h"

#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_driver_manager.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Takes a headless OS through initialize and finalize, then checks the dummy audio driver's buffer
// size and the battery reading. Starting is expected to create the user data directory and an
// audio driver, and finalizing to leave no current driver. The power test rewrites supply files in
// a temporary directory and queries the same reader after each change.
TEST(Server, InitializeAndFinalize) {
	TestOS t;
	EXPECT_FALSE(fs::exists(t.user_dir()));
	OS::VideoMode mode;
	mode.width = 640;
	EXPECT_EQ(t.os.initialize(mode, 0, 0), OK);
	EXPECT_TRUE(fs::is_directory(t.user_dir()));
	EXPECT_EQ(t.os.get_video_mode().width, 640);
	ASSERT_NE(AudioDriverManager::get_current(), nullptr);
	EXPECT_EQ(AudioDriverManager::get_current()->get_buffer_frames(), 512);
	EXPECT_EQ(t.os.get_main_loop(), nullptr);
	t.os.finalize();
	EXPECT_EQ(AudioDriverManager::get_current(), nullptr);
}

TEST(Server, AudioBufferIsNearestPowerOfTwo) {
	// At 44100 Hz, 15 ms is about 661 frames, nearer to 512 than to 1024, while 20 ms is 882 and
	// goes up to 1024.
	const int cases[][2] = { { 15, 512 }, { 1, 32 }, { 10, 512 }, { 20, 1024 }, { 0, 1 } };
	for (const auto &c : cases) {
		EXPECT_EQ(AudioDriverDummy::buffer_frames_for(c[0], 44100), c[1]) << c[0];
	}
}

// Replaces just the files listed, so a later call can change a battery's status and keep its other
// values.
void write_supply(const fs::path &p_root, const char *p_name, std::initializer_list<std::pair<const char *, const char *>> p_files) {
	fs::create_directories(p_root / p_name);
	for (const auto &[file, text] : p_files) {
		write_file(p_root / p_name / file, std::string(text) + "\n");
	}
}

TEST(Server, PowerStateFromSupplyFiles) {
	TempDir root;
	PowerX11 power(String(root.str().c_str()));
	EXPECT_EQ(power.get_power_state(), OS::POWERSTATE_UNKNOWN);

	write_supply(root.path, "AC", { { "type", "Mains" }, { "online", "1" } });
	EXPECT_EQ(power.get_power_state(), OS::POWERSTATE_NO_BATTERY);

	write_supply(root.path, "BAT0", { { "type", "Battery" }, { "present", "1" }, { "status", "Discharging" }, { "capacity", "57" }, { "energy_now", "20000000" }, { "power_now", "10000000" } });
	EXPECT_EQ(power.get_power_state(), OS::POWERSTATE_ON_BATTERY);
	EXPECT_EQ(power.get_power_percent_left(), 57);
	// 20000000 divided by 10000000 is 2 hours, or 7200 seconds.
	EXPECT_EQ(power.get_power_seconds_left(), 7200);

	write_supply(root.path, "BAT0", { { "status", "Charging" } });
	EXPECT_EQ(power.get_power_state(), OS::POWERSTATE_CHARGING);
	EXPECT_EQ(power.get_power_seconds_left(), -1);
	write_supply(root.path, "BAT0", { { "status", "Full" } });
	EXPECT_EQ(power.get_power_state(), OS::POWERSTATE_CHARGED);
}

} // namespace
