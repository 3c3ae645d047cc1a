// The script-facing directory object: listings of a native folder and of a
// mounted pack, making, copying, renaming and removing, and paths that try
// to leave the project folder.

#include "../os/os_test_util.h"

#include "core/bind/core_bind_file.h"
#include "core/io/file_access_pack.h"
#include "core/io/pck_packer.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace {

// The tests build their paths with std::filesystem while _Directory takes String; the bytes of the
// path are read as UTF-8.
String native(const fs::path &p_path) {
	return String::utf8(p_path.string().c_str());
}

// Every entry of a listing, with whether it is a directory, in order.
std::vector<std::pair<std::string, bool>> listing(_Directory &p_dir, bool p_skip_navigational, bool p_skip_hidden) {
	std::vector<std::pair<std::string, bool>> entries;
	EXPECT_EQ(p_dir.list_dir_begin(p_skip_navigational, p_skip_hidden), OK);
	// current_is_dir describes the entry that get_next returned last, so it is asked before the
	// next step. An empty name ends the listing, and the limit of 20 turns a listing that never
	// ends into a failed comparison instead of a hang.
	for (String name = p_dir.get_next(); !name.empty() && entries.size() < 20; name = p_dir.get_next()) {
		entries.emplace_back(str(name), p_dir.current_is_dir());
	}
	p_dir.list_dir_end();
	return entries;
}

// The listing with the navigational entries first and the rest sorted.
std::vector<std::pair<std::string, bool>> sorted_listing(_Directory &p_dir, bool p_skip_navigational, bool p_skip_hidden) {
	std::vector<std::pair<std::string, bool>> entries = listing(p_dir, p_skip_navigational, p_skip_hidden);
	// The first two entries are taken to be "." and ".." and keep the order in which they came, so
	// a listing that puts them elsewhere still fails. The rest is sorted because a file system
	// promises no order.
	size_t first = p_skip_navigational ? 0 : 2;
	// With fewer than two entries begin() + 2 would lie past the end. The short list is returned
	// as it is and fails the caller's comparison.
	if (entries.size() >= first) {
		std::sort(entries.begin() + first, entries.end());
	}
	return entries;
}

typedef std::vector<std::pair<std::string, bool>> Entries;

// GoogleTest builds a new fixture for each test, so files, settings and captured errors do not
// carry over from one test to another.
class Directories : public ::testing::Test {
protected:
	TestOS t; // OS and settings
	TempDir dir; // the folder the tests work in
};

TEST_F(Directories, NativeFolder) {
	fs::create_directories(dir.path / "sub");
	write_file(dir.path / "a.txt", "alpha");
	write_file(dir.path / ".hidden", "h");
	write_file(dir.path / "sub" / "b.txt", "b");
	Ref<_Directory> d = memnew(_Directory);
	ASSERT_EQ(d->open(native(dir.path)), OK);
	// The temporary folder may be reached through a symbolic link, so the expected path is
	// resolved first.
	EXPECT_EQ(str(d->get_current_dir()), fs::canonical(dir.path).string());

	// The rows follow byte order: "." sorts before letters, which puts ".hidden" ahead of "a.txt".
	EXPECT_EQ(sorted_listing(*d.ptr(), false, false), Entries({ { ".", true }, { "..", true }, { ".hidden", false }, { "a.txt", false }, { "sub", true } }));
	EXPECT_EQ(sorted_listing(*d.ptr(), true, false), Entries({ { ".hidden", false }, { "a.txt", false }, { "sub", true } }));
	EXPECT_EQ(sorted_listing(*d.ptr(), true, true), Entries({ { "a.txt", false }, { "sub", true } }));

	EXPECT_EQ(d->make_dir_recursive("x/y/z"), OK);
	EXPECT_TRUE(d->dir_exists("x/y/z"));
	// Folders that are already there are no error for make_dir_recursive, while make_dir reports
	// them.
	EXPECT_EQ(d->make_dir_recursive("x/y"), OK);
	EXPECT_EQ(d->make_dir("x"), ERR_ALREADY_EXISTS);
	EXPECT_EQ(d->copy("a.txt", "x/y/z/copy.txt"), OK);
	EXPECT_EQ(read_file(dir.path / "x" / "y" / "z" / "copy.txt"), "alpha");
	EXPECT_EQ(d->copy("missing", "x/never"), ERR_FILE_NOT_FOUND);
	// Both paths are relative to the opened folder, not to each other, so the file lands beside
	// a.txt.
	EXPECT_EQ(d->rename("x/y/z/copy.txt", "moved.txt"), OK);
	EXPECT_TRUE(d->file_exists("moved.txt"));
	EXPECT_FALSE(d->file_exists("x/y/z/copy.txt"));
	// Each check answers for its own kind: a folder is not a file, and a file is not a folder.
	EXPECT_FALSE(d->file_exists("sub"));
	EXPECT_FALSE(d->dir_exists("a.txt"));
	EXPECT_NE(d->remove("x"), OK); // not empty
	EXPECT_EQ(d->remove("moved.txt"), OK);
	// remove also takes folders, provided they are empty. "x" still held "y" when it was refused
	// above.
	EXPECT_EQ(d->remove("x/y/z"), OK);
	EXPECT_FALSE(d->dir_exists("x/y/z"));
	EXPECT_FALSE(fs::exists(dir.path / "moved.txt"));

	EXPECT_EQ(d->change_dir("sub"), OK);
	EXPECT_TRUE(d->file_exists("b.txt"));
	// A failed change must leave the current folder alone, which the next line checks.
	EXPECT_EQ(d->change_dir("missing"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(str(d->get_current_dir()), (fs::canonical(dir.path) / "sub").string());
	EXPECT_GT(d->get_space_left(), 0u);
	EXPECT_EQ(d->get_drive_count(), 0);
	// Cleared so that the search below sees just the message of this get_drive call. With a drive
	// count of 0 even index 0 is out of range.
	t.capture->err.clear();
	EXPECT_EQ(str(d->get_drive(0)), "");
	EXPECT_NE(t.capture->err.find("Index p_drive=0 out of size (get_drive_count()=0)"), std::string::npos) << t.capture->err;
	EXPECT_EQ(d->open(native(dir.path / "missing")), ERR_INVALID_PARAMETER);
}

TEST_F(Directories, MountedPack) {
	// The keys are the paths inside the pack. The sources on disk are named src0, src1 and src2,
	// so a packed name cannot come from the source by accident.
	std::map<std::string, std::string> files = { { "res://top.txt", "top" }, { "res://data/x.bin", "xx" }, { "res://data/deep/y", "y" } };
	Ref<PCKPacker> packer = memnew(PCKPacker);
	String pack = native(dir.path / "game.pck");
	ASSERT_EQ(packer->pck_start(pack, 16), OK);
	int n = 0;
	for (const auto &[packed, content] : files) {
		fs::path src = dir.path / ("src" + std::to_string(n++));
		write_file(src, content);
		ASSERT_EQ(packer->add_file(String::utf8(packed.c_str()), native(src)), OK);
	}
	// flush has to succeed before the finished pack is mounted below.
	ASSERT_EQ(packer->flush(), OK);
	PackedData packs;
	ASSERT_EQ(packs.add_pack(pack), OK);

	Ref<_Directory> d = memnew(_Directory);
	ASSERT_EQ(d->open("res://data"), OK);
	EXPECT_EQ(str(d->get_current_dir()), "res://data");
	// The plain listing is used here, without sorting, so a pack must give its entries in a fixed
	// order. "deep" was never added by itself: it exists because a packed file lies below it.
	EXPECT_EQ(listing(*d.ptr(), false, true), Entries({ { ".", true }, { "..", true }, { "deep", true }, { "x.bin", false } }));
	EXPECT_EQ(listing(*d.ptr(), true, false), Entries({ { "deep", true }, { "x.bin", false } }));
	EXPECT_TRUE(d->file_exists("x.bin"));
	EXPECT_TRUE(d->dir_exists("deep"));
	EXPECT_FALSE(d->file_exists("deep"));
	// A mounted pack cannot be changed: making and removing are refused, and no space is left in
	// it.
	EXPECT_EQ(d->make_dir("new"), ERR_UNAVAILABLE);
	EXPECT_EQ(d->remove("x.bin"), ERR_UNAVAILABLE);
	EXPECT_EQ(d->get_space_left(), 0u);
	// Copying out of the pack reads the packed bytes.
	EXPECT_EQ(d->copy("x.bin", native(dir.path / "out.bin")), OK);
	EXPECT_EQ(read_file(dir.path / "out.bin"), "xx");
	EXPECT_EQ(d->change_dir("../.."), OK); // the root is as far as it goes
	EXPECT_EQ(str(d->get_current_dir()), "res://");
	EXPECT_EQ(listing(*d.ptr(), true, false), Entries({ { "data", true }, { "top.txt", false } }));
}

TEST_F(Directories, ProjectPathsStayInside) {
	fs::create_directories(dir.path / "project" / "sub");
	write_file(dir.path / "project" / "project.oxbow", "config_version=4\n");
	write_file(dir.path / "outside.txt", "secret");
	ASSERT_EQ(t.settings->setup(native(dir.path / "project"), ""), OK);

	Ref<_Directory> d = memnew(_Directory);
	ASSERT_EQ(d->open("res://"), OK);
	EXPECT_EQ(str(d->get_current_dir()), "res://");
	EXPECT_EQ(d->open("res://.."), ERR_FILE_BAD_PATH);
	// This path ends in the project folder again but leaves it on the way, and that is enough to
	// refuse it. Checking the final place alone would let it pass.
	EXPECT_EQ(d->open("res://sub/../../project"), ERR_FILE_BAD_PATH);
	EXPECT_EQ(d->change_dir(".."), ERR_FILE_BAD_PATH);
	EXPECT_EQ(str(d->get_current_dir()), "res://");
	EXPECT_EQ(d->change_dir("sub"), OK);
	EXPECT_EQ(str(d->get_current_dir()), "res://sub");
	EXPECT_FALSE(d->file_exists("../../outside.txt"));
	EXPECT_EQ(d->copy("../../outside.txt", "stolen.txt"), ERR_FILE_BAD_PATH);
	EXPECT_EQ(d->make_dir("../../evil"), ERR_FILE_BAD_PATH);
	EXPECT_EQ(d->make_dir_recursive("res://../evil"), ERR_FILE_BAD_PATH);
	// The source is inside the project and exists; the target alone makes the call fail.
	EXPECT_EQ(d->rename("../project.oxbow", "../../moved"), ERR_FILE_BAD_PATH);
	EXPECT_EQ(d->remove("../../outside.txt"), ERR_FILE_BAD_PATH);
	// Looks at the disk itself, because an error code does not prove that nothing was moved,
	// removed or made.
	EXPECT_TRUE(fs::exists(dir.path / "outside.txt"));
	EXPECT_FALSE(fs::exists(dir.path / "evil"));
	// Inside the project folder the same steps are fine.
	EXPECT_TRUE(d->file_exists("../project.oxbow"));
	EXPECT_EQ(d->change_dir(".."), OK);
	EXPECT_EQ(str(d->get_current_dir()), "res://");

	Ref<_File> f = memnew(_File);
	// The file object follows the same rule: a path may go up as long as it stays below the root.
	EXPECT_EQ(f->open("res://../outside.txt", _File::READ), ERR_FILE_BAD_PATH);
	EXPECT_EQ(f->open("res://sub/../project.oxbow", _File::READ), OK);

	// The user folder is made first, so the open below finds a real folder.
	fs::create_directories(t.user_dir());
	ASSERT_EQ(d->open("user://"), OK);
	EXPECT_EQ(str(d->get_current_dir()), "user://");
}

} // namespace
