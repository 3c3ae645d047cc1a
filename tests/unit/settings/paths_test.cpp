// Converting between native paths and "res://" or "user://" paths.

#include "settings_test_util.h"

namespace {

class PathsTest : public SettingsTest {
protected:
	void SetUp() override {
		SettingsTest::SetUp();
		std::filesystem::create_directories(project.path / "sub" / "deeper");
		write_file(project.path / "project.oxbow", "");
		ASSERT_EQ(settings->setup(project_string(), ""), OK);
	}
};

struct PathCase {
	std::string path; // input; "@" stands for the project directory
	std::string expected; // output; "@" as above
};

// Text after the sign is kept, so "@data" becomes a sibling whose name merely begins like the
// project directory's.
std::string expand(const std::string &p_text, const std::string &p_root) {
	std::string out;
	for (char c : p_text) {
		out += c == '@' ? p_root : std::string(1, c);
	}
	return out;
}

TEST_F(PathsTest, Localize) {
	// The relative cases depend on this directory; it is restored at the end of the scope.
	ScopedCwd cwd(project.path / "sub");
	const PathCase cases[] = {
		{ "res://a/../b//c", "res://b/c" },
		{ "user://x/./y", "user://x/y" },
		{ "/elsewhere/../x", "/x" },
		{ "@", "res://" },
		{ "@/", "res://" },
		{ "@/sub", "res://sub" },
		{ "@/sub/deeper/../file.txt", "res://sub/file.txt" },
		{ "@/missing/dir/file.txt", "res://missing/dir/file.txt" },
		{ "@\\sub\\deeper", "res://sub/deeper" },
		// Only a whole directory name matches the project directory.
		{ "@data/x", "@data/x" },
		{ "@data", "@data" },
		// Relative paths start in the working directory ("sub").
		{ "deeper", "res://sub/deeper" },
		{ "deeper/new.txt", "res://sub/deeper/new.txt" },
		{ "new.txt", "res://new.txt" },
	};
	std::string root = project_dir();
	for (const PathCase &c : cases) {
		String path = String::utf8(expand(c.path, root).c_str());
		EXPECT_EQ(str(settings->localize_path(path)), expand(c.expected, root)) << c.path;
	}
}

TEST_F(PathsTest, Globalize) {
	std::string root = project_dir();
	std::string user = str(os.get_user_data_dir());
	const PathCase cases[] = {
		{ "res://a/b.txt", root + "/a/b.txt" },
		{ "res://", root + "/" },
		{ "user://save.dat", user + "/save.dat" },
		{ "/abs/path", "/abs/path" },
		{ "relative", "relative" },
	};
	for (const PathCase &c : cases) {
		EXPECT_EQ(str(settings->globalize_path(String::utf8(c.path.c_str()))), c.expected) << c.path;
	}
}

TEST_F(SettingsTest, PathsWithoutAProject) {
	EXPECT_EQ(str(settings->localize_path("/some/where")), "/some/where");
	EXPECT_EQ(str(settings->globalize_path("res://a")), "a");
}

} // namespace
