// Data, config and cache paths, the user data directory, safe directory
// names, the locale and the executable path.

#include "os_test_util.h"

#include "core/os/dir_access.h"
#include "core/os/file_access.h"

#include <gtest/gtest.h>

namespace {

struct EnvCase {
	const char *xdg; // value of the XDG variable, null for unset
	const char *home; // value of HOME, null for unset
	const char *config; // value of XDG_CONFIG_HOME, null for unset
	const char *expected; // the resulting path
};

// The fallback order is the specific XDG variable, then HOME plus a suffix, then XDG_CONFIG_HOME
// without a suffix, and finally ".". With only XDG_CONFIG_HOME=/cfg set, the data path is
// therefore "/cfg" itself.
TEST(Paths, DataConfigCacheFromEnvironment) {
	TestOS t;
	const EnvCase data_cases[] = {
		{ "/xdg/data", "/home/u", nullptr, "/xdg/data" },
		{ "", "/home/u", nullptr, "" }, // set but empty counts as set
		{ nullptr, "/home/u", nullptr, "/home/u/.local/share" },
		{ nullptr, nullptr, "/cfg", "/cfg" },
		{ nullptr, nullptr, nullptr, "." },
	};
	for (const EnvCase &c : data_cases) {
		// A null entry unsets the variable while an empty string sets it to nothing, so the table
		// can tell the two states apart whatever the caller's environment holds.
		ScopedEnv xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home), cfg("XDG_CONFIG_HOME", c.config);
		EXPECT_EQ(str(t.os.get_data_path()), c.expected) << (c.xdg ? c.xdg : "(unset)");
	}
	// The third row has an empty XDG_CONFIG_HOME and no HOME, and expects "" rather than ".":
	// being set decides the choice, not having content.
	const EnvCase cache_cases[] = {
		{ "/xdg/cache", "/home/u", nullptr, "/xdg/cache" },
		{ nullptr, "/home/u", nullptr, "/home/u/.cache" },
		{ nullptr, nullptr, "", "" },
		{ nullptr, nullptr, nullptr, "." },
	};
	for (const EnvCase &c : cache_cases) {
		ScopedEnv xdg("XDG_CACHE_HOME", c.xdg), home("HOME", c.home), cfg("XDG_CONFIG_HOME", c.config);
		EXPECT_EQ(str(t.os.get_cache_path()), c.expected);
	}
	ScopedEnv cfg("XDG_CONFIG_HOME", nullptr), home("HOME", "/home/u");
	EXPECT_EQ(str(t.os.get_config_path()), "/home/u/.config");
}

struct UserDirCase {
	const char *name; // application name
	bool use_custom; // use the custom directory name
	const char *custom; // custom directory name
	const char *expected; // the user data directory
};

// A blank name gives the resource path, even when a custom directory is requested. Otherwise the
// custom name sits directly under the data path, and an empty custom name falls back to the
// application name there: "Game" gives /data/Game, not /data/oxbow/app_userdata/Game.
TEST(Paths, UserDataDirRule) {
	TestOS t;
	ScopedEnv xdg("XDG_DATA_HOME", "/data");
	const UserDirCase cases[] = {
		{ "", false, "", "/project" },
		{ "  ", true, "x", "/project" },
		{ "My Game", false, "", "/data/oxbow/app_userdata/My Game" },
		{ "a/b:c", false, "", "/data/oxbow/app_userdata/a-b-c" },
		{ "Game", true, "", "/data/Game" },
		{ "Game", true, "studio/game", "/data/studio/game" },
		{ "Game", true, "../escape", "/data/-/escape" },
	};
	for (const UserDirCase &c : cases) {
		UserDataDirSettings s;
		s.app_name = c.name;
		s.use_custom_user_dir = c.use_custom;
		s.custom_user_dir_name = c.custom;
		s.resource_path = "/project";
		EXPECT_EQ(str(t.os.get_user_data_dir_for(s)), c.expected) << c.name;
	}
	// With HOME and the XDG variables missing, the directory is relative to the working directory.
	ScopedEnv no_xdg("XDG_DATA_HOME", nullptr), no_home("HOME", nullptr), no_cfg("XDG_CONFIG_HOME", nullptr);
	UserDataDirSettings s;
	s.app_name = "G";
	EXPECT_EQ(str(t.os.get_user_data_dir_for(s)), "./oxbow/app_userdata/G");
}

TEST(Paths, SafeDirName) {
	TestOS t;
	EXPECT_EQ(str(t.os.get_safe_dir_name("???")), "---");
	// Outer spaces are stripped, and the nine separators between the ten letters each become one
	// dash.
	EXPECT_EQ(str(t.os.get_safe_dir_name("  a:b*c?d\"e<f>g|h/i\\j  ")), "a-b-c-d-e-f-g-h-i-j");
	// With true as second argument a slash stays a separator, a backslash turns into one, and a
	// ".." component collapses to a single dash, so the name cannot climb upwards.
	EXPECT_EQ(str(t.os.get_safe_dir_name("a/../b", true)), "a/-/b");
	EXPECT_EQ(str(t.os.get_safe_dir_name("a\\b", true)), "a/b");
}

TEST(Paths, EnsureUserDataDirAndUserPaths) {
	TestOS t;
	EXPECT_EQ(str(t.os.get_user_data_dir()), t.user_dir().string());
	// The directory has to exist before the write below, which opens a file directly inside it.
	t.os._ensure_user_data_dir();
	EXPECT_TRUE(std::filesystem::is_directory(t.user_dir()));

	Error err;
	FileAccess *f = FileAccess::open("user://save.dat", FileAccess::WRITE, &err);
	ASSERT_NE(f, nullptr);
	const uint8_t bytes[] = { 1, 2, 3 };
	f->store_buffer(bytes, 3);
	f->store_8(4);
	// Deleting the access object closes the file, so the four bytes are on disk before read_file
	// opens it by its real path.
	delete f;
	EXPECT_EQ(read_file(t.user_dir() / "save.dat"), std::string("\x01\x02\x03\x04"));
	EXPECT_TRUE(FileAccess::exists("user://save.dat"));
	EXPECT_FALSE(FileAccess::exists("user://missing.dat"));
}

TEST(Paths, LocaleFromLang) {
	TestOS t;
	const std::pair<const char *, const char *> cases[] = {
		{ "de_DE.UTF-8", "de_DE" },
		{ "fr_FR", "fr_FR" },
		{ nullptr, "en" },
	};
	for (const auto &[lang, expected] : cases) {
		ScopedEnv env("LANG", lang);
		EXPECT_EQ(str(t.os.get_locale()), expected);
	}
}

TEST(Paths, EnvironmentAndExecutable) {
	TestOS t;
	ScopedEnv set("OXBOW_TEST_VAR", "value é");
	ScopedEnv unset("OXBOW_TEST_UNSET", nullptr);
	EXPECT_TRUE(t.os.has_environment("OXBOW_TEST_VAR"));
	EXPECT_EQ(t.os.get_environment("OXBOW_TEST_VAR"), String::utf8("value é"));
	EXPECT_FALSE(t.os.has_environment("OXBOW_TEST_UNSET"));
	EXPECT_EQ(str(t.os.get_environment("OXBOW_TEST_UNSET")), "");
	// Ties the test to its executable's name: a binary whose name does not end in "unit_os" fails
	// here.
	EXPECT_TRUE(t.os.get_executable_path().ends_with("unit_os"));
	EXPECT_EQ(t.os.set_cwd("/nonexistent/dir"), ERR_CANT_OPEN);
}

TEST(Paths, DynamicLibraries) {
	TestOS t;
	void *lib = nullptr;
	ASSERT_EQ(t.os.open_dynamic_library("libm.so.6", lib), OK);
	void *symbol = nullptr;
	EXPECT_EQ(t.os.get_dynamic_library_symbol_handle(lib, "cos", symbol), OK);
	EXPECT_NE(symbol, nullptr);
	// The final true makes a missing symbol tolerable: the error code still comes back, but
	// nothing is logged, as the next check confirms. That check must stay ahead of the failing
	// open below, which does log.
	EXPECT_EQ(t.os.get_dynamic_library_symbol_handle(lib, "no_such_symbol_here", symbol, true), ERR_CANT_RESOLVE);
	EXPECT_EQ(t.capture->err, "");
	EXPECT_EQ(t.os.close_dynamic_library(lib), OK);
	EXPECT_EQ(t.os.open_dynamic_library("/nonexistent/libnothing.so", lib), ERR_CANT_OPEN);
	EXPECT_NE(t.capture->err.find("Can't open dynamic library: /nonexistent/libnothing.so"), std::string::npos);
}

TEST(Paths, HeadlessAnswers) {
	TestOS t;
	EXPECT_EQ(str(t.os.get_name()), "Server");
	EXPECT_TRUE(t.os.has_feature("Server"));
	EXPECT_TRUE(t.os.has_feature("x86_64"));
	EXPECT_TRUE(t.os.has_feature("pc"));
	EXPECT_FALSE(t.os.has_feature("mobile"));
	EXPECT_EQ(t.os.get_video_driver_count(), 1);
	EXPECT_STREQ(t.os.get_video_driver_name(0), "Dummy");
	EXPECT_STREQ(t.os.get_audio_driver_name(0), "Dummy");
	EXPECT_FALSE(t.os.can_draw());
	// TestOS runs initialize_core but not initialize, so this size is the default mode and not a
	// requested one.
	EXPECT_EQ(t.os.get_video_mode().width, 1024);
	EXPECT_EQ(t.os.get_video_mode().height, 600);
	EXPECT_EQ(t.os.get_screen_dpi(), 72);
	EXPECT_EQ(t.os.get_low_processor_usage_mode_sleep_usec(), 10000);
	EXPECT_EQ(t.os.get_render_thread_mode(), OS::RENDER_THREAD_SAFE);
	EXPECT_EQ(t.os.get_exit_code(), 0);
	EXPECT_GT(t.os.get_processor_count(), 0);
	EXPECT_EQ(t.os.get_process_id(), getpid());
}

} // namespace
