/*
 * Checks the UTF-8 encoder and decoder of String down to single bytes. Characters are encoded,
 * compared with hand-written bytes and decoded again; bad input must make parse_utf8 fail, print
 * one exact message and leave the target as it was. Output is captured around those calls, so the
 * checks also cover what is printed and on which stream.
 */
#include "string_test_util.h"

#include <vector>

// The bytes of a CharString, for exact comparisons.
static std::vector<uint8_t> bytes_of(const CharString &p_cs) {
	const uint8_t *b = reinterpret_cast<const uint8_t *>(p_cs.get_data());
	return std::vector<uint8_t>(b, b + p_cs.length());
}

TEST(StringUtf8, RoundTripsEveryEncodedLength) {
	// The values sit at the edges of each encoded length and on both sides of the surrogate range.
	// For 0xE9, binary 11 101001, the upper bits go into C3 and the lower six into A9.
	struct Case {
		CharType c;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{ 0x41, { 0x41 } },
		{ 0x7F, { 0x7F } },
		{ 0x80, { 0xC2, 0x80 } },
		{ 0xE9, { 0xC3, 0xA9 } },
		{ 0x7FF, { 0xDF, 0xBF } },
		{ 0x800, { 0xE0, 0xA0, 0x80 } },
		{ 0x20AC, { 0xE2, 0x82, 0xAC } },
		{ 0xD7FF, { 0xED, 0x9F, 0xBF } },
		{ 0xE000, { 0xEE, 0x80, 0x80 } },
		{ 0xFFFF, { 0xEF, 0xBF, 0xBF } },
		{ 0x10000, { 0xF0, 0x90, 0x80, 0x80 } },
		{ 0x1F600, { 0xF0, 0x9F, 0x98, 0x80 } },
		{ 0x10FFFF, { 0xF4, 0x8F, 0xBF, 0xBF } },
	};
	for (const Case &c : cases) {
		String one = String::chr(c.c);
		CharString encoded = one.utf8();
		EXPECT_EQ(bytes_of(encoded), c.bytes) << std::hex << int(c.c);
		String back;
		// parse_utf8 returns true on failure, so false is the good result here.
		EXPECT_FALSE(back.parse_utf8(encoded.get_data(), encoded.length()));
		EXPECT_EQ(back, one) << std::hex << int(c.c);
	}
	// The characters take 1, 2, 3, 4 and 1 bytes. A length of 5 shows that one CharType holds a
	// whole code point, even beyond 0xFFFF.
	String mixed = String::utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
	EXPECT_EQ(mixed.length(), 5);
	EXPECT_EQ(String::utf8(mixed.utf8().get_data()), mixed);
}

TEST(StringUtf8, EncoderWritesReplacementForNonCharacters) {
	// These bytes encode U+FFFD. Surrogates and values above 0x10FFFF each turn into this one
	// character.
	const std::vector<uint8_t> replacement = { 0xEF, 0xBF, 0xBD };
	for (CharType c : { CharType(0xD800), CharType(0xDBFF), CharType(0xDC00), CharType(0xDFFF), CharType(0x110000), CharType(0x7FFFFFFF) }) {
		EXPECT_EQ(bytes_of(String::chr(c).utf8()), replacement) << std::hex << int(c);
	}
	// A negative code has no encoding at all.
	const CharType negative[] = { 'a', -1, 'b', 0 };
	EXPECT_EQ(u8(String(negative)), "ab");
	EXPECT_EQ(String().utf8().length(), 0);
}

TEST(StringUtf8, DecoderErrors) {
	struct Case {
		std::vector<uint8_t> bytes;
		const char *message;
	} cases[] = {
		{ { 0xC0, 0x80 }, "overlong rejected" },
		{ { 0xC1, 0xBF }, "overlong rejected" },
		{ { 0x80 }, "invalid skip" },
		{ { 0x41, 0xBF }, "invalid skip" },
		{ { 0xFE }, "invalid skip" },
		{ { 0xFF, 0x41 }, "invalid skip" },
		{ { 0xE2, 0x82 }, "no space left" },
		{ { 0xF0, 0x9F, 0x98 }, "no space left" },
		{ { 0xE2, 0x82, 0x00, 0xAC }, "no space left" }, // a zero byte ends the text
		{ { 0xE2, 0x41, 0x82 }, "invalid utf8" },
		{ { 0xC3, 0xC3 }, "invalid utf8" },
		{ { 0xE0, 0x80, 0x80 }, "invalid utf8 overlong" },
		{ { 0xE0, 0x9F, 0xBF }, "invalid utf8 overlong" },
		{ { 0xF0, 0x8F, 0xBF, 0xBF }, "invalid utf8 overlong" },
		{ { 0xF8, 0x80, 0x80, 0x80, 0x80 }, "invalid utf8 overlong" },
		{ { 0xED, 0xA0, 0x80 }, "invalid utf8" }, // surrogate
		{ { 0xED, 0xBF, 0xBF }, "invalid utf8" }, // surrogate
		{ { 0xF4, 0x90, 0x80, 0x80 }, "invalid utf8" }, // above U+10FFFF
		{ { 0xF5, 0x80, 0x80, 0x80 }, "invalid utf8" },
		{ { 0xF8, 0x88, 0x80, 0x80, 0x80 }, "invalid utf8" }, // five bytes
		{ { 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80 }, "invalid utf8" }, // six bytes
		{ { 0x41, 0x42, 0xC3 }, "no space left" },
	};
	for (const Case &c : cases) {
		std::vector<uint8_t> zero_ended = c.bytes;
		// The added zero gives the calls with length -1 an end to stop at.
		zero_ended.push_back(0);
		// Each sequence is decoded once with its exact length and once up to the zero, and both
		// ways must report the same error.
		for (int len : { int(c.bytes.size()), -1 }) {
			String target = "kept";
			testing::internal::CaptureStdout();
			testing::internal::CaptureStderr();
			const bool failed = target.parse_utf8(reinterpret_cast<const char *>(zero_ended.data()), len);
			// Both captures end before the first expectation, because GoogleTest prints its own
			// failures to standard output and they would be swallowed.
			const std::string out = testing::internal::GetCapturedStdout();
			const std::string err = testing::internal::GetCapturedStderr();
			EXPECT_TRUE(failed) << c.message;
			EXPECT_EQ(target, "kept") << c.message;
			EXPECT_EQ(out, "") << c.message; // errors go to standard error only
			EXPECT_EQ(err, std::string("Unicode error: ") + c.message + "\n");
		}
	}
}

TEST(StringUtf8, DecoderLengthsAndByteOrderMark) {
	struct Case {
		// The literals are split after "\xBF" because a hex escape takes every hex digit that
		// follows, and "A" and "B" are hex digits. In "a\0b" the zero ends the text although the
		// length reaches past it, and the length 4 counts the three bytes of the mark.
		const char *bytes;
		int len;
		const char *text; // expected result, as UTF-8
	} cases[] = {
		{ "\xEF\xBB\xBF" "A", -1, "A" },
		{ "\xEF\xBB\xBF" "A", 4, "A" },
		{ "\xEF\xBB\xBF", 3, "" },
		{ "abc", 2, "ab" },
		{ "abc", 0, "" },
		{ "a\0b", 3, "a" },
		{ "", -1, "" },
		{ "\xC3\xA9t\xC3\xA9", -1, "\xC3\xA9t\xC3\xA9" },
		{ "A\xEF\xBB\xBF" "B\xEF\xBB\xBF", -1, "A\xEF\xBB\xBF" "B\xEF\xBB\xBF" }, // U+FEFF past the start is text
	};
	for (const Case &c : cases) {
		String target = "old";
		std::string out = captured_output([&] { EXPECT_FALSE(target.parse_utf8(c.bytes, c.len)) << c.bytes; });
		EXPECT_EQ(u8(target), c.text);
		EXPECT_EQ(out, "");
	}
	String target = "old";
	// A null pointer counts as a failure too, and the old value stays.
	EXPECT_TRUE(target.parse_utf8(nullptr));
	EXPECT_EQ(target, "old");
	// Only the first mark is skipped; a second one is the character U+FEFF,
	// which the next decoding of the encoded text takes for a mark again.
	String feff = String::utf8("\xEF\xBB\xBF\xEF\xBB\xBF" "A");
	ASSERT_EQ(feff.length(), 2);
	EXPECT_EQ(feff[0], 0xFEFF);
	EXPECT_EQ(String::utf8(feff.utf8().get_data()), "A");
	// A mark cut short is not skipped: EF opens a three-byte sequence.
	std::string out = captured_output([&] { EXPECT_TRUE(target.parse_utf8("\xEF\xBB", 2)); });
	EXPECT_NE(out.find("Unicode error: no space left"), std::string::npos);
}
