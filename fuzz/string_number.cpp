// Text through every number reader, validator and formatter of String.

#include "core/ustring.h"

#include <cstring>
#include <vector>

// Feeds each input to the readers as characters and again as plain bytes, then turns its first
// eight bytes into a double and an integer for the formatters. Only the double reader's results
// are checked, and a failed check traps; the other calls just have to return.
static void check(bool p_condition) {
	if (!p_condition) {
		__builtin_trap();
	}
}

// Readers and validators over one text.
static void read_numbers(const String &p_text) {
	p_text.to_int();
	p_text.to_int64();
	p_text.to_float();
	p_text.hex_to_int(true);
	p_text.hex_to_int(false);
	p_text.hex_to_int64(true);
	p_text.hex_to_int64(false);
	p_text.is_numeric();
	p_text.is_valid_integer();
	p_text.is_valid_hex_number(true);
	p_text.is_valid_hex_number(false);
	p_text.is_valid_html_color();
	p_text.is_valid_identifier();
	p_text.is_valid_ip_address();
	String::to_int(p_text.c_str(), p_text.length());

	const CharType *end = nullptr;
	double value = String::to_double(p_text.c_str(), &end);
	check(end >= p_text.c_str() && end <= p_text.c_str() + p_text.length());
	// NaN differs from itself, so two NaN results count as equal here.
	check(value == p_text.to_double() || (value != value && p_text.to_double() != p_text.to_double()));
	if (p_text.is_valid_float()) {
		CharType last = p_text[p_text.length() - 1];
		if ((last >= '0' && last <= '9') || last == '.') {
			check(end == p_text.c_str() + p_text.length()); // the reader takes all of it
		}
	}
}

// Formatters over one value.
static void write_numbers(double p_value, uint64_t p_bits) {
	String::num(p_value);
	// The remainder gives -2 to 17, so negative decimal counts are tried too.
	String::num(p_value, int(p_bits % 20) - 2);
	String::num_real(p_value);
	String::num_scientific(p_value);
	rtosfix(p_value);
	String::humanize_size(p_bits);
	// Bases run from 0 to 39, so unusable ones such as 0 and 1 are included.
	String::num_int64(int64_t(p_bits), int(p_bits % 40), (p_bits & 1) != 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	// Each byte one character, so every byte value reaches the readers.
	std::vector<CharType> chars(p_data, p_data + p_size);
	// The terminator is not counted in p_size; it also keeps data() usable for empty input.
	chars.push_back(0);
	String text(chars.data(), int(p_size));
	read_numbers(text);

	std::vector<char> bytes(p_data, p_data + p_size);
	bytes.push_back(0);
	String::to_double(bytes.data());
	String::to_int(bytes.data(), int(p_size));

	uint64_t bits = 0;
	// Shorter input leaves the other bytes zero: on a little-endian machine the single byte 0x41
	// gives 65, hence 3 decimals and base 25.
	memcpy(&bits, p_data, p_size < sizeof(bits) ? p_size : sizeof(bits));
	double raw;
	memcpy(&raw, &bits, sizeof(raw));
	write_numbers(raw, bits);
	write_numbers(text.to_double(), bits);
	return 0;
}
