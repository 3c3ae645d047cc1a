/*
 * Holds JSON::parse and JSON::print to tables of exact texts, then to each other, and last goes
 * through _JSON and JSONParseResult. Texts enter by read, which gathers the results of one parse
 * in a Read. The values it yields are mostly judged by printing them again with compact, so a
 * change in print can also fail the reading tests. Strings that hold zero characters are built
 * with chars and compared as String, because text_of stops at the first zero. Each test builds its
 * own values, so their order does not matter, but the name table and the registered core types
 * must exist before the first one runs.
 */
#include "core/io/json.h"

#include "core/array.h"
#include "core/bind/core_bind_json.h"
#include "core/dictionary.h"
#include "core/pool_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// The bytes are copied into the std::string while the temporary UTF-8 buffer is still alive. The
// copy ends at the first zero byte, so a String with a zero character in it comes out cut short.
std::string text_of(const String &p_text) {
	return p_text.utf8().get_data();
}

// Compact, sorted text of a value: how the tables state what was read.
std::string compact(const Variant &p_value) {
	// Relies on the defaults of print, no indentation and sorted keys, so the expected text does
	// not depend on the order in which keys were read.
	return text_of(JSON::print(p_value));
}

struct Read {
	Error error; // what parse returned
	Variant value; // what it read
	std::string message; // its error text
	int line; // its error line
};

Read read(const String &p_text) {
	Read r;
	String message;
	// No expected line is -1, so a reported 0 shows that parse set the line itself.
	r.line = -1;
	r.error = JSON::parse(p_text, r.value, message, r.line);
	r.message = text_of(message);
	return r;
}

Read read(const char *p_utf8) {
	// Decoding matters for the tables: é is two bytes in the source but has to reach the parser as
	// one character.
	return read(String::utf8(p_utf8));
}

// A String of the given characters, zero characters included.
String chars(std::initializer_list<CharType> p_chars) {
	String s;
	// The size of a String counts its terminating zero, so three characters need four places.
	// Setting the size by hand is what lets zeros stand inside the text, where a plain literal
	// would end.
	s.resize(int(p_chars.size()) + 1);
	int i = 0;
	for (CharType c : p_chars) {
		s.ptrw()[i++] = c;
	}
	s.ptrw()[i] = 0;
	return s;
}

Array array_of(std::initializer_list<Variant> p_items) {
	Array a;
	for (const Variant &v : p_items) {
		a.push_back(v);
	}
	return a;
}

// --- Reading ---

struct GoodDocument {
	const char *text; // the document (UTF-8)
	const char *printed; // the compact sorted text of what it reads as
};

// The expected column is what print makes of the value, so it shows the writer's rounding too:
// 0.0000001 comes out as 0, and 1e400 as null, the text print also gives for infinity. It cannot
// tell an int from a real; the next test looks at the types.
TEST(JSONRead, DocumentsAndWhatTheyReadAs) {
	const GoodDocument cases[] = {
		{ "{}", "{}" },
		{ "[]", "[]" },
		{ " \t\r\n [ 1 , 2 ] ", "[1,2]" },
		{ "{\"a\":1,}", "{\"a\":1}" },
		{ "[1,2,]", "[1,2]" },
		{ "{} x", "{}" },
		{ "[] ]]] garbage \"", "[]" },
		{ "{\"a\":1,\"a\":2}", "{\"a\":2}" },
		{ "[{\"k\":1,\"\\u006b\":2},{\"k\":3,\"j\":4}]", "[{\"k\":2},{\"j\":4,\"k\":3}]" },
		{ "{\"b\":{\"d\":[[]],\"c\":{}},\"a\":[true,false,null]}", "{\"a\":[true,false,null],\"b\":{\"c\":{},\"d\":[[]]}}" },
		{ "true", "true" },
		{ "false", "false" },
		{ "null", "null" },
		{ "\"\"", "\"\"" },
		{ "\"plain é 😀\"", "\"plain é 😀\"" },
		// Escapes: the short ones, one that stands for itself, and \u.
		{ "\"\\b\\f\\n\\r\\t\\\"\\\\\\/\\q\"", "\"\\b\\f\\n\\r\\t\\\"\\\\/q\"" },
		{ "\"\\u0041\\u00e9\\u00E9\\u20AC\"", "\"Aéé€\"" },
		{ "\"\\u0001\\u001f\"", "\"\\u0001\\u001f\"" },
		// Surrogates: a pair combines, anything lone is U+FFFD.
		{ "\"\\uD83D\\uDE00\"", "\"😀\"" },
		{ "\"\\ud83d\\ude00\"", "\"😀\"" },
		{ "\"\\uD83D\"", "\"\xEF\xBF\xBD\"" },
		{ "\"\\uDE00\"", "\"\xEF\xBF\xBD\"" },
		{ "\"\\uD83Dx\"", "\"\xEF\xBF\xBDx\"" },
		{ "\"\\uD83D\\u0041\"", "\"\xEF\xBF\275A\"" },
		{ "\"\\uD83D\\uD83D\\uDE00\"", "\"\xEF\xBF\xBD😀\"" },
		{ "\"\\uD83D\\n\"", "\"\xEF\xBF\xBD\\n\"" },
		// Numbers: every one a real.
		{ "0", "0" },
		{ "-0", "-0" },
		{ "-", "-0" },
		{ "01", "1" },
		{ "12.25", "12.25" },
		{ "-12.25", "-12.25" },
		{ "1e2", "100" },
		{ "1E+2", "100" },
		{ "1.5e-3", "0.0015" },
		{ "1e", "1" },
		{ "0.0000001", "0" },
		{ "9007199254740991", "9007199254740991" },
		{ "-9007199254740991", "-9007199254740991" },
		{ "1e400", "null" },
		{ "[1e-400]", "[0]" },
		{ "[1.5,-2]", "[1.5,-2]" },
	};
	for (const GoodDocument &c : cases) {
		Read r = read(c.text);
		EXPECT_EQ(r.error, OK) << c.text << ": " << r.message;
		EXPECT_EQ(r.message, "") << c.text;
		EXPECT_EQ(r.line, 0) << c.text;
		EXPECT_EQ(compact(r.value), c.printed) << c.text;
	}
}

TEST(JSONRead, NumbersAreRealsAndStringsKeepEveryCharacter) {
	Read r = read("[1, -0, 1e3, \"x\"]");
	ASSERT_EQ(r.error, OK);
	Array a = r.value;
	ASSERT_EQ(a.size(), 4);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(a[i].get_type(), Variant::REAL) << i;
	}
	// Negative zero compares equal to zero, so only the sign bit can show that the minus was kept.
	EXPECT_TRUE(std::signbit(double(a[1])));
	EXPECT_EQ(double(a[2]), 1000.0);
	EXPECT_EQ(a[3].get_type(), Variant::STRING);

	// \u0000 is kept inside the string, so the string has a zero in it.
	r = read("\"a\\u0000b\"");
	ASSERT_EQ(r.error, OK);
	// Compared as String, since text_of would give just "a" for this value.
	EXPECT_TRUE(String(r.value) == chars({ 'a', 0, 'b' }));
	EXPECT_EQ(compact(r.value), "\"a\\u0000b\"");

	// Characters outside the Basic Multilingual Plane, escaped and raw.
	r = read(String(L"[\"\\uDBFF\\uDFFF\", \"\U0001F600\"]"));
	ASSERT_EQ(r.error, OK);
	// The highest pair gives the highest code point: 0xDBFF and 0xDFFF each carry 0x3FF, and
	// 0x10000 + (0x3FF << 10) + 0x3FF is 0x10FFFF.
	EXPECT_TRUE(String(Array(r.value)[0]) == chars({ 0x10FFFF }));
	EXPECT_TRUE(String(Array(r.value)[1]) == chars({ 0x1F600 }));
}

struct BadDocument {
	const char *text; // the document (UTF-8)
	const char *message; // the exact error text
	int line; // the 0-based line reported
};

// The error code is the same for every row, so only the message and the line tell the failures
// apart, and both must match exactly. An empty message is a valid outcome of a failed parse, so
// callers have to test the code and not the text.
TEST(JSONRead, FailuresGiveTheirMessageAndLine) {
	// The line is the number of line feeds consumed before the failure. In "[\n1,\n2\n3]" three
	// are passed before the 3 that should have been a comma, which gives 3. In the last row the
	// line feed stands where the fourth hex digit belongs, so the failure comes before it is
	// counted and the line stays 0.
	const BadDocument cases[] = {
		// Running out of text inside an object or array, or no text at all.
		{ "", "", 0 },
		{ "[", "", 0 },
		{ "{", "", 0 },
		{ "[1", "", 0 },
		{ "[1,", "", 0 },
		{ "{\"a\":", "", 0 },
		{ "{\"a\":1", "", 0 },
		{ "{\"a\":1,", "", 0 },
		{ "[\n[", "", 1 },
		// Running out after whitespace reads the end token.
		{ " ", "Expected value, got EOF.", 0 },
		{ "[ ", "Expected value, got EOF.", 0 },
		{ "[\n[\n", "Expected value, got EOF.", 2 },
		{ "[1 ", "Expected ','", 0 },
		{ "{\"a\": ", "Expected value, got EOF.", 0 },
		{ "{\"a\":1 ", "Expected '}' or ','", 0 },
		{ "{\"a\"", "Expected ':'", 0 },
		// Grammar.
		{ "[1 2]", "Expected ','", 0 },
		{ "[1,,2]", "Expected value, got ','.", 0 },
		{ "[-]", "Expected ','", 0 },
		{ "{1:2}", "Expected key", 0 },
		{ "{,}", "Expected key", 0 },
		{ "{\"a\":1,,}", "Expected key", 0 },
		{ "{\"a\" 1}", "Expected ':'", 0 },
		{ "{\"a\":1 \"b\":2}", "Expected '}' or ','", 0 },
		{ "{\"a\"::1}", "Expected value, got ':'.", 0 },
		{ "[tru]", "Expected 'true','false' or 'null', got 'tru'.", 0 },
		{ "nulls", "Expected 'true','false' or 'null', got 'nulls'.", 0 },
		{ "True", "Expected 'true','false' or 'null', got 'True'.", 0 },
		{ "]", "Expected value, got ']'.", 0 },
		{ "}", "Expected value, got '}'.", 0 },
		{ ":", "Expected value, got ':'.", 0 },
		{ ",", "Expected value, got ','.", 0 },
		// Characters that start no token.
		{ "@", "Unexpected character.", 0 },
		{ "+1", "Unexpected character.", 0 },
		{ ".5", "Unexpected character.", 0 },
		{ "\x7f", "Unexpected character.", 0 },
		{ "é", "Unexpected character.", 0 },
		{ "'a'", "Unexpected character.", 0 },
		// Strings.
		{ "\"abc", "Unterminated String", 0 },
		{ "\"abc\\", "Unterminated String", 0 },
		{ "\"\\u12", "Unterminated String", 0 },
		{ "\"\\uD83D\\uDE0", "Unterminated String", 0 },
		{ "\"\\u12G4\"", "Malformed hex constant in string", 0 },
		{ "\"\\u1\"", "Malformed hex constant in string", 0 },
		{ "\"\\uD83D\\uZZZZ\"", "Malformed hex constant in string", 0 },
		// Lines: every line feed passed counts, inside strings too.
		{ "\n\n@", "Unexpected character.", 2 },
		{ "[\n1,\n2\n3]", "Expected ','", 3 },
		{ "[\"a\nb\", x]", "Expected 'true','false' or 'null', got 'x'.", 1 },
		{ "[\"a\\\nb\", x]", "Expected 'true','false' or 'null', got 'x'.", 1 },
		{ "\"a\nb\nc", "Unterminated String", 2 },
		{ "\"a\\u00e\n\"", "Malformed hex constant in string", 0 },
	};
	for (const BadDocument &c : cases) {
		Read r = read(c.text);
		EXPECT_EQ(r.error, ERR_PARSE_ERROR) << c.text;
		EXPECT_EQ(r.message, c.message) << c.text;
		EXPECT_EQ(r.line, c.line) << c.text;
	}
}

TEST(JSONRead, FailureLeavesTheValueAndAZeroCharacterEndsTheText) {
	// Starts with a value of its own, so that a write by the failed parse would show. The helper
	// read starts from null and could not reveal it.
	Variant value = 7;
	String message;
	int line = 0;
	EXPECT_EQ(JSON::parse(String("[1, 2"), value, message, line), ERR_PARSE_ERROR);
	EXPECT_EQ(int(value), 7);

	// A zero character reads as the end token, wherever it stands.
	Read r = read(chars({ '[', '1', ',', 0, ']' }));
	EXPECT_EQ(r.error, ERR_PARSE_ERROR);
	EXPECT_EQ(r.message, "Expected value, got EOF.");
	// The object is complete before the zero, so the @ behind it does no harm, although a text
	// that starts with @ is an error.
	r = read(chars({ '{', '}', 0, '@' }));
	EXPECT_EQ(r.error, OK);
}

std::string repeated(const char *p_part, int p_count) {
	std::string s;
	for (int i = 0; i < p_count; i++) {
		s += p_part;
	}
	return s;
}

TEST(JSONRead, NestingIsLimited) {
	const int limit = JSON::MAX_NESTING;
	Read r = read((repeated("[", limit) + repeated("]", limit)).c_str());
	EXPECT_EQ(r.error, OK);
	// The innermost array counts as a level too: limit - 1 objects around it make exactly limit
	// levels.
	r = read((repeated("{\"a\":", limit - 1) + "[]" + repeated("}", limit - 1)).c_str());
	EXPECT_EQ(r.error, OK);

	// The first two texts are well formed and just one level over. The third is never closed and
	// far deeper, so it must be stopped by the limit and not by the end of the text. It has to
	// stay last, because the line check after the loop uses its result.
	const std::string too_deep[] = {
		repeated("[", limit + 1) + repeated("]", limit + 1),
		repeated("{\"a\":", limit) + "[]" + repeated("}", limit),
		repeated("[\n", 100000),
	};
	for (const std::string &text : too_deep) {
		r = read(text.c_str());
		EXPECT_EQ(r.error, ERR_PARSE_ERROR);
		EXPECT_EQ(r.message, "Nesting too deep");
	}
	// The first limit brackets are accepted, each followed by a line feed, so the one that is too
	// many stands on 0-based line limit.
	EXPECT_EQ(r.line, limit);
}

// --- Writing ---

Dictionary sample_dictionary() {
	Dictionary d;
	d["b"] = 1;
	d["a"] = array_of({ true, Variant() });
	return d;
}

TEST(JSONPrint, IndentationAndKeyOrder) {
	Dictionary d = sample_dictionary();
	EXPECT_EQ(text_of(JSON::print(d)), "{\"a\":[true,null],\"b\":1}");
	EXPECT_EQ(text_of(JSON::print(d, "", false)), "{\"b\":1,\"a\":[true,null]}");
	EXPECT_EQ(text_of(JSON::print(d, "\t")), "{\n\t\"a\": [\n\t\ttrue,\n\t\tnull\n\t],\n\t\"b\": 1\n}");
	EXPECT_EQ(text_of(JSON::print(d, "  ", false)), "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}");

	EXPECT_EQ(text_of(JSON::print(Array())), "[]");
	EXPECT_EQ(text_of(JSON::print(Dictionary())), "{}");
	// With indentation an empty container still gets the line break after its opening bracket and
	// the one before its closing bracket, which leaves an empty line between them.
	EXPECT_EQ(text_of(JSON::print(Array(), "\t")), "[\n\n]");
	EXPECT_EQ(text_of(JSON::print(Dictionary(), "\t")), "{\n\n}");
	Dictionary nested;
	nested["e"] = Array();
	EXPECT_EQ(text_of(JSON::print(nested, "\t")), "{\n\t\"e\": [\n\n\t]\n}");
}

TEST(JSONPrint, ManyKeysSort) {
	for (int count : { 5, 16, 17, 40 }) {
		Dictionary d;
		std::string expected = "{";
		// Inserted out of order: one parity descending, then the other ascending.
		for (int i = count - 1; i >= 0; i -= 2) {
			// Adding 100 gives all keys three digits, so text order equals number order. Without
			// it k10 would sort before k9.
			d[String("k") + itos(100 + i)] = i;
		}
		// Takes up the parity the first loop left out: for 5 keys that loop inserts 4, 2, 0 and
		// this one 1, 3; for 16 it inserts 15 down to 1 and this one 0 up to 14.
		for (int i = count % 2 ? 1 : 0; i < count; i += 2) {
			d[String("k") + itos(100 + i)] = i;
		}
		for (int i = 0; i < count; i++) {
			expected += (i ? ",\"k" : "\"k") + std::to_string(100 + i) + "\":" + std::to_string(i);
		}
		EXPECT_EQ(text_of(JSON::print(d)), expected + "}") << count;
	}
}

TEST(JSONPrint, KeysThatAreNotStrings) {
	Dictionary d;
	// The values number the insertions, so the unsorted text must read 1 to 6 in order. The sorted
	// one follows the numbering of the Variant types: null, bool, int, real, string, Vector2.
	d["s"] = 1;
	d[2.5] = 2;
	d[10] = 3;
	d[true] = 4;
	d[Variant()] = 5;
	d[Vector2(1, 2)] = 6;
	// Sorted by type first, then by value; written as quoted text.
	EXPECT_EQ(text_of(JSON::print(d)), "{\"Null\":5,\"True\":4,\"10\":3,\"2.5\":2,\"s\":1,\"(1, 2)\":6}");
	EXPECT_EQ(text_of(JSON::print(d, "", false)), "{\"s\":1,\"2.5\":2,\"10\":3,\"True\":4,\"Null\":5,\"(1, 2)\":6}");
}

struct Printed {
	Variant value; // what is written
	const char *text; // the exact text (UTF-8)
};

TEST(JSONPrint, EveryValueType) {
	PoolIntArray ints;
	ints.push_back(-1);
	ints.push_back(2);
	PoolRealArray reals;
	reals.push_back(0.5f);
	reals.push_back(std::numeric_limits<float>::infinity());
	PoolStringArray strings;
	strings.push_back("a\"");
	PoolByteArray bytes;
	bytes.push_back(1);
	const double inf = std::numeric_limits<double>::infinity();
	const Printed cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ false, "false" },
		{ 0, "0" },
		{ int64_t(INT64_MIN), "-9223372036854775808" },
		{ int64_t(INT64_MAX), "9223372036854775807" },
		{ 5.0, "5" },
		{ 0.1, "0.1" },
		{ 1.0 / 3.0, "0.333333" },
		{ 2.0 / 3.0, "0.666667" },
		{ -2.5, "-2.5" },
		{ 0.0000004, "0" },
		{ 0.0000006, "0.000001" },
		{ -0.0, "-0" },
		{ 1e20, "100000000000000000000" },
		{ inf, "null" },
		{ -inf, "null" },
		{ std::nan(""), "null" },
		{ String(), "\"\"" },
		{ String::utf8("q\"b\\s/é😀"), "\"q\\\"b\\\\s/é😀\"" },
		{ String("\b\f\n\r\t\v"), "\"\\b\\f\\n\\r\\t\\u000b\"" },
		{ chars({ 0, 1, 0x1f, 0x20, 0x7f }), "\"\\u0000\\u0001\\u001f \x7f\"" },
		{ ints, "[-1,2]" },
		{ reals, "[0.5,null]" },
		{ strings, "[\"a\\\"\"]" },
		{ bytes, "\"[PoolByteArray]\"" },
		{ Vector2(1, 2.5), "\"(1, 2.5)\"" },
		{ Color(1, 0, 0, 1), "\"1,0,0,1\"" },
		{ NodePath("a/b:c"), "\"a/b:c\"" },
	};
	for (const Printed &c : cases) {
		EXPECT_EQ(text_of(JSON::print(c.value)), c.text) << text_of(c.value);
	}
	EXPECT_EQ(text_of(JSON::print(ints, "\t")), "[\n\t-1,\n\t2\n]");

	// Finite reals are written exactly as the value's own text.
	// Ties at the sixth decimal round to even, as in 0.0078125 (2^-7).
	for (double real : { 1.7976931348623157e308, 5e-324, 123.4560001, 0.9999995, -0.9999996, 1e15 + 0.3, 4503599627370497.0,
	         0.0078125, -0.0234375, 0.0000005, -0.0000004, 8999999999999.9999, 9e12 + 0.5, 1e13 + 0.5 }) {
		// 0.0078125 lies halfway between 7812 and 7813 millionths and goes down to the even
		// 0.007812; 0.0234375 is 23437.5 millionths and goes up to 0.023438.
		EXPECT_EQ(text_of(JSON::print(real)), text_of(rtos(real))) << real;
	}
	// The fixed seed gives the same 20000 numbers on every run, so a failure can be repeated.
	uint64_t state = 12345;
	for (int i = 0; i < 20000; i++) {
		// Unsigned overflow wraps modulo 2^64, which this generator step depends on.
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		// The upper 53 bits fit a double exactly, so the mantissa is at least 0 and below 1 with
		// no rounding.
		double mantissa = double(state >> 11) / double(uint64_t(1) << 53);
		// The exponent runs from -40 to 49, which covers values that vanish at six decimals as
		// well as large ones. The sign comes from bit 7, which the mantissa does not use.
		double real = std::ldexp(mantissa, int(state % 90) - 40) * ((state >> 7) & 1 ? -1 : 1);
		// Stops at the first mismatch, where EXPECT_EQ could report thousands.
		ASSERT_EQ(text_of(JSON::print(real)), text_of(rtos(real))) << real;
	}
}

// Strings long enough to be written run by run rather than in one go.
TEST(JSONPrint, LongStringsKeepTheirEscapes) {
	const int length = 400000;
	const char *const escaped[] = { "\\\"", "\\\\", "\\n", "\\u0001" };
	String s;
	s.resize(length + 1);
	std::string expected = "\"";
	for (int i = 0; i < length; i++) {
		bool escape = i % 997 == 0;
		// Every 997th character needs an escape. As 997 leaves 1 when divided by 4, positions 0,
		// 997, 1994 and 2991 take the quote, the backslash, the line feed and the 0x01 in turn. Of
		// the others, each third is é, two bytes in UTF-8, so character and byte positions drift
		// apart. The expected text must use the same conditions.
		s.ptrw()[i] = escape ? CharType("\"\\\n\x01"[i % 4]) : i % 3 ? 'x' : 0xE9;
		expected += escape ? escaped[i % 4] : i % 3 ? "x" : "\xc3\xa9";
	}
	s.ptrw()[length] = 0;
	expected += "\"";
	// EXPECT_EQ would print both texts of more than 400000 bytes on a failure.
	EXPECT_TRUE(text_of(JSON::print(s)) == expected);
	EXPECT_TRUE(text_of(JSON::print(array_of({ 1, s, s }))) == "[1," + expected + "," + expected + "]");
}

TEST(JSONPrint, ContainersInsideThemselvesOrTooDeepAreNull) {
	Array looped = array_of({ 1 });
	// Arrays share their contents when copied, so the new element is the array itself and not a
	// snapshot of it.
	looped.push_back(looped);
	EXPECT_EQ(text_of(JSON::print(looped)), "[1,null]");
	// Takes the array out of itself again; otherwise its reference count could not reach zero and
	// it would not be freed.
	looped.remove(1);

	Dictionary inner;
	Dictionary outer;
	outer["x"] = inner;
	inner["back"] = outer;
	EXPECT_EQ(text_of(JSON::print(outer)), "{\"x\":{\"back\":null}}");
	// Breaks the cycle between the two dictionaries for the same reason.
	inner.clear();

	// The same array twice side by side is no loop.
	Array shared = array_of({ 1 });
	// Only a container that is still being written counts as a loop. The first copy is closed
	// before the second begins, so both are written in full.
	EXPECT_EQ(text_of(JSON::print(array_of({ shared, shared }))), "[[1],[1]]");

	Array deepest;
	Array top = deepest;
	// Starts at 1 because the empty array is already one level, so top ends up exactly MAX_NESTING
	// deep.
	for (int i = 1; i < JSON::MAX_NESTING; i++) {
		top = array_of({ top });
	}
	std::string full = repeated("[", JSON::MAX_NESTING) + repeated("]", JSON::MAX_NESTING);
	EXPECT_EQ(text_of(JSON::print(top)), full);
	// The extra wrapper adds one pair of brackets and the innermost array, now one level too deep,
	// loses its pair to null, so the bracket count stays the same. Unlike the reader, the writer
	// does not fail at the limit.
	std::string cut = repeated("[", JSON::MAX_NESTING) + "null" + repeated("]", JSON::MAX_NESTING);
	EXPECT_EQ(text_of(JSON::print(array_of({ top }))), cut);
}

// --- Both ways ---

TEST(JSONRoundTrip, PrintedTextReadsBackToTheSameText) {
	// Texts are compared and not values, since the first print may lose something: integers come
	// back as reals, a third as 0.333333 and 1e-7 as 0. After that the text has to stay stable.
	Dictionary deep;
	deep["list"] = array_of({ 1, 0.5, -0.25, String("x"), Variant(), false });
	deep["map"] = sample_dictionary();
	deep[String::utf8("ключ 😀")] = String::utf8("\"\\/\b\f\n\r\t\x01\x1f é 😀 \xEF\xBF\xBD");
	Dictionary numbers;
	numbers["big"] = 9007199254740991.0;
	numbers["neg"] = -9007199254740991.0;
	numbers["int"] = int64_t(123456789);
	numbers["frac"] = 123456789.123456;
	numbers["tiny"] = 1e-7;
	numbers["third"] = 1.0 / 3.0;
	numbers["zero"] = -0.0;
	const Variant values[] = {
		Variant(),
		true,
		0.1,
		String(),
		chars({ 0, 0x1F600, 0xFFFD, 0xD800, 'a' }),
		Array(),
		Dictionary(),
		array_of({ Array(), Dictionary(), array_of({ array_of({ 1 }) }) }),
		deep,
		numbers,
	};
	for (const Variant &v : values) {
		for (const char *indent : { "", "\t", "    " }) {
			for (bool sort : { true, false }) {
				String first = JSON::print(v, indent, sort);
				Read r = read(first);
				ASSERT_EQ(r.error, OK) << text_of(first) << ": " << r.message;
				// Without sorting this also needs the reader to insert keys in the order of the
				// text. The comparison is made on String because the lone surrogate 0xD800 has no
				// valid UTF-8 form.
				EXPECT_TRUE(JSON::print(r.value, indent, sort) == first) << text_of(first);
			}
		}
	}
}

// --- The script-facing classes ---

TEST(JSONScriptFacing, ParseResultAndPrint) {
	_JSON *json = _JSON::get_singleton();
	ASSERT_NE(json, nullptr);
	Ref<JSONParseResult> ok = json->parse("{\"k\": [1]}");
	ASSERT_TRUE(ok.is_valid());
	EXPECT_EQ(ok->get_error(), OK);
	EXPECT_EQ(ok->get_error_line(), 0);
	EXPECT_EQ(text_of(ok->get_error_string()), "");
	EXPECT_EQ(compact(ok->get_result()), "{\"k\":[1]}");

	Ref<JSONParseResult> bad = json->parse("[\n\n1 2]");
	EXPECT_EQ(bad->get_error(), ERR_PARSE_ERROR);
	EXPECT_EQ(bad->get_error_line(), 2);
	EXPECT_EQ(text_of(bad->get_error_string()), "Expected ','");
	EXPECT_EQ(bad->get_result().get_type(), Variant::NIL);

	// The properties reach the same fields.
	Object *as_object = bad.ptr();
	// Access by name goes through the registered properties, so a missing or misnamed one fails
	// here even if the getters work.
	EXPECT_EQ(int(as_object->get("error")), int(ERR_PARSE_ERROR));
	EXPECT_EQ(int(as_object->get("error_line")), 2);
	as_object->set("result", 5);
	EXPECT_EQ(int(bad->get_result()), 5);

	// The script-facing print keeps insertion order unless asked.
	Dictionary d = sample_dictionary();
	// The default is the opposite of JSON::print, which sorts unless told not to.
	EXPECT_EQ(text_of(json->print(d)), "{\"b\":1,\"a\":[true,null]}");
	Variant::CallError error;
	const Variant args[] = { d, String(""), true };
	// The call takes pointers to its arguments, so args must live until the last call is done.
	const Variant *arg_pointers[] = { &args[0], &args[1], &args[2] };
	Variant sorted = json->call("print", arg_pointers, 3, error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(text_of(sorted), "{\"a\":[true,null],\"b\":1}");
	// With a count of 1 only the dictionary is passed from the same array, and the registered
	// defaults stand in for the indentation and the sorting.
	Variant unsorted = json->call("print", arg_pointers, 1, error);
	EXPECT_EQ(text_of(unsorted), "{\"b\":1,\"a\":[true,null]}");
}

} // namespace
