#include "string_test_util.h"

#include "core/ucaps.h"

// Test texts are written in UTF-8.
static String t(const char *p_utf8) {
	return String::utf8(p_utf8);
}

TEST(StringCompare, CaseSensitiveAndInsensitiveOrder) {
	struct Case {
		const char *a;
		const char *b;
		int casecmp;
		int nocasecmp;
	} cases[] = {
		{ "a", "b", -1, -1 },
		{ "b", "a", 1, 1 },
		{ "a", "a", 0, 0 },
		{ "", "", 0, 0 },
		{ "", "a", -1, -1 },
		{ "a", "", 1, 1 },
		{ "ab", "a", 1, 1 },
		{ "A", "a", -1, 0 },
		{ "abc", "ABD", 1, -1 },
		{ "Éte", "éTE", -1, 0 },
		{ "ΣΊΣΥΦΟΣ", "σίσυφος", -1, 0 }, // final sigma upper-cases too
		{ "straße", "STRASSE", 1, 1 }, // sharp s has no single upper case
	};
	for (const Case &c : cases) {
		EXPECT_EQ(t(c.a).casecmp_to(t(c.b)), c.casecmp) << c.a << " / " << c.b;
		EXPECT_EQ(t(c.a).nocasecmp_to(t(c.b)), c.nocasecmp) << c.a << " / " << c.b;
	}
}

TEST(StringCompare, NaturalOrder) {
	struct Case {
		const char *a;
		const char *b;
		int order;
	} cases[] = {
		{ "file2", "file10", -1 },
		{ "file10", "file2", 1 },
		{ "file01", "file1", 0 },
		{ "a1b2", "a1b10", -1 },
		{ "x99999999999999999999999", "x100000000000000000000000", -1 }, // runs longer than any integer
		{ "x100000000000000000000001", "x100000000000000000000000", 1 },
		{ ".hidden", "a", -1 },
		{ "a", ".hidden", 1 },
		{ "..a", ".b", -1 },
		{ ".b", "..a", 1 },
		{ "B", "b", 0 },
		{ "img12.PNG", "IMG12.png", 0 },
		{ "abc", "abcd", -1 },
		{ "abcd", "abc", 1 },
		{ "a1", "ab", -1 }, // a digit sorts before other characters
		{ "ab", "a1", 1 },
		{ "", "", 0 },
		{ "", "a", -1 },
		{ "a", "", 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(t(c.a).naturalnocasecmp_to(t(c.b)), c.order) << c.a << " / " << c.b;
	}
}

TEST(StringCompare, SimilarityOfBigrams) {
	struct Case {
		const char *a;
		const char *b;
		float similarity;
	} cases[] = {
		{ "same", "same", 1.0f },
		{ "", "", 1.0f },
		{ "a", "abc", 0.0f },
		{ "abc", "a", 0.0f },
		{ "night", "nacht", 0.25f },
		{ "abcd", "bcde", 2.0f * 2 / 6 },
		{ "abab", "ab", 1.0f }, // each bigram of the first looks for any equal one
	};
	for (const Case &c : cases) {
		EXPECT_FLOAT_EQ(t(c.a).similarity(t(c.b)), c.similarity) << c.a << " / " << c.b;
	}
	Vector<String> pairs = String("abc").bigrams();
	ASSERT_EQ(pairs.size(), 2);
	EXPECT_EQ(pairs[0], "ab");
	EXPECT_EQ(pairs[1], "bc");
	EXPECT_EQ(String("a").bigrams().size(), 0);
	EXPECT_EQ(String().bigrams().size(), 0);
}

TEST(StringCompare, CaseMappingBothWays) {
	struct Case {
		CharType lower; // char_lowercase(upper) gives this
		CharType upper; // char_uppercase(lower) gives this
	} cases[] = {
		{ 'a', 'A' },
		{ 'z', 'Z' },
		{ 0x00E9, 0x00C9 }, // é
		{ 0x00FF, 0x0178 }, // ÿ, upper case in another block
		{ 0x03C3, 0x03A3 }, // σ
		{ 0x03BC, 0x039C }, // μ
		{ 0x0436, 0x0416 }, // ж
		{ 0x0561, 0x0531 }, // Armenian ա
		{ 0x10D0, 0x1C90 }, // Georgian Mkhedruli to Mtavruli
		{ 0x2D00, 0x10A0 }, // Georgian Nuskhuri to Asomtavruli
		{ 0x01C6, 0x01C4 }, // dž
		{ 0x0250, 0x2C6F }, // ɐ
		{ 0xAB53, 0xA7B3 }, // ꭓ
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::char_uppercase(c.lower), c.upper) << std::hex << int(c.lower);
		EXPECT_EQ(String::char_lowercase(c.upper), c.lower) << std::hex << int(c.upper);
	}
	// Several lower-case letters can share an upper-case one.
	struct Shared {
		CharType lower;
		CharType upper;
	} shared[] = {
		{ 0x03C2, 0x03A3 }, // final sigma
		{ 0x00B5, 0x039C }, // micro sign
		{ 0x0131, 'I' }, // dotless i
		{ 0x017F, 'S' }, // long s
		{ 0x01C5, 0x01C4 }, // title-case Dž
		{ 0x1C80, 0x0412 }, // Cyrillic rounded ve
	};
	for (const Shared &c : shared) {
		EXPECT_EQ(String::char_uppercase(c.lower), c.upper) << std::hex << int(c.lower);
	}
	EXPECT_EQ(String::char_lowercase('I'), 'i');
	EXPECT_EQ(String::char_lowercase('S'), 's');
	// Outside the table, characters map to themselves.
	for (CharType c : { CharType('1'), CharType('-'), CharType(0x00DF), CharType(0x1E9E), CharType(0x4E2D), CharType(0x10FFFF), CharType(-5) }) {
		EXPECT_EQ(String::char_uppercase(c), c) << std::hex << int(c);
		EXPECT_EQ(String::char_lowercase(c), c) << std::hex << int(c);
	}
}

TEST(StringCompare, EveryTableRowIsFound) {
	EXPECT_EQ(caps_table[0][0], 97);
	EXPECT_EQ(caps_table[0][1], 65);
	for (int i = 0; i < CAPS_LEN; i++) {
		EXPECT_EQ(String::char_uppercase(caps_table[i][0]), caps_table[i][1]) << i;
	}
	for (int i = 0; i < REVERSE_CAPS_LEN; i++) {
		EXPECT_EQ(String::char_lowercase(reverse_caps_table[i][1]), reverse_caps_table[i][0]) << i;
	}
}

TEST(StringCompare, ToUpperAndLower) {
	EXPECT_EQ(t("héllo wörld ß 1").to_upper(), t("HÉLLO WÖRLD ß 1"));
	EXPECT_EQ(t("ΟΔΟΣ Ǆ Ж").to_lower(), t("οδοσ ǆ ж"));
	EXPECT_EQ(String().to_upper(), "");
	String shared = "abc";
	String upper = shared.to_upper();
	EXPECT_EQ(shared, "abc"); // the original is left alone
	EXPECT_EQ(upper, "ABC");
}
