/*
 * Converts colours between float channels and HSV, packed integers, hexadecimal text and names,
 * and does the arithmetic for tinting and compositing. Packed and text output goes through
 * quantize, and the readers divide by the same maximum, so an 8-bit value survives the round trip.
 * Names are reduced to a key and looked up in a hash index built from the name table on first use.
 * The arithmetic does not clamp, so channels outside [0, 1] persist until they are packed.
 */
#include "core/math/color.h"

#include "core/error_macros.h"
#include "core/ustring.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// One entry of the colour name table.
struct NamedColor {
	const char *name; // normalised: lower case, no separators
	float r; // red
	float g; // green
	float b; // blue
};

// The position of an entry is its public index. A name holding capitals, digits or separators
// could not be found by Color::named, because normalize_name folds, rejects or drops them.
const NamedColor named_colors[] = {
#include "core/math/color_names.inc"
};

constexpr int NAMED_COLOR_COUNT = int(sizeof(named_colors) / sizeof(named_colors[0]));

// Clamps to [0, 1] (NaN gives 0) and scales to an integer in [0, p_max].
uint64_t quantize(real_t p_value, real_t p_max) {
	// Comparisons with NaN are false, so the negated test catches it here; p_value <= 0 would let
	// it reach the integer cast.
	if (!(p_value > 0)) {
		return 0;
	}
	if (p_value > 1) {
		p_value = 1;
	}
	return uint64_t(Math::round(p_value * p_max));
}

// The first argument lands in the top byte, so callers pick the layout by argument order. Opaque
// red passed as r, g, b, a gives 0xFF0000FF.
uint32_t pack8(real_t p_first, real_t p_second, real_t p_third, real_t p_fourth) {
	return uint32_t(quantize(p_first, 255) << 24 | quantize(p_second, 255) << 16 | quantize(p_third, 255) << 8 | quantize(p_fourth, 255));
}

uint64_t pack16(real_t p_first, real_t p_second, real_t p_third, real_t p_fourth) {
	// The shifts by 48 and 32 need the 64-bit result of quantize.
	return quantize(p_first, 65535) << 48 | quantize(p_second, 65535) << 32 | quantize(p_third, 65535) << 16 | quantize(p_fourth, 65535);
}

// Where the digits of an HTML colour text start: after an optional "#".
int html_digits_start(const String &p_text) {
	return p_text.length() > 0 && p_text[0] == '#' ? 1 : 0;
}

void append_hex_byte(String &r_text, uint64_t p_byte) {
	static const char digits[] = "0123456789abcdef";
	r_text += CharType(digits[(p_byte >> 4) & 0xF]);
	r_text += CharType(digits[p_byte & 0xF]);
}

bool is_name_separator(CharType p_char) {
	return p_char == ' ' || p_char == '-' || p_char == '_' || p_char == '\'' || p_char == '.';
}

// The lookup key of a colour name; false when it holds a character that no
// table name has.
bool normalize_name(const String &p_name, std::string &r_key) {
	// Appends to r_key, so the caller passes an empty string; on failure a partial key may remain.
	// "Light Blue" becomes "lightblue", while a digit makes the name fail.
	for (int i = 0; i < p_name.length(); i++) {
		CharType c = p_name[i];
		if (is_name_separator(c)) {
			continue;
		}
		if (c >= 'A' && c <= 'Z') {
			c += 'a' - 'A';
		}
		if (c < 'a' || c > 'z') {
			return false;
		}
		r_key += char(c);
	}
	return true;
}

const std::unordered_map<std::string_view, int> &named_color_index() {
	static const std::unordered_map<std::string_view, int> index = [] {
		std::unordered_map<std::string_view, int> map;
		for (int i = 0; i < NAMED_COLOR_COUNT; i++) {
			// The views point at the table's own strings, which live as long as the program.
			// Should a name occur twice, emplace keeps the first index.
			map.emplace(named_colors[i].name, i);
		}
		return map;
	}();
	return index;
}

} // namespace

real_t Color::get_h() const {
	real_t min = std::min({ r, g, b });
	real_t max = std::max({ r, g, b });
	real_t delta = max - min;
	if (delta == 0) {
		return 0;
	}
	real_t h;
	// The largest channel picks the base hue in sixths of the wheel: 0 for red, 2 for green, 4 for
	// blue. The other two shift it by up to one sixth either way, so reds leaning to blue go
	// negative and wrap: (1, 0, 0.5) gives -0.5 / 6, then about 0.917.
	if (r == max) {
		h = (g - b) / delta;
	} else if (g == max) {
		h = 2 + (b - r) / delta;
	} else {
		h = 4 + (r - g) / delta;
	}
	h /= 6;
	if (h < 0) {
		h += 1;
	}
	return h;
}

real_t Color::get_s() const {
	real_t min = std::min({ r, g, b });
	real_t max = std::max({ r, g, b });
	// Black has a maximum of 0 and would otherwise divide by it.
	return max != 0 ? (max - min) / max : 0;
}

real_t Color::get_v() const {
	return std::max({ r, g, b });
}

void Color::set_hsv(real_t p_h, real_t p_s, real_t p_v, real_t p_alpha) {
	a = p_alpha;
	if (p_s == 0) {
		r = g = b = p_v;
		return;
	}
	// Six sectors of hue; fposmod keeps hues outside [0, 1) on the wheel.
	real_t h = Math::fposmod(p_h * 6, real_t(6));
	if (!(h < 6)) {
		// A tiny negative hue can round up to a full turn; NaN has no sector.
		h = 0;
	}
	int sector = int(Math::floor(h));
	// f is the position within the sector; p is the lowest channel, q falls and t rises across it.
	// Hue 0.25 at full saturation and value gives h = 1.5, sector 1 and f = 0.5, hence (0.5, 1,
	// 0).
	real_t f = h - sector;
	real_t p = p_v * (1 - p_s);
	real_t q = p_v * (1 - p_s * f);
	real_t t = p_v * (1 - p_s * (1 - f));
	// Even sectors use the rising t and odd ones the falling q, so neighbouring sectors meet
	// without a jump. The default case is sector 5.
	switch (sector) {
		case 0:
			r = p_v, g = t, b = p;
			break;
		case 1:
			r = q, g = p_v, b = p;
			break;
		case 2:
			r = p, g = p_v, b = t;
			break;
		case 3:
			r = p, g = q, b = p_v;
			break;
		case 4:
			r = t, g = p, b = p_v;
			break;
		default:
			r = p_v, g = p, b = q;
			break;
	}
}

Color Color::from_hsv(real_t p_h, real_t p_s, real_t p_v, real_t p_alpha) {
	Color c;
	c.set_hsv(p_h, p_s, p_v, p_alpha);
	return c;
}

uint32_t Color::to_rgba32() const {
	return pack8(r, g, b, a);
}

uint32_t Color::to_argb32() const {
	return pack8(a, r, g, b);
}

uint32_t Color::to_abgr32() const {
	return pack8(a, b, g, r);
}

uint64_t Color::to_rgba64() const {
	return pack16(r, g, b, a);
}

uint64_t Color::to_argb64() const {
	return pack16(a, r, g, b);
}

uint64_t Color::to_abgr64() const {
	return pack16(a, b, g, r);
}

Color Color::hex(uint32_t p_hex) {
	// Dividing by 255 rather than 256 makes 0xFF exactly 1.
	return Color(real_t((p_hex >> 24) & 0xFF) / 255, real_t((p_hex >> 16) & 0xFF) / 255, real_t((p_hex >> 8) & 0xFF) / 255, real_t(p_hex & 0xFF) / 255);
}

Color Color::hex64(uint64_t p_hex) {
	return Color(real_t((p_hex >> 48) & 0xFFFF) / 65535, real_t((p_hex >> 32) & 0xFFFF) / 65535, real_t((p_hex >> 16) & 0xFFFF) / 65535, real_t(p_hex & 0xFFFF) / 65535);
}

String Color::to_html(bool p_alpha) const {
	String text;
	if (p_alpha) {
		append_hex_byte(text, quantize(a, 255));
	}
	append_hex_byte(text, quantize(r, 255));
	append_hex_byte(text, quantize(g, 255));
	append_hex_byte(text, quantize(b, 255));
	return text;
}

bool Color::html_is_valid(const String &p_text) {
	int start = html_digits_start(p_text);
	int count = p_text.length() - start;
	// A lone "#" leaves a count of 0 and is rejected here too.
	if (count != 3 && count != 4 && count != 6 && count != 8) {
		return false;
	}
	for (int i = start; i < p_text.length(); i++) {
		if (hex_digit(p_text[i]) < 0) {
			return false;
		}
	}
	return true;
}

Color Color::html(const String &p_text) {
	ERR_FAIL_COND_V(!html_is_valid(p_text), Color());
	int start = html_digits_start(p_text);
	int count = p_text.length() - start;
	// Short forms have one digit per channel (n / 15), long forms two (n / 255).
	int width = count <= 4 ? 1 : 2;
	// Validation leaves 3 or 4 channels, so values cannot overflow. In "f80" the 8 gives 8 / 15,
	// the same as 0x88 / 255, so a short digit acts as if it were doubled.
	int channels = count / width;
	real_t values[4];
	for (int c = 0; c < channels; c++) {
		int value = 0;
		for (int i = 0; i < width; i++) {
			value = value * 16 + hex_digit(p_text[start + c * width + i]);
		}
		values[c] = real_t(value) / (width == 1 ? 15 : 255);
	}
	// With four channels the text starts with alpha, which the constructor takes last.
	if (channels == 4) {
		return Color(values[1], values[2], values[3], values[0]);
	}
	return Color(values[0], values[1], values[2]);
}

Color Color::named(const String &p_name) {
	std::string key;
	// A name that cannot be normalised and one missing from the table both fall through to the
	// same report.
	if (normalize_name(p_name, key)) {
		const std::unordered_map<std::string_view, int> &index = named_color_index();
		auto found = index.find(key);
		if (found != index.end()) {
			return get_named_color(found->second);
		}
	}
	ERR_FAIL_V(Color());
}

int Color::get_named_color_count() {
	return NAMED_COLOR_COUNT;
}

const char *Color::get_named_color_name(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, NAMED_COLOR_COUNT, "");
	// The pointer refers to the constant table; the caller must not free it.
	return named_colors[p_idx].name;
}

Color Color::get_named_color(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, NAMED_COLOR_COUNT, Color());
	const NamedColor &entry = named_colors[p_idx];
	return Color(entry.r, entry.g, entry.b);
}

Color Color::contrasted() const {
	// 0.2 becomes 0.7 and 0.7 becomes 0.2, while 0.5 reaches 1 and wraps to 0. Unlike inversion,
	// this keeps mid grey distinct from its result.
	return Color(Math::fmod(r + real_t(0.5), real_t(1)), Math::fmod(g + real_t(0.5), real_t(1)), Math::fmod(b + real_t(0.5), real_t(1)), a);
}

Color Color::lightened(real_t p_amount) const {
	// An amount of 0 changes nothing and 1 gives white; amounts outside that range are not
	// clamped.
	return Color(r + (1 - r) * p_amount, g + (1 - g) * p_amount, b + (1 - b) * p_amount, a);
}

Color Color::darkened(real_t p_amount) const {
	return Color(r * (1 - p_amount), g * (1 - p_amount), b * (1 - p_amount), a);
}

Color Color::blend(const Color &p_over) const {
	// The share of this colour that still shows through. Red at alpha 0.25 over opaque blue gives
	// below = 0.75 and alpha = 1, hence (0.25, 0, 0.75).
	real_t below = a * (1 - p_over.a);
	real_t alpha = below + p_over.a;
	// Two fully transparent colours would otherwise divide zero by zero.
	if (alpha == 0) {
		return Color(0, 0, 0, 0);
	}
	return Color((r * below + p_over.r * p_over.a) / alpha, (g * below + p_over.g * p_over.a) / alpha, (b * below + p_over.b * p_over.a) / alpha, alpha);
}

Color Color::linear_interpolate(const Color &p_to, real_t p_weight) const {
	// Alpha is interpolated as well, and a weight outside [0, 1] extrapolates.
	return *this + (p_to - *this) * p_weight;
}

bool Color::is_equal_approx(const Color &p_color) const {
	return Math::is_equal_approx(r, p_color.r) && Math::is_equal_approx(g, p_color.g) && Math::is_equal_approx(b, p_color.b) && Math::is_equal_approx(a, p_color.a);
}
