/*
 * Checks the String operations that edit, trim, pad, restyle, wrap and quote text by comparing
 * exact results. The larger tests are tables run through one loop, where the values streamed after
 * an expectation name the row that failed. Many rows pin the handling of unusable arguments, for
 * which the text comes back unchanged. The tests share no state and can run in any order.
 */
#include "core/ustring.h"
#include "string_test_helpers.h"

#include <gtest/gtest.h>

#include <climits>

using string_test::u8;

namespace {

TEST(StringEdit, InsertAndErase) {
	struct InsertCase {
		int at; // insertion position
		const char *expected; // the result
	};
	// For a text of three characters the valid positions are 0 to 3, the last one appending; 4 and
	// -1 change nothing.
	const InsertCase inserts[] = { { 0, "XYabc" }, { 2, "abXYc" }, { 3, "abcXY" }, { 4, "abc" }, { -1, "abc" } };
	for (const InsertCase &c : inserts) {
		EXPECT_EQ(u8(String("abc").insert(c.at, "XY")), c.expected) << c.at;
	}
	EXPECT_EQ(u8(String().insert(0, "x")), "x");

	struct EraseCase {
		int pos; // first character removed
		int chars; // how many
		const char *expected; // the text afterwards
	};
	// A count that runs past the end is cut short, so erasing 99 from position 2 leaves "ab". A
	// position outside the text, or a count of zero or less, changes nothing.
	const EraseCase erases[] = {
		{ 1, 2, "ad" },
		{ 0, 4, "" },
		{ 2, 99, "ab" },
		{ 4, 1, "abcd" },
		{ -1, 1, "abcd" },
		{ 1, 0, "abcd" },
		{ 1, -3, "abcd" },
	};
	for (const EraseCase &c : erases) {
		String s("abcd");
		String shared = s;
		s.erase(c.pos, c.chars);
		EXPECT_EQ(u8(s), c.expected) << c.pos << "," << c.chars;
		EXPECT_EQ(u8(shared), "abcd"); // a copy is not touched
	}
	String all("ab");
	all.erase(0, 2);
	EXPECT_TRUE(all.empty());
	// The size must drop to 0 as well, so not even a terminator may remain.
	EXPECT_EQ(all.size(), 0);
}

struct ReplaceCase {
	const char *text; // the input
	const char *key; // what is replaced
	const char *with; // its replacement
	const char *replace; // result of replace
	const char *first; // result of replace_first
};

TEST(StringEdit, ReplaceTable) {
	// Matches are taken from the left and do not overlap: in "aaa" the first two characters become
	// "b" and the last "a" stays, giving "ba". An empty key matches nothing.
	const ReplaceCase cases[] = {
		{ "a-b-c", "-", "+", "a+b+c", "a+b-c" },
		{ "a-b-c", "-", "", "abc", "ab-c" },
		{ "a-b-c", "-", "<->", "a<->b<->c", "a<->b-c" },
		{ "aaa", "aa", "b", "ba", "ba" },
		{ "abc", "x", "y", "abc", "abc" },
		{ "abc", "", "y", "abc", "abc" },
		{ "", "a", "b", "", "" },
		{ "abc", "abc", "", "", "" },
		{ "xAbAb", "Ab", "-", "x--", "x-Ab" },
	};
	for (const ReplaceCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).replace(String(c.key), String(c.with))), c.replace) << c.text;
		// The same table runs through the overload taking C strings, which must agree with the
		// String one.
		EXPECT_EQ(u8(String(c.text).replace(c.key, c.with)), c.replace) << c.text;
		EXPECT_EQ(u8(String(c.text).replace_first(c.key, c.with)), c.first) << c.text;
	}
	EXPECT_EQ(u8(String("Hello HELLO hello").replacen("hello", "bye")), "bye bye bye");
	EXPECT_EQ(u8(String("abc").replacen("B", "")), "ac");
}

// A long key takes the table-driven search; the result must still be exact.
TEST(StringEdit, ReplaceLongKeyInRepetitiveText) {
	// The key is 40 times 'a' and then 'b'. Dropping its first character leaves 39, so the near
	// miss differs only in the length of its run, and the real match starts right after its 'b'. A
	// search that skips too far would lose that match.
	String key;
	String text;
	for (int i = 0; i < 40; i++) {
		key += 'a';
	}
	key += 'b';
	for (int i = 0; i < 3; i++) {
		text += key.substr(1) + key; // a near miss, then a match
	}
	String expected;
	for (int i = 0; i < 3; i++) {
		expected += key.substr(1) + "#";
	}
	EXPECT_EQ(u8(text.replace(key, "#")), u8(expected));
}

TEST(StringEdit, Trimming) {
	EXPECT_EQ(u8(String(" \t\n x y \r\n").strip_edges()), "x y");
	EXPECT_EQ(u8(String("  x  ").strip_edges(true, false)), "x  ");
	EXPECT_EQ(u8(String("  x  ").strip_edges(false, true)), "  x");
	EXPECT_EQ(u8(String(" \t ").strip_edges()), "");
	// Control characters go wherever they stand, while the space is kept.
	EXPECT_EQ(u8(String("a\tb\nc d\x1f").strip_escapes()), "abc d");

	// The argument is a set of characters, not a prefix: x, x and y are removed up to the first
	// 'a', and the later ones stay.
	EXPECT_EQ(u8(String("xxyabcyx").lstrip("xy")), "abcyx");
	EXPECT_EQ(u8(String("xxyabcyx").rstrip("xy")), "xxyabc");
	EXPECT_EQ(u8(String("xyx").lstrip("xy")), "");
	EXPECT_EQ(u8(String("abc").lstrip("")), "abc");
	// A long set of characters is searched differently from a short one.
	EXPECT_EQ(u8(String("0123456789abcdefghijXYZ").lstrip("jihgfedcba9876543210")), "XYZ");
	EXPECT_EQ(u8(String("XYZ0123456789abcdefghij").rstrip("jihgfedcba9876543210")), "XYZ");

	EXPECT_EQ(u8(String("res://a").trim_prefix("res://")), "a");
	EXPECT_EQ(u8(String("res://a").trim_prefix("user://")), "res://a");
	EXPECT_EQ(u8(String("a.tscn").trim_suffix(".tscn")), "a");
	// This suffix is as long as the whole text but differs from it, so nothing is cut.
	EXPECT_EQ(u8(String("a.tscn").trim_suffix(".scn.x")), "a.tscn");
	EXPECT_EQ(u8(String("ab").trim_suffix("ab")), "");
}

TEST(StringEdit, Padding) {
	EXPECT_EQ(u8(String("7").lpad(3)), "  7");
	EXPECT_EQ(u8(String("7").rpad(3, "-")), "7--");
	EXPECT_EQ(u8(String("abc").lpad(2)), "abc");
	// Three characters are missing and two copies of "ab" cover them, so the result is 5 long
	// although 4 was asked for.
	EXPECT_EQ(u8(String("7").lpad(4, "ab")), "abab7"); // whole copies of the fill
	EXPECT_EQ(u8(String("7").lpad(5, "")), "7");
	EXPECT_EQ(u8(String("7").lpad(-5)), "7");
	// An absurd length is refused with a report instead of being allocated.
	EXPECT_EQ(u8(String("7").lpad(INT_MAX, "xy")), "7");

	struct PadCase {
		const char *text; // the input
		int digits; // argument of both calls
		const char *zeros; // result of pad_zeros
		const char *decimals; // result of pad_decimals
	};
	// pad_zeros counts the digits before the point and puts zeros after a minus sign. pad_decimals
	// also shortens, without rounding: "123.456" with 2 becomes "123.45", and with 0 the point
	// goes too.
	const PadCase cases[] = {
		{ "5", 3, "005", "5.000" },
		{ "-5.25", 3, "-005.25", "-5.250" },
		{ "123.456", 2, "123.456", "123.45" },
		{ "1.5", 0, "1.5", "1" },
		{ ".5", 2, "00.5", ".50" },
		{ "abc", 2, "abc", "abc.00" },
		{ "", 2, "", ".00" },
		{ "7", -1, "7", "7" },
	};
	for (const PadCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).pad_zeros(c.digits)), c.zeros) << c.text << " " << c.digits;
		EXPECT_EQ(u8(String(c.text).pad_decimals(c.digits)), c.decimals) << c.text << " " << c.digits;
	}
}

TEST(StringEdit, CaseStyles) {
	struct StyleCase {
		const char *text; // the input
		const char *underscore; // result of camelcase_to_underscore
		const char *capitalized; // result of capitalize
	};
	// A run of capitals is split before its last one when a lower-case letter follows, so
	// "HTTPRequest" gives "http_request". After a digit the same holds: "get2Things" is split, but
	// "Node2D" is not. capitalize also drops the empty parts between underscores.
	const StyleCase cases[] = {
		{ "camelCaseName", "camel_case_name", "Camel Case Name" },
		{ "snake_case_name", "snake_case_name", "Snake Case Name" },
		{ "PascalCase", "pascal_case", "Pascal Case" },
		{ "HTTPRequest", "http_request", "Http Request" },
		{ "Node2D", "node2d", "Node2d" },
		{ "get2Things", "get2_things", "Get2 Things" },
		{ "already spaced", "already spaced", "Already Spaced" },
		{ "__private__x", "__private__x", "Private X" },
		{ "", "", "" },
	};
	for (const StyleCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).camelcase_to_underscore()), c.underscore) << c.text;
		EXPECT_EQ(u8(String(c.text).capitalize()), c.capitalized) << c.text;
	}
	// With false the words are still separated but keep their case.
	EXPECT_EQ(u8(String("camelCase").camelcase_to_underscore(false)), "camel_Case");
}

TEST(StringEdit, Dedent) {
	struct DedentCase {
		const char *text; // the input
		const char *expected; // the result
	};
	// The indentation removed is what the lines with text have in common: 4 columns in the first
	// row, where b keeps 2 of its 6. Tabs and spaces do not match each other.
	const DedentCase cases[] = {
		{ "    a\n      b\n    c", "a\n  b\nc" },
		{ "\ta\n\t\tb\n", "a\n\tb\n" },
		{ "  a\n\n    \n  b", "a\n\n\nb" }, // lines without text are emptied
		{ "  a\r\n   \r\n  b\r\n", "a\r\n\r\nb\r\n" },
		{ "  a\n\tb", "  a\n\tb" }, // nothing in common
		{ "a\n  b", "a\n  b" },
		{ "", "" },
	};
	for (const DedentCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).dedent()), c.expected) << c.text;
	}
}

TEST(StringEdit, WordWrap) {
	struct WrapCase {
		const char *text; // the input
		int width; // characters per line
		const char *expected; // the result
	};
	// A line breaks at a space, which is dropped, and only a word longer than the width is cut: at
	// 4, "ab cdefgh" gives "ab", "cdef" and "gh". Existing line breaks start a new count, and
	// width 0 turns wrapping off.
	const WrapCase cases[] = {
		{ "the quick brown fox", 10, "the quick\nbrown fox" },
		{ "the quick brown fox", 9, "the quick\nbrown fox" },
		{ "the quick brown fox", 5, "the\nquick\nbrown\nfox" },
		{ "abcdefghij", 4, "abcd\nefgh\nij" },
		{ "ab cdefgh", 4, "ab\ncdef\ngh" },
		{ "short\nlines stay", 20, "short\nlines stay" },
		{ "one two\nthree four", 5, "one\ntwo\nthree\nfour" },
		{ "abc", 0, "abc" },
		{ "", 3, "" },
	};
	for (const WrapCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).word_wrap(c.width)), c.expected) << c.text << " @" << c.width;
	}
}

TEST(StringEdit, QuoteAndUnquote) {
	EXPECT_EQ(u8(String("a b").quote()), "\"a b\"");
	EXPECT_EQ(u8(String("a").quote("'")), "'a'");
	EXPECT_EQ(u8(String("").quote()), "\"\"");
	EXPECT_EQ(u8(String("\"a b\"").unquote()), "a b");
	EXPECT_EQ(u8(String("'a'").unquote()), "a");
	EXPECT_EQ(u8(String("\"\"").unquote()), "");
	// Both ends must carry the same quote character, and a single quote mark cannot serve as both
	// ends.
	EXPECT_EQ(u8(String("\"a'").unquote()), "\"a'");
	EXPECT_EQ(u8(String("\"").unquote()), "\"");
}

} // namespace
