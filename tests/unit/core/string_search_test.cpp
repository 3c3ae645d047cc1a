/*
 * Checks how String searches, matches wild cards, and is cut up and joined again, mostly by
 * running tables of inputs with their expected results. The table loops stream the inputs into the
 * failure message, so a failing row can be told from its neighbours. One test draws random strings
 * instead and compares the answers with a slow reference search. Where a result is text it goes
 * through u8, and lists go through pieces, so both compare as plain UTF-8. The tests share no
 * state and can run in any order.
 */
#include "core/ustring.h"
#include "string_test_helpers.h"

#include <gtest/gtest.h>

#include <random>

using string_test::pieces;
using string_test::u8;

namespace {

// Used by the forward and the backward table, which read from differently. For find it is the
// lowest start allowed, and -1 finds nothing; for rfind it is the highest start allowed, and -1
// means anywhere.
struct FindCase {
	const char *text; // the text searched
	const char *what; // the pattern
	int from; // the start argument
	int expected; // the position found
};

TEST(StringSearch, FindTable) {
	// In the row "aaab" / "aab" the attempt at 0 fails on its third character, and the match at 1
	// overlaps characters already compared, so a search that skips past them would miss it.
	const FindCase cases[] = {
		{ "hello world", "o", 0, 4 },
		{ "hello world", "o", 5, 7 },
		{ "hello world", "world", 0, 6 },
		{ "hello world", "world", 7, -1 },
		{ "hello world", "xyz", 0, -1 },
		{ "hello", "", 0, -1 }, // an empty pattern is never found
		{ "", "a", 0, -1 },
		{ "abc", "abc", 0, 0 },
		{ "abc", "abcd", 0, -1 },
		{ "abc", "c", 2, 2 },
		{ "abc", "c", 3, -1 },
		{ "abc", "a", -1, -1 }, // out of range
		{ "abc", "a", 99, -1 },
		{ "aaab", "aab", 0, 1 },
	};
	for (const FindCase &c : cases) {
		EXPECT_EQ(String(c.text).find(String(c.what), c.from), c.expected) << c.text << " / " << c.what << " @" << c.from;
		// The same rows go through the overload for plain C strings, which must give the same
		// answers as the String one.
		EXPECT_EQ(String(c.text).find(c.what, c.from), c.expected) << c.text << " / " << c.what;
	}
}

TEST(StringSearch, RfindTable) {
	// The start argument limits where a match begins, not where it ends: "o" from 6 passes over
	// the one at 7 and gives 4, and "world" from 5 gives -1 because it begins at 6.
	const FindCase cases[] = {
		{ "hello world", "o", -1, 7 },
		{ "hello world", "o", 6, 4 },
		{ "hello world", "o", 7, 7 },
		{ "hello world", "o", 99, 7 }, // beyond the last start: anywhere
		{ "hello world", "hello", 0, 0 },
		{ "hello world", "world", 5, -1 },
		{ "abcabc", "abc", -1, 3 },
		{ "abc", "", -1, -1 },
		{ "", "a", -1, -1 },
		{ "ab", "abc", -1, -1 },
	};
	for (const FindCase &c : cases) {
		EXPECT_EQ(String(c.text).rfind(c.what, c.from), c.expected) << c.text << " / " << c.what << " @" << c.from;
	}
	EXPECT_EQ(String("a.b.c").find_last("."), 3);
}

TEST(StringSearch, CaseInsensitiveFinds) {
	EXPECT_EQ(String("Hello World").findn("WORLD"), 6);
	// Starting at 5 passes the "o" at 4, so the next one, at 7, is found.
	EXPECT_EQ(String("Hello World").findn("o", 5), 7);
	EXPECT_EQ(String("Hello World").findn("xyz"), -1);
	EXPECT_EQ(String("ABCabc").rfindn("abc"), 3);
	// The later match begins at 3, beyond the highest start of 2, so the one at 0 is left.
	EXPECT_EQ(String("ABCabc").rfindn("abc", 2), 0);
	// Long patterns take the table-driven path.
	String text = String("xx") + "The Quick Brown Fox Jumps" + "yy";
	// The 25-character pattern occurs once, behind "xx" and before "yy", so both directions must
	// give 2 and neither can succeed by looking at the ends alone.
	EXPECT_EQ(text.findn("the quick brown fox jumps"), 2);
	EXPECT_EQ(text.rfindn("THE QUICK BROWN FOX JUMPS"), 2);
}

// Short and long patterns use different search methods; both must agree with
// a plain position-by-position comparison, forwards and backwards.
TEST(StringSearch, FindAgreesWithBruteForce) {
	// With a fixed seed mt19937 gives the same numbers on every platform, so a failing round can
	// be repeated. Adding or reordering draws changes all the strings after them.
	std::mt19937 rng(12345);
	auto random_text = [&rng](int p_len) {
		String s;
		for (int i = 0; i < p_len; i++) {
			// Two letters are enough to make near misses and overlapping matches frequent, which
			// is where skipping searches go wrong.
			s += CharType('a' + rng() % 2);
		}
		return s;
	};
	for (int round = 0; round < 400; round++) {
		// Lengths run from 0 to 79 for the text and 1 to 30 for the pattern, and the start from 0
		// to 39. That covers patterns longer than the text and starts beyond its end, but leaves
		// out the empty pattern and negative starts, which the tables check.
		String text = random_text(int(rng() % 80));
		String pat = random_text(1 + int(rng() % 30));
		int from = int(rng() % 40);
		int expect_first = -1;
		int expect_last = -1;
		// The last start tried is the text length minus the pattern length. With a longer pattern
		// the loop body never runs and both expectations stay -1.
		for (int i = 0; i + pat.length() <= text.length(); i++) {
			if (text.substr(i, pat.length()) == pat) {
				// The first match at or after from is kept, while expect_last is overwritten until
				// matches pass from. For "ababab", "ab" and from 1 the matches are 0, 2 and 4,
				// giving 2 forwards and 0 backwards.
				if (expect_first < 0 && i >= from) {
					expect_first = i;
				}
				if (i <= from) {
					expect_last = i;
				}
			}
		}
		EXPECT_EQ(text.find(pat, from), expect_first) << u8(text) << " / " << u8(pat);
		EXPECT_EQ(text.rfind(pat, from), expect_last) << u8(text) << " / " << u8(pat);
	}
}

TEST(StringSearch, FindCharAndFindmk) {
	EXPECT_EQ(String("a,b;c").find_char(';'), 3);
	EXPECT_EQ(String("a,b;c").find_char(',', 2), -1);
	EXPECT_EQ(String("a,b;c").find_char(',', -1), -1);

	// The empty key must never match, or the search in "abc" below would not give -1.
	Vector<String> keys = { ";", ",", "" };
	// Starts at a value no call can produce, so the checks prove that findmk wrote the index of
	// the matching key.
	int key = 99;
	EXPECT_EQ(String("a,b;c").findmk(keys, 0, &key), 1);
	EXPECT_EQ(key, 1);
	EXPECT_EQ(String("a,b;c").findmk(keys, 2, &key), 3);
	EXPECT_EQ(key, 0);
	EXPECT_EQ(String("abc").findmk(keys, 0, &key), -1);
	EXPECT_EQ(key, -1);
	// On a tie the earlier key wins.
	Vector<String> overlapping = { "ab", "abc" };
	EXPECT_EQ(String("xabc").findmk(overlapping, 0, &key), 1);
	EXPECT_EQ(key, 0);
}

TEST(StringSearch, PrefixSuffixAndEnclosure) {
	String s("res://icon.png");
	EXPECT_TRUE(s.begins_with("res://"));
	EXPECT_TRUE(s.begins_with(String("res")));
	// An empty prefix is accepted, although find never finds an empty pattern.
	EXPECT_TRUE(s.begins_with(""));
	EXPECT_FALSE(s.begins_with("res://icon.png.import"));
	EXPECT_FALSE(String("").begins_with("a"));
	EXPECT_TRUE(s.ends_with(".png"));
	EXPECT_FALSE(s.ends_with(".jpg"));
	EXPECT_FALSE(String("g").ends_with("png"));

	EXPECT_TRUE(String("\"x\"").is_quoted());
	EXPECT_TRUE(String("'x'").is_quoted());
	EXPECT_TRUE(String("\"\"").is_quoted());
	EXPECT_FALSE(String("\"").is_quoted()); // one quote encloses nothing
	EXPECT_FALSE(String("\"x'").is_quoted());
	EXPECT_TRUE(String("**bold**").is_enclosed_in("**"));
	// The opening and closing marks may not share characters: two marks of two need at least four,
	// and here there are three.
	EXPECT_FALSE(String("***").is_enclosed_in("**"));

	// The characters must appear in order but may have gaps between them. "aec" fails because
	// nothing after the "e" is a "c".
	EXPECT_TRUE(String("ace").is_subsequence_of("abcde"));
	EXPECT_FALSE(String("aec").is_subsequence_of("abcde"));
	EXPECT_TRUE(String("").is_subsequence_of(""));
	EXPECT_FALSE(String("ACE").is_subsequence_of("abcde"));
	EXPECT_TRUE(String("ACE").is_subsequence_ofi("abcde"));
}

struct MatchCase {
	const char *text; // the text
	const char *pattern; // the wild-card pattern
	bool match; // result of match
	bool matchn; // result of matchn
};

TEST(StringSearch, WildcardTable) {
	// A star takes any run, even an empty one, while "?" takes exactly one character. In "abcbc" /
	// "a*bc" the first "bc" leaves text over, so the star has to grow until the second one ends
	// the text.
	const MatchCase cases[] = {
		{ "", "", true, true },
		{ "", "*", true, true },
		{ "", "?", false, false },
		{ "a", "", false, false },
		{ "abc", "abc", true, true },
		{ "abc", "ABC", false, true },
		{ "abc", "a?c", true, true },
		{ "abc", "a*", true, true },
		{ "abc", "*c", true, true },
		{ "abc", "*b*", true, true },
		{ "abc", "*d*", false, false },
		{ "abc", "a*b*c*", true, true },
		{ "abc", "??", false, false },
		{ "abc", "???", true, true },
		{ "abcbc", "a*bc", true, true },
		{ "mississippi", "m*iss*ppi", true, true },
		{ "mississippi", "m*iss*ppx", false, false },
		{ "Node.tscn", "*.TSCN", false, true },
		{ "ab", "a**b", true, true },
	};
	for (const MatchCase &c : cases) {
		EXPECT_EQ(String(c.text).match(c.pattern), c.match) << c.text << " ~ " << c.pattern;
		EXPECT_EQ(String(c.text).matchn(c.pattern), c.matchn) << c.text << " ~ " << c.pattern;
	}
}

// Patterns that make naive backtracking explode must still finish.
TEST(StringSearch, WildcardPathologicalPatterns) {
	String many_a;
	for (int i = 0; i < 4000; i++) {
		many_a += 'a';
	}
	String stars;
	for (int i = 0; i < 30; i++) {
		stars += "*a";
	}
	// The text holds no "b", so a matcher that retries every star would go through all ways of
	// placing 30 letters among 4000 before giving up. No time is measured; such a matcher shows as
	// a test that does not end.
	EXPECT_FALSE(many_a.match(stars + "*b"));
	EXPECT_TRUE(many_a.match(stars + "*"));
	EXPECT_TRUE((many_a + "b").matchn(stars + "*B"));
}

TEST(StringSearch, OrdAt) {
	EXPECT_EQ(String("AB").ord_at(1), 'B');
	EXPECT_EQ(String("AB").ord_at(2), 0); // out of range: reported, not fatal
	EXPECT_EQ(String("AB").ord_at(-1), 0);
	EXPECT_EQ(String().ord_at(0), 0);
}

struct SliceCase {
	int from; // first character
	int chars; // how many (negative: to the end)
	const char *expected; // the result
};

TEST(StringSlice, SubstrLeftRight) {
	const String s("abcdef");
	// A count past the end is cut short, so { 4, 10 } gives "ef". A start of -1 gives nothing
	// instead of counting from the end, and a start equal to the length gives an empty string.
	const SliceCase cases[] = {
		{ 0, -1, "abcdef" },
		{ 2, 3, "cde" },
		{ 4, 10, "ef" },
		{ 2, -5, "cdef" },
		{ 6, 1, "" },
		{ -1, 2, "" },
		{ 1, 0, "" },
	};
	for (const SliceCase &c : cases) {
		EXPECT_EQ(u8(s.substr(c.from, c.chars)), c.expected) << c.from << "," << c.chars;
	}
	EXPECT_EQ(u8(s.left(2)), "ab");
	EXPECT_EQ(u8(s.left(0)), "");
	EXPECT_EQ(u8(s.left(-3)), "");
	EXPECT_EQ(u8(s.left(99)), "abcdef");
	// The argument of right is the position to start from, not a number of characters: position 4
	// of "abcdef" leaves "ef", and 6 leaves nothing.
	EXPECT_EQ(u8(s.right(4)), "ef");
	EXPECT_EQ(u8(s.right(0)), "abcdef");
	EXPECT_EQ(u8(s.right(-2)), "abcdef");
	EXPECT_EQ(u8(s.right(6)), "");
	EXPECT_EQ(u8(String().substr(0, 1)), "");
}

TEST(StringSlice, GetSlice) {
	const String s("a,,b,c");
	// Indexes 4 and 5 lie past the last piece and give the same empty string as the real empty
	// piece at 1. Only get_slice_count tells the two apart.
	const char *expected[] = { "a", "", "b", "c", "", "" };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(u8(s.get_slice(",", i)), expected[i]) << i;
		EXPECT_EQ(u8(s.get_slicec(',', i)), expected[i]) << i;
	}
	EXPECT_EQ(u8(s.get_slice(",", -1)), "");
	EXPECT_EQ(u8(s.get_slicec(',', -1)), "");
	EXPECT_EQ(s.get_slice_count(","), 4);
	EXPECT_EQ(u8(String("a::b::c").get_slice("::", 2)), "c");
	EXPECT_EQ(String("a::b::c").get_slice_count("::"), 3);
	// Without the delimiter (or with an empty one) the text is one piece.
	EXPECT_EQ(u8(String("abc").get_slice(";", 0)), "abc");
	EXPECT_EQ(u8(String("abc").get_slice(";", 1)), "");
	EXPECT_EQ(u8(String("abc").get_slice("", 0)), "abc");
	EXPECT_EQ(String("abc").get_slice_count(""), 1);
}

struct SplitCase {
	const char *text; // the input
	const char *delimiter; // where to split
	bool allow_empty; // keep empty pieces
	int maxsplit; // most splits made (0: no limit)
	const char *split; // pieces of split
	const char *rsplit; // pieces of rsplit
};

TEST(StringSlice, SplitAndRsplitTable) {
	// Dropped empty pieces do not use up maxsplit: ",a,b,c" with one split still gives [a]|[b,c].
	// In "aaa" the delimiter "aa" is found at 0 from the left but at 1 from the right, so the
	// empty piece changes sides. An expected "" means no pieces at all, while "[]" is one empty
	// piece.
	const SplitCase cases[] = {
		{ "a,,b", ",", false, 0, "[a]|[b]", "[a]|[b]" },
		{ "a,,b", ",", true, 0, "[a]|[]|[b]", "[a]|[]|[b]" },
		{ "a,b,c", ",", true, 1, "[a]|[b,c]", "[a,b]|[c]" },
		{ "a,b,c", ",", true, 2, "[a]|[b]|[c]", "[a]|[b]|[c]" },
		{ "a,b,c", ",", true, 5, "[a]|[b]|[c]", "[a]|[b]|[c]" },
		{ ",a,b,c", ",", false, 1, "[a]|[b,c]", "[,a,b]|[c]" },
		{ "a,b,", ",", true, 0, "[a]|[b]|[]", "[a]|[b]|[]" },
		{ "a,b,", ",", false, 2, "[a]|[b]", "[a]|[b]" },
		{ ",", ",", true, 0, "[]|[]", "[]|[]" },
		{ ",", ",", false, 0, "", "" },
		{ "", ",", true, 0, "[]", "[]" },
		{ "", ",", false, 0, "", "" },
		{ "abc", "", true, 0, "[abc]", "[abc]" },
		{ "a, b, c", ", ", true, 0, "[a]|[b]|[c]", "[a]|[b]|[c]" },
		{ "aaa", "aa", true, 0, "[]|[a]", "[a]|[]" },
	};
	for (const SplitCase &c : cases) {
		String s(c.text);
		EXPECT_EQ(pieces(s.split(c.delimiter, c.allow_empty, c.maxsplit)), c.split) << c.text << " " << c.allow_empty << " " << c.maxsplit;
		EXPECT_EQ(pieces(s.rsplit(c.delimiter, c.allow_empty, c.maxsplit)), c.rsplit) << c.text << " " << c.allow_empty << " " << c.maxsplit;
	}
}

TEST(StringSlice, SplitSpacesAndNumbers) {
	EXPECT_EQ(pieces(String("  one\ttwo \n three  ").split_spaces()), "[one]|[two]|[three]");
	EXPECT_EQ(pieces(String(" \t ").split_spaces()), "");

	Vector<float> floats = String("1.5,,-2,3e2").split_floats(",");
	ASSERT_EQ(floats.size(), 4);
	EXPECT_FLOAT_EQ(floats[0], 1.5f);
	// The empty piece is kept by default and reads as 0; with false, further down, it is dropped.
	EXPECT_FLOAT_EQ(floats[1], 0.0f);
	EXPECT_FLOAT_EQ(floats[2], -2.0f);
	EXPECT_FLOAT_EQ(floats[3], 300.0f);
	EXPECT_EQ(String("1.5,,-2").split_floats(",", false).size(), 2);

	Vector<int> ints = String("1,,-2,30").split_ints(",", false);
	ASSERT_EQ(ints.size(), 3);
	EXPECT_EQ(ints[0], 1);
	EXPECT_EQ(ints[1], -2);
	EXPECT_EQ(ints[2], 30);

	Vector<String> delimiters = { ",", " ", ";" };
	// Any of the delimiters ends a piece, so the comma and the space after "1" enclose an empty
	// one. The pieces are 1, empty, 2, 3, empty and 4, and the empty ones become 0.
	Vector<int> mk = String("1, 2;3,,4").split_ints_mk(delimiters);
	ASSERT_EQ(mk.size(), 6);
	EXPECT_EQ(mk[0], 1);
	EXPECT_EQ(mk[1], 0);
	EXPECT_EQ(mk[2], 2);
	EXPECT_EQ(mk[5], 4);
	EXPECT_EQ(String("1, 2;3,,4").split_ints_mk(delimiters, false).size(), 4);
	Vector<float> mkf = String("0.5 1.5").split_floats_mk(delimiters);
	ASSERT_EQ(mkf.size(), 2);
	EXPECT_FLOAT_EQ(mkf[1], 1.5f);
}

TEST(StringSlice, Join) {
	Vector<String> parts = { "a", "", "c" };
	// The String is the separator and the argument holds the parts. An empty part still gets a
	// separator on both sides.
	EXPECT_EQ(u8(String(", ").join(parts)), "a, , c");
	EXPECT_EQ(u8(String().join(parts)), "ac");
	EXPECT_EQ(u8(String(",").join(Vector<String>())), "");
	EXPECT_EQ(u8(String(",").join(Vector<String>{ "x" })), "x");
}

} // namespace
