/*
 * Checks NodePath from text to names and subnames and back to text, then the operations that
 * derive other paths from a parsed one. The larger tests are tables that pair an input with the
 * exact text expected, so a change in parsing shows up as a different string. Error reports are
 * read from captured stderr, so a capture has to begin before the call that fails.
 */
#include "core/node_path.h"

#include <gtest/gtest.h>

namespace {
struct PathCase {
	const char *text; // input text
	bool absolute;
	std::vector<const char *> names;
	std::vector<const char *> subnames;
	const char *back; // operator String of the parsed path
};

// A failed ASSERT_EQ returns from this helper alone: it keeps the loop from indexing past the end,
// and the caller still runs its other checks.
void expect_names(const Vector<StringName> &p_got, const std::vector<const char *> &p_want, const char *p_text) {
	ASSERT_EQ(p_got.size(), int(p_want.size())) << p_text;
	for (size_t i = 0; i < p_want.size(); i++) {
		EXPECT_TRUE(p_got[int(i)] == p_want[i]) << p_text << " #" << i;
	}
}
} // namespace

TEST(NodePath, ParsesNamesAndSubnames) {
	const PathCase cases[] = {
		{ "a/b:c:d", false, { "a", "b" }, { "c", "d" }, "a/b:c:d" },
		{ "/root", true, { "root" }, {}, "/root" },
		{ ":x", false, {}, { "x" }, ":x" },
		{ "a//b/", false, { "a", "b" }, {}, "a/b" },
		{ "../Player/./Sprite", false, { "..", "Player", ".", "Sprite" }, {}, "../Player/./Sprite" },
		{ "/", true, {}, {}, "/" },
		{ "a:b:", false, { "a" }, { "b" }, "a:b" },
		{ "node:", false, { "node" }, {}, "node" },
	};
	for (const PathCase &c : cases) {
		NodePath np(c.text);
		EXPECT_EQ(np.is_absolute(), c.absolute) << c.text;
		expect_names(np.get_names(), c.names, c.text);
		expect_names(np.get_subnames(), c.subnames, c.text);
		EXPECT_TRUE(String(np) == c.back) << c.text;
		// Even "/", with no names and no subnames, counts as non-empty.
		EXPECT_FALSE(np.is_empty()) << c.text;
	}
	EXPECT_TRUE(NodePath("a/b:c:d").get_concatenated_subnames() == "c:d");
}

TEST(NodePath, EmptyAndInvalidTextsGiveTheEmptyPath) {
	testing::internal::CaptureStderr();
	// A gap between two colons rejects the whole path with a report, whereas the trailing colon in
	// "a:b:" is simply dropped.
	NodePath inner_empty("a::b");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_TRUE(inner_empty.is_empty());
	EXPECT_NE(err.find("Method/Function Failed."), std::string::npos);

	EXPECT_TRUE(NodePath("").is_empty());
	EXPECT_TRUE(NodePath(":").is_empty());
	testing::internal::CaptureStderr();
	EXPECT_TRUE(NodePath().get_concatenated_subnames().empty());
	err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Condition ' !data ' is true. returned: StringName()"), std::string::npos);
}

TEST(NodePath, PropertyPathAndSimplify) {
	// The names are joined into the first subname, a and b giving "a/b", and the result is
	// relative.
	NodePath prop = NodePath("/a/b:c").get_as_property_path();
	EXPECT_TRUE(String(prop) == ":a/b:c");
	EXPECT_FALSE(prop.is_absolute());
	EXPECT_TRUE(String(NodePath(":x").get_as_property_path()) == ":x");

	// In "a/b/../../.." two of the ".." cancel b and a; the third has nothing left to cancel and
	// stays.
	const char *simplify_cases[][2] = {
		{ "./a/./b", "a/b" },
		{ "a/../b", "b" },
		{ "a/..", "." },
		{ "../../a", "../../a" },
		{ "a/b/../../..", ".." },
		{ ".", "." },
		{ "/root/./x/../y:p", "/root/y:p" },
	};
	for (auto &c : simplify_cases) {
		EXPECT_TRUE(String(NodePath(c[0]).simplified()) == c[1]) << c[0] << " gave " << String(NodePath(c[0]).simplified()).utf8().get_data();
	}
	NodePath rel("a/b");
	rel.prepend_period();
	EXPECT_TRUE(String(rel) == "./a/b");
	// A path that already starts with a period is left as it is.
	rel.prepend_period();
	EXPECT_TRUE(String(rel) == "./a/b");
}

TEST(NodePath, RelativePathBetweenAbsolutePaths) {
	const char *cases[][3] = {
		{ "/root/a/b", "/root/c", "../../c" },
		{ "/root/a", "/root/a/b/c:x", "b/c:x" },
		{ "/root/a", "/root/a", "." },
	};
	// From /root/a/b to /root/c only root is shared: two steps up leave b and a, then c is
	// appended. Subnames of the target are kept.
	for (auto &c : cases) {
		EXPECT_TRUE(String(NodePath(c[0]).rel_path_to(NodePath(c[1]))) == c[2]) << c[0] << " -> " << c[1];
	}
}

TEST(NodePath, EqualityAndHash) {
	NodePath a("/root/x:p");
	NodePath b(String("/root/") + "x:p");
	EXPECT_TRUE(a == b);
	EXPECT_EQ(a.hash(), b.hash());
	EXPECT_EQ(a.hash(), 1u ^ StringName("root").hash() ^ StringName("x").hash() ^ StringName("p").hash());
	EXPECT_TRUE(a != NodePath("root/x:p"));
	EXPECT_TRUE(a != NodePath("/root/x"));
	EXPECT_TRUE(a != NodePath());
	EXPECT_TRUE(NodePath() == NodePath(""));
	NodePath shared = a;
	a.simplify(); // acts on the shared data; hash cache must be refreshed
	EXPECT_EQ(shared.hash(), a.hash());
}
