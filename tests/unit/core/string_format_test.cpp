#include "string_test_util.h"

#include <cmath>
#include <limits>
#include <string>

// Numbers come without a text, as the dynamic value hands them over.
static FormatArg I(int64_t p_value) {
	FormatArg arg;
	arg.kind = FormatArg::INT;
	arg.i = p_value;
	return arg;
}

static FormatArg R(double p_value) {
	FormatArg arg;
	arg.kind = FormatArg::REAL;
	arg.r = p_value;
	return arg;
}

static FormatArg S(const char *p_utf8) {
	FormatArg arg;
	arg.kind = FormatArg::STRING;
	arg.text = String::utf8(p_utf8);
	return arg;
}

// A value of another kind, known only by its text.
static FormatArg O(const char *p_text) {
	FormatArg arg;
	arg.kind = FormatArg::OTHER;
	arg.text = p_text;
	return arg;
}

static const double INF = std::numeric_limits<double>::infinity();

struct SprintfCase {
	const char *format;
	Vector<FormatArg> values;
	const char *result; // the text, or the failure message
};

TEST(StringFormat, SprintfFormats) {
	SprintfCase cases[] = {
		{ "", {}, "" },
		{ "plain", {}, "plain" },
		{ "%5.2f", { R(3.14159) }, " 3.14" },
		{ "%+d", { I(5) }, "+5" },
		{ "%5d", { I(-42) }, "   -42" }, // the sign comes after the padding
		{ "%05d", { I(-42) }, "-00042" },
		{ "%+05d", { I(42) }, "+00042" },
		{ "%-5d|", { I(-42) }, "-42   |" },
		{ "%-05d|", { I(42) }, "42   |" }, // left-justified numbers pad with spaces
		{ "%10d", { I(7) }, "         7" },
		{ "%x", { I(255) }, "ff" },
		{ "%X", { I(255) }, "FF" },
		{ "%x", { I(-255) }, "-ff" },
		{ "%o", { I(8) }, "10" },
		{ "%d", { R(3.99) }, "3" },
		{ "%d", { R(-3.99) }, "-3" },
		{ "%d", { I(INT64_MIN) }, "-9223372036854775808" },
		{ "%d", { R(1e300) }, "9223372036854775807" }, // reals saturate
		{ "%d", { R(-INF) }, "-9223372036854775808" },
		{ "%d", { R(std::nan("")) }, "0" },
		{ "%*d", { I(4), I(7) }, "   7" },
		{ "%.*f", { I(2), R(1.0) }, "1.00" },
		{ "%f", { I(1) }, "1.000000" },
		{ "%f", { R(0.1 + 0.2) }, "0.300000" },
		{ "%.0f", { R(2.5) }, "2" },
		{ "%.20f", { R(0.5) }, "0.50000000000000000000" },
		{ "%+.1f", { R(2.0) }, "+2.0" },
		{ "%+f", { R(-1.5) }, "-1.500000" },
		{ "%-8.3f|", { R(3.14159) }, "3.142   |" },
		{ "%08.2f", { R(3.14159) }, "    3.14" }, // reals never pad with zeros
		{ "%10.4f", { R(-2.5) }, "   -2.5000" },
		{ "%f", { R(INF) }, "inf" },
		{ "%.2f", { R(-INF) }, "-inf" },
		{ "%c", { I(65) }, "A" },
		{ "%c", { R(66.7) }, "B" },
		{ "%c", { S("é") }, "é" },
		{ "%3c", { I(65) }, "  A" },
		{ "%s", { S("hi") }, "hi" },
		{ "%5s|", { S("hi") }, "   hi|" },
		{ "%-5s|", { S("hi") }, "hi   |" },
		{ "%s", { O("[1, 2]") }, "[1, 2]" },
		{ "%s %s", { I(3), R(2.5) }, "3 2.5" },
		{ "%4s|%-4s|%s", { I(-7), R(-0.5), I(INT64_MIN) }, "  -7|-0.5|-9223372036854775808" },
		{ "%3c|", { I(0) }, "   |" }, // a zero byte writes nothing but the padding
		{ "100%%", {}, "100%" },
		{ "%5%", {}, "%" },
		{ "%%d", {}, "%d" },
		{ "a%db%sc", { I(1), S("x") }, "a1bxc" },
	};
	for (const SprintfCase &c : cases) {
		bool error = true;
		String out = String::utf8(c.format).sprintf(c.values, &error);
		EXPECT_FALSE(error) << c.format << " gave " << out;
		EXPECT_EQ(out, String::utf8(c.result)) << c.format;
	}
}

TEST(StringFormat, SprintfFailures) {
	SprintfCase cases[] = {
		{ "%d %d", { I(1) }, "not enough arguments for format string" },
		{ "%*d", {}, "not enough arguments for format string" },
		{ "%*d", { I(3) }, "not enough arguments for format string" },
		{ "%d", { I(1), I(2) }, "not all arguments converted during string formatting" },
		{ "plain", { I(1) }, "not all arguments converted during string formatting" },
		{ "50%", {}, "incomplete format" },
		{ "%5", { I(1) }, "incomplete format" },
		{ "%c", { I(256) }, "unsigned byte integer is greater than maximum" },
		{ "%c", { I(-1) }, "unsigned byte integer is lower than maximum" },
		{ "%c", { S("ab") }, "%c requires number or single-character string" },
		{ "%c", { S("") }, "%c requires number or single-character string" },
		{ "%c", { O("x") }, "%c requires number or single-character string" },
		{ "%d", { S("5") }, "a number is required" },
		{ "%x", { O("5") }, "a number is required" },
		{ "%f", { S("1.5") }, "a number is required" },
		{ "%*d", { S("4"), I(7) }, "* wants number" },
		{ "%1.2.3f", { R(1.0) }, "too many decimal points in format" },
		{ "%q", { I(1) }, "unsupported format character" },
		{ "%i", { I(1) }, "unsupported format character" },
		{ "%65537d", { I(1) }, "width too large in format" },
		{ "%99999999999999999999d", { I(1) }, "width too large in format" },
		{ "%.65537f", { R(1.0) }, "precision too large in format" },
		{ "%*d", { I(1000000000), I(1) }, "width too large in format" },
		{ "%*d", { I(-1000000000), I(1) }, "width too large in format" },
		{ "%.*f", { R(1e300), R(1.0) }, "precision too large in format" },
	};
	for (const SprintfCase &c : cases) {
		bool error = false;
		String out;
		std::string printed = captured_output([&] { out = String(c.format).sprintf(c.values, &error); });
		EXPECT_TRUE(error) << c.format;
		EXPECT_EQ(out, c.result) << c.format;
		EXPECT_EQ(printed, "") << c.format; // failures are reported, never printed
	}
}

static String copies(char p_char, int p_count) {
	return String(std::string(p_count, p_char).c_str());
}

// Results longer than the formatter's fixed buffer keep every character.
TEST(StringFormat, SprintfLongResults) {
	String head = copies('a', 300);
	String tail = copies('b', 300);
	bool error = true;
	String out = (head + "%d" + tail + "%s").sprintf({ I(42), S("z") }, &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(out, head + "42" + tail + "z");
	out = String("x%250d|%10s").sprintf({ I(1), S("y") }, &error);
	EXPECT_EQ(out, "x" + copies(' ', 249) + "1|" + copies(' ', 9) + "y");
}

TEST(StringFormat, SprintfWidthCapIsInclusive) {
	bool error = true;
	String out = String("%65536d").sprintf({ I(1) }, &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(out.length(), 65536);
	out = String("%.65536f").sprintf({ R(0.5) }, &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(out.length(), 65538);
}

static FormatPair keyed(const char *p_key, const char *p_value) {
	FormatPair pair;
	pair.keyed = true;
	pair.key = p_key;
	pair.value = p_value;
	return pair;
}

// The plain values of a list, each standing for its index.
static Vector<FormatPair> plain(std::initializer_list<const char *> p_values) {
	Vector<FormatPair> pairs;
	int index = 0;
	for (const char *value : p_values) {
		FormatPair pair;
		pair.key = itos(index++);
		pair.value = value;
		pairs.push_back(pair);
	}
	return pairs;
}

TEST(StringFormat, FormatReplacesPlaceholders) {
	struct Case {
		const char *text;
		Vector<FormatPair> pairs;
		const char *placeholder;
		const char *result;
	} cases[] = {
		{ "Hi {0} and {1}", plain({ "a", "b" }), "{_}", "Hi a and b" },
		{ "{0}{0}{1}", plain({ "x", "y" }), "{_}", "xxy" },
		{ "{name} is {age}", { keyed("name", "Bob"), keyed("age", "3") }, "{_}", "Bob is 3" },
		{ "{name}!", { keyed("\"name\"", "\"Bob\"") }, "{_}", "Bob!" }, // one pair of quotes goes
		{ "{name}!", { keyed("name", "\"\"Bob\"\"") }, "{_}", "\"Bob\"!" },
		{ "{a}", { keyed("a", "\"") }, "{_}", "\"" },
		{ "$ and $", plain({ "a", "b" }), "$", "a and b" }, // no "_": first occurrence each
		{ "$ $", { keyed("k", "v") }, "$", "v v" },
		{ "%x% %y%", { keyed("y", "2"), keyed("x", "1") }, "%_%", "1 2" },
		{ "{0} {1}", {}, "{_}", "{0} {1}" },
		{ "none here", plain({ "a" }), "{_}", "none here" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).format(c.pairs, c.placeholder), c.result) << c.text;
	}
	EXPECT_EQ(String("{0}").format(plain({ "z" })), "z"); // default placeholder
}
