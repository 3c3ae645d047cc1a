/*
 * Pins down the binary and base64 encodings of dynamic values byte by byte. Expected bytes are
 * written as hexadecimal text in groups of four, and results are turned into the same text, so a
 * mismatch prints readably. Most tests encode a value, decode the bytes and encode again,
 * comparing bytes instead of values. Failing input goes through a helper that captures stderr,
 * because the printed condition shows which check stopped the decoder. Outputs are preset with
 * marker values to prove that a failed call leaves them alone.
 */
#include "core/io/marshalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Bytes from hexadecimal text; spaces are ignored.
Vector<uint8_t> hex(const char *p_text) {
	Vector<uint8_t> out;
	std::string digits;
	for (const char *c = p_text; *c; c++) {
		if (*c != ' ') {
			digits += *c;
		}
	}
	// Digits are taken in pairs, and a last digit without a partner is dropped. Input need not
	// fill whole groups of four bytes: "000000" gives three bytes, which the error table uses for
	// a header that is too short.
	for (size_t i = 0; i + 1 < digits.size(); i += 2) {
		out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
	}
	return out;
}

// Puts a space after each four bytes, so the words of the format line up. Expected text is passed
// through hex and back through this function, which evens out its spacing before the comparison.
std::string to_hex(const Vector<uint8_t> &p_bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (int i = 0; i < p_bytes.size(); i++) {
		if (i > 0 && i % 4 == 0) {
			out += ' ';
		}
		out += digits[p_bytes[i] >> 4];
		out += digits[p_bytes[i] & 15];
	}
	return out;
}

// A failed encode is reported without ending the test, and the caller then gets whatever the
// buffer holds. Use it only for values that must encode.
Vector<uint8_t> encoded(const Variant &p_value, bool p_object_as_id = false) {
	Vector<uint8_t> out;
	EXPECT_EQ(encode_variant(p_value, out, p_object_as_id), OK);
	return out;
}

// Decodes p_bytes with stderr captured; r_err receives what was printed.
Error decode_quietly(const Vector<uint8_t> &p_bytes, Variant &r_value, std::string &r_err, bool p_allow_objects = true, int *r_used = nullptr) {
	// The test library allows one stderr capture at a time, so this helper must not be called
	// while a caller has its own capture open.
	testing::internal::CaptureStderr();
	Error err = decode_variant(r_value, p_bytes.ptr(), p_bytes.size(), r_used, p_allow_objects);
	r_err = testing::internal::GetCapturedStderr();
	return err;
}

Vector<uint8_t> bytes_of(const PoolByteArray &p_pool) {
	Vector<uint8_t> out;
	for (int i = 0; i < p_pool.size(); i++) {
		out.push_back(p_pool.read()[i]);
	}
	return out;
}

// The element type is named at each call, since it cannot be deduced from an empty list, as in
// pool<Vector3>({}), and since { 1 } would otherwise make an integer pool where reals are wanted.
template <class T>
PoolVector<T> pool(std::initializer_list<T> p_items) {
	PoolVector<T> out;
	for (const T &item : p_items) {
		out.push_back(item);
	}
	return out;
}

Array array_of(std::initializer_list<Variant> p_items) {
	Array out;
	for (const Variant &item : p_items) {
		out.push_back(item);
	}
	return out;
}

// A value of every kind, nested, for round trips and truncation.
Variant sample_value() {
	Dictionary dict;
	dict["name"] = String::utf8("h\xc3\xa9llo");
	// Covers both widths of numbers: 1 and 2.5 fit the four-byte forms, while 1 << 40 and 0.1 need
	// eight bytes. The null entry is a bare header with no payload.
	dict[7] = array_of({ 1, 2.5, Variant(), true, int64_t(1) << 40, 0.1 });
	dict[Vector2(1, 2)] = NodePath("/root/a:b:c");
	// Three bytes and the text "abc" do not end on a four-byte boundary by themselves, so the
	// truncation test also cuts inside padding.
	dict["pools"] = array_of({ pool<uint8_t>({ 1, 2, 3 }), pool<int>({ -1, 7 }), pool<real_t>({ 0.5f }),
			pool<String>({ "abc", "" }), pool<Vector2>({ Vector2(1, 2) }), pool<Vector3>({ Vector3(1, 2, 3) }),
			pool<Color>({ Color(1, 0, 0, 1) }) });
	dict["math"] = array_of({ Rect2(1, 2, 3, 4), Vector3(1, 2, 3), Transform2D(), Plane(1, 0, 0, 2), Quat(),
			::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), Basis(), Transform(), Color(0, 0.5f, 1, 1), RID() });
	return dict;
}

} // namespace

// Runs four checks on each row: the exact bytes, the length from a sizing call, the number of
// bytes the decoder used, and the bytes after encoding the decoded value again.
TEST(Marshalls, EncodesTheTableOfValues) {
	struct Case {
		Variant value;
		const char *bytes;
	};
	// Words are little-endian, and the first holds the type in its low byte, with bit 16 marking
	// an eight-byte payload. 2147483647 fits the short form, while 2147483648 gets header 02000100
	// and eight bytes. Text is a length, then bytes padded with zeros to a multiple of four.
	// Strings in a pool also count their terminator: "abcd" stores length 5 and takes eight bytes.
	const Case cases[] = {
		{ Variant(), "00000000" },
		{ true, "01000000 01000000" },
		{ 2147483647, "02000000 ffffff7f" },
		{ int64_t(2147483648LL), "02000100 00000080 00000000" },
		{ -1, "02000000 ffffffff" },
		{ int64_t(-2147483649LL), "02000100 ffffff7f ffffffff" },
		{ 0.5, "03000000 0000003f" },
		{ 0.1, "03000100 9a999999 9999b93f" },
		{ String("abc"), "04000000 03000000 61626300" },
		{ String(""), "04000000 00000000" },
		{ String::utf8("\xc3\xa9"), "04000000 02000000 c3a90000" },
		{ Vector2(1, 2), "05000000 0000803f 00000040" },
		{ Rect2(1, 2, 3, 4), "06000000 0000803f 00000040 00004040 00008040" },
		{ Color(1, 0, 0, 1), "0e000000 0000803f 00000000 00000000 0000803f" },
		{ NodePath("/a:b"), "0f000000 01000080 01000000 01000000 01000000 61000000 01000000 62000000" },
		{ RID(), "10000000" },
		{ static_cast<const Object *>(nullptr), "11000000 00000000" },
		{ Dictionary(), "12000000 00000000" },
		{ array_of({ 1, "a" }), "13000000 02000000 02000000 01000000 04000000 01000000 61000000" },
		{ pool<uint8_t>({ 1, 2, 3 }), "14000000 03000000 01020300" },
		{ pool<int>({ -1 }), "15000000 01000000 ffffffff" },
		{ pool<real_t>({ 1 }), "16000000 01000000 0000803f" },
		{ pool<String>({ "abc" }), "17000000 01000000 04000000 61626300" },
		{ pool<String>({ "abcd" }), "17000000 01000000 05000000 61626364 00000000" },
		{ pool<Vector2>({ Vector2(1, 2) }), "18000000 01000000 0000803f 00000040" },
		{ pool<Vector3>({}), "19000000 00000000" },
		{ pool<Color>({ Color(0, 0, 0, 1) }), "1a000000 01000000 00000000 00000000 00000000 0000803f" },
	};
	for (const Case &c : cases) {
		Vector<uint8_t> bytes = encoded(c.value);
		EXPECT_EQ(to_hex(bytes), to_hex(hex(c.bytes))) << Variant::get_type_name(c.value.get_type()).utf8().get_data();

		// A null buffer asks only for the size. The length starts at -1, so a call that did not
		// write it would be noticed.
		int len = -1;
		ASSERT_EQ(encode_variant(c.value, nullptr, len), OK);
		EXPECT_EQ(len, bytes.size());

		Variant back;
		int used = 0;
		ASSERT_EQ(decode_variant(back, bytes.ptr(), bytes.size(), &used), OK);
		EXPECT_EQ(used, bytes.size());
		// Encoding the decoded value again compares type, width and content in one step, without
		// relying on an equality operator for each type.
		EXPECT_EQ(to_hex(encoded(back)), to_hex(bytes));
	}
	// Entries are a count followed by each key and then its value: here count 1, the string "a",
	// then the integer 1.
	Dictionary one;
	one["a"] = 1;
	EXPECT_EQ(to_hex(encoded(one)), to_hex(hex("12000000 01000000 04000000 01000000 61000000 02000000 01000000")));
}

TEST(Marshalls, RealsUseTheWideFormOnlyWhenNeeded) {
	const double inf = std::numeric_limits<double>::infinity();
	struct Case {
		double value;
		int length;
	};
	// Length 8 is the header plus a float, 12 the header plus a double. The choice depends on
	// exactness, not only on range: 3.4e38 is below the largest float but is no exact float, so it
	// takes 12, as 0.1 does. Infinities and negative zero survive the short form.
	const Case cases[] = { { 0.5, 8 }, { 0.1, 12 }, { inf, 8 }, { -inf, 8 }, { 1e300, 12 }, { 3.4e38, 12 }, { -0.0, 8 } };
	for (const Case &c : cases) {
		Vector<uint8_t> bytes = encoded(c.value);
		EXPECT_EQ(bytes.size(), c.length) << c.value;
		Variant back;
		ASSERT_EQ(decode_variant(back, bytes.ptr(), bytes.size()), OK);
		EXPECT_EQ(double(back), c.value);
		// Negative zero compares equal to zero, so the sign needs its own check.
		EXPECT_EQ(std::signbit(double(back)), std::signbit(c.value));
	}
	// NaN is not equal to itself and cannot go through the table's comparison. No length is
	// asserted for it.
	Vector<uint8_t> nan_bytes = encoded(std::numeric_limits<double>::quiet_NaN());
	Variant back;
	ASSERT_EQ(decode_variant(back, nan_bytes.ptr(), nan_bytes.size()), OK);
	EXPECT_TRUE(std::isnan(double(back)));
}

TEST(Marshalls, ObjectsAsIdAndInFull) {
	Reference *ref = new Reference;
	// The variant holds a counted reference, which keeps the object and its id valid for the rest
	// of the test while ref is used as a plain pointer.
	Variant held(ref);
	ObjectID id = ref->get_instance_id();

	Vector<uint8_t> as_id = encoded(held, true);
	ASSERT_EQ(as_id.size(), 12);
	// 0x11 is the object type, and bit 16 marks the id form, so the 12 bytes are a header plus a
	// 64-bit id. A null object in this form carries id 0.
	EXPECT_EQ(decode_uint32(as_id.ptr()), 0x00010011u);
	EXPECT_EQ(decode_uint64(as_id.ptr() + 4), id);
	EXPECT_EQ(to_hex(encoded(static_cast<const Object *>(nullptr), true)), "11000100 00000000 00000000");

	Variant back;
	// The id form decodes even with objects disallowed, because the result is a holder for the id
	// and not an instance of the encoded class.
	ASSERT_EQ(decode_variant(back, as_id.ptr(), as_id.size(), nullptr, false), OK);
	EncodedObjectAsID *decoded = dynamic_cast<EncodedObjectAsID *>(back.get_object());
	ASSERT_NE(decoded, nullptr);
	EXPECT_EQ(decoded->get_object_id(), id);

	// The id choice reaches objects inside containers too.
	Vector<uint8_t> nested = encoded(array_of({ held }), true);
	// Offset 8 skips the array's own header and its element count, landing on the header of the
	// first element.
	EXPECT_EQ(decode_uint32(nested.ptr() + 8), 0x00010011u);

	// In full: the class name, then the stored properties ("script", a null object).
	Vector<uint8_t> full = encoded(held);
	// Read as words: the object header, length 9, "Reference" padded to 12 bytes, property count
	// 1, length 6, "script" padded to 8, then an object header with an empty class name for null.
	EXPECT_EQ(to_hex(full), to_hex(hex("11000000 09000000 52656665 72656e63 65000000 01000000 06000000 73637269 70740000 11000000 00000000")));
	ASSERT_EQ(decode_variant(back, full.ptr(), full.size(), nullptr, true), OK);
	ASSERT_NE(back.get_object(), nullptr);
	// Decoding in full builds a new instance, unlike the id form, so the pointer must differ from
	// the original.
	EXPECT_NE(back.get_object(), ref);
	EXPECT_TRUE(back.get_object()->get_class() == "Reference");

	// A plain object belongs to the caller.
	Vector<uint8_t> plain = hex("11000000 06000000 4f626a65 63740000 00000000");
	ASSERT_EQ(decode_variant(back, plain.ptr(), plain.size(), nullptr, true), OK);
	Object *obj = back.get_object();
	ASSERT_NE(obj, nullptr);
	EXPECT_FALSE(obj->is_reference());
	// The variant is cleared before the delete so that it does not keep a pointer to a freed
	// object. Clearing it does not free a plain object, which has no reference count.
	back = Variant();
	delete obj;
}

TEST(Marshalls, DecodeErrorsReportTheirCheck) {
	struct Case {
		const char *bytes;
		Error error;
		const char *message;
	};
	// Each row is meant to pass the earlier checks and fail at the one named. A string claiming
	// 0x64 = 100 bytes with four left gives ERR_FILE_EOF. An integer pool with count 0x40000000 is
	// stopped before the count times four can overflow 32 bits. The array row holds a vector
	// header without payload, so the inner error is passed up through the array.
	const Case cases[] = {
		{ "000000", ERR_INVALID_DATA, "Condition ' len < 4 ' is true. returned: ERR_INVALID_DATA" },
		{ "1b000000", ERR_INVALID_DATA, "Condition ' (type & 0xFF) >= Variant::VARIANT_MAX ' is true. returned: ERR_INVALID_DATA" },
		{ "01000000", ERR_INVALID_DATA, "Condition ' len < 4 ' is true." },
		{ "02000100 00000000", ERR_INVALID_DATA, "Condition ' len < 8 ' is true. returned: ERR_INVALID_DATA" },
		{ "05000000 00000000", ERR_INVALID_DATA, "Condition ' len < 4 * 2 ' is true. returned: ERR_INVALID_DATA" },
		{ "06000000 00000000", ERR_INVALID_DATA, "Condition ' len < 4 * 4 ' is true." },
		{ "07000000", ERR_INVALID_DATA, "Condition ' len < 4 * 3 ' is true." },
		{ "0b000000", ERR_INVALID_DATA, "Condition ' len < 4 * 6 ' is true." },
		{ "0c000000", ERR_INVALID_DATA, "Condition ' len < 4 * 9 ' is true." },
		{ "0d000000", ERR_INVALID_DATA, "Condition ' len < 4 * 12 ' is true." },
		{ "04000000 64000000 61626364", ERR_FILE_EOF, "Condition ' strlen < 0 || strlen + pad > len ' is true. returned: ERR_FILE_EOF" },
		{ "04000000 ffffffff", ERR_FILE_EOF, "Condition ' ((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad) ' is true. returned: ERR_FILE_EOF" },
		{ "04000000 02000000 c3280000", ERR_INVALID_DATA, "Condition ' str.parse_utf8((const char *)buf, strlen) ' is true. returned: ERR_INVALID_DATA" },
		{ "0f000000 01000000", ERR_INVALID_DATA, "Condition ' !(strlen & 0x80000000) ' is true." },
		{ "0f000000 01000080 00000000", ERR_INVALID_DATA, "Condition ' len < 12 ' is true. returned: ERR_INVALID_DATA" },
		{ "0f000000 ffffff80 00000000 00000000", ERR_INVALID_DATA, "Condition ' total * 4 > len ' is true." },
		{ "11000100 00000000", ERR_INVALID_DATA, "Condition ' len < 8 ' is true." },
		{ "11000000 01000000 58000000", ERR_UNAVAILABLE, "Condition ' !obj ' is true. returned: ERR_UNAVAILABLE" },
		{ "11000000 09000000 52656665 72656e63 65000000", ERR_INVALID_DATA, "Condition ' len < 4 ' is true." },
		{ "12000000 01000000 00000000", ERR_INVALID_DATA, "Condition ' int64_t(count) * p_least > len ' is true." },
		{ "13000000 01000000 05000000", ERR_INVALID_DATA, "Condition ' err ' is true. returned: err" },
		{ "14000000 05000000 01020304", ERR_INVALID_DATA, "Condition ' count < 0 || count > len ' is true. returned: ERR_INVALID_DATA" },
		{ "14000000 03000000 010203", ERR_INVALID_DATA, "Condition ' count + pad > len ' is true." },
		{ "15000000 00000040", ERR_INVALID_DATA, "Condition ' ((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4) ' is true. returned: ERR_INVALID_DATA" },
		{ "15000000 02000000 01000000", ERR_INVALID_DATA, "Condition ' count < 0 || count * 4 > len ' is true. returned: ERR_INVALID_DATA" },
		{ "16000000 ffffffff", ERR_INVALID_DATA, "((int32_t)count) < 0" },
		{ "17000000 02000000 00000000", ERR_INVALID_DATA, "Condition ' count < 0 || count > len / 4 ' is true." },
		{ "18000000 00000020", ERR_INVALID_DATA, "Condition ' ((int32_t)count) < 0 || ((int32_t)4 * 2) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 2) ' is true." },
		{ "18000000 01000000 00000000", ERR_INVALID_DATA, "Condition ' count < 0 || count * 4 * 2 > len ' is true." },
		{ "19000000 01000000 00000000", ERR_INVALID_DATA, "Condition ' count < 0 || count * 4 * 3 > len ' is true." },
		{ "1a000000 01000000 00000000", ERR_INVALID_DATA, "Condition ' count < 0 || count * 4 * 4 > len ' is true." },
	};
	for (const Case &c : cases) {
		Variant value = "unchanged";
		std::string err;
		EXPECT_EQ(decode_quietly(hex(c.bytes), value, err), c.error) << c.bytes;
		// The message is searched for as a part of the output, so a row may hold only the piece
		// that tells its check apart from the others.
		EXPECT_NE(err.find(c.message), std::string::npos) << c.bytes << "\n" << err;
		// The preset text must survive, since the decoder may not touch the output value when it
		// fails.
		EXPECT_TRUE(String(value) == "unchanged") << c.bytes;
	}
}

TEST(Marshalls, FullObjectsNeedPermission) {
	// A complete encoding of class "Reference" with no properties. Nothing in it is malformed, so
	// the permission flag is the only reason for refusal.
	Vector<uint8_t> bytes = hex("11000000 09000000 52656665 72656e63 65000000 00000000");
	Variant value;
	std::string err;
	EXPECT_EQ(decode_quietly(bytes, value, err, false), ERR_UNAUTHORIZED);
	EXPECT_NE(err.find("Condition ' !p_allow_objects ' is true. returned: ERR_UNAUTHORIZED"), std::string::npos);
	EXPECT_EQ(value.get_type(), Variant::NIL);

	// The refusal reaches into arrays; base64 text refuses unless asked.
	Vector<uint8_t> in_array = hex("13000000 01000000");
	in_array.append_array(bytes);
	EXPECT_EQ(decode_quietly(in_array, value, err, false), ERR_UNAUTHORIZED);
	testing::internal::CaptureStderr();
	String b64 = variant_to_base64(Variant(static_cast<const Object *>(new Reference)));
	Variant refused = base64_to_variant(b64);
	// The same text decodes once objects are asked for, which shows that the null result before
	// came from the refusal. One capture spans both calls because the refusal prints an error.
	Variant allowed = base64_to_variant(b64, true);
	err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(refused.get_type(), Variant::NIL);
	EXPECT_NE(err.find("Condition ' err != OK ' is true."), std::string::npos);
	ASSERT_NE(allowed.get_object(), nullptr);
	EXPECT_TRUE(allowed.get_object()->get_class() == "Reference");
}

// Plain objects made for a decode that fails, or that the result drops, are
// deleted again (the leak checker fails the run otherwise).
TEST(Marshalls, ObjectsOfFailedDecodesAreReleased) {
	// Class name "Object" of length 6, padded to eight bytes, with no properties. It is not
	// reference counted, so the decoder itself has to delete it when it is not handed out.
	const char *object = "11000000 06000000 4f626a65 63740000 00000000";
	// Two entries with the same integer key 1: the first value is the object and the second is
	// null. The later entry replaces the earlier one, leaving one entry and an object nobody
	// holds.
	std::string drop_key = std::string("12000000 02000000 02000000 01000000 ") + object + " 02000000 01000000 00000000";
	// An array of two whose first element is the complete object and whose second is a string
	// header without a length. The failure therefore comes after the object has been made.
	std::string truncated = std::string("13000000 02000000 ") + object + " 04000000";
	Variant value;
	std::string err;
	EXPECT_EQ(decode_quietly(hex(truncated.c_str()), value, err), ERR_INVALID_DATA);
	ASSERT_EQ(decode_quietly(hex(drop_key.c_str()), value, err), OK);
	Dictionary dict = value;
	EXPECT_EQ(dict.size(), 1);
	EXPECT_EQ(dict.get_valid(1).get_type(), Variant::NIL);
}

TEST(Marshalls, EveryTruncationFailsAndChangesNothing) {
	// The short values end in padding or in a wide payload: "abcde" needs three pad bytes, as does
	// the five-byte pool. Cutting off only the padding has to fail too.
	const Variant values[] = { sample_value(), String("abcde"), pool<uint8_t>({ 1, 2, 3, 4, 5 }), NodePath("a/b:c"), int64_t(1) << 40 };
	for (const Variant &v : values) {
		Vector<uint8_t> bytes = encoded(v);
		for (int len = 0; len < bytes.size(); len++) {
			Variant out = "unchanged";
			// The used count is preset to -7, a number no successful decode reports, so any write
			// to it on failure shows up.
			int used = -7;
			testing::internal::CaptureStderr();
			Error err = decode_variant(out, bytes.ptr(), len, &used);
			testing::internal::GetCapturedStderr();
			EXPECT_NE(err, OK) << "length " << len << " of " << bytes.size();
			EXPECT_TRUE(String(out) == "unchanged");
			EXPECT_EQ(used, -7);
		}
		Variant out;
		int used = 0;
		// The full length must succeed, which shows that the failures above came from the missing
		// bytes alone.
		ASSERT_EQ(decode_variant(out, bytes.ptr(), bytes.size(), &used), OK);
		EXPECT_EQ(used, bytes.size());
		EXPECT_EQ(to_hex(encoded(out)), to_hex(bytes));
	}
}

TEST(Marshalls, NestingIsLimited) {
	// Builds depth arrays, each holding the next, around one null. 256 levels decode and 257 are
	// refused, so the limit is tested on both sides.
	for (int depth : { 256, 257 }) {
		Vector<uint8_t> bytes;
		for (int i = 0; i < depth; i++) {
			bytes.append_array(hex("13000000 01000000"));
		}
		bytes.append_array(hex("00000000"));
		Variant value;
		std::string err;
		EXPECT_EQ(decode_quietly(bytes, value, err), depth == 256 ? OK : ERR_INVALID_DATA) << depth;
		if (depth == 257) {
			EXPECT_NE(err.find("Condition ' p_depth >= ENCODED_VARIANT_MAX_DEPTH ' is true. returned: ERR_INVALID_DATA"), std::string::npos);
			continue;
		}
		EXPECT_EQ(to_hex(encoded(value)), to_hex(bytes));
		// Wrapping the decoded value once more gives 257 levels, which puts the encoder over the
		// same limit.
		Array outer;
		outer.push_back(value);
		// The buffer starts with one byte to show that a failed encode neither appends to it nor
		// clears it.
		Vector<uint8_t> out = hex("ff");
		testing::internal::CaptureStderr();
		EXPECT_EQ(encode_variant(outer, out), ERR_INVALID_DATA);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(to_hex(out), "ff");
	}
}

TEST(Marshalls, ContainersHoldingThemselvesFailToEncode) {
	Array arr;
	arr.push_back(1);
	arr.push_back(arr);
	Dictionary dict;
	dict["self"] = dict;
	// Both forms of the encoder are tried: the sizing call walks the same containers and has to
	// stop at the cycle as well.
	for (const Variant &v : { Variant(arr), Variant(dict) }) {
		Vector<uint8_t> out;
		int len = 0;
		testing::internal::CaptureStderr();
		EXPECT_EQ(encode_variant(v, out), ERR_INVALID_DATA);
		EXPECT_EQ(encode_variant(v, nullptr, len), ERR_INVALID_DATA);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(out.size(), 0);
		EXPECT_NE(err.find("Condition ' inside_itself ' is true. returned: ERR_INVALID_DATA"), std::string::npos);
	}
	arr.resize(1); // break the cycles so both can be freed
	dict.clear();
	// A container that appears twice side by side is not a cycle.
	Array inner;
	inner.push_back(1);
	Array twice;
	twice.push_back(inner);
	twice.push_back(inner);
	// The outer header and count take 8 bytes. Each copy of inner takes 8 for header and count and
	// 8 for its integer, so 8 + 2 * 16 = 40.
	EXPECT_EQ(encoded(twice).size(), 40);
}

TEST(Marshalls, TwoCallFormChecksTheBuffer) {
	Variant value = sample_value();
	int len = 0;
	ASSERT_EQ(encode_variant(value, nullptr, len), OK);
	Vector<uint8_t> buffer;
	buffer.resize(len);
	// The second call reads len as the size of the buffer and writes the size used into it, so the
	// first answer is kept apart for comparison.
	int capacity = len;
	ASSERT_EQ(encode_variant(value, buffer.ptrw(), len), OK);
	EXPECT_EQ(len, capacity);
	EXPECT_EQ(to_hex(buffer), to_hex(encoded(value)));

	// The value grew since it was sized.
	Dictionary grown = value;
	grown["more"] = "text";
	int small = capacity;
	EXPECT_EQ(encode_variant(value, buffer.ptrw(), small), ERR_INVALID_PARAMETER);
	// The needed size is reported even though the call fails. The new entry adds 24 bytes: "more"
	// and "text" each take a header, a length and four characters, 12 bytes apiece.
	EXPECT_EQ(small, capacity + 24);
}

TEST(Marshalls, Base64) {
	struct Case {
		const char *raw;
		const char *text;
	};
	// The rows go through all three endings: one byte left over gives two padding signs, two bytes
	// give one, and a multiple of three gives none. Empty input gives empty text.
	const Case cases[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" }, { "foobar", "Zm9vYmFy" } };
	for (const Case &c : cases) {
		PoolByteArray raw;
		for (const char *p = c.raw; *p; p++) {
			raw.push_back(uint8_t(*p));
		}
		EXPECT_TRUE(raw_to_base64(raw) == c.text) << c.raw;
		EXPECT_EQ(to_hex(bytes_of(base64_to_raw(c.text))), to_hex(bytes_of(raw))) << c.text;
		EXPECT_TRUE(utf8_to_base64(c.raw) == c.text);
		EXPECT_TRUE(base64_to_utf8(c.text) == c.raw);
	}
	String accented = String::utf8("d\xc3\xa9j\xc3\xa0 \xe2\x82\xac");
	EXPECT_TRUE(base64_to_utf8(utf8_to_base64(accented)) == accented);
	// The 24 bits split into the six-bit values 62, 63, 62 and 63, which are the last two
	// characters of the alphabet and appear in no row above.
	PoolByteArray high = pool<uint8_t>({ 0xfb, 0xff, 0xbf });
	EXPECT_TRUE(raw_to_base64(high) == "+/+/");

	// In turn: a length that is not a multiple of four, a character after padding, a single data
	// character that cannot fill a byte, a character outside the alphabet, and padding alone.
	for (const char *bad : { "Zg=", "Zg=a", "Z===", "Zm9v!A==", "====" }) {
		testing::internal::CaptureStderr();
		PoolByteArray none = base64_to_raw(bad);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(none.size(), 0) << bad;
		EXPECT_NE(err.find("Condition ' err != OK ' is true."), std::string::npos) << bad;
	}

	Variant value = sample_value();
	// Objects are refused by default here, which does not matter because the sample value holds
	// none.
	Variant back = base64_to_variant(variant_to_base64(value));
	EXPECT_EQ(to_hex(encoded(back)), to_hex(encoded(value)));
}
