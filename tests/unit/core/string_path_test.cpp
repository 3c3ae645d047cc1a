#include "core/ustring.h"
#include "string_test_helpers.h"

#include <gtest/gtest.h>

using string_test::u8;

namespace {

struct PathCase {
	const char *path; // the input
	const char *expected; // the result
};

TEST(StringPath, SimplifyPath) {
	const PathCase cases[] = {
		{ "res://a/./b/../c", "res://a/c" },
		{ "a//b", "a/b" },
		{ "a///b////c", "a/b/c" },
		{ "user://x/../../y", "user://y" }, // a ".." with nothing before it goes
		{ "local://a\\b", "local://a/b" },
		{ "/a/b/../c/", "/a/c/" },
		{ "\\a\\b", "\\a/b" }, // the leading separator is kept as written
		{ "C:/x/./y", "C:/x/y" },
		{ "C:\\x\\..\\y", "C:\\y" },
		{ "../a", "a" },
		{ "./a/.", "a" },
		{ "a/..", "" },
		{ "res://", "res://" },
		{ "", "" },
	};
	for (const PathCase &c : cases) {
		EXPECT_EQ(u8(String(c.path).simplify_path()), c.expected) << c.path;
	}
}

TEST(StringPath, BaseDirFileBasenameExtension) {
	struct SplitCase {
		const char *path; // the input
		const char *base_dir; // result of get_base_dir
		const char *file; // result of get_file
		const char *basename; // result of get_basename
		const char *extension; // result of get_extension
	};
	const SplitCase cases[] = {
		{ "res://a/b.png", "res://a", "b.png", "res://a/b", "png" },
		{ "res://b.png", "res://", "b.png", "res://b", "png" },
		{ "/x", "/", "x", "/x", "" },
		{ "/a/b.c/d", "/a/b.c", "d", "/a/b.c/d", "" },
		{ "a/b/c.tar.gz", "a/b", "c.tar.gz", "a/b/c.tar", "gz" },
		{ "file", "", "file", "file", "" },
		{ "C:/a/b.txt", "C:/a", "b.txt", "C:/a/b", "txt" },
		{ "C:\\b.txt", "C:\\", "b.txt", "C:\\b", "txt" },
		{ "user://dir/", "user://dir", "", "user://dir/", "" },
		{ "res://.hidden", "res://", ".hidden", "res://", "hidden" },
		{ "", "", "", "", "" },
	};
	for (const SplitCase &c : cases) {
		String p(c.path);
		EXPECT_EQ(u8(p.get_base_dir()), c.base_dir) << c.path;
		EXPECT_EQ(u8(p.get_file()), c.file) << c.path;
		EXPECT_EQ(u8(p.get_basename()), c.basename) << c.path;
		EXPECT_EQ(u8(p.get_extension()), c.extension) << c.path;
	}
}

TEST(StringPath, AbsoluteRelativeAndResource) {
	const char *absolute[] = { "res://a", "user://", "/a", "\\a", "C:/a", "C:\\a", "http://x/y" };
	for (const char *p : absolute) {
		EXPECT_TRUE(String(p).is_abs_path()) << p;
		EXPECT_FALSE(String(p).is_rel_path()) << p;
	}
	const char *relative[] = { "a/b", "", "a", "../x", "a/b:/c", ":/x" };
	for (const char *p : relative) {
		EXPECT_FALSE(String(p).is_abs_path()) << p;
		EXPECT_TRUE(String(p).is_rel_path()) << p;
	}
	EXPECT_TRUE(String("res://a.tres").is_resource_file());
	EXPECT_FALSE(String("res://a.tscn::3").is_resource_file());
	EXPECT_FALSE(String("user://a.tres").is_resource_file());
}

TEST(StringPath, PlusFile) {
	struct JoinCase {
		const char *base; // the directory
		const char *file; // what is appended
		const char *expected; // the result
	};
	const JoinCase cases[] = {
		{ "res://a", "b.png", "res://a/b.png" },
		{ "res://", "b.png", "res://b.png" },
		{ "a/", "/b", "a/b" },
		{ "/a", "/b", "/a/b" },
		{ "", "b", "b" },
		{ "/home/u", ".config", "/home/u/.config" },
	};
	for (const JoinCase &c : cases) {
		EXPECT_EQ(u8(String(c.base).plus_file(c.file)), c.expected) << c.base << " + " << c.file;
	}
}

TEST(StringPath, RelativePaths) {
	struct RelCase {
		const char *from; // the starting directory
		const char *to; // the target
		const char *expected; // the result
	};
	const RelCase dirs[] = {
		{ "res://a/b", "res://a/c", "../c/" },
		{ "res://a", "res://a/b/c", "b/c/" },
		{ "res://a/b/", "res://a/b", "./" },
		{ "res://a/b", "res://", "../../" },
		{ "res://a/./b", "res://a/x/../c", "../c/" },
		{ "/x/y", "/x/z/w", "../z/w/" },
		{ "a/b", "a/c", "../c/" },
		{ "C:\\a\\b", "C:/a/c", "../c/" },
		{ "res://a", "user://a", "user://a" }, // no relative path: unchanged
		{ "res://a", "b/c", "b/c" },
		{ "../a", "b", "b" }, // above an unknown start
	};
	for (const RelCase &c : dirs) {
		EXPECT_EQ(u8(String(c.from).path_to(c.to)), c.expected) << c.from << " -> " << c.to;
	}
	const RelCase files[] = {
		{ "res://a", "res://a/c/d.png", "c/d.png" },
		{ "res://a/b", "res://a/d.png", "../d.png" },
		{ "res://a", "res://a/d.png", "d.png" },
		{ "res://a", "user://d.png", "user://d.png" },
	};
	for (const RelCase &c : files) {
		EXPECT_EQ(u8(String(c.from).path_to_file(c.to)), c.expected) << c.from << " -> " << c.to;
	}
}

} // namespace
