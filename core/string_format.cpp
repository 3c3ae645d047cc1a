#include "core/ustring.h"

#include <cmath>

// Widths and precisions above this fail, so that a format string cannot ask
// for gigabytes of padding.
static const int FORMAT_MAX_WIDTH = 65536;

// The state of one directive, reset at each '%'.
struct FormatDirective {
	bool show_sign = false; // '+': write "+" before non-negative numbers
	bool left_justify = false; // '-': pad on the right
	bool pad_with_zeros = false; // a '0' before the width: numbers pad with zeros
	bool in_precision = false; // after the '.': digits go to the precision
	int width = 0; // minimum characters written
	int precision = 6; // decimals of 'f'
};

// The values of one sprintf call and the next one to use.
struct FormatValues {
	const Vector<FormatArg> &list; // every value given
	int next = 0; // index of the first value not yet taken
};

static bool is_number(const FormatArg &p_arg) {
	return p_arg.kind == FormatArg::INT || p_arg.kind == FormatArg::REAL;
}

// A number value truncated toward zero; reals outside the 64-bit range
// saturate and NaN gives 0.
static int64_t number_as_int64(const FormatArg &p_arg) {
	if (p_arg.kind == FormatArg::INT) {
		return p_arg.i;
	}
	double r = p_arg.r;
	if (std::isnan(r)) {
		return 0;
	}
	if (r >= 9223372036854775808.0) {
		return INT64_MAX;
	}
	if (r <= -9223372036854775808.0) {
		return INT64_MIN;
	}
	return int64_t(r);
}

static double number_as_double(const FormatArg &p_arg) {
	return p_arg.kind == FormatArg::INT ? double(p_arg.i) : p_arg.r;
}

// p_count copies of p_char (none when p_count is not positive).
static String repeat(CharType p_char, int p_count) {
	String text;
	if (p_count <= 0 || text.resize(p_count + 1) != OK) {
		return text;
	}
	CharType *w = text.ptrw();
	for (int i = 0; i < p_count; i++) {
		w[i] = p_char;
	}
	w[p_count] = 0;
	return text;
}

// p_text padded with spaces to the directive's width.
static String pad_spaces(const String &p_text, const FormatDirective &p_dir) {
	String spaces = repeat(' ', p_dir.width - p_text.length());
	return p_dir.left_justify ? p_text + spaces : spaces + p_text;
}

// Takes the next value into r_arg, or fails.
static const char *take_value(FormatValues &r_values, const FormatArg *&r_arg) {
	if (r_values.next >= r_values.list.size()) {
		return "not enough arguments for format string";
	}
	r_arg = &r_values.list[r_values.next++];
	return nullptr;
}

static const char *too_large(const FormatDirective &p_dir) {
	return p_dir.in_precision ? "precision too large in format" : "width too large in format";
}

// A digit of the width or the precision. A '0' before any width digit asks
// for zero padding instead.
static const char *add_digit(FormatDirective &r_dir, int p_digit) {
	int &target = r_dir.in_precision ? r_dir.precision : r_dir.width;
	if (!r_dir.in_precision && p_digit == 0 && r_dir.width == 0) {
		r_dir.pad_with_zeros = true;
		return nullptr;
	}
	target = target * 10 + p_digit;
	return target > FORMAT_MAX_WIDTH ? too_large(r_dir) : nullptr;
}

// '*': the width, or the precision after '.', from the next value.
static const char *take_star(FormatDirective &r_dir, FormatValues &r_values) {
	const FormatArg *arg = nullptr;
	if (const char *failure = take_value(r_values, arg)) {
		return failure;
	}
	if (!is_number(*arg)) {
		return "* wants number";
	}
	int64_t value = number_as_int64(*arg);
	if (value > FORMAT_MAX_WIDTH || value < -FORMAT_MAX_WIDTH) {
		return too_large(r_dir);
	}
	(r_dir.in_precision ? r_dir.precision : r_dir.width) = int(value);
	return nullptr;
}

// 'd', 'o', 'x', 'X'. The sign comes after the padding: before the zeros
// when padding with zeros, else right before the digits. Left-justified
// numbers always pad with spaces.
static String format_integer(CharType p_conversion, const FormatDirective &p_dir, const FormatArg &p_arg) {
	int64_t value = number_as_int64(p_arg);
	int base = p_conversion == 'd' ? 10 : (p_conversion == 'o' ? 8 : 16);
	uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
	String digits = String::num_uint64(magnitude, base, p_conversion == 'X');
	String sign = value < 0 ? "-" : (p_dir.show_sign ? "+" : "");
	int padding = p_dir.width - digits.length();
	if (p_dir.left_justify) {
		return sign + digits + repeat(' ', padding);
	}
	if (p_dir.pad_with_zeros) {
		return sign + repeat('0', padding) + digits;
	}
	return repeat(' ', padding) + sign + digits;
}

// 'f': exactly `precision` decimals (infinities and NaN as they are).
static String format_real(const FormatDirective &p_dir, const FormatArg &p_arg) {
	double value = number_as_double(p_arg);
	String text = String::num(value, p_dir.precision);
	if (std::isfinite(value)) {
		text = text.pad_decimals(p_dir.precision);
	}
	if (p_dir.show_sign && text[0] != '-') {
		text = "+" + text;
	}
	return pad_spaces(text, p_dir);
}

// 'c': a byte value or a one-character text.
static const char *format_char(const FormatArg &p_arg, String &r_text) {
	if (is_number(p_arg)) {
		int64_t value = number_as_int64(p_arg);
		if (value < 0) {
			return "unsigned byte integer is lower than maximum";
		}
		if (value > 255) {
			return "unsigned byte integer is greater than maximum";
		}
		r_text = String::chr(CharType(value));
		return nullptr;
	}
	if (p_arg.kind == FormatArg::STRING && p_arg.text.length() == 1) {
		r_text = p_arg.text;
		return nullptr;
	}
	return "%c requires number or single-character string";
}

// One conversion character: takes its value and appends the result.
static const char *convert(CharType p_conversion, const FormatDirective &p_dir, FormatValues &r_values, String &r_out) {
	const FormatArg *arg = nullptr;
	if (const char *failure = take_value(r_values, arg)) {
		return failure;
	}
	if (p_conversion == 's') {
		r_out += pad_spaces(arg->text, p_dir);
		return nullptr;
	}
	if (p_conversion == 'c') {
		String text;
		if (const char *failure = format_char(*arg, text)) {
			return failure;
		}
		r_out += pad_spaces(text, p_dir);
		return nullptr;
	}
	if (!is_number(*arg)) {
		return "a number is required";
	}
	r_out += p_conversion == 'f' ? format_real(p_dir, *arg) : format_integer(p_conversion, p_dir, *arg);
	return nullptr;
}

static bool is_conversion(CharType p_char) {
	return p_char == 'd' || p_char == 'o' || p_char == 'x' || p_char == 'X' || p_char == 'f' || p_char == 's' || p_char == 'c';
}

// One character inside a directive. r_done is set when it ends the directive.
static const char *directive_char(CharType p_char, FormatDirective &r_dir, FormatValues &r_values, String &r_out, bool &r_done) {
	r_done = false;
	if (p_char >= '0' && p_char <= '9') {
		return add_digit(r_dir, int(p_char - '0'));
	}
	switch (p_char) {
		case '%':
			r_out += '%';
			r_done = true;
			return nullptr;
		case '+':
			r_dir.show_sign = true;
			return nullptr;
		case '-':
			r_dir.left_justify = true;
			return nullptr;
		case '.':
			if (r_dir.in_precision) {
				return "too many decimal points in format";
			}
			r_dir.in_precision = true;
			r_dir.precision = 0;
			return nullptr;
		case '*':
			return take_star(r_dir, r_values);
		default:
			break;
	}
	if (!is_conversion(p_char)) {
		return "unsupported format character";
	}
	r_done = true;
	return convert(p_char, r_dir, r_values, r_out);
}

// Formats p_format into r_out. Returns nullptr, or the first failure's message.
static const char *format_values(const String &p_format, const Vector<FormatArg> &p_values, String &r_out) {
	FormatValues values{ p_values };
	FormatDirective dir;
	bool in_directive = false;
	int len = p_format.length();
	for (int i = 0; i < len; i++) {
		CharType c = p_format[i];
		if (!in_directive) {
			if (c == '%') {
				in_directive = true;
				dir = FormatDirective();
			} else {
				r_out += c;
			}
			continue;
		}
		bool done = false;
		if (const char *failure = directive_char(c, dir, values, r_out, done)) {
			return failure;
		}
		in_directive = !done;
	}
	if (in_directive) {
		return "incomplete format";
	}
	if (values.next < p_values.size()) {
		return "not all arguments converted during string formatting";
	}
	return nullptr;
}

String String::sprintf(const Vector<FormatArg> &p_values, bool *r_error) const {
	bool unused;
	bool &error = r_error ? *r_error : unused;
	error = true;
	String out;
	if (const char *failure = format_values(*this, p_values, out)) {
		return String(failure);
	}
	error = false;
	return out;
}

// p_text without one pair of surrounding double quotes.
static String strip_quotes(const String &p_text) {
	int len = p_text.length();
	if (len >= 2 && p_text[0] == '"' && p_text[len - 1] == '"') {
		return String(p_text.ptr() + 1, len - 2);
	}
	return p_text;
}

static bool contains_underscore(const String &p_text) {
	for (int i = 0; i < p_text.length(); i++) {
		if (p_text[i] == '_') {
			return true;
		}
	}
	return false;
}

String String::format(const Vector<FormatPair> &p_pairs, const String &p_placeholder) const {
	String text = *this;
	bool numbered = contains_underscore(p_placeholder);
	for (const FormatPair &pair : p_pairs) {
		String key = strip_quotes(pair.key);
		String value = strip_quotes(pair.value);
		if (pair.keyed || numbered) {
			text = text.replace(p_placeholder.replace("_", key), value);
		} else {
			text = text.replace_first(p_placeholder, value);
		}
	}
	return text;
}
