// A text resource save or dependency rename whose bytes do not all reach
// the disk fails and leaves the target as it was.

#include "resources_test_util.h"

namespace {

TEST_F(ResourcesTest, TextSavesKeepTheTargetWhenWritesAreLost) {
	const std::string old_text = "[ox_resource type=\"TestResource\" format=2]\n\n[ext_resource path=\"res://old.tres\" type=\"TestResource\" id=1]\n\n[resource]\nchild = ExtResource( 1 )\n";
	write("old.tres", "[ox_resource type=\"TestResource\" format=2]\n\n[resource]\n");
	write("kept.tres", old_text);
	Ref<TestResource> res = memnew(TestResource);
	std::unordered_map<String, String, StringHasher> renames;
	renames["res://old.tres"] = "res://new.tres";
	{
		// The text fits the stream's buffer: only the final flush finds the limit.
		FileSizeLimit cap(8);
		EXPECT_NE(ResourceSaver::save("res://kept.tres", res), OK);
		EXPECT_NE(ResourceLoader::rename_dependencies("res://kept.tres", renames), OK);
	}
	EXPECT_EQ(read("kept.tres"), old_text);
	for (const auto &entry : std::filesystem::directory_iterator(project.path)) {
		EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
	}
}

} // namespace
