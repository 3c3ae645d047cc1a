#include "string_test_util.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

static const double INF = std::numeric_limits<double>::infinity();
static const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(StringNumber, NumFixedDecimalsThenStripsZeros) {
	struct Case {
		double value;
		int decimals;
		const char *text;
	} cases[] = {
		{ 0.1 + 0.2, -1, "0.3" },
		{ -0.0, -1, "-0" },
		{ 100.0, 3, "100" },
		{ 2.5, -1, "2.5" },
		{ 3.0, -1, "3" },
		{ 1.23456789, 2, "1.23" },
		{ 1.0 / 3.0, 40, "0.3333333333333333" }, // at most 16 decimals
		{ 1234.5678, 0, "1235" },
		{ 1e20, -1, "100000000000000000000" },
		{ 1e-10, -1, "0" },
		{ -1e-10, -1, "-0" },
		{ 5e-324, 16, "0" },
		{ 0.1, 16, "0.1" },
		{ -1.5, 1, "-1.5" },
		{ INF, -1, "inf" },
		{ -INF, 2, "-inf" },
		{ NaN, -1, "nan" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
		if (c.decimals < 0) {
			EXPECT_EQ(rtos(c.value), c.text) << c.value;
		}
	}
}

TEST(StringNumber, NumPrintsEveryDigitOfHugeValues) {
	// Longer than any fixed buffer: 1e300 has 301 integer digits.
	std::string big = u8(String::num(1e300));
	EXPECT_EQ(big.size(), 301u);
	EXPECT_EQ(big.substr(0, 20), "10000000000000000525");
	std::string max = u8(String::num(-DBL_MAX, 16));
	EXPECT_EQ(max.size(), 310u);
	EXPECT_EQ(max.substr(0, 12), "-17976931348");
}

TEST(StringNumber, ScientificForms) {
	struct Case {
		double value;
		const char *sci; // num_scientific and rtoss
		const char *fix; // rtosfix
	} cases[] = {
		{ 0.0, "0", "0" },
		{ -0.0, "-0", "0" },
		{ 1.0, "1", "1" },
		{ 0.1 + 0.2, "0.3", "0.3" },
		{ 1234567.0, "1.23457e+06", "1.23457e+06" },
		{ 0.000001, "1e-06", "1e-06" },
		{ 1e20, "1e+20", "1e+20" },
		{ -2.5e-300, "-2.5e-300", "-2.5e-300" },
		{ DBL_MAX, "1.79769e+308", "1.79769e+308" },
		{ INF, "inf", "inf" },
		{ NaN, "nan", "nan" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num_scientific(c.value), c.sci) << c.value;
		EXPECT_EQ(rtoss(c.value), c.sci) << c.value;
		EXPECT_EQ(rtosfix(c.value), c.fix) << c.value;
	}
}

TEST(StringNumber, NumRealDigitByDigit) {
	struct Case {
		double value;
		const char *text;
	} cases[] = {
		{ 3.0, "3.0" },
		{ 2.0, "2.0" },
		{ 0.0, "0.0" },
		{ -0.5, "-0.5" },
		{ 0.5, "0.5" },
		{ 1.125, "1.125" },
		{ -1.25, "-1.25" },
		{ 0.1, "0.1" },
		{ 0.05, "0.05" },
		{ 0.1 + 0.2, "0.3" },
		{ 0.9999999, "1.000000" }, // six nines round up into the integer part
		{ 1.9999999, "2.000000" },
		{ 0.123456789, "0.123457" }, // seventh digit 7 rounds up
		{ 0.1234565, "0.123456" }, // a 5 rounds down
		{ 16777219.5, "16777219.5" }, // integer part beyond float precision
		{ 1e20, "100000000000000000000.0" },
		{ -1e20, "-100000000000000000000.0" },
		{ INF, "inf" },
		{ -INF, "-inf" },
		{ NaN, "nan" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::num_real(c.value), c.text) << c.value;
	}
	EXPECT_EQ(u8(String::num_real(1e300)).size(), 303u);
}

TEST(StringNumber, HumanizeSize) {
	struct Case {
		uint64_t size;
		const char *text;
	} cases[] = {
		{ 0, "0 Bytes" },
		{ 1, "1 Bytes" },
		{ 1024, "1024 Bytes" },
		{ 1025, "1 KB" },
		{ 1536, "1.5 KB" },
		{ 1000 * 1024, "1000 KB" },
		{ 1024 * 1024, "1024 KB" },
		{ 1024 * 1024 + 1, "1 MB" },
		{ 123456789, "117.7 MB" },
		{ 150ull << 20, "150 MB" },
		{ 3ull << 30, "3 GB" },
		{ 5ull << 40, "5 TB" },
		{ 1ull << 50, "1024 TB" },
		{ 7ull << 50, "7 PB" },
		{ 1ull << 60, "1024 PB" },
		{ (1ull << 60) + 1, "1 EB" },
		{ UINT64_MAX, "16 EB" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::humanize_size(c.size), c.text) << c.size;
	}
}

TEST(StringNumber, HexEncoding) {
	const uint8_t bytes[16] = { 0x00, 0x01, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x09 };
	EXPECT_EQ(String::hex_encode_buffer(bytes, 3), "00017f");
	EXPECT_EQ(String::hex_encode_buffer(bytes, 0), "");
	EXPECT_EQ(String::md5(bytes), "00017f80abcdefff1020304050607009");
}

TEST(StringNumber, ToIntIsLooseAndWraps) {
	struct Case {
		const char *text;
		int value; // to_int
		int64_t value64; // to_int64
	} cases[] = {
		{ "", 0, 0 },
		{ "42", 42, 42 },
		{ "1.5", 1, 1 },
		{ "-12abc3", -123, -123 },
		{ "--5", 5, 5 },
		{ "0-5", -5, -5 }, // the '-' comes while the value is still 0
		{ "5-3", 53, 53 },
		{ "+7", 7, 7 },
		{ "x.9", 0, 0 },
		{ "2147483648", INT_MIN, 2147483648ll },
		{ "4294967297", 1, 4294967297ll },
		{ "-4294967297", -1, -4294967297ll },
		{ "9223372036854775808", 0, INT64_MIN },
		{ "18446744073709551617", 1, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).to_int(), c.value) << c.text;
		EXPECT_EQ(String(c.text).to_int64(), c.value64) << c.text;
		EXPECT_EQ(String::to_int(c.text), c.value) << c.text;
	}
	EXPECT_EQ(String::to_int("12345", 3), 123);
}

TEST(StringNumber, DigitRunReader) {
	struct Case {
		const CharType *text;
		int len;
		int64_t value;
	} cases[] = {
		{ L"-42x7", -1, -42 },
		{ L"+5", -1, 5 },
		{ L"12345", 2, 12 },
		{ L"abc", -1, 0 },
		{ L"-", -1, 0 },
		{ L"", 0, 0 },
		{ L"9223372036854775807", -1, INT64_MAX },
		{ L"18446744073709551616", -1, 0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::to_int(c.text, c.len), c.value) << String(c.text);
	}
}

TEST(StringNumber, ToDouble) {
	struct Case {
		const char *text;
		double value;
	} cases[] = {
		{ "", 0.0 },
		{ "1.5", 1.5 },
		{ "  -2.5e3xyz", -2500.0 },
		{ "\t\n7", 7.0 },
		{ "1e", 1.0 },
		{ "1e+", 1.0 },
		{ ".5", 0.5 },
		{ "5.", 5.0 },
		{ "1.2.3", 1.2 },
		{ "1E3", 1000.0 },
		{ "+.5e-1", 0.05 },
		{ "0.1", 0.1 },
		{ "abc", 0.0 },
		{ "123456789012345678901234567890", 1.2345678901234568e29 },
		{ "0.000000000000000000000000001234", 1.234e-27 }, // leading zeros are not significant
		{ "1e308", 1e308 },
		{ "-1e-300", -1e-300 },
	};
	for (const Case &c : cases) {
		double got = String(c.text).to_double();
		EXPECT_NEAR(got, c.value, std::fabs(c.value) * 1e-15) << c.text;
		EXPECT_EQ(String::to_double(c.text), got) << c.text;
		EXPECT_EQ(String(c.text).to_float(), float(got)) << c.text;
	}
	EXPECT_TRUE(std::signbit(String("-").to_double()));
	EXPECT_TRUE(std::signbit(String("-0").to_double()));
}

TEST(StringNumber, ToDoubleRoundsToTheNearestDouble) {
	struct Case {
		const char *text;
		double value; // the literal, which the compiler rounds correctly
	} cases[] = {
		{ "0.1", 0.1 },
		{ "0.3", 0.3 },
		{ "9007199254740993", 9007199254740992.0 }, // halfway: ties to even
		{ "9007199254740995", 9007199254740996.0 },
		{ "1.7976931348623157e308", std::numeric_limits<double>::max() },
		{ "1.7976931348623159e308", INF }, // past the largest double
		{ "2.2250738585072014e-308", std::numeric_limits<double>::min() },
		{ "2.2250738585072009e-308", 2.2250738585072009e-308 }, // the largest subnormal
		{ "1e-320", 1e-320 },
		{ "-1e-320", -1e-320 },
		{ "4.9406564584124654e-324", std::numeric_limits<double>::denorm_min() },
		{ "3e-324", std::numeric_limits<double>::denorm_min() },
		{ "2e-324", 0.0 }, // below half the smallest subnormal
		{ "123456789012345678e-340", 123456789012345678e-340 },
		{ "0.0000123456789012345678999", 0.0000123456789012345678 }, // digits past 18 are dropped
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).to_double(), c.value) << c.text;
	}
}

TEST(StringNumber, ToDoubleClampsHugeExponents) {
	struct Case {
		const char *text;
		double value;
	} cases[] = {
		{ "1e600", INF },
		{ "-1e600", -INF },
		{ "1e-600", 0.0 },
		{ "0e999", 0.0 }, // zero stays zero
		{ "1e99999999999999999999", INF },
	};
	for (const Case &c : cases) {
		double value = 0;
		std::string out = captured_output([&] { value = String(c.text).to_double(); });
		EXPECT_EQ(value, c.value) << c.text;
		// One report; its plain form names the message twice (detail and code).
		EXPECT_EQ(occurrences(out, "**ERROR**: Exponent too high"), 1) << c.text;
		EXPECT_NE(out.find("built_in_strtod"), std::string::npos) << out;
		EXPECT_NE(out.find("core/ustring.cpp"), std::string::npos) << out;
	}
	std::string quiet = captured_output([] { String("1e511").to_double(); });
	EXPECT_EQ(quiet, "");
}

TEST(StringNumber, ToDoubleReportsWhereItStopped) {
	struct Case {
		const CharType *text;
		int end;
	} cases[] = {
		{ L"12.5abc", 4 },
		{ L"1e5x", 3 },
		{ L"1ex", 1 },
		{ L"-", 0 },
		{ L"abc", 0 },
		{ L"  7 ", 3 },
	};
	for (const Case &c : cases) {
		const CharType *end = nullptr;
		String::to_double(c.text, &end);
		EXPECT_EQ(end - c.text, c.end) << String(c.text);
	}
}

TEST(StringNumber, HexToInt) {
	struct Case {
		const char *text;
		bool prefix;
		int value;
	} cases[] = {
		{ "0x1F", true, 31 },
		{ "1F", true, 0 },
		{ "-0x10", true, -16 },
		{ "0x", true, 0 },
		{ "0x1G", true, 0 },
		{ "0X1F", true, 0 },
		{ "0xffffffff", true, -1 },
		{ "0x100000001", true, 1 },
		{ "-ff", false, -255 },
		{ "1G", false, 0 },
		{ "Ab", false, 171 },
		{ "", false, 0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).hex_to_int(c.prefix), c.value) << c.text;
	}
	EXPECT_EQ(String("0x7fffffffffffffff").hex_to_int64(), INT64_MAX);
	EXPECT_EQ(String("-0x8000000000000000").hex_to_int64(), INT64_MIN);
	EXPECT_EQ(String("ffffffffffffffff").hex_to_int64(false), -1);
}

TEST(StringNumber, Validators) {
	struct Case {
		const char *text;
		bool (String::*check)() const;
		bool valid;
	} cases[] = {
		{ "0", &String::is_valid_integer, true },
		{ "-5", &String::is_valid_integer, true },
		{ "+5", &String::is_valid_integer, true },
		{ "", &String::is_valid_integer, false },
		{ "-", &String::is_valid_integer, false },
		{ "5-", &String::is_valid_integer, false },
		{ "1.0", &String::is_valid_integer, false },
		{ " 1", &String::is_valid_integer, false },

		{ "1.5", &String::is_valid_float, true },
		{ "1e", &String::is_valid_float, true },
		{ "1e-", &String::is_valid_float, true },
		{ ".5", &String::is_valid_float, true },
		{ "5.", &String::is_valid_float, true },
		{ "-1.5e-3", &String::is_valid_float, true },
		{ "+1", &String::is_valid_float, true },
		{ "", &String::is_valid_float, false },
		{ "e5", &String::is_valid_float, false },
		{ ".", &String::is_valid_float, false },
		{ "-", &String::is_valid_float, false },
		{ "1E5", &String::is_valid_float, false },
		{ "1e5e", &String::is_valid_float, false },
		{ "1e+-5", &String::is_valid_float, false },
		{ "1e5+", &String::is_valid_float, false },
		{ "1.2.3", &String::is_valid_float, false },
		{ "1e5.0", &String::is_valid_float, false },

		{ "12", &String::is_numeric, true },
		{ "-1.5", &String::is_numeric, true },
		{ "+3", &String::is_numeric, true },
		{ "", &String::is_numeric, false },
		{ ".", &String::is_numeric, false },
		{ "-", &String::is_numeric, false },
		{ "1.2.3", &String::is_numeric, false },
		{ "1e5", &String::is_numeric, false },

		{ "#fff", &String::is_valid_html_color, true },
		{ "fff", &String::is_valid_html_color, true },
		{ "#ffff", &String::is_valid_html_color, true },
		{ "#a0B1c2", &String::is_valid_html_color, true },
		{ "a0b1c2d3", &String::is_valid_html_color, true },
		{ "", &String::is_valid_html_color, false },
		{ "#", &String::is_valid_html_color, false },
		{ "#ff", &String::is_valid_html_color, false },
		{ "#fffff", &String::is_valid_html_color, false },
		{ "#ggg", &String::is_valid_html_color, false },

		{ "_a1", &String::is_valid_identifier, true },
		{ "Ab", &String::is_valid_identifier, true },
		{ "", &String::is_valid_identifier, false },
		{ "1a", &String::is_valid_identifier, false },
		{ "a-b", &String::is_valid_identifier, false },
		{ "a b", &String::is_valid_identifier, false },

		{ "192.168.0.1", &String::is_valid_ip_address, true },
		{ "255.255.255.255", &String::is_valid_ip_address, true },
		{ "256.1.1.1", &String::is_valid_ip_address, false },
		{ "1.2.3", &String::is_valid_ip_address, false },
		{ "1.2.3.4.5", &String::is_valid_ip_address, false },
		{ "1..2.3", &String::is_valid_ip_address, false },
		{ "1.2.3.", &String::is_valid_ip_address, false },
		{ "0001.2.3.4", &String::is_valid_ip_address, false },
		{ "", &String::is_valid_ip_address, false },
		{ "::", &String::is_valid_ip_address, true },
		{ "::1", &String::is_valid_ip_address, true },
		{ "fe80::1:2", &String::is_valid_ip_address, true },
		{ "1:2:3:4:5:6:7::", &String::is_valid_ip_address, true },
		{ "1:2:3:4:5:6:7:8", &String::is_valid_ip_address, true },
		{ "ABCD:ef01:2:3:4:5:6:7", &String::is_valid_ip_address, true },
		{ "::ffff:192.168.0.1", &String::is_valid_ip_address, true },
		{ "1:2:3:4:5:6:1.2.3.4", &String::is_valid_ip_address, true },
		{ "1:2:3:4:5:6:7", &String::is_valid_ip_address, false },
		{ "1:2:3:4:5:6:7:8:9", &String::is_valid_ip_address, false },
		{ "1::2:3:4:5:6:7:8", &String::is_valid_ip_address, false },
		{ "1::2::3", &String::is_valid_ip_address, false },
		{ ":::", &String::is_valid_ip_address, false },
		{ "12345::", &String::is_valid_ip_address, false },
		{ "g::1", &String::is_valid_ip_address, false },
		{ "1:", &String::is_valid_ip_address, false },
		{ ":1", &String::is_valid_ip_address, false },
		{ "1.2.3.4:80", &String::is_valid_ip_address, false },
		{ "::1.2.3", &String::is_valid_ip_address, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ((String(c.text).*c.check)(), c.valid) << '"' << c.text << '"';
	}
}

TEST(StringNumber, HexValidation) {
	struct Case {
		const char *text;
		bool prefix;
		bool valid;
	} cases[] = {
		{ "0x1f", true, true },
		{ "-0xAB", true, true },
		{ "0x", true, false },
		{ "1f", true, false },
		{ "0xg", true, false },
		{ "1f", false, true },
		{ "-ff", false, true },
		{ "", false, false },
		{ "-", false, false },
		{ "0x1f", false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).is_valid_hex_number(c.prefix), c.valid) << c.text;
	}
}
