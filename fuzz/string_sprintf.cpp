// sprintf and format with a fuzzed format string and a few fuzzed values.
// The first byte gives the format's length; the format's bytes follow, then
// up to four values of nine bytes each (a kind byte and eight payload bytes).

#include "core/ustring.h"

#include <cstring>

static void check(bool p_condition) {
	if (!p_condition) {
		__builtin_trap();
	}
}

static FormatArg make_arg(const uint8_t *p_bytes) {
	FormatArg arg;
	arg.kind = FormatArg::Kind(p_bytes[0] % 4);
	memcpy(&arg.i, p_bytes + 1, sizeof(arg.i));
	memcpy(&arg.r, p_bytes + 1, sizeof(arg.r));
	switch (arg.kind) {
		case FormatArg::INT:
			arg.text = itos(arg.i);
			break;
		case FormatArg::REAL:
			arg.text = rtos(arg.r);
			break;
		default: // texts of zero to three characters
			for (int i = 0; i < (p_bytes[0] >> 2) % 4; i++) {
				arg.text += CharType(p_bytes[1 + i] ? p_bytes[1 + i] : '"');
			}
			break;
	}
	return arg;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	size_t format_len = p_data[0];
	if (format_len > p_size - 1) {
		format_len = p_size - 1;
	}
	String format;
	for (size_t i = 0; i < format_len; i++) {
		format += CharType(p_data[1 + i] ? p_data[1 + i] : '%');
	}

	Vector<FormatArg> args;
	Vector<FormatPair> pairs;
	for (size_t at = 1 + format_len; at + 9 <= p_size && args.size() < 4; at += 9) {
		FormatArg arg = make_arg(p_data + at);
		args.push_back(arg);
		FormatPair pair;
		pair.keyed = (p_data[at] & 0x10) != 0;
		pair.key = pair.keyed ? arg.text : itos(pairs.size());
		pair.value = arg.text;
		pairs.push_back(pair);
	}

	bool error = false;
	String out = format.sprintf(args, &error);
	check(!error || !out.empty());
	format.format(pairs);
	format.format(pairs, "$");
	return 0;
}
