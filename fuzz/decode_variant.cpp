// Binary value decoding of arbitrary bytes (the first byte chooses whether
// full objects are allowed). Decoding never reads past the input or leaks;
// what it gives encodes to bytes that decode and encode to the same bytes,
// and writes to text that reads back.

#include "core/io/marshalls.h"
#include "core/variant_parser.h"
#include "fuzz/plain_objects.h"

#include <cstdlib>
#include <cstring>

static Vector<uint8_t> encode_or_abort(const Variant &p_value) {
	Vector<uint8_t> bytes;
	if (encode_variant(p_value, bytes, false) != OK || bytes.size() % 4 != 0) {
		abort();
	}
	int len = 0;
	if (encode_variant(p_value, nullptr, len, false) != OK || len != bytes.size()) {
		abort();
	}
	return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool ready = set_up_classes();
	(void)ready;
	if (size < 1 || size > (1 << 24)) {
		return 0;
	}
	bool allow_objects = data[0] & 1;
	const uint8_t *bytes = data + 1;
	int len = int(size - 1);

	Variant value;
	int used = 0;
	if (decode_variant(value, bytes, len, &used, allow_objects) != OK) {
		return 0;
	}
	if (used < 4 || used > len || used % 4 != 0) {
		abort();
	}

	Vector<uint8_t> first = encode_or_abort(value);
	Variant again;
	if (decode_variant(again, first.ptr(), first.size(), &used, true) != OK || used != first.size()) {
		abort();
	}
	Vector<uint8_t> second = encode_or_abort(again);
	if (second.size() != first.size() || memcmp(first.ptr(), second.ptr(), size_t(first.size())) != 0) {
		abort();
	}

	String text;
	if (VariantWriter::write_to_string(value, text) != OK) {
		abort();
	}
	VariantParser::StreamString stream;
	stream.s = text;
	Variant parsed;
	String err;
	int line = 1;
	if (VariantParser::parse(&stream, parsed, err, line, nullptr, true) != OK) {
		abort();
	}

	free_plain_objects(value);
	free_plain_objects(again);
	free_plain_objects(parsed);
	return 0;
}
