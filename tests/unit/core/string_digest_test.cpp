/*
 * Checks the MD5 and SHA-256 digests of strings against known values, both as hex text and as raw
 * bytes, which are encoded to hex again so that one table serves both forms.
 */
#include "string_test_util.h"

TEST(StringDigest, KnownVectors) {
	struct Case {
		const char *utf8;
		const char *md5;
		const char *sha256;
	} cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
		{ "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6", "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592" },
		{ "é", "66ddcd97cfdeabb2f6fb8a999b4bc76f", "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c" },
		{ "日本語", "00110af8b4393ef3f72c50be5b332bec", "77710aedc74ecfa33685e33a6c7df5cc83004da1bdcef7fb280f5c2b2e97e0a5" },
	};
	for (const Case &c : cases) {
		String text = String::utf8(c.utf8);
		EXPECT_EQ(text.md5_text(), c.md5) << c.utf8;
		EXPECT_EQ(text.sha256_text(), c.sha256) << c.utf8;
		Vector<uint8_t> md5 = text.md5_buffer();
		Vector<uint8_t> sha = text.sha256_buffer();
		// The sizes are asserted first because String::md5 receives a bare pointer without a
		// length and so depends on all 16 bytes being present.
		ASSERT_EQ(md5.size(), 16);
		ASSERT_EQ(sha.size(), 32);
		EXPECT_EQ(String::md5(md5.ptr()), c.md5);
		EXPECT_EQ(String::hex_encode_buffer(sha.ptr(), sha.size()), c.sha256);
	}
}
