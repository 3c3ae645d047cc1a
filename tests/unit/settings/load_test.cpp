// Finding the project and reading its settings: feature-tag variants,
// override files, format versions and the upward search.

#include "settings_test_util.h"

namespace {

// Writes small project files into a temporary directory, points a ProjectSettings registry at them
// and checks the resulting values, errors and order. The fixture adds one helper that writes a
// file below the project directory and one that runs setup on a chosen directory, with or without
// the upward search. Tests that load more than once call reset_settings in between, so that no
// value is left over from the earlier load. Message checks read the captured error text, which
// take_errors empties each time.
class LoadTest : public SettingsTest {
protected:
	void write(const std::filesystem::path &p_relative, const std::string &p_text) {
		std::filesystem::create_directories((project.path / p_relative).parent_path());
		write_file(project.path / p_relative, p_text);
	}
	Error setup(const std::filesystem::path &p_dir, bool p_upwards = false) {
		// The empty second argument means no main pack is named. The result is returned rather
		// than asserted, so tests can expect failures too.
		return settings->setup(String::utf8(p_dir.c_str()), "", p_upwards);
	}
};

TEST_F(LoadTest, FeatureTagVariants) {
	// The section name is put in front of each key, so the first entry under [physics] becomes
	// "physics/common/physics_fps". The part after the dot is a feature tag, and keys above the
	// first section get no prefix.
	write("project.oxbow",
			"config_version=4\n"
			"_custom_features=\"mine, other\"\n"
			"[physics]\n"
			"common/physics_fps=60\n"
			"common/physics_fps.Server=30\n"
			"[run]\n"
			"main_scene.Server=\"res://server.tscn\"\n"
			"main_scene.nosuchtag=\"res://other.tscn\"\n"
			"[x]\n"
			"debug_only.debug=1\n"
			"release_only.release=2\n"
			"custom.mine=3\n"
			"both.Server=4\n"
			"both.pc=5\n");
	ASSERT_EQ(setup(project.path), OK);
	EXPECT_TRUE(settings->has_custom_feature("mine"));
	// The list is split at commas without trimming, so the second feature keeps its leading space.
	EXPECT_TRUE(settings->has_custom_feature(" other"));
	EXPECT_EQ(int64_t(settings->get_setting("physics/common/physics_fps")), 30);
	EXPECT_EQ(str(settings->get_setting("run/main_scene")), "res://server.tscn");
	// The debug tag is not active here, so no plain "x/debug_only" appears. The release tag is
	// active, and "x/release_only" can be read although the file has no untagged entry for it.
	EXPECT_FALSE(settings->has_setting("x/debug_only"));
	EXPECT_EQ(int64_t(settings->get_setting("x/release_only")), 2);
	EXPECT_EQ(int64_t(settings->get_setting("x/custom")), 3);
	// The variant applied last wins.
	EXPECT_EQ(int64_t(settings->get_setting("x/both")), 5);

	// A missing key warns and reads as null.
	take_errors();
	EXPECT_EQ(settings->get_setting("x/debug_only").get_type(), Variant::NIL);
	EXPECT_NE(take_errors().find("Property not found: x/debug_only"), std::string::npos);

	// Declaring a setting afterwards returns the project's variant, and only
	// a value that differs from the default is saved.
	EXPECT_EQ(int64_t(_GLOBAL_DEF("physics/common/physics_fps", 60)), 30);
	// The plain key still stores 60, equal to the declared default, even though reading it gives
	// 30; the differing value belongs to the tagged key.
	EXPECT_FALSE(settings->property_can_revert("physics/common/physics_fps"));
	EXPECT_TRUE(settings->property_can_revert("physics/common/physics_fps.Server"));

	// With overrides off the plain key reads 60 again, which shows that a variant redirects the
	// read and does not overwrite the stored value.
	settings->set_disable_feature_overrides(true);
	EXPECT_EQ(int64_t(settings->get_setting("physics/common/physics_fps")), 60);
}

TEST_F(LoadTest, OverrideFiles) {
	// Three layers: the project file, then override.cfg beside it, then the file named by the
	// setting. "two" goes from 2 to 20 in the second layer, and "three" from 30 to 300 in the
	// third.
	write("project.oxbow",
			"[a]\n"
			"one=1\n"
			"two=2\n"
			"[application]\n"
			"config/project_settings_override=\"" + (project.path / "extra.cfg").string() + "\"\n");
	write("override.cfg", "[a]\ntwo=20\nthree=30\n");
	write("extra.cfg", "[a]\nthree=300\n");
	ASSERT_EQ(setup(project.path), OK);
	EXPECT_EQ(int64_t(settings->get_setting("a/one")), 1);
	EXPECT_EQ(int64_t(settings->get_setting("a/two")), 20);
	EXPECT_EQ(int64_t(settings->get_setting("a/three")), 300);
}

TEST_F(LoadTest, TextFileChoiceAndErrors) {
	// Text wins over binary; a bad text file is not replaced by the binary one.
	write("project.binary", "ECFG" + std::string(4, '\0'));
	// Vector2 needs two numbers, so parsing fails on the second line.
	write("project.oxbow", "[a]\nb=Vector2( 1 )\n");
	EXPECT_EQ(setup(project.path), ERR_PARSE_ERROR);
	std::string errors = take_errors();
	std::string path = project_dir() + "/project.oxbow";
	EXPECT_NE(errors.find("Error parsing " + path + " at line 2: Expected 2 arguments for constructor File might be corrupted."), std::string::npos) << errors;
	// The number 43 is the ERR_PARSE_ERROR that setup returned above.
	EXPECT_NE(errors.find("Couldn't load file '" + path + "', error code 43."), std::string::npos) << errors;

	reset_settings();
	write("project.oxbow", "config_version=5\n[a]\nb=1\n");
	EXPECT_EQ(setup(project.path), ERR_FILE_CANT_OPEN);
	EXPECT_NE(take_errors().find("Condition ' config_version > CONFIG_VERSION ' is true. returned: ERR_FILE_CANT_OPEN"), std::string::npos);
	// The version is checked before any value is kept, so the refused file leaves nothing behind.
	EXPECT_FALSE(settings->has_setting("a/b"));
}

TEST_F(LoadTest, OldInputSettingsAreConverted) {
	// In a version 3 file an array under [input] turns into a dictionary with a deadzone of 0.5
	// and the old array as its events. The plain 7 is not an array and stays as it is.
	write("project.oxbow", "config_version=3\n[input]\nmove=[ 1, 2 ]\nplain=7\n");
	ASSERT_EQ(setup(project.path), OK);
	Dictionary move = settings->get_setting("input/move");
	EXPECT_EQ(double(move["deadzone"]), 0.5);
	EXPECT_EQ(Array(move["events"]).size(), 2);
	EXPECT_EQ(int64_t(settings->get_setting("input/plain")), 7);
	EXPECT_FALSE(settings->has_setting("config_version"));

	reset_settings();
	// The same array in a version 4 file is already in current form and must not be converted.
	write("project.oxbow", "config_version=4\n[input]\nmove=[ 1, 2 ]\n");
	ASSERT_EQ(setup(project.path), OK);
	EXPECT_EQ(settings->get_setting("input/move").get_type(), Variant::ARRAY);
}

TEST_F(LoadTest, UpwardSearch) {
	write("project.oxbow", "[a]\nb=1\n");
	std::filesystem::create_directories(project.path / "x" / "y" / "z");
	std::filesystem::path deep = project.path / "x" / "y" / "z";

	// Without the upward search only the given directory is examined. It still becomes the
	// resource path, with symbolic links resolved.
	EXPECT_EQ(setup(deep), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(str(settings->get_resource_path()), std::filesystem::canonical(deep).string());

	reset_settings();
	// The search climbs from "z" through "y" and "x" to the project, and the resource path becomes
	// the directory where the file was found.
	ASSERT_EQ(setup(deep, true), OK);
	EXPECT_EQ(str(settings->get_resource_path()), project_dir());
	EXPECT_EQ(int64_t(settings->get_setting("a/b")), 1);

	// With no project anywhere above, the search stops at the root.
	TempDir empty;
	reset_settings();
	EXPECT_EQ(setup(empty.path, true), ERR_FILE_NOT_FOUND);
	// After a failed search the resource path is the starting directory, not the root where the
	// search ended.
	EXPECT_EQ(str(settings->get_resource_path()), std::filesystem::canonical(empty.path).string());
}

TEST_F(LoadTest, MissingProjectDirectory) {
	// Even with a project in the working directory, a directory that does
	// not exist finds nothing.
	write("project.oxbow", "[a]\nb=1\n");
	ScopedCwd cwd(project.path);
	EXPECT_EQ(setup(project.path / "missing", true), ERR_FILE_NOT_FOUND);
	EXPECT_FALSE(settings->has_setting("a/b"));
}

TEST_F(LoadTest, MainPackNeedsPacks) {
	// A main pack named by the caller has to open; setup reports the failure and does not go on
	// without it.
	EXPECT_EQ(settings->setup(project_string(), "game.pck"), ERR_CANT_OPEN);
	EXPECT_NE(take_errors().find("Condition ' !ok ' is true. returned: ERR_CANT_OPEN"), std::string::npos);
}

TEST_F(LoadTest, OrderAndPropertyList) {
	write("project.oxbow", "[b]\nlate=1\n[a]\nlater=2\n[input]\naction=3\n");
	ASSERT_EQ(setup(project.path), OK);
	// Settings from the file take late orders in file order.
	EXPECT_GE(settings->get_order("b/late"), ProjectSettings::NO_BUILTIN_ORDER_BASE);
	// Orders follow the position in the file, not the alphabet, so [b] comes before [a].
	EXPECT_EQ(settings->get_order("a/later"), settings->get_order("b/late") + 1);
	EXPECT_EQ(settings->get_order("application/config/name"), 0);
	// The compression setting has the highest built-in order, so the next setting to be declared
	// takes the number after it.
	int declared = settings->get_order("compression/formats/gzip/compression_level") + 1;
	_GLOBAL_DEF("a/later", 0, true);
	// Declaring the setting a second time must not move it or use up another number.
	_GLOBAL_DEF("a/later", 0);
	EXPECT_EQ(settings->get_order("a/later"), declared);
	EXPECT_EQ(settings->get_order("x/none"), -1);
	EXPECT_NE(take_errors().find("Condition ' !props.has(p_name) ' is true. returned: -1"), std::string::npos);

	settings->set_restart_if_changed("b/late", true);
	// The object's own entries (class categories, "script") have no "/".
	Vector<PropertyInfo> all;
	settings->get_property_list(&all);
	Vector<PropertyInfo> list;
	for (const PropertyInfo &info : all) {
		if (info.name.find("/") != -1) {
			list.push_back(info);
		}
	}
	// The checks below index from the end of the list, down to size() - 3.
	ASSERT_GE(list.size(), 3);
	EXPECT_EQ(str(list[0].name), "application/config/name");
	// The list is sorted by order: "a/later" joined the declared settings above, so it now comes
	// before "b/late", although the file has them the other way round.
	EXPECT_EQ(str(list[list.size() - 3].name), "a/later");
	EXPECT_EQ(str(list[list.size() - 2].name), "b/late");
	EXPECT_EQ(list[list.size() - 2].usage, uint32_t(PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_RESTART_IF_CHANGED));
	EXPECT_EQ(str(list[list.size() - 1].name), "input/action");
	// Settings under "input/" are stored but lack the editor flag that "b/late" has.
	EXPECT_EQ(list[list.size() - 1].usage, uint32_t(PROPERTY_USAGE_STORAGE));
	for (const PropertyInfo &info : list) {
		if (info.name == "application/run/main_scene") {
			EXPECT_EQ(info.hint, PROPERTY_HINT_FILE);
			EXPECT_EQ(str(info.hint_string), "*.tscn,*.scn,*.res");
		}
	}
}

} // namespace
