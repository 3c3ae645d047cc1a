#include "core/ustring.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The result as it is written: in a fixed buffer while it fits, then on the
// heap, so that a short result costs no allocation before the final String.
// A result longer than any String can hold is cut at that length.
class FormatOutput {
	static const int LOCAL_SIZE = 256;
	static const int MAX_LENGTH = int((0x7fffffffu - 64) / sizeof(CharType));
	CharType local[LOCAL_SIZE]; // the first characters, before any spill
	std::vector<CharType> spill; // every character once LOCAL_SIZE is passed
	int length = 0; // characters written

	// Space for p_count more characters; r_count is cut to what fits.
	CharType *room(int &r_count) {
		r_count = std::min(r_count, MAX_LENGTH - length);
		if (spill.empty() && length + r_count <= LOCAL_SIZE) {
			return local + length;
		}
		if (spill.empty()) {
			spill.assign(local, local + length);
		}
		spill.resize(size_t(length) + size_t(r_count));
		return spill.data() + length;
	}

public:
	void append(const CharType *p_chars, int p_count) {
		CharType *to = room(p_count);
		std::copy(p_chars, p_chars + p_count, to);
		length += p_count;
	}
	void append(CharType p_char) { append(&p_char, 1); }
	// p_count copies of p_char (none when p_count is not positive).
	void repeat(CharType p_char, int p_count) {
		if (p_count > 0) {
			CharType *to = room(p_count);
			std::fill_n(to, p_count, p_char);
			length += p_count;
		}
	}
	String text() const { return String(spill.empty() ? local : spill.data(), length); }
};

// p_chars padded with spaces to the directive's width.
static void put_padded(const CharType *p_chars, int p_count, const FormatDirective &p_dir, FormatOutput &r_out) {
	int padding = p_dir.width - p_count;
	if (!p_dir.left_justify) {
		r_out.repeat(' ', padding);
	}
	r_out.append(p_chars, p_count);
	if (p_dir.left_justify) {
		r_out.repeat(' ', padding);
	}
}

static void put_padded(const String &p_text, const FormatDirective &p_dir, FormatOutput &r_out) {
	put_padded(p_text.ptr(), p_text.length(), p_dir, r_out);
}

// Writes the digits of p_value backwards, ending just before p_end; returns
// the first digit. Octal and hexadecimal digits come from shifts.
static CharType *write_digits(uint64_t p_value, CharType p_conversion, CharType *p_end) {
	CharType *at = p_end;
	if (p_conversion == 'd') {
		do {
			*--at = CharType('0' + p_value % 10);
			p_value /= 10;
		} while (p_value);
		return at;
	}
	const char *digits = p_conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
	unsigned shift = p_conversion == 'o' ? 3 : 4;
	uint64_t mask = (uint64_t(1) << shift) - 1;
	do {
		*--at = CharType(digits[p_value & mask]);
		p_value >>= shift;
	} while (p_value);
	return at;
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
static void format_integer(CharType p_conversion, const FormatDirective &p_dir, const FormatArg &p_arg, FormatOutput &r_out) {
	int64_t value = number_as_int64(p_arg);
	uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
	CharType buffer[32];
	CharType *end = buffer + 32;
	CharType *digits = write_digits(magnitude, p_conversion, end);
	int count = int(end - digits);
	CharType sign = value < 0 ? '-' : (p_dir.show_sign ? '+' : 0);
	int padding = p_dir.width - count;
	if (!p_dir.left_justify && !p_dir.pad_with_zeros) {
		r_out.repeat(' ', padding);
	}
	if (sign) {
		r_out.append(sign);
	}
	if (!p_dir.left_justify && p_dir.pad_with_zeros) {
		r_out.repeat('0', padding);
	}
	r_out.append(digits, count);
	if (p_dir.left_justify) {
		r_out.repeat(' ', padding);
	}
}

// 'f': exactly `precision` decimals (infinities and NaN as they are).
static void format_real(const FormatDirective &p_dir, const FormatArg &p_arg, FormatOutput &r_out) {
	double value = number_as_double(p_arg);
	String text = String::num(value, p_dir.precision);
	if (std::isfinite(value)) {
		text = text.pad_decimals(p_dir.precision);
	}
	if (p_dir.show_sign && text[0] != '-') {
		text = "+" + text;
	}
	put_padded(text, p_dir, r_out);
}

// 'c': a byte value or a one-character text.
static const char *format_char(const FormatArg &p_arg, CharType &r_char) {
	if (is_number(p_arg)) {
		int64_t value = number_as_int64(p_arg);
		if (value < 0) {
			return "unsigned byte integer is lower than maximum";
		}
		if (value > 255) {
			return "unsigned byte integer is greater than maximum";
		}
		r_char = CharType(value);
		return nullptr;
	}
	if (p_arg.kind == FormatArg::STRING && p_arg.text.length() == 1) {
		r_char = p_arg.text[0];
		return nullptr;
	}
	return "%c requires number or single-character string";
}

// 's': the value's text. A number's text is made here, only when asked for,
// so that numbers need not carry one.
static void format_text(const FormatDirective &p_dir, const FormatArg &p_arg, FormatOutput &r_out) {
	if (p_arg.kind == FormatArg::REAL) {
		put_padded(rtos(p_arg.r), p_dir, r_out);
		return;
	}
	if (p_arg.kind != FormatArg::INT) {
		put_padded(p_arg.text, p_dir, r_out);
		return;
	}
	CharType buffer[32];
	CharType *end = buffer + 32;
	CharType *at = write_digits(p_arg.i < 0 ? 0 - uint64_t(p_arg.i) : uint64_t(p_arg.i), 'd', end);
	if (p_arg.i < 0) {
		*--at = '-';
	}
	put_padded(at, int(end - at), p_dir, r_out);
}

// One conversion character: takes its value and appends the result.
static const char *convert(CharType p_conversion, const FormatDirective &p_dir, FormatValues &r_values, FormatOutput &r_out) {
	const FormatArg *arg = nullptr;
	if (const char *failure = take_value(r_values, arg)) {
		return failure;
	}
	if (p_conversion == 's') {
		format_text(p_dir, *arg, r_out);
		return nullptr;
	}
	if (p_conversion == 'c') {
		CharType c = 0;
		if (const char *failure = format_char(*arg, c)) {
			return failure;
		}
		put_padded(&c, c ? 1 : 0, p_dir, r_out); // a zero byte is no character
		return nullptr;
	}
	if (!is_number(*arg)) {
		return "a number is required";
	}
	if (p_conversion == 'f') {
		format_real(p_dir, *arg, r_out);
	} else {
		format_integer(p_conversion, p_dir, *arg, r_out);
	}
	return nullptr;
}

static bool is_conversion(CharType p_char) {
	return p_char == 'd' || p_char == 'o' || p_char == 'x' || p_char == 'X' || p_char == 'f' || p_char == 's' || p_char == 'c';
}

// One character inside a directive. r_done is set when it ends the directive.
static const char *directive_char(CharType p_char, FormatDirective &r_dir, FormatValues &r_values, FormatOutput &r_out, bool &r_done) {
	r_done = false;
	if (p_char >= '0' && p_char <= '9') {
		return add_digit(r_dir, int(p_char - '0'));
	}
	switch (p_char) {
		case '%':
			r_out.append(CharType('%'));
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

// The number of characters before the next '%' (or the end).
static int plain_run(const CharType *p_chars, int p_count) {
	int run = 0;
	while (run < p_count && p_chars[run] != '%') {
		run++;
	}
	return run;
}

// Formats p_format into r_out. Returns nullptr, or the first failure's message.
static const char *format_values(const String &p_format, const Vector<FormatArg> &p_values, FormatOutput &r_out) {
	FormatValues values{ p_values };
	FormatDirective dir;
	bool in_directive = false;
	const CharType *format = p_format.ptr();
	int len = p_format.length();
	for (int i = 0; i < len; i++) {
		CharType c = format[i];
		if (!in_directive) {
			int run = plain_run(format + i, len - i);
			if (run > 0) {
				r_out.append(format + i, run);
				i += run - 1;
				continue;
			}
			in_directive = true;
			dir = FormatDirective();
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
	FormatOutput out;
	if (const char *failure = format_values(*this, p_values, out)) {
		return String(failure);
	}
	error = false;
	return out.text();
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
