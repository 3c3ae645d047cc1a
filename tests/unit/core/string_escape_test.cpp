#include "core/ustring.h"
#include "string_test_helpers.h"

#include <gtest/gtest.h>

using string_test::u8;

namespace {

struct EscapeCase {
	const char *text; // the input
	const char *escaped; // the result
};

TEST(StringEscape, CEscape) {
	const EscapeCase cases[] = {
		{ "plain", "plain" },
		{ "a\\b", "a\\\\b" },
		{ "\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v" },
		{ "'?\"", "\\'\\?\\\"" },
		{ "\\n", "\\\\n" },
		{ "", "" },
	};
	for (const EscapeCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).c_escape()), c.escaped) << c.text;
		EXPECT_EQ(u8(String(c.escaped).c_unescape()), c.text) << c.escaped;
	}
	EXPECT_EQ(u8(String("a\n\"b\\'?").c_escape_multiline()), "a\n\\\"b\\\\'?");
}

TEST(StringEscape, CUnescapeLeavesUnknownPairs) {
	const EscapeCase cases[] = {
		{ "\\x41", "\\x41" }, // not an escape: stays as written
		{ "end\\", "end\\" }, // a lone backslash at the end stays
		{ "\\\\\\n", "\\\n" }, // backslash pair, then an escaped newline
		{ "\\q\\n", "\\q\n" },
	};
	for (const EscapeCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).c_unescape()), c.escaped) << c.text;
	}
}

TEST(StringEscape, JsonEscape) {
	const EscapeCase cases[] = {
		{ "a\"b\\c", "a\\\"b\\\\c" },
		{ "\b\f\n\r\t", "\\b\\f\\n\\r\\t" },
		{ "\a'?", "\a'?" }, // left alone
		{ "\v", "\\u000b" }, // JSON has no short escape for it
	};
	for (const EscapeCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).json_escape()), c.escaped) << c.text;
	}
}

TEST(StringEscape, Xml) {
	EXPECT_EQ(u8(String("<a & 'b' \"c\">").xml_escape()), "&lt;a &amp; 'b' \"c\"&gt;");
	EXPECT_EQ(u8(String("<a & 'b' \"c\">").xml_escape(true)), "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;");

	const EscapeCase cases[] = {
		{ "&lt;&gt;&amp;&apos;&quot;", "<>&'\"" },
		{ "&amp;lt;", "&lt;" }, // decoded once
		{ "&#65;&#x42;&#X43;", "ABC" },
		{ "&#41;", ")" }, // decimal
		{ "&#1114111;", "\xf4\x8f\xbf\xbf" },
		{ "&bogus; & &#; &#x; &#65 &#0; &#xD800; &#x110000; &#99999999999999999999;",
				"&bogus; & &#; &#x; &#65 &#0; &#xD800; &#x110000; &#99999999999999999999;" },
		{ "&lt", "&lt" },
		{ "&", "&" },
		{ "&#", "&#" },
	};
	for (const EscapeCase &c : cases) {
		EXPECT_EQ(u8(String(c.text).xml_unescape()), c.escaped) << c.text;
	}
}

TEST(StringEscape, PercentEncoding) {
	const String text = String::utf8("a b/\xc3\xbc~-._Z9");
	EXPECT_EQ(u8(text.http_escape()), "a%20b%2F%C3%BC~-._Z9");
	EXPECT_EQ(u8(text.percent_encode()), "a%20b%2f%c3%bc~-._Z9");

	const EscapeCase http[] = {
		{ "a%20b%2F%C3%BC", "a b/\xc3\xbc" },
		{ "%2f", "%2f" }, // only upper-case digits are read
		{ "%GZ", "%GZ" },
		{ "100%", "100%" },
		{ "%4", "%4" },
		{ "\xc3\xbc%20", "\xc3\xbc " }, // other characters keep their bytes
	};
	for (const EscapeCase &c : http) {
		EXPECT_EQ(u8(String::utf8(c.text).http_unescape()), c.escaped) << c.text;
	}
	const EscapeCase percent[] = {
		{ "%2f%2F", "//" },
		{ "a%20b%c3%bc", "a b\xc3\xbc" },
		{ "100%", "100" }, // a '%' without two digits is dropped
		{ "%zz", "zz" },
		{ "%4", "4" },
		{ "\xc3\xbc%20", "\xc3\xbc " },
	};
	for (const EscapeCase &c : percent) {
		EXPECT_EQ(u8(String::utf8(c.text).percent_decode()), c.escaped) << c.text;
	}
}

// Every escaping gives the original text back through its reverse.
TEST(StringEscape, RoundTrips) {
	const char *texts[] = {
		"",
		"plain",
		"\\n is not a newline, \\\\ is two",
		"tab\there\nline \"quoted\" 'single' what?\a\b\f\r\v",
		"<tag attr=\"v\">&amp; &#65;</tag>",
		"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 100% a+b=c/d?e#f",
	};
	for (const char *t : texts) {
		String s = String::utf8(t);
		EXPECT_EQ(u8(s.c_escape().c_unescape()), t);
		EXPECT_EQ(u8(s.c_escape_multiline().c_unescape()), t);
		EXPECT_EQ(u8(s.xml_escape(true).xml_unescape()), t);
		EXPECT_EQ(u8(s.xml_escape(false).xml_unescape()), t);
		EXPECT_EQ(u8(s.http_escape().http_unescape()), t);
		EXPECT_EQ(u8(s.percent_encode().percent_decode()), t);
	}
}

} // namespace
