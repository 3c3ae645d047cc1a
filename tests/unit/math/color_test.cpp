/*
 * Checks the engine's colour type: channel arithmetic, conversion to and from HSV, packed integers
 * and HTML text, lookup by name, and adjustments such as blending. Conversions are tested both
 * against known values and by going there and back, where rounding to whole steps makes the packed
 * value the thing to compare. Bad HTML text and unknown names are run with stderr captured,
 * because both the fallback colour and the logged message are expected.
 */
#include "core/ustring.h"

#include "math_test_util.h"

#include <set>
#include <string>

namespace {

// Makes engine strings comparable with literals and printable on failure. The result is its own
// copy, so nothing refers to the temporary UTF-8 data after the return.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

} // namespace

TEST(Color, Operators) {
	Color a(0.5, 0.25, 1, 0.5);
	Color b(0.25, 0.25, 0.5, 1);
	// Arithmetic covers alpha and does not clamp: sums may pass 1 and differences may go below 0.
	EXPECT_EQ(a + b, Color(0.75, 0.5, 1.5, 1.5));
	EXPECT_EQ(a - b, Color(0.25, 0, 0.5, -0.5));
	EXPECT_EQ(a * b, Color(0.125, 0.0625, 0.5, 0.5));
	EXPECT_EQ(a / b, Color(2, 1, 2, 0.5));
	EXPECT_EQ(a * 2, Color(1, 0.5, 2, 1));
	EXPECT_EQ(a / 2, Color(0.25, 0.125, 0.5, 0.25));
	// Negation is 1 minus the channel, so 0.25 becomes 0.75 and the result stays in range.
	EXPECT_EQ(-a, Color(0.5, 0.75, 0, 0.5)); // alpha too
	EXPECT_EQ(Color(), Color(0, 0, 0, 1));
}

TEST(Color, HsvRoundTripAndKnownHues) {
	const Color colors[] = {
		Color(1, 0, 0),
		Color(0.2, 0.8, 0.4, 0.5),
		Color(0.9, 0.1, 0.7),
		Color(0.3, 0.3, 0.9),
		Color(0.5, 0.5, 0.5),
		Color(0.75, 0.6, 0.1, 0),
	};
	for (const Color &c : colors) {
		// Alpha is not part of HSV and is passed through by hand. The grey entry has no meaningful
		// hue, but zero saturation must still restore it.
		EXPECT_APPROX(Color::from_hsv(c.get_h(), c.get_s(), c.get_v(), c.a), c);
	}
	struct Case {
		real_t h; // hue
		Color expected; // at full saturation and value
	};
	// Hue wraps round the circle: 1 is red again and -1/6 equals 5/6, magenta. In float, -1e-9
	// plus 1 rounds to exactly 1, so the wrapped hue can land on the upper end and must still give
	// red.
	const Case hues[] = {
		{ 0, Color(1, 0, 0) },
		{ 1.0f / 3, Color(0, 1, 0) },
		{ 2.0f / 3, Color(0, 0, 1) },
		{ 1, Color(1, 0, 0) },
		{ -1.0f / 6, Color(1, 0, 1) },
		{ -1e-9f, Color(1, 0, 0) },
	};
	for (const Case &c : hues) {
		EXPECT_APPROX(Color::from_hsv(c.h, 1, 1), c.expected) << c.h;
	}
	EXPECT_FLOAT_EQ(Color(0, 0, 1).get_h(), 2.0f / 3);
	// With red largest, the hue is (0 - 0.5) / 6 = -1/12, which wraps to 11/12.
	EXPECT_FLOAT_EQ(Color(1, 0, 0.5).get_h(), 1 - 1.0f / 12);
	EXPECT_FLOAT_EQ(Color(0.5, 0.5, 0.5).get_s(), 0);
	EXPECT_FLOAT_EQ(Color(0, 0, 0).get_s(), 0);
	EXPECT_FLOAT_EQ(Color(0.2, 0.4, 0.8).get_v(), 0.8f);
	Color c(0.2, 0.4, 0.8, 0.3);
	// Without an alpha argument the colour becomes opaque; the earlier 0.3 is not kept.
	c.set_hsv(0, 0, 0.6);
	EXPECT_APPROX(c, Color(0.6, 0.6, 0.6, 1));
}

TEST(Color, PackedForms) {
	Color c(1, 0.5, 0, 0.25);
	// The name gives the channel order from the highest byte down. Channels round to nearest: 0.5
	// * 255 = 127.5 gives 0x80 and 0.25 * 255 = 63.75 gives 0x40.
	EXPECT_EQ(c.to_rgba32(), 0xFF800040u);
	EXPECT_EQ(c.to_argb32(), 0x40FF8000u);
	EXPECT_EQ(c.to_abgr32(), 0x400080FFu);
	EXPECT_EQ(c.to_rgba64(), 0xFFFF800000004000ull);
	EXPECT_EQ(c.to_argb64(), 0x4000FFFF80000000ull);
	EXPECT_EQ(c.to_abgr64(), 0x400000008000FFFFull);
	// Out-of-range and NaN channels clamp instead of wrapping.
	EXPECT_EQ(Color(2, -1, Math_NAN, 1).to_rgba32(), 0xFF0000FFu);
	EXPECT_APPROX(Color::hex(0xFF800040), Color(1, 128.0f / 255, 0, 64.0f / 255));
	EXPECT_APPROX(Color::hex64(0xFFFF800000004000ull), Color(1, 32768.0f / 65535, 0, 16384.0f / 65535));
	// Unpacking yields 128/255 rather than 0.5, so the round trip holds for the packed value, not
	// for the floats.
	EXPECT_EQ(Color::hex(c.to_rgba32()).to_rgba32(), c.to_rgba32());
}

TEST(Color, HtmlText) {
	struct Case {
		const char *text; // input
		Color expected; // parsed colour
	};
	// The leading # is optional and case does not matter. Forms with alpha put it first, and in
	// the short forms a digit counts in fifteenths, so 8 is 8/15.
	const Case cases[] = {
		{ "#ff0000", Color(1, 0, 0) },
		{ "ff0000", Color(1, 0, 0) },
		{ "#00FF80", Color(0, 1, 128.0f / 255) },
		{ "#f00", Color(1, 0, 0) },
		{ "0f8", Color(0, 1, 8.0f / 15) },
		{ "#8f00", Color(1, 0, 0, 8.0f / 15) },
		{ "#80ff0000", Color(1, 0, 0, 128.0f / 255) },
		{ "00000000", Color(0, 0, 0, 0) },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(Color::html_is_valid(c.text)) << c.text;
		EXPECT_APPROX(Color::html(c.text), c.expected) << c.text;
	}
	// These fail by digit count (0, 5, 7 or 10) or by a character that is not a hex digit, such as
	// a space or a second #.
	const char *invalid[] = { "", "#", "#ff000", "#gg0000", "#ff00000", "ff 000", "##f00", "#ff0000ff00" };
	for (const char *t : invalid) {
		EXPECT_FALSE(Color::html_is_valid(t)) << t;
		std::string err = captured_stderr([&] { EXPECT_EQ(Color::html(t), Color()); });
		EXPECT_NE(err.find("Condition ' !html_is_valid(p_text) ' is true. returned: Color()"), std::string::npos) << t << ": " << err;
	}

	Color c(1, 0.5, 0, 0.25);
	EXPECT_EQ(text(c.to_html()), "40ff8000");
	EXPECT_EQ(text(c.to_html(false)), "ff8000");
	// Out-of-range channels clamp to ff and 00, and 0.1 * 255 = 25.5 rounds up to 26, which is 1a.
	EXPECT_EQ(text(Color(2, -1, 0.1).to_html(false)), "ff001a");
	EXPECT_EQ(Color::html(c.to_html()).to_rgba32(), c.to_rgba32());
	EXPECT_EQ(Color::html("#" + c.to_html(false)).to_rgba32(), 0xFF8000FFu);
}

TEST(Color, NamedColours) {
	struct Case {
		const char *name; // as written
		Color expected; // table entry
	};
	// Lookup ignores case, spaces, underscores, hyphens, dots and apostrophes. The web grey is an
	// entry of its own, darker than plain gray.
	const Case cases[] = {
		{ "red", Color(1, 0, 0) },
		{ "Alice Blue", Color(0.94, 0.97, 1) },
		{ "dark_slate-gray", Color(0.18, 0.31, 0.31) },
		{ "WEB.GRAY", Color(0.5, 0.5, 0.5) },
		{ "gray", Color(0.75, 0.75, 0.75) },
		{ "navajo'white", Color(1, 0.87, 0.68) },
		// The three entries whose values were mended.
		{ "yellow", Color(1, 1, 0) },
		{ "light yellow", Color(1, 1, 0.88) },
		{ "GreenYellow", Color(0.68, 1, 0.18) },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Color::named(c.name), c.expected) << c.name;
	}
	const char *unknown[] = { "notacolor", "", "red2", "r\u00e9d" };
	for (const char *name : unknown) {
		std::string err = captured_stderr([&] { EXPECT_EQ(Color::named(String::utf8(name)), Color(0, 0, 0, 1)); });
		EXPECT_NE(err.find("Method/Function Failed, returning: Color()"), std::string::npos) << name << ": " << err;
	}

	// A wrong count ends the test here, since the index 132 used below depends on it.
	ASSERT_EQ(Color::get_named_color_count(), 133);
	std::set<std::string> names;
	for (int i = 0; i < Color::get_named_color_count(); i++) {
		// The set drops duplicates, so its final size proves that the names are distinct.
		names.insert(Color::get_named_color_name(i));
		EXPECT_EQ(Color::named(Color::get_named_color_name(i)), Color::get_named_color(i));
		EXPECT_EQ(Color::get_named_color(i).a, 1);
	}
	EXPECT_EQ(names.size(), 133u);
	EXPECT_STREQ(Color::get_named_color_name(0), "aliceblue");
	EXPECT_STREQ(Color::get_named_color_name(132), "yellow");
}

TEST(Color, Adjustments) {
	Color c(0.2, 0.4, 0.8, 0.5);
	EXPECT_FLOAT_EQ(c.gray(), 1.4f / 3);
	EXPECT_APPROX(c.inverted(), Color(0.8, 0.6, 0.2, 0.5));
	// Contrast adds 0.5 to a colour channel and wraps: 0.8 becomes 1.3, then 0.3.
	EXPECT_APPROX(c.contrasted(), Color(0.7, 0.9, 0.3, 0.5));
	EXPECT_APPROX(c.lightened(0.5), Color(0.6, 0.7, 0.9, 0.5));
	EXPECT_APPROX(c.darkened(0.5), Color(0.1, 0.2, 0.4, 0.5));
	EXPECT_APPROX(c.linear_interpolate(Color(1, 1, 1, 1), 0.5), Color(0.6, 0.7, 0.9, 0.75));

	EXPECT_APPROX(Color(1, 0, 0, 1).blend(Color(0, 0, 1, 1)), Color(0, 0, 1, 1));
	EXPECT_APPROX(Color(1, 0, 0, 1).blend(Color(0, 0, 1, 0.5)), Color(0.5, 0, 0.5, 1));
	// The argument is laid over the colour. Alpha is 0.5 + 0.5 * 0.5 = 0.75; red keeps 0.25 / 0.75
	// = 1/3 and blue gets 0.5 / 0.75 = 2/3.
	EXPECT_APPROX(Color(1, 0, 0, 0.5).blend(Color(0, 0, 1, 0.5)), Color(1.0f / 3, 0, 2.0f / 3, 0.75));
	// Two fully transparent colours leave a zero alpha to divide by, so the result is all zeros.
	EXPECT_EQ(Color(1, 0, 0, 0).blend(Color(0, 1, 0, 0)), Color(0, 0, 0, 0));
}
