/*
 * Checks reading and writing of the text notation for Variant values, plus the tag and assignment
 * lines of config-style text. Small helpers build expected values and run one parse or one write,
 * and most tests loop over a table of inputs and expected results. Values are compared by their
 * type and their binary encoding, so one check covers every kind of value in a table. The last
 * tests feed the writer's output back into the parser. Streams keep their position between calls,
 * so a test that reuses one for new text sets its position back to 0 first.
 */
#include "core/variant_parser.h"

#include "core/io/marshalls.h"
#include "core/os/file_access.h"
#include "drivers/unix/file_access_unix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

const double INF = std::numeric_limits<double>::infinity();

// The temporary UTF-8 buffer lives until the end of the return statement, long enough for
// std::string to copy its characters.
std::string text_of(const String &p_text) {
	return p_text.utf8().get_data();
}

// The binary encoding: equal bytes mean equal values, dictionaries and NaN
// included.
std::string bytes_of(const Variant &p_value) {
	Vector<uint8_t> out;
	encode_variant(p_value, out);
	// The length is passed explicitly because an encoding contains zero bytes, which would cut
	// short a string built from a bare pointer.
	return std::string(reinterpret_cast<const char *>(out.ptr()), size_t(out.size()));
}

struct Parsed {
	Error error = OK; // what parse returned
	Variant value; // the value read
	String message; // the error text
	// Starts at 1 because the parser counts on from whatever the caller passes in; text without
	// newlines therefore ends at 1.
	int line = 1; // line counter after the read
	std::string printed; // what went to stderr
};

// Runs one parse over a fresh stream with no resource callbacks. Google Test permits a single
// stderr capture at a time, so this must not be called while a test has its own capture open.
Parsed parse_text(const char *p_text, bool p_allow_objects = false) {
	VariantParser::StreamString stream;
	stream.s = String::utf8(p_text);
	Parsed out;
	testing::internal::CaptureStderr();
	out.error = VariantParser::parse(&stream, out.value, out.message, out.line, nullptr, p_allow_objects);
	// Ends the capture started before the parse. It has to run on failed reads as well, or the
	// next capture would abort the test program.
	out.printed = testing::internal::GetCapturedStderr();
	return out;
}

String write_text(const Variant &p_value) {
	String text;
	// EXPECT and not ASSERT, since ASSERT returns without a value and so compiles only in
	// functions returning void.
	EXPECT_EQ(VariantWriter::write_to_string(p_value, text), OK);
	return text;
}

// Callers name T explicitly, so plain literals convert to the element type: the 2 in
// pool<real_t>({ 0.5f, 2 }) becomes a real_t.
template <class T>
PoolVector<T> pool(std::initializer_list<T> p_items) {
	PoolVector<T> out;
	for (const T &item : p_items) {
		out.push_back(item);
	}
	return out;
}

// The items may differ in type, since each literal converts to a Variant first. An empty list
// gives an empty array.
Array array_of(std::initializer_list<Variant> p_items) {
	Array out;
	for (const Variant &item : p_items) {
		out.push_back(item);
	}
	return out;
}

// Takes the six numbers in the order the notation lists them, a pair per element: 1 to 6 gives (1,
// 2), (3, 4) and (5, 6), the last pair being the origin.
Transform2D transform_2d(float p_a, float p_b, float p_c, float p_d, float p_e, float p_f) {
	Transform2D t;
	t.elements[0] = Vector2(p_a, p_b);
	t.elements[1] = Vector2(p_c, p_d);
	t.elements[2] = Vector2(p_e, p_f);
	return t;
}

// Fills the matrix row by row with consecutive numbers. With 1 the rows are 1 2 3, 4 5 6 and 7 8
// 9, the same order as the arguments of Basis( ... ).
Basis basis_of(float p_first) {
	Basis b;
	for (int row = 0; row < 3; row++) {
		b.elements[row] = Vector3(p_first + row * 3, p_first + row * 3 + 1, p_first + row * 3 + 2);
	}
	return b;
}

// A stream over raw bytes that still need UTF-8 decoding, as files give.
struct ByteStream : public VariantParser::Stream {
	std::string bytes; // the input
	size_t pos = 0; // next byte

	// The cast through uint8_t keeps bytes above 127 positive, so 0xC3 arrives as 195 and not as a
	// negative number. A read past the end returns 0 and parks the position at size + 1, however
	// often it is repeated.
	CharType get_char() override { return pos < bytes.size() ? CharType(uint8_t(bytes[pos++])) : (pos = bytes.size() + 1, 0); }
	// True only once a read has gone past the end, not when the last byte was taken. With two
	// bytes, the position is 2 after both are read and that is not yet the end; the third read
	// makes it 3. This also tells a zero byte in the input from the end.
	bool is_eof() const override { return pos > bytes.size(); }
	bool is_utf8() const override { return true; }
};

} // namespace

TEST(VariantParser, ReadsValues) {
	Dictionary mixed;
	// Keys go in the same order as in the matching text, because the encodings being compared
	// depend on the order of entries.
	mixed["a"] = 1;
	mixed[2] = "b";
	Transform transform;
	transform.basis = basis_of(1);
	transform.origin = Vector3(10, 11, 12);
	struct Case {
		const char *text;
		Variant value;
	};
	// Several spellings share one result: Matrix32, Rect3, Matrix3 and array names without the
	// Pool prefix read like their newer forms. Leftover numbers are dropped, so Vector2Array( 1,
	// 2, 3 ) holds one vector. An unknown escape such as \q gives the bare character, RID( 7 )
	// reads as the integer 7, and "5." is a float while "-5" is an integer. Both ends of the
	// 64-bit range are accepted.
	const Case cases[] = {
		{ "Vector2( 1, 2 )", Vector2(1, 2) },
		{ "Rect2(1,2,3,4)", Rect2(1, 2, 3, 4) },
		{ "Vector3( 1, 2, 3 )", Vector3(1, 2, 3) },
		{ "Transform2D( 1, 2, 3, 4, 5, 6 )", transform_2d(1, 2, 3, 4, 5, 6) },
		{ "Matrix32( 1, 2, 3, 4, 5, 6 )", transform_2d(1, 2, 3, 4, 5, 6) },
		{ "Plane( 1, 0, 0, 2 )", Plane(1, 0, 0, 2) },
		{ "Quat( 0, 0, 0, 1 )", Quat() },
		{ "AABB( 1, 2, 3, 4, 5, 6 )", ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "Rect3( 1, 2, 3, 4, 5, 6 )", ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", basis_of(1) },
		{ "Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", basis_of(1) },
		{ "Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )", transform },
		{ "Color( 1, 0, 0, 1 )", Color(1, 0, 0, 1) },
		{ "#ff0000", Color(1, 0, 0, 1) },
		{ "[ 1, \"a\", null, ]", array_of({ 1, "a", Variant() }) },
		{ "[]", Array() },
		{ "{ \"a\": 1, 2: \"b\" }", mixed },
		{ "{\n\n}", Dictionary() },
		{ "\"\\u0041\\n\\t\\\"\\\\\\q\"", "A\n\t\"\\q" },
		{ "\"line\nbreak\"", "line\nbreak" },
		{ "-5", -5 },
		{ "1e3", 1000.0 },
		{ "2.5e-1", 0.25 },
		{ "5.", 5.0 },
		{ "9223372036854775807", INT64_MAX },
		{ "-9223372036854775808", INT64_MIN },
		{ "RID( 7 )", 7 },
		{ "nil", Variant() },
		{ "null", Variant() },
		{ "true", true },
		{ "false", false },
		{ "inf", INF },
		{ "-inf", -INF },
		{ "Vector2( inf, -inf )", Vector2(INF, -INF) },
		{ "NodePath(\"a/b:c\")", NodePath("a/b:c") },
		{ "PoolByteArray( 1, 2, 255 )", pool<uint8_t>({ 1, 2, 255 }) },
		{ "ByteArray(  )", PoolByteArray() },
		{ "PoolIntArray( -1, 7 )", pool<int>({ -1, 7 }) },
		{ "IntArray( 3 )", pool<int>({ 3 }) },
		{ "PoolRealArray( 0.5, 2 )", pool<real_t>({ 0.5f, 2 }) },
		{ "FloatArray( inf )", pool<real_t>({ real_t(INF) }) },
		{ "PoolStringArray( \"a\", \"b\\\"\" )", pool<String>({ "a", "b\"" }) },
		{ "StringArray( )", PoolStringArray() },
		{ "PoolVector2Array( 1, 2, 3, 4 )", pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) }) },
		{ "Vector2Array( 1, 2, 3 )", pool<Vector2>({ Vector2(1, 2) }) },
		{ "PoolVector3Array( 1, 2, 3 )", pool<Vector3>({ Vector3(1, 2, 3) }) },
		{ "PoolColorArray( 1, 0, 0, 1 )", pool<Color>({ Color(1, 0, 0, 1) }) },
		{ "InputEvent( NONE )", Variant() },
		{ "; a comment\n  42 ; another", 42 },
	};
	for (const Case &c : cases) {
		Parsed p = parse_text(c.text);
		ASSERT_EQ(p.error, OK) << c.text << ": " << text_of(p.message);
		// Compared apart from the bytes so that a wrong type, such as an integer where a float was
		// expected, shows up by name in the failure.
		EXPECT_EQ(p.value.get_type(), c.value.get_type()) << c.text;
		EXPECT_EQ(bytes_of(p.value), bytes_of(c.value)) << c.text;
	}
	// NaN is unequal even to itself, so it is tested with isnan.
	EXPECT_TRUE(std::isnan(double(parse_text("nan").value)));
	// Input with nothing to read gives its own code, distinct from a parse error, so callers can
	// tell the end from bad text.
	EXPECT_EQ(parse_text("").error, ERR_FILE_EOF);
	EXPECT_EQ(parse_text("  ; only a comment").error, ERR_FILE_EOF);
}

TEST(VariantParser, ReportsErrorsWithTheirLine) {
	struct Case {
		const char *text;
		Error error;
		const char *message;
		// The counter when the read stopped, which is 1 plus the newlines consumed so far.
		int line;
	};
	const Case cases[] = {
		{ "Vector2( 1, 2, 3 )", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 1 },
		{ "Transform( 1 )", ERR_PARSE_ERROR, "Expected 12 arguments for constructor", 1 },
		{ "Vector2( a, 2 )", ERR_PARSE_ERROR, "Expected float in constructor", 1 },
		{ "Vector2 1, 2 )", ERR_PARSE_ERROR, "Expected '(' in constructor", 1 },
		{ "Vector2( 1 2 )", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor", 1 },
		{ "[\n1,\n\n2 3]", ERR_PARSE_ERROR, "Expected ','", 4 },
		{ "[ 1, 2", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array", 1 },
		{ "{ 1 2 }", ERR_PARSE_ERROR, "Expected ':'", 1 },
		{ "{ 1: 2 3: 4 }", ERR_PARSE_ERROR, "Expected '}' or ','", 1 },
		{ "{ 1: 2,\n", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary", 2 },
		{ "{ 1:", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary", 1 },
		{ "\"abc", ERR_PARSE_ERROR, "Unterminated String", 1 },
		{ "\"a\nb\nc", ERR_PARSE_ERROR, "Unterminated String", 3 },
		{ "\"\\u00g1\"", ERR_PARSE_ERROR, "Malformed hex constant in string", 1 },
		{ "foo", ERR_PARSE_ERROR, "Unexpected identifier: 'foo'.", 1 },
		{ ")", ERR_PARSE_ERROR, "Expected value, got ')'.", 1 },
		{ "[ = ]", ERR_PARSE_ERROR, "Expected value, got '='.", 1 },
		{ "@", ERR_PARSE_ERROR, "Unexpected character.", 1 },
		{ "; one\n; two\n[ 1 2 ]", ERR_PARSE_ERROR, "Expected ','", 3 },
		{ "-", ERR_PARSE_ERROR, "Expected digits after '-'", 1 },
		{ "- 5", ERR_PARSE_ERROR, "Expected digits after '-'", 1 },
		{ "-nan", ERR_PARSE_ERROR, "Expected digits after '-'", 1 },
		{ "9223372036854775808", ERR_PARSE_ERROR, "Integer constant beyond 64 bits", 1 },
		{ "-9223372036854775809", ERR_PARSE_ERROR, "Integer constant beyond 64 bits", 1 },
		{ "123456789012345678901234567890", ERR_PARSE_ERROR, "Integer constant beyond 64 bits", 1 },
		{ "NodePath( 5 )", ERR_PARSE_ERROR, "Expected string as argument for NodePath()", 1 },
		{ "NodePath( \"a\" ", ERR_PARSE_ERROR, "Expected ')'", 1 },
		{ "RID( \"x\" )", ERR_PARSE_ERROR, "Expected number as argument", 1 },
		{ "PoolStringArray( 1 )", ERR_PARSE_ERROR, "Expected string", 1 },
		{ "PoolStringArray( \"a\" \"b\" )", ERR_PARSE_ERROR, "Expected ',' or ')'", 1 },
		{ "Resource( 5 )", ERR_PARSE_ERROR, "Expected string as argument for Resource().", 1 },
		{ "ExtResource( \"res://a.tres\" )", ERR_PARSE_ERROR, "Can't load resource at path: 'res://a.tres'.", 1 },
		{ "InputEvent( FOO )", ERR_PARSE_ERROR, "Invalid input event type.", 1 },
		{ "InputEvent( KEY, \"a\" )", ERR_PARSE_ERROR, "Expected string or integer for keycode", 1 },
		{ "InputEvent( KEY, 65 x )", ERR_PARSE_ERROR, "Expected ')' or modifier flags.", 1 },
		{ "InputEvent( KEY, 65, 7 )", ERR_PARSE_ERROR, "Expected identifier with modifier flas", 1 },
		{ "InputEvent( MBUTTON, x )", ERR_PARSE_ERROR, "Expected button index", 1 },
		{ "InputEvent( JAXIS, 1 2 )", ERR_PARSE_ERROR, "Expected ',' after axis index", 1 },
		{ "InputEvent( JAXIS, 1, x )", ERR_PARSE_ERROR, "Expected axis sign", 1 },
		{ "InputEvent( JAXIS, 1, -1 ]", ERR_PARSE_ERROR, "Expected ')' for jaxis", 1 },
		{ "InputEvent( KEY, 65, CS )", ERR_PARSE_ERROR, "InputEvent values are not supported yet", 1 },
		{ "Object( 5 )", ERR_PARSE_ERROR, "Expected identifier with type of object", 1 },
	};
	for (const Case &c : cases) {
		Parsed p = parse_text(c.text);
		EXPECT_EQ(p.error, c.error) << c.text;
		EXPECT_EQ(text_of(p.message), c.message) << c.text;
		EXPECT_EQ(p.line, c.line) << c.text;
		// A failed read leaves the value null, even when it breaks off inside an array or
		// dictionary that already had elements.
		EXPECT_EQ(p.value.get_type(), Variant::NIL) << c.text;
	}
}

TEST(VariantParser, NestingIsLimited) {
	// The two depths sit on either side of the limit: 256 nested arrays are read, one more is
	// refused.
	for (int depth : { 256, 257 }) {
		std::string text = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
		Parsed p = parse_text(text.c_str());
		EXPECT_EQ(p.error, depth == 256 ? OK : ERR_PARSE_ERROR) << depth;
		if (depth == 257) {
			EXPECT_EQ(text_of(p.message), "Too many nested levels");
		}
	}
	// The dictionaries are never closed. The limit has to be reported at the 257th level, before
	// the parser gets to the end of the text and complains about that instead.
	std::string dicts;
	for (int i = 0; i < 257; i++) {
		dicts += "{1:";
	}
	EXPECT_EQ(text_of(parse_text(dicts.c_str()).message), "Too many nested levels");
}

TEST(VariantParser, LongStringsAreRefused) {
	// One character over the limit, with the closing quote present, so length is the only thing
	// wrong with this string.
	std::string long_string = "\"" + std::string(size_t(VariantParser::MAX_TOKEN_LENGTH) + 1, 'a') + "\"";
	EXPECT_EQ(text_of(parse_text(long_string.c_str()).message), "String too long");
}

TEST(VariantParser, ObjectsOnlyWhenAllowed) {
	// A comma straight before the closing parenthesis means an object without properties; the
	// second object is given one.
	Parsed allowed = parse_text("[ Object(Reference,), Object(EncodedObjectAsID,\"x\": 1) ]", true);
	ASSERT_EQ(allowed.error, OK) << text_of(allowed.message);
	Array arr = allowed.value;
	// Stops the test here on a wrong size, because the lines below index both elements.
	ASSERT_EQ(arr.size(), 2);
	ASSERT_NE(arr[0].get_object(), nullptr);
	EXPECT_TRUE(arr[0].get_object()->get_class() == "Reference");
	EXPECT_TRUE(arr[1].get_object()->get_class() == "EncodedObjectAsID");

	// With objects refused, the text of the object is still consumed to its closing parenthesis,
	// nested array included. That is why the 2 after it lands as the second element, and why the
	// read succeeds with null in the first place and only prints a message.
	Parsed refused = parse_text("[ Object(Reference,\"a\": [ 1 ]), 2 ]");
	ASSERT_EQ(refused.error, OK);
	EXPECT_EQ(bytes_of(refused.value), bytes_of(array_of({ Variant(), 2 })));
	EXPECT_NE(refused.printed.find("Objects are not allowed in this text; Object(Reference) reads as null."), std::string::npos);

	struct Case {
		const char *text;
		Error error;
		const char *message;
	};
	const Case cases[] = {
		{ "Object(Nope,)", ERR_PARSE_ERROR, "Can't instance Object() of type: Nope" },
		{ "Object(Reference \"a\": 1)", ERR_PARSE_ERROR, "Expected ',' after object type" },
		{ "Object(Reference, 1: 1)", ERR_PARSE_ERROR, "Expected property name as string" },
		{ "Object(Reference, \"a\" 1)", ERR_PARSE_ERROR, "Expected ':'" },
		{ "Object(Reference, \"a\": 1 \"b\": 2)", ERR_PARSE_ERROR, "Expected '}' or ','" },
		{ "Object(Reference, \"a\": 1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing Object()" },
		// Plain objects of a failed read are released (the leak checker would report them).
		{ "[ Object(Object,), Object(Object, \"a\": Object(Object,)), ", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array" },
	};
	for (const Case &c : cases) {
		// Objects are allowed here, so these errors come from reading the object itself and not
		// from the refusal.
		Parsed p = parse_text(c.text, true);
		EXPECT_EQ(p.error, c.error) << c.text;
		EXPECT_EQ(text_of(p.message), c.message) << c.text;
	}
	// A plain object the result drops (a repeated key) is released too.
	Parsed dropped = parse_text("{ 1: Object(Object,), 1: 2 }", true);
	ASSERT_EQ(dropped.error, OK);
	// The later value wins for a repeated key, leaving a single entry 1: 2.
	EXPECT_EQ(bytes_of(dropped.value), bytes_of(parse_text("{ 1: 2 }").value));
}

TEST(VariantParser, ResourceCallbacksReadTheirArguments) {
	struct Seen {
		int calls = 0; // callbacks made
	};
	VariantParser::ResourceParser rp;
	Seen seen;
	// The parser hands this pointer back as the first argument of the callback. It is how the
	// callback reaches the test's counter, as the lambda captures nothing.
	rp.userdata = &seen;
	// Called with the opening parenthesis already consumed, so the first token is the argument.
	// The callback must take the closing parenthesis too, or the parser would meet it as the next
	// token of the surrounding array.
	rp.external_func = [](void *p_self, VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err) -> Error {
		static_cast<Seen *>(p_self)->calls++;
		VariantParser::Token token;
		VariantParser::get_token(p_stream, token, r_line, r_err);
		int id = token.value;
		VariantParser::get_token(p_stream, token, r_line, r_err);
		if (token.type != VariantParser::TK_PARENTHESIS_CLOSE) {
			r_err = "Expected ')'";
			return ERR_PARSE_ERROR;
		}
		// Any value can stand for the resource; 3 becomes 30, which shows that the result comes
		// from here and not from the text.
		r_res = id * 10;
		return OK;
	};
	VariantParser::StreamString stream;
	// Only external_func is set. The first element goes through the callback, while SubResource
	// falls back to loading its string as a path, which fails and ends the read after one call.
	stream.s = "[ ExtResource( 3 ), SubResource( \"x\" ) ]";
	Variant value;
	String err;
	int line = 1;
	EXPECT_EQ(VariantParser::parse(&stream, value, err, line, &rp), ERR_PARSE_ERROR);
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(text_of(err), "Can't load resource at path: 'x'.");

	stream.s = "ExtResource( 3 )";
	// The failed read stopped partway through the earlier text, so the position must go back to
	// the start for the new one.
	stream.pos = 0;
	ASSERT_EQ(VariantParser::parse(&stream, value, err, line, &rp), OK);
	EXPECT_EQ(int(value), 30);
}

TEST(VariantParser, FileStreamsDecodeUtf8) {
	ByteStream stream;
	stream.bytes = "\"d\xc3\xa9j\\u00e0 \\u20ac\"";
	Variant value;
	String err;
	int line = 1;
	ASSERT_EQ(VariantParser::parse(&stream, value, err, line), OK);
	EXPECT_TRUE(String(value) == String::utf8("d\xc3\xa9j\xc3\xa0 \xe2\x82\xac"));

	ByteStream bad;
	// The byte ff cannot occur in UTF-8, so decoding must fail and not substitute something.
	bad.bytes = "\"\xff\"";
	EXPECT_EQ(VariantParser::parse(&bad, value, err, line), ERR_PARSE_ERROR);
	EXPECT_EQ(text_of(err), "Invalid UTF-8 in string");
}

TEST(VariantParser, ReadsFiles) {
	// A writable array, not a pointer to a literal, because mkstemp replaces the X characters in
	// place with the name it picked.
	char path[] = "/tmp/variant_parser_test_XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	const char text[] = "[section]\nname=\"caf\xc3\xa9\"\nlist=[ 1,\n2 ]\n";
	// One less than sizeof leaves out the terminating zero, which would otherwise become part of
	// the file.
	ASSERT_EQ(write(fd, text, sizeof(text) - 1), ssize_t(sizeof(text) - 1));
	close(fd);
	// Chooses the class that FileAccess::open creates for file system paths, so it has to come
	// before the open.
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	Error open_err = OK;
	FileAccess *file = FileAccess::open(path, FileAccess::READ, &open_err);
	ASSERT_NE(file, nullptr) << open_err;

	VariantParser::StreamFile stream;
	stream.f = file;
	EXPECT_TRUE(stream.is_utf8());
	VariantParser::Tag tag;
	String key;
	Variant value;
	String err;
	int line = 1;
	std::string seen;
	// Each successful call yields either a tag or an assignment, and an empty key marks the tag.
	// The loop ends at the first result other than OK; is_eof and the collected text then confirm
	// that this was the end of the file.
	while (VariantParser::parse_tag_assign_eof(&stream, line, err, tag, key, value) == OK) {
		seen += key.empty() ? "[" + text_of(tag.name) + "] " : text_of(key) + "=" + text_of(write_text(value)) + " ";
	}
	EXPECT_TRUE(stream.is_eof());
	EXPECT_EQ(seen, "[section] name=\"caf\xc3\xa9\" list=[ 1, 2 ] ");
	// The file has four newlines, one of them inside the list, so counting from 1 ends at 5.
	EXPECT_EQ(line, 5);
	// The stream only borrows the file, so the test closes and deletes it itself.
	file->close();
	delete file;
	unlink(path);
}

TEST(VariantParser, TagsAndAssignments) {
	VariantParser::StreamString stream;
	stream.s = "[ext_resource path=\"res://a.png\" type=\"Texture\" id=1]\n[a.b:c]";
	VariantParser::Tag tag;
	String err;
	int line = 1;
	ASSERT_EQ(VariantParser::parse_tag(&stream, line, err, tag), OK) << text_of(err);
	EXPECT_TRUE(tag.name == "ext_resource");
	ASSERT_EQ(tag.fields.size(), 3u);
	std::string order;
	for (const auto &field : tag.fields) {
		order += text_of(field.first) + ";";
	}
	// Fields come out sorted by name, not in the order path, type, id in which they were written.
	EXPECT_EQ(order, "id;path;type;");
	EXPECT_EQ(int(tag.fields["id"]), 1);
	EXPECT_TRUE(String(tag.fields["path"]) == "res://a.png");
	// Continues on the same stream after the first tag and skips the newline between them, which
	// takes the line to 2. Dots and colons join identifiers into one tag name.
	ASSERT_EQ(VariantParser::parse_tag(&stream, line, err, tag), OK) << text_of(err);
	EXPECT_TRUE(tag.name == "a.b:c");
	EXPECT_EQ(line, 2);

	stream.s = "[  my section ]";
	stream.pos = 0;
	// The final true asks for a simple tag: everything up to the bracket is the name, spaces
	// within it included, with the outer ones trimmed. No fields are read.
	ASSERT_EQ(VariantParser::parse_tag(&stream, line, err, tag, nullptr, true), OK);
	EXPECT_TRUE(tag.name == "my section");

	struct Case {
		const char *text;
		bool simple;
		Error error;
		const char *message;
	};
	const Case cases[] = {
		{ "node name=\"a\"]", false, ERR_PARSE_ERROR, "Expected '['" },
		{ "[5]", false, ERR_PARSE_ERROR, "Expected identifier (tag name)" },
		{ "[a. ]", false, ERR_PARSE_ERROR, "Expected identifier (tag name)" },
		{ "[node 5=1]", false, ERR_PARSE_ERROR, "Expected Identifier" },
		{ "[node name \"a\"]", false, ERR_PARSE_ERROR, "Expected '='" },
		{ "[node name=\"a\"", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: node" },
		{ "[node name=", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: node" },
		{ "[section", true, ERR_FILE_CORRUPT, "Unexpected EOF while parsing simple tag" },
	};
	for (const Case &c : cases) {
		VariantParser::StreamString fresh;
		fresh.s = c.text;
		// Cleared for each case so that a message left by the one before cannot pass for the
		// expected one.
		err = "";
		EXPECT_EQ(VariantParser::parse_tag(&fresh, line, err, tag, nullptr, c.simple), c.error) << c.text;
		EXPECT_EQ(text_of(err), c.message) << c.text;
	}

	// The text deliberately ends in a key without a value. That must give a parse error and not
	// the end-of-file code, or a truncated file would look complete.
	stream.s = "; Engine configuration file.\nconfig_version=4\n\n[application]\n\nconfig/name=\"Demo\"\nconfig/icon = \"res://icon.png\"\n\"quoted key\"=[ 1 ]\nlast=";
	stream.pos = 0;
	line = 1;
	std::string seen;
	while (true) {
		String key;
		Variant value;
		Error e = VariantParser::parse_tag_assign_eof(&stream, line, err, tag, key, value);
		if (e != OK) {
			EXPECT_EQ(e, ERR_PARSE_ERROR);
			EXPECT_EQ(text_of(err), "Expected value, got EOF.");
			break;
		}
		seen += key.empty() ? "[" + text_of(tag.name) + "]" : text_of(key) + "=" + text_of(write_text(value));
		// Records the counter after each read. The newline ending a value is not yet counted, so
		// config_version on the second line gives @2.
		seen += "@" + std::to_string(line) + " ";
	}
	EXPECT_EQ(seen, "config_version=4@2 [application]@4 config/name=\"Demo\"@6 config/icon=\"res://icon.png\"@7 quoted key=[ 1 ]@8 ");

	stream.s = "a=1\n; trailing comment";
	stream.pos = 0;
	String key;
	Variant value;
	EXPECT_EQ(VariantParser::parse_tag_assign_eof(&stream, line, err, tag, key, value), OK);
	// A comment after the last assignment is skipped, and the result is the plain end of file.
	EXPECT_EQ(VariantParser::parse_tag_assign_eof(&stream, line, err, tag, key, value), ERR_FILE_EOF);
}

TEST(VariantWriter, WritesTheNotation) {
	Dictionary dict;
	dict["b"] = 1;
	// Added after "b" but expected before it in the output, since the writer sorts keys.
	dict[2] = array_of({});
	Reference *ref = new Reference;
	struct Case {
		Variant value;
		const char *text;
	};
	// Whole floats get ".0" so that they read back as floats, but components inside constructors
	// do not. Floats keep six significant digits, so 1234567.0 becomes 1.23457e+06, and 1e300 is
	// written as inf. Integers keep all digits: -9007199254740993 would change if it passed
	// through a double. A newline stays raw in a plain string but is escaped in a PoolStringArray.
	const Case cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ 3, "3" },
		{ int64_t(-9007199254740993LL), "-9007199254740993" },
		{ 3.0, "3.0" },
		{ 0.1, "0.1" },
		{ -2.5, "-2.5" },
		{ 1234567.0, "1.23457e+06" },
		{ 0.000001, "1e-06" },
		{ 1e20, "1e+20" },
		{ 0.0, "0.0" },
		{ INF, "inf" },
		{ -INF, "-inf" },
		{ std::numeric_limits<double>::quiet_NaN(), "nan" },
		{ -std::numeric_limits<double>::quiet_NaN(), "nan" },
		{ 1e300, "inf" },
		{ String("a\"b\\c\nd"), "\"a\\\"b\\\\c\nd\"" },
		{ Vector2(1.5, 2), "Vector2( 1.5, 2 )" },
		{ Rect2(0, 0.25f, 3, 4), "Rect2( 0, 0.25, 3, 4 )" },
		{ Vector3(1, 2, 3), "Vector3( 1, 2, 3 )" },
		{ transform_2d(1, 2, 3, 4, 5, 6), "Transform2D( 1, 2, 3, 4, 5, 6 )" },
		{ Plane(0, 1, 0, -1), "Plane( 0, 1, 0, -1 )" },
		{ Quat(), "Quat( 0, 0, 0, 1 )" },
		{ ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "AABB( 1, 2, 3, 4, 5, 6 )" },
		{ basis_of(1), "Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )" },
		{ Transform(), "Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 )" },
		{ Color(1, 0.5f, 0, 1), "Color( 1, 0.5, 0, 1 )" },
		{ Vector2(INF, std::numeric_limits<float>::quiet_NaN()), "Vector2( inf, nan )" },
		{ NodePath("a/b:c"), "NodePath(\"a/b:c\")" },
		{ RID(), "RID( 0 )" },
		{ static_cast<const Object *>(nullptr), "null" },
		{ Variant(ref), "Object(Reference,\"script\":null)\n" },
		{ array_of({ 1, "a", Variant() }), "[ 1, \"a\", null ]" },
		{ Array(), "[  ]" },
		{ dict, "{\n2: [  ],\n\"b\": 1\n}" },
		{ Dictionary(), "{\n\n}" },
		{ PoolByteArray(), "PoolByteArray(  )" },
		{ pool<uint8_t>({ 0, 255 }), "PoolByteArray( 0, 255 )" },
		{ pool<int>({ -1, 2 }), "PoolIntArray( -1, 2 )" },
		{ pool<real_t>({ 0.5f, 2 }), "PoolRealArray( 0.5, 2 )" },
		{ pool<String>({ "a\"b", "\n" }), "PoolStringArray( \"a\\\"b\", \"\\n\" )" },
		{ pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) }), "PoolVector2Array( 1, 2, 3, 4 )" },
		{ pool<Vector3>({ Vector3(1, 2, 3) }), "PoolVector3Array( 1, 2, 3 )" },
		{ pool<Color>({ Color(1, 0, 0, 1) }), "PoolColorArray( 1, 0, 0, 1 )" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(write_text(c.value)), c.text);
	}
	// The construct string of a float has the same form as the writer's output.
	EXPECT_EQ(text_of(Variant(1.5).get_construct_string()), "1.5");
}

TEST(VariantWriter, ContainersHoldingThemselvesFail) {
	Array arr;
	// Arrays share their contents when copied, so this makes the array an element of itself, and a
	// writer without a check would recurse without end.
	arr.push_back(arr);
	String text;
	testing::internal::CaptureStderr();
	EXPECT_EQ(VariantWriter::write_to_string(arr, text), ERR_INVALID_DATA);
	std::string printed = testing::internal::GetCapturedStderr();
	// The printed text quotes the condition from the writer's source, so renaming that variable
	// breaks this match.
	EXPECT_NE(printed.find("Condition ' inside_itself ' is true. returned: false"), std::string::npos);
	// Breaks the cycle. While the array holds a reference to itself, its count cannot drop to zero
	// and its memory would leak.
	arr.clear();

	// Keys that do not order well (NaN) still sort without harm.
	Dictionary dict;
	dict[std::numeric_limits<double>::quiet_NaN()] = 0;
	// Odd steps add the integers 1 to 39 and even steps the floats 40.0 down to 2.0, so the sort
	// meets mixed number types around the NaN. No two keys are equal: 20 integers, 20 floats and
	// the NaN make the 41 expected below.
	for (int i = 0; i < 40; i++) {
		dict[i % 2 ? Variant(i) : Variant(40.0 - i)] = i;
	}
	EXPECT_EQ(VariantWriter::write_to_string(dict, text), OK);
	Parsed back = parse_text(text_of(text).c_str());
	ASSERT_EQ(back.error, OK);
	EXPECT_EQ(Dictionary(back.value).size(), 41);
}

TEST(VariantWriter, WhatIsWrittenReadsBack) {
	// Keys in the order the writer sorts them, so that the encodings match.
	Dictionary dict;
	dict[3] = Vector2(1, 2);
	dict["key"] = array_of({ 1, 2.5, "s" });
	dict[Color(1, 0, 0, 1)] = Dictionary();
	// The floats here have short decimal forms that survive six digits. A value such as 1234567.0
	// would come back changed and fail the byte comparison.
	const Variant values[] = {
		Variant(), true, false, 0, -123456789012345LL, 0.5, -0.25, 1e20, INF, -INF, 3.0,
		String(""), String("quote \" back \\ line\nnew"), String::utf8("\xc3\xa9\xe2\x82\xac"),
		Vector2(1, 2), Rect2(1, 2, 3, 4), Vector3(1, 2, 3), transform_2d(1, 2, 3, 4, 5, 6),
		Plane(1, 0, 0, 2), Quat(0.5f, 0.5f, 0.5f, 0.5f), ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)),
		basis_of(1), Transform(), Color(0.25f, 0.5f, 0.75f, 1), NodePath("/root/a:b"),
		dict, array_of({ array_of({}), array_of({ 1 }), Dictionary() }),
		pool<uint8_t>({ 1, 2 }), pool<int>({ -5 }), pool<real_t>({ 0.125f }), pool<String>({ "a", "\"b\"", "\t" }),
		pool<Vector2>({ Vector2(1, 2) }), pool<Vector3>({ Vector3(1, 2, 3) }), pool<Color>({ Color(0, 0, 0, 1) }),
	};
	for (const Variant &v : values) {
		String text = write_text(v);
		// The text passes through UTF-8 and back on the way, so the accented and euro characters
		// are covered by the round trip as well.
		Parsed back = parse_text(text_of(text).c_str());
		ASSERT_EQ(back.error, OK) << text_of(text) << ": " << text_of(back.message);
		EXPECT_EQ(bytes_of(back.value), bytes_of(v)) << text_of(text);
	}
	Parsed nan_back = parse_text(text_of(write_text(std::numeric_limits<double>::quiet_NaN())).c_str());
	EXPECT_TRUE(std::isnan(double(nan_back.value)));
	// Kept out of the table because the type does not survive: an empty RID is written as RID( 0 )
	// and reads back as an integer.
	Parsed rid_back = parse_text(text_of(write_text(RID())).c_str());
	EXPECT_EQ(rid_back.value.get_type(), Variant::INT);
	// Objects have to be allowed for this read, otherwise the value would be null. The class is
	// compared by name, as the object read back is a new instance.
	Parsed object_back = parse_text(text_of(write_text(Variant(new Reference))).c_str(), true);
	ASSERT_NE(object_back.value.get_object(), nullptr);
	EXPECT_TRUE(object_back.value.get_object()->get_class() == "Reference");
}
