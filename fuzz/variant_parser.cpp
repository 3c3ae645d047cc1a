// The text notation from arbitrary input. The first byte chooses the mode:
// bit 0 reads the rest as UTF-8 bytes (as files give them) rather than as
// characters, bit 1 reads tags and assignments to the end rather than one
// value, bit 2 allows Object(...), bit 3 reads tags in simple mode. Reading never fails badly or leaks; what
// it gives writes to text that reads back, and after one more round the text
// stays the same.

#include "core/variant_parser.h"
#include "fuzz/plain_objects.h"

#include <cstdlib>
#include <string>

namespace {

struct ByteStream : public VariantParser::Stream {
	const uint8_t *bytes = nullptr; // the input
	size_t size = 0; // input length
	size_t pos = 0; // next byte

	CharType get_char() override {
		if (pos < size) {
			return CharType(bytes[pos++]);
		}
		pos = size + 1;
		return 0;
	}
	bool is_eof() const override { return pos > size; }
	bool is_utf8() const override { return true; }
};

String write_or_abort(const Variant &p_value) {
	String text;
	if (VariantWriter::write_to_string(p_value, text) != OK) {
		abort();
	}
	return text;
}

Variant parse_or_abort(const String &p_text) {
	VariantParser::StreamString stream;
	stream.s = p_text;
	Variant value;
	String err;
	int line = 1;
	if (VariantParser::parse(&stream, value, err, line, nullptr, true) != OK) {
		abort();
	}
	return value;
}

// Text written, read and written again settles after one round. Keys that
// are NaN have no order, so their dictionaries may come out shuffled.
void check_round_trip(Variant &r_value) {
	String first = write_or_abort(r_value);
	Variant once = parse_or_abort(first);
	String second = write_or_abort(once);
	Variant twice = parse_or_abort(second);
	String third = write_or_abort(twice);
	std::string settled = second.utf8().get_data();
	if (second != third && settled.find("nan") == std::string::npos) {
		abort();
	}
	free_plain_objects(r_value);
	free_plain_objects(once);
	free_plain_objects(twice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool ready = set_up_classes();
	(void)ready;
	if (size < 1 || size > (1 << 20)) {
		return 0;
	}
	bool utf8 = data[0] & 1;
	bool file = data[0] & 2;
	bool allow_objects = data[0] & 4;
	bool simple_tags = data[0] & 8;

	ByteStream bytes;
	bytes.bytes = data + 1;
	bytes.size = size - 1;
	VariantParser::StreamString chars;
	for (size_t i = 1; i < size; i++) {
		chars.s += CharType(data[i] ? data[i] : ' ');
	}
	VariantParser::Stream *stream = utf8 ? static_cast<VariantParser::Stream *>(&bytes) : &chars;

	String err;
	int line = 1;
	if (!file) {
		Variant value;
		if (VariantParser::parse(stream, value, err, line, nullptr, allow_objects) == OK) {
			check_round_trip(value);
		}
		return 0;
	}
	for (int guard = 0; guard < 100000; guard++) {
		VariantParser::Tag tag;
		String key;
		Variant value;
		if (VariantParser::parse_tag_assign_eof(stream, line, err, tag, key, value, nullptr, simple_tags, allow_objects) != OK) {
			break;
		}
		check_round_trip(value);
		for (std::pair<const String, Variant> &field : tag.fields) {
			check_round_trip(field.second);
		}
	}
	return 0;
}
