// Native directory and file access.

#include "os_test_util.h"

#include "core/os/dir_access.h"
#include "core/os/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs directory and file operations on real files in a temporary directory, checking results
// through the engine classes and also through std::filesystem and read_file. The directory test
// keeps one DirAccess throughout and its steps build on each other: entries created early are
// listed, copied, renamed and removed later, and relative paths follow its current directory. The
// file test writes and reads back through one handle, then tries opens that must fail and checks
// their error codes.
TEST(DirAccess, ListCreateRenameCopyRemove) {
	TestOS t;
	TempDir dir;
	Error err;
	std::unique_ptr<DirAccess> da(DirAccess::open(String(dir.str().c_str()), &err));
	ASSERT_TRUE(da) << err;
	EXPECT_EQ(da->make_dir_recursive("a/b/c"), OK);
	EXPECT_TRUE(fs::is_directory(dir.path / "a/b/c"));
	EXPECT_EQ(da->make_dir("a"), ERR_ALREADY_EXISTS);
	write_file(dir.path / "file.txt", "data");
	write_file(dir.path / ".hidden", "");

	EXPECT_EQ(da->list_dir_begin(), OK);
	std::vector<std::pair<std::string, bool>> entries;
	// An empty name ends the listing. The current_is_* calls describe the entry get_next just
	// returned, so they must run before the next one.
	for (String name = da->get_next(); !name.empty(); name = da->get_next()) {
		entries.push_back({ str(name), da->current_is_dir() });
		EXPECT_EQ(da->current_is_hidden(), name.begins_with("."));
	}
	da->list_dir_end();
	// Listing order is up to the file system, so sort before comparing.
	std::sort(entries.begin(), entries.end());
	EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{ { ".hidden", false }, { "a", true }, { "file.txt", false } }));

	EXPECT_TRUE(da->file_exists("file.txt"));
	EXPECT_FALSE(da->file_exists("a"));
	EXPECT_TRUE(da->dir_exists("a/b"));
	EXPECT_EQ(da->copy("file.txt", "a/copy.txt"), OK);
	EXPECT_EQ(read_file(dir.path / "a/copy.txt"), "data");
	EXPECT_EQ(da->rename("a/copy.txt", "moved.txt"), OK);
	EXPECT_EQ(read_file(dir.path / "moved.txt"), "data");
	EXPECT_EQ(da->remove("moved.txt"), OK);
	EXPECT_EQ(da->remove("a"), FAILED); // not empty
	EXPECT_EQ(da->change_dir("a/b"), OK);
	EXPECT_EQ(str(da->get_current_dir()), fs::canonical(dir.path / "a/b").string());
	EXPECT_EQ(da->change_dir("missing"), ERR_INVALID_PARAMETER);
	// The failed change above left the current directory at a/b, so ".." leads to a.
	EXPECT_EQ(da->change_dir(".."), OK);
	EXPECT_EQ(str(da->get_current_dir()), fs::canonical(dir.path / "a").string());
}

TEST(FileAccess, ReadSeekAndEof) {
	TestOS t;
	TempDir dir;
	String path = String((dir.path / "f.bin").string().c_str());
	Error err;
	FileAccess *f = FileAccess::open(path, FileAccess::WRITE_READ, &err);
	ASSERT_NE(f, nullptr);
	const uint8_t bytes[] = { 10, 20, 30, 40 };
	f->store_buffer(bytes, 4);
	EXPECT_EQ(f->get_len(), 4u);
	f->seek(1);
	EXPECT_EQ(f->get_8(), 20);
	EXPECT_EQ(f->get_position(), 2u);
	uint8_t buf[8] = {};
	// From position 2 only 30 and 40 remain, so asking for 8 bytes returns 2 and sets the
	// end-of-file flag.
	EXPECT_EQ(f->get_buffer(buf, 8), 2u);
	EXPECT_EQ(buf[1], 40);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	// Offset -1 from the end is byte 3, the 40; seeking also clears the end-of-file flag.
	f->seek_end(-1);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 40);
	EXPECT_EQ(str(f->get_path()), str(path));
	delete f;

	EXPECT_EQ(FileAccess::open(String((dir.path / "none").string().c_str()), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	EXPECT_EQ(FileAccess::open(String(dir.str().c_str()), FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	EXPECT_GT(FileAccess::get_modified_time(path), 0u);
}

} // namespace
