#pragma once

// An RGBA colour of 32-bit floats, nominally in [0, 1] but not clamped.
//
// HTML colour texts are hexadecimal with an optional leading "#": RGB,
// ARGB, RRGGBB or AARRGGBB (alpha comes first when present). Packed integer
// forms name their channel order: 0xRRGGBBAA for to_rgba32 and hex.

#include "core/math/math_funcs.h"

class String;

struct Color {
	real_t r = 0; // red
	real_t g = 0; // green
	real_t b = 0; // blue
	real_t a = 1; // alpha: 1 is opaque

	constexpr Color() = default;
	constexpr Color(real_t p_r, real_t p_g, real_t p_b, real_t p_a = 1) :
			r(p_r), g(p_g), b(p_b), a(p_a) {}

	// Component 0 is r, 1 g, 2 b, any other index a.
	_FORCE_INLINE_ real_t &operator[](int p_idx) { return p_idx == 0 ? r : (p_idx == 1 ? g : (p_idx == 2 ? b : a)); }
	_FORCE_INLINE_ const real_t &operator[](int p_idx) const { return p_idx == 0 ? r : (p_idx == 1 ? g : (p_idx == 2 ? b : a)); }

	// Hue in [0, 1), saturation and value.
	real_t get_h() const;
	real_t get_s() const;
	real_t get_v() const;
	void set_hsv(real_t p_h, real_t p_s, real_t p_v, real_t p_alpha = 1);
	static Color from_hsv(real_t p_h, real_t p_s, real_t p_v, real_t p_alpha = 1);

	// Packed forms: each channel rounded to 8 (16) bits after clamping to [0, 1].
	uint32_t to_rgba32() const;
	uint32_t to_argb32() const;
	uint32_t to_abgr32() const;
	uint64_t to_rgba64() const;
	uint64_t to_argb64() const;
	uint64_t to_abgr64() const;
	// From 0xRRGGBBAA (0xRRRRGGGGBBBBAAAA).
	static Color hex(uint32_t p_hex);
	static Color hex64(uint64_t p_hex);

	// Lower-case hex digits without "#": AARRGGBB with alpha, else RRGGBB.
	String to_html(bool p_alpha = true) const;
	// Reads an HTML colour text; invalid text reports and gives opaque black.
	static Color html(const String &p_text);
	static bool html_is_valid(const String &p_text);

	// A colour by name, ignoring case, spaces, "-", "_", "'" and "."; an
	// unknown name reports and gives opaque black.
	static Color named(const String &p_name);
	// The colour name table, in its fixed order, for listing every name.
	static int get_named_color_count();
	static const char *get_named_color_name(int p_idx);
	static Color get_named_color(int p_idx);

	// The mean of r, g and b.
	real_t gray() const { return (r + g + b) / 3; }
	// 1 minus each colour channel; alpha is kept.
	Color inverted() const { return Color(1 - r, 1 - g, 1 - b, a); }
	// Each colour channel moved by half the range, wrapping; alpha is kept.
	Color contrasted() const;
	// Moved towards white (black) by p_amount; alpha is kept.
	Color lightened(real_t p_amount) const;
	Color darkened(real_t p_amount) const;
	// p_over composited on top of this colour by its alpha.
	Color blend(const Color &p_over) const;
	Color linear_interpolate(const Color &p_to, real_t p_weight) const;

	bool is_equal_approx(const Color &p_color) const;

	constexpr Color operator+(const Color &p_c) const { return Color(r + p_c.r, g + p_c.g, b + p_c.b, a + p_c.a); }
	constexpr Color operator-(const Color &p_c) const { return Color(r - p_c.r, g - p_c.g, b - p_c.b, a - p_c.a); }
	constexpr Color operator*(const Color &p_c) const { return Color(r * p_c.r, g * p_c.g, b * p_c.b, a * p_c.a); }
	constexpr Color operator/(const Color &p_c) const { return Color(r / p_c.r, g / p_c.g, b / p_c.b, a / p_c.a); }
	constexpr Color operator*(real_t p_s) const { return Color(r * p_s, g * p_s, b * p_s, a * p_s); }
	constexpr Color operator/(real_t p_s) const { return Color(r / p_s, g / p_s, b / p_s, a / p_s); }
	// Negation is 1 minus every channel, alpha included.
	constexpr Color operator-() const { return Color(1 - r, 1 - g, 1 - b, 1 - a); }
	Color &operator+=(const Color &p_c) { return *this = *this + p_c; }
	Color &operator-=(const Color &p_c) { return *this = *this - p_c; }
	Color &operator*=(const Color &p_c) { return *this = *this * p_c; }
	Color &operator/=(const Color &p_c) { return *this = *this / p_c; }
	Color &operator*=(real_t p_s) { return *this = *this * p_s; }
	Color &operator/=(real_t p_s) { return *this = *this / p_s; }

	constexpr bool operator==(const Color &p_c) const { return r == p_c.r && g == p_c.g && b == p_c.b && a == p_c.a; }
	constexpr bool operator!=(const Color &p_c) const { return !(*this == p_c); }
};
