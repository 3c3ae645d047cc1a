/*
 * Checks the Variant value type and the Array, Dictionary and pool array containers built around
 * it, using GoogleTest. Many tests lay out a table of inputs and expected results, then loop over
 * it and add the row number to the failure message. The helpers at the top build containers
 * briefly and turn values into std::string, so a lot of expectations compare printed text; where
 * the type matters too, it is checked separately, because 2 and 2.0 print alike. Tests do not
 * depend on one another: the deletion counter outlives a test, so the test that reads it sets it
 * to zero first.
 */
#include "core/object.h"
#include "core/variant.h"
#include "core/variant_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The temporary that utf8() returns lives until the end of the return statement, so the pointer
// stays valid while the std::string copies from it. The copy stops at the first zero byte.
std::string text(const String &p_s) {
	return p_s.utf8().get_data();
}

// Names the String conversion explicitly and passes the result to the overload above. The type is
// lost on the way: an integer 2 and a real 2.0 both give "2".
std::string text(const Variant &p_v) {
	return text(p_v.operator String());
}

// Items convert to Variant one by one at the call, so a single list can mix numbers, strings and
// nested arrays. An empty list gives an empty array.
Array array_of(std::initializer_list<Variant> p_items) {
	Array a;
	for (const Variant &v : p_items) {
		a.push_back(v);
	}
	return a;
}

// Naming T at the call fixes the element type. With pool_of<real_t>({ 0.5, 1 }) both items become
// reals, whereas deduction would fail on a double next to an int.
template <class T>
PoolVector<T> pool_of(std::initializer_list<T> p_items) {
	return PoolVector<T>(Vector<T>(p_items));
}

// Converts by copy-initialisation, the way engine code receives values.
template <class T>
T as(const Variant &p_value) {
	// Copy-initialisation leaves out explicit constructors and conversions, which T(p_value) would
	// also consider, so the two forms can pick different conversions.
	T result = p_value;
	return result;
}

// Counts its deletions, to watch reference-counted lifetimes.
class Tracked : public Reference {
public:
	// Shared by all instances and not reset by the class, so set it to 0 before counting.
	static inline int deleted = 0; // instances deleted so far
	~Tracked() override { deleted++; }
};

// An RID registry just big enough for tests.
class TestRIDs : public RID_OwnerBase {
public:
	// The records are part of the registry object, so keep the registry alive for as long as the
	// RIDs made from it are in use.
	RID_Data records[2]; // the records handed out
	// Gives the record its id first, then wraps it in an RID. p_index must be 0 or 1, the bounds
	// of records.
	RID make(int p_index) {
		_assign_id(&records[p_index]);
		return _make_rid(&records[p_index]);
	}
};

} // namespace

TEST(Variant, TypeAndOperatorNames) {
	const std::pair<Variant::Type, const char *> types[] = {
		{ Variant::NIL, "Nil" },
		{ Variant::REAL, "float" },
		{ Variant::TRANSFORM2D, "Transform2D" },
		{ Variant::_RID, "RID" },
		{ Variant::POOL_BYTE_ARRAY, "PoolByteArray" },
		{ Variant::POOL_COLOR_ARRAY, "PoolColorArray" },
	};
	for (const auto &t : types) {
		EXPECT_EQ(text(Variant::get_type_name(t.first)), t.second);
	}
	const std::pair<Variant::Operator, const char *> ops[] = {
		{ Variant::OP_EQUAL, "==" },
		{ Variant::OP_NEGATE, "- (negation)" },
		{ Variant::OP_STRING_CONCAT, "+ (concatenation)" },
		{ Variant::OP_BIT_OR, "|" },
		{ Variant::OP_IN, "in" },
	};
	for (const auto &o : ops) {
		EXPECT_EQ(text(Variant::get_operator_name(o.first)), o.second);
	}
	// OP_MAX lies past the last real operator: the name must come back empty and the error must
	// reach stderr. Capturing has to begin before the call, since the message is written during
	// it.
	testing::internal::CaptureStderr();
	EXPECT_EQ(text(Variant::get_operator_name(Variant::OP_MAX)), "");
	EXPECT_NE(testing::internal::GetCapturedStderr().find("out of size"), std::string::npos);
}

TEST(Variant, ConstructionPicksTheStoredType) {
	// The C++ type of the argument decides the stored type, not its value. Integers of different
	// widths and signs all become INT. Vectors of bytes, ints, reals and StringNames become pool
	// arrays, while vectors of Variant, RID and Plane fall back to ARRAY. A null Object pointer
	// still gives OBJECT rather than NIL; the cast is there because a bare nullptr does not say
	// which pointer type is meant.
	const std::pair<Variant, Variant::Type> cases[] = {
		{ Variant(), Variant::NIL },
		{ Variant(true), Variant::BOOL },
		{ Variant((signed char)-3), Variant::INT },
		{ Variant((unsigned short)7), Variant::INT },
		{ Variant(5u), Variant::INT },
		{ Variant(uint64_t(1) << 63), Variant::INT },
		{ Variant(1.5f), Variant::REAL },
		{ Variant("abc"), Variant::STRING },
		{ Variant(L"abc"), Variant::STRING },
		{ Variant(StringName("abc")), Variant::STRING },
		{ Variant(Vector<uint8_t>{ 1 }), Variant::POOL_BYTE_ARRAY },
		{ Variant(Vector<int>{ 1 }), Variant::POOL_INT_ARRAY },
		{ Variant(Vector<real_t>{ 1 }), Variant::POOL_REAL_ARRAY },
		{ Variant(Vector<StringName>{ StringName("a") }), Variant::POOL_STRING_ARRAY },
		{ Variant(Vector<Variant>{ Variant(1) }), Variant::ARRAY },
		{ Variant(Vector<RID>{ RID() }), Variant::ARRAY },
		{ Variant(Vector<Plane>{ Plane() }), Variant::ARRAY },
		{ Variant(static_cast<Object *>(nullptr)), Variant::OBJECT },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(cases[i].first.get_type(), cases[i].second) << "case " << i;
	}
	// 1 << 63 is one above the largest int64_t. The same 64 bits read as signed are the lowest
	// value, so the number wraps instead of being clamped.
	EXPECT_EQ(int64_t(Variant(uint64_t(1) << 63)), std::numeric_limits<int64_t>::min());
	EXPECT_EQ(text(Variant(Vector<StringName>{ StringName("a"), StringName("b") })), "[a, b]");
}

TEST(Variant, Truthiness) {
	// The second member is the expected is_zero(), and the two truth conversions must give its
	// opposite. Zero here means the default of the type, not zero components: the identity Quat(0,
	// 0, 0, 1) and opaque black count as zero, while Quat(0, 0, 0, 0) and transparent black do
	// not. NaN counts as zero as well. Strings and containers go by emptiness, so "0" and an array
	// holding one null are true.
	const std::pair<Variant, bool> cases[] = {
		{ Variant(), true },
		{ Variant(false), true },
		{ Variant(0), true },
		{ Variant(0.0), true },
		{ Variant(-0.0), true },
		{ Variant(std::nan("")), true },
		{ Variant(0.1), false },
		{ Variant(""), true },
		{ Variant("0"), false },
		{ Variant(Vector2()), true },
		{ Variant(Vector2(0, 1)), false },
		{ Variant(Quat(0, 0, 0, 1)), true },
		{ Variant(Quat(0, 0, 0, 0)), false },
		{ Variant(Color(0, 0, 0, 1)), true },
		{ Variant(Color(0, 0, 0, 0)), false },
		{ Variant(Transform2D()), true },
		{ Variant(Basis()), true },
		{ Variant(Transform()), true },
		{ Variant(NodePath()), true },
		{ Variant(NodePath("a")), false },
		{ Variant(RID()), true },
		{ Variant(static_cast<Object *>(nullptr)), true },
		{ Variant(Array()), true },
		{ Variant(array_of({ Variant() })), false },
		{ Variant(Dictionary()), true },
		{ Variant(PoolIntArray()), true },
		{ Variant(pool_of<int>({ 0 })), false },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		const Variant &v = cases[i].first;
		EXPECT_EQ(v.is_zero(), cases[i].second) << "case " << i << " " << text(v);
		EXPECT_EQ(v.booleanize(), !cases[i].second) << "case " << i;
		EXPECT_EQ(bool(v), !cases[i].second) << "case " << i;
	}
	// is_one() is not the reverse of is_zero(): a NIL value passes both, and 2 passes neither. For
	// strings it means not empty, so "x" counts as one.
	const std::pair<Variant, bool> ones[] = {
		{ Variant(), true },
		{ Variant(1), true },
		{ Variant(2), false },
		{ Variant(1.0), true },
		{ Variant(Vector3(1, 1, 1)), true },
		{ Variant(Color(1, 1, 1, 1)), true },
		{ Variant(Color(1, 1, 1, 0)), false },
		{ Variant("x"), true },
		{ Variant(""), false },
	};
	for (size_t i = 0; i < std::size(ones); i++) {
		EXPECT_EQ(ones[i].first.is_one(), ones[i].second) << "case " << i;
	}
}

TEST(Variant, TextOfEveryType) {
	// The keys go in as b, then a, yet the text expected below is "{a:2, b:1}", so printing does
	// not follow insertion order.
	Dictionary dict;
	dict["b"] = 1;
	dict["a"] = 2;
	// Declared before the table, so it is destroyed after the Variants that point to it. Its id
	// differs between runs, which is why the expected text is built from get_instance_id().
	Object plain;
	// Byte and colour pool arrays print just their type name, while the other pool arrays here
	// list their elements. Reals with no fraction print without a decimal point: 3.0 gives "3".
	const std::pair<Variant, std::string> cases[] = {
		{ Variant(), "Null" },
		{ Variant(true), "True" },
		{ Variant(false), "False" },
		{ Variant(-42), "-42" },
		{ Variant(2.5), "2.5" },
		{ Variant(3.0), "3" },
		{ Variant("text"), "text" },
		{ Variant(Vector2(1.5, 2)), "(1.5, 2)" },
		{ Variant(Rect2(1, 2, 3, 4)), "(1, 2, 3, 4)" },
		{ Variant(Vector3(1, 2, 3)), "(1, 2, 3)" },
		{ Variant(Transform2D()), "(1, 0, 0, 1, 0, 0)" },
		{ Variant(Plane(0, 1, 0, 5)), "(0, 1, 0), 5" },
		{ Variant(Quat(0, 0, 0, 1)), "(0, 0, 0, 1)" },
		{ Variant(::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), "(1, 2, 3) - (4, 5, 6)" },
		{ Variant(Basis()), "((1, 0, 0), (0, 1, 0), (0, 0, 1))" },
		{ Variant(Transform(Basis(), Vector3(1, 2, 3))), "((1, 0, 0), (0, 1, 0), (0, 0, 1)) - (1, 2, 3)" },
		{ Variant(Color(1, 0, 0, 1)), "1,0,0,1" },
		{ Variant(Color(0.5, 0.25, 0, 1)), "0.5,0.25,0,1" },
		{ Variant(NodePath("a/b:c")), "a/b:c" },
		{ Variant(RID()), "[RID]" },
		{ Variant(static_cast<Object *>(nullptr)), "[Object:null]" },
		{ Variant(&plain), "[Object:" + std::to_string(plain.get_instance_id()) + "]" },
		{ Variant(dict), "{a:2, b:1}" },
		{ Variant(array_of({ 1, "x", Variant(), array_of({}) })), "[1, x, Null, []]" },
		{ Variant(pool_of<uint8_t>({ 1, 2 })), "[PoolByteArray]" },
		{ Variant(pool_of<int>({ 1, -2 })), "[1, -2]" },
		{ Variant(pool_of<real_t>({ 0.5, 1 })), "[0.5, 1]" },
		{ Variant(pool_of<String>({ "a", "b c" })), "[a, b c]" },
		{ Variant(pool_of<Vector2>({ Vector2(1, 2) })), "[(1, 2)]" },
		{ Variant(pool_of<Vector3>({ Vector3(1, 2, 3), Vector3() })), "[(1, 2, 3), (0, 0, 0)]" },
		{ Variant(pool_of<Color>({ Color() })), "[PoolColorArray]" },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(text(cases[i].first), cases[i].second) << "case " << i;
	}
}

// Keys are compared as text, character by character: in ASCII '(' is 40, '1' is 49 and '9' is 57,
// so 10 comes ahead of 9. The integer 10 and the string "10" are separate keys with equal text,
// and a stable sort is what keeps them in insertion order.
TEST(Variant, DictionaryTextSortsByKeyText) {
	Dictionary d;
	d[10] = "ten";
	d[9] = "nine";
	d["10"] = "text";
	d[Vector2(1, 2)] = Variant();
	// "(1, 2)" < "10" (ten, inserted first) == "10" (text) < "9".
	EXPECT_EQ(text(Variant(d)), "{(1, 2):Null, 10:ten, 10:text, 9:nine}");
}

TEST(Variant, IntegerConversions) {
	const double huge = 1e300;
	// Reals drop their fraction towards zero, so -2.9 gives -2. Values beyond the 64-bit range
	// clamp to its ends and NaN gives 0; a bare C++ cast would be undefined for these. A string is
	// read digit by digit, skipping letters but stopping at a decimal point: "-12abc3" gives -123
	// and "1.5" gives 1. Types with no integer meaning give 0.
	const std::pair<Variant, int64_t> cases[] = {
		{ Variant(true), 1 },
		{ Variant(false), 0 },
		{ Variant(-7), -7 },
		{ Variant(2.9), 2 },
		{ Variant(-2.9), -2 },
		{ Variant(huge), std::numeric_limits<int64_t>::max() },
		{ Variant(-huge), std::numeric_limits<int64_t>::min() },
		{ Variant(std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::max() },
		{ Variant(std::nan("")), 0 },
		{ Variant("-12abc3"), -123 },
		{ Variant("1.5"), 1 },
		{ Variant(Vector2(1, 1)), 0 },
		{ Variant(), 0 },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(int64_t(cases[i].first), cases[i].second) << "case " << i;
	}
	// Narrow widths keep the low bits.
	EXPECT_EQ(int(Variant(int64_t(0x100000005))), 5);
	EXPECT_EQ((unsigned char)Variant(257), 1);
	EXPECT_EQ((signed char)Variant(255), -1);
	EXPECT_EQ((unsigned short)Variant(-1), 0xffff);
	EXPECT_EQ(uint64_t(Variant(-1)), std::numeric_limits<uint64_t>::max());
	// Clamping happens at 64 bits, before narrowing: 1e300 becomes 0x7fffffffffffffff, and its low
	// 32 bits, 0xffffffff, read as -1. Clamping directly to int would give 2147483647 instead.
	EXPECT_EQ(int(Variant(huge)), -1);
}

TEST(Variant, RealConversions) {
	// Strings may carry an exponent or a leading space: "2.5e2" is 2.5 * 100 = 250. A type with no
	// numeric meaning gives 0.0, as it does for integers.
	const std::pair<Variant, double> cases[] = {
		{ Variant(true), 1.0 },
		{ Variant(-3), -3.0 },
		{ Variant(0.25), 0.25 },
		{ Variant("2.5e2"), 250.0 },
		{ Variant(" -1.5"), -1.5 },
		{ Variant(Vector2(1, 1)), 0.0 },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(double(cases[i].first), cases[i].second) << "case " << i;
	}
	// Compared with the float literal on purpose: 0.1 rounded to float is not equal to the double
	// 0.1.
	EXPECT_EQ(float(Variant(0.1)), 0.1f);
}

TEST(Variant, OtherConversions) {
	// An integer is read as the packed value that Color::hex takes and a string as HTML notation.
	// A real is not a colour source, so 1.0 below gives the default Color.
	EXPECT_TRUE(as<Color>(int64_t(0xff000080)) == Color::hex(0xff000080));
	EXPECT_TRUE(as<Color>("#ff0000") == Color::html("#ff0000"));
	EXPECT_TRUE(as<Color>(1.0) == Color());
	EXPECT_EQ(text(String(as<NodePath>("a/b:c"))), "a/b:c");
	EXPECT_TRUE(as<NodePath>(5).is_empty());
	// Vectors are not cut down to fewer components: a Vector3 asked for as a Vector2 gives the
	// default (0, 0), not (1, 2).
	EXPECT_TRUE(as<Vector2>(Vector3(1, 2, 3)) == Vector2());
	EXPECT_EQ(text(String(as<StringName>(12))), "12");

	// 0.6 * 0.6 + 0.8 * 0.8 = 1, so this is a unit quaternion and stands for a pure rotation.
	// Conversions between the rotation types must agree with the direct constructors, and a
	// Transform made from a bare rotation gets a zero origin.
	Quat q(0, 0, 0.6f, 0.8f);
	EXPECT_TRUE(as<Basis>(q) == Basis(q));
	EXPECT_TRUE(as<Quat>(Basis(q)) == Quat(Basis(q)));
	EXPECT_TRUE(as<Transform>(q) == Transform(Basis(q), Vector3()));
	EXPECT_TRUE(as<Transform>(Basis(q)) == Transform(Basis(q), Vector3()));
	// The axes (0, 1) and (-1, 0) differ from their transpose and the origin (5, 6) has unequal
	// parts, so swapped rows and columns or a misplaced origin would show up in the round trip.
	Transform2D t2(0, 1, -1, 0, 5, 6);
	EXPECT_TRUE(as<Transform2D>(Transform(t2)) == t2);
	EXPECT_TRUE(as<Transform>(t2) == Transform(t2));
	EXPECT_TRUE(as<Basis>(Vector3(0.5f, 0, 0)) == Basis(Vector3(0.5f, 0, 0)));

	Object plain;
	// A plain Object brings no resource id, so the RID comes out invalid even though OBJECT to RID
	// is a permitted conversion.
	EXPECT_FALSE(as<RID>(&plain).is_valid());
	EXPECT_EQ(as<Object *>(&plain), &plain);
	EXPECT_EQ(as<Object *>(5), nullptr);
	// plain is not a Node, so the result must be null instead of a pointer of the wrong type.
	EXPECT_EQ(as<Node *>(&plain), nullptr);
}

TEST(Variant, ContainerConversions) {
	Variant pool = pool_of<int>({ 1, 2, 3 });
	Array a = pool;
	EXPECT_EQ(text(Variant(a)), "[1, 2, 3]");
	EXPECT_EQ(a[0].get_type(), Variant::INT);

	// Arrays convert element by element, each element by its own rule.
	Variant mixed = array_of({ 1.9, "7", true, Vector2() });
	// Traced per element: 1.9 is cut to 1, "7" is parsed as 7, true becomes 1, and the vector has
	// no integer value and becomes 0. One element that does not fit leaves the others as they are.
	EXPECT_EQ(text(Variant(as<PoolIntArray>(mixed))), "[1, 7, 1, 0]");
	EXPECT_EQ(text(Variant(as<PoolStringArray>(mixed))), "[1.9, 7, True, (0, 0)]");
	// 256 + 5 is 0x105, whose low byte is 5; -1 has all bits set, so its low byte is 255.
	Vector<uint8_t> bytes = Variant(array_of({ 256 + 5, -1 }));
	// ASSERT ends the test on a wrong size, so the lines below do not index past the end.
	ASSERT_EQ(bytes.size(), 2);
	EXPECT_EQ(bytes[0], 5);
	EXPECT_EQ(bytes[1], 255);
	Vector<Variant> items = mixed;
	EXPECT_EQ(items.size(), 4);
	Vector<StringName> names = Variant(pool_of<String>({ "x" }));
	ASSERT_EQ(names.size(), 1);
	EXPECT_TRUE(names[0] == StringName("x"));
	// Planes have no pool array here, so they travel in an ordinary Array, one Variant per plane.
	Vector<Plane> planes = Variant(array_of({ Plane(1, 0, 0, 2) }));
	ASSERT_EQ(planes.size(), 1);
	EXPECT_TRUE(planes[0] == Plane(1, 0, 0, 2));

	// Unrelated types give the empty default.
	EXPECT_EQ(as<PoolIntArray>("abc").size(), 0);
	EXPECT_EQ(Array(Variant(5)).size(), 0);
	EXPECT_EQ(Dictionary(Variant(5)).size(), 0);
}

TEST(Variant, CanConvert) {
	struct Case {
		Variant::Type from, to;
		bool loose, strict;
	};
	// Where strict holds in this table, loose holds too. Strict drops conversions that parse or
	// format a number or bool, such as STRING to INT and INT to STRING, yet keeps STRING to
	// NODE_PATH and back. Two pool arrays do not convert into each other even though ARRAY
	// converts to and from pool types. Conversion to NIL is allowed for VECTOR2 but refused for
	// VARIANT_MAX, which is not a real type.
	const Case cases[] = {
		{ Variant::INT, Variant::INT, true, true },
		{ Variant::VECTOR2, Variant::NIL, true, true },
		{ Variant::NIL, Variant::OBJECT, true, true },
		{ Variant::NIL, Variant::INT, false, false },
		{ Variant::STRING, Variant::BOOL, true, false },
		{ Variant::REAL, Variant::BOOL, true, true },
		{ Variant::STRING, Variant::INT, true, false },
		{ Variant::BOOL, Variant::REAL, true, true },
		{ Variant::INT, Variant::STRING, true, false },
		{ Variant::NODE_PATH, Variant::STRING, true, true },
		{ Variant::OBJECT, Variant::STRING, false, false },
		{ Variant::TRANSFORM, Variant::TRANSFORM2D, true, true },
		{ Variant::VECTOR3, Variant::BASIS, true, true },
		{ Variant::QUAT, Variant::TRANSFORM, true, true },
		{ Variant::INT, Variant::COLOR, true, true },
		{ Variant::REAL, Variant::COLOR, false, false },
		{ Variant::STRING, Variant::NODE_PATH, true, true },
		{ Variant::OBJECT, Variant::_RID, true, true },
		{ Variant::POOL_COLOR_ARRAY, Variant::ARRAY, true, true },
		{ Variant::ARRAY, Variant::POOL_BYTE_ARRAY, true, true },
		{ Variant::POOL_INT_ARRAY, Variant::POOL_REAL_ARRAY, false, false },
		{ Variant::VECTOR2, Variant::VECTOR3, false, false },
		{ Variant::VARIANT_MAX, Variant::NIL, false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Variant::can_convert(c.from, c.to), c.loose) << c.from << " -> " << c.to;
		EXPECT_EQ(Variant::can_convert_strict(c.from, c.to), c.strict) << c.from << " -> " << c.to;
	}
}

TEST(Variant, Hashes) {
	TestRIDs rids;
	// The id is not a fixed number, so the matching row below computes its expected hash from
	// get_id().
	RID rid = rids.make(0);
	Dictionary one_pair;
	one_pair[1] = 2;
	// These are exact values, so a change to the hash function shows up here. An integer keeps its
	// low 32 bits: 0x100000007 gives 7. Both zeros and NaN share one hash. The array figures
	// follow h * 33 + e from 177573, the hash of an empty array: for [1, 2], 177573 * 33 + 1 =
	// 5859910, then 5859910 * 33 + 2 = 193377032.
	const std::pair<Variant, uint32_t> cases[] = {
		{ Variant(), 0u },
		{ Variant(true), 1u },
		{ Variant(int64_t(0x100000007)), 7u },
		{ Variant(0.0), 720197712u },
		{ Variant(-0.0), 720197712u },
		{ Variant(std::nan("")), 720197712u },
		{ Variant(1.0), 3895462170u },
		{ Variant(-2.5), 3198988981u },
		{ Variant("abc"), 193485963u },
		{ Variant(Vector2(1, 2)), 239150682u },
		{ Variant(Transform2D()), 276519677u },
		{ Variant(Array()), 177573u },
		{ Variant(array_of({ 1, 2 })), 193377032u },
		{ Variant(one_pair), 193396634u },
		{ Variant(pool_of<uint8_t>({ 1, 2, 255 })), 193378407u },
		{ Variant(pool_of<int>({ -1, 258 })), 3814971460u },
		{ Variant(pool_of<real_t>({ 1.5 })), 2086480004u },
		{ Variant(pool_of<String>({ "a", "b" })), 12390740u },
		{ Variant(pool_of<Vector3>({ Vector3(1, 2, 3) })), 2945844561u },
		{ Variant(rid), 177573u + rid.get_id() },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(cases[i].first.hash(), cases[i].second) << "case " << i;
	}
	EXPECT_EQ(Variant(NodePath("/a/b")).hash(), NodePath("/a/b").hash());
	// Equal values built in different ways must hash alike, or a dictionary could miss a key it
	// holds.
	EXPECT_EQ(Variant(Transform2D()).hash(), Variant(Transform2D(1, 0, 0, 1, 0, 0)).hash());
	EXPECT_EQ(Array().hash(), 177573u);
}

TEST(Variant, HashCompareMatchesLooselyOnReals) {
	struct Case {
		Variant a, b;
		bool match;
	};
	const double nan = std::nan("");
	// NaN matches another real whatever its value, also as a component of a vector or colour and
	// inside arrays. Types must still agree, so 1 and 1.0 differ. Two separate dictionaries do not
	// match even when both are empty.
	const Case cases[] = {
		{ 0.0, -0.0, true },
		{ nan, 5.0, true },
		{ nan, nan, true },
		{ 1.0, 2.0, false },
		{ 1, 1.0, false },
		{ Vector2(nan, 1), Vector2(0, 1), true },
		{ Color(nan, 0, 0, 1), Color(1, 0, 0, 1), true },
		{ array_of({ nan, "a" }), array_of({ 3.0, "a" }), true },
		{ array_of({ 1 }), array_of({ 1, 2 }), false },
		{ "a", "a", true },
		{ Dictionary(), Dictionary(), false },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(cases[i].a.hash_compare(cases[i].b), cases[i].match) << "case " << i;
	}
}

TEST(Variant, Equality) {
	struct Case {
		Variant a, b;
		bool equal;
	};
	Dictionary d;
	Object plain;
	const double nan = std::nan("");
	// Unlike hash_compare, == follows the usual float rule that NaN differs from itself. Types
	// have to match, also inside arrays, so [1, 2] differs from [1, 2.0]. Arrays and pool arrays
	// compare by contents, but a dictionary equals just itself: two empty ones differ while d
	// equals d. NIL and a null object are different values.
	const Case cases[] = {
		{ Variant(), Variant(), true },
		{ 1, 1.0, false },
		{ 1, 1, true },
		{ nan, nan, false },
		{ 0.0, -0.0, true },
		{ "a", "a", true },
		{ "a", NodePath("a"), false },
		{ Vector3(1, 2, 3), Vector3(1, 2, 3), true },
		{ Transform(), Transform(), true },
		{ array_of({ 1, 2 }), array_of({ 1, 2 }), true },
		{ array_of({ 1, 2 }), array_of({ 1, 2.0 }), false },
		{ array_of({ 1 }), array_of({ 1, 2 }), false },
		{ Dictionary(), Dictionary(), false },
		{ d, d, true },
		{ Variant(), Variant(static_cast<Object *>(nullptr)), false },
		{ &plain, &plain, true },
		{ pool_of<int>({ 1, 2 }), pool_of<int>({ 1, 2 }), true },
		{ pool_of<int>({ 1, 2 }), pool_of<int>({ 2, 1 }), false },
		{ pool_of<int>({ 1 }), pool_of<real_t>({ 1 }), false },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
		EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
	}
}

TEST(Variant, Order) {
	struct Case {
		Variant a, b;
		bool less;
	};
	TestRIDs rids;
	RID r0 = rids.make(0);
	RID r1 = rids.make(1);
	// Different types are ordered by type number, whatever the values: a bool sorts before an int,
	// so true < 0 holds. Vectors are decided by the first component that differs, so (1, 5) < (2,
	// 0) on x alone. Arrays compare length before contents. Single colours have no order, yet
	// colours inside a pool array do, as the last row shows.
	const Case cases[] = {
		{ true, 0, true }, // by type number
		{ "z", 1, false },
		{ 1, 2, true },
		{ 2, 1, false },
		{ 1.5, 2.5, true },
		{ false, true, true },
		{ true, false, false },
		{ "abc", "abd", true },
		{ Vector2(1, 5), Vector2(2, 0), true },
		{ Vector2(1, 5), Vector2(1, 4), false },
		{ Vector3(1, 1, 1), Vector3(1, 1, 2), true },
		{ r0, r1, true },
		{ Color(0, 0, 0, 1), Color(1, 1, 1, 1), false }, // no order among colours
		{ array_of({ 9 }), array_of({ 1, 1 }), true }, // shorter first
		{ array_of({ 1, 1 }), array_of({ 9 }), false },
		{ array_of({ 1, 2 }), array_of({ 1, 3 }), true },
		{ array_of({ 1, 3 }), array_of({ 1, 2 }), false },
		{ pool_of<String>({ "a", "b" }), pool_of<String>({ "a", "c" }), true },
		{ pool_of<Color>({ Color(0, 0, 1) }), pool_of<Color>({ Color(0, 1, 0) }), true },
	};
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(cases[i].a < cases[i].b, cases[i].less) << "case " << i;
	}
}

TEST(Variant, ArraysAreSharedByReference) {
	Array a;
	Variant v = a;
	Variant w = v;
	// Array(w) is a temporary handle on the same storage, so the push is visible through a, v and
	// w.
	Array(w).push_back(1);
	EXPECT_EQ(a.size(), 1);
	// Even a shallow duplicate has its own list of elements, so growing it leaves a at one item.
	Variant shallow = v.duplicate();
	Array(shallow).push_back(2);
	EXPECT_EQ(a.size(), 1);

	// Deep copies reach nested containers; shallow ones share them.
	Array inner = array_of({ 1 });
	Dictionary nested;
	nested["in"] = inner;
	Array outer = array_of({ inner, nested });
	Array shallow_copy = outer.duplicate(false);
	Array deep_copy = outer.duplicate(true);
	// Changed after both copies were made. The shallow copy reaches this same array, directly and
	// through the dictionary, and shows [1, 2] twice; the deep copy keeps its own [1].
	inner.push_back(2);
	EXPECT_EQ(text(Variant(shallow_copy)), "[[1, 2], {in:[1, 2]}]");
	EXPECT_EQ(text(Variant(deep_copy)), "[[1], {in:[1]}]");
	EXPECT_FALSE(Dictionary(deep_copy[1]) == nested);
}

TEST(Variant, PoolArraysCopyOnWrite) {
	PoolIntArray p = pool_of<int>({ 1, 2 });
	Variant v = p;
	PoolIntArray q = v;
	// Writing makes q detach from the storage it shared, so p and v still read 1 at index 0. This
	// is the opposite of Array, where a write is seen through every handle.
	q.set(0, 9);
	EXPECT_EQ(p[0], 1);
	EXPECT_EQ(as<PoolIntArray>(v)[0], 1);
	EXPECT_EQ(q[0], 9);
	Variant copy = v;
	EXPECT_TRUE(copy == v);
}

TEST(Variant, CopyMoveAndAssign) {
	Variant s = "abc";
	Variant moved = std::move(s);
	// The source must end up NIL: the payload is handed over, not duplicated.
	EXPECT_EQ(s.get_type(), Variant::NIL);
	EXPECT_EQ(text(moved), "abc");

	Variant t = Transform2D(1, 2, 3, 4, 5, 6);
	Variant t2 = t;
	// Assigning to the copy must not reach t, so the two cannot share one mutable matrix.
	t2 = Transform2D();
	EXPECT_EQ(text(t), "(1, 2, 3, 4, 5, 6)");
	t2 = t;
	EXPECT_TRUE(t2 == t);
	t2 = 5;
	EXPECT_EQ(t2.get_type(), Variant::INT);

	// Assigning an element of the only array this value holds.
	Variant holder = array_of({ "element" });
	// The right side refers into the very array that holder gives up here. The temporary Array is
	// a second handle on it and lives until the end of the statement, so the element is still
	// there while it is copied.
	holder = Array(holder)[0];
	EXPECT_EQ(text(holder), "element");
	Variant holder2 = array_of({ array_of({ 1 }) });
	// The same situation with a move: the inner array is taken out of the array it is about to
	// replace.
	holder2 = std::move(Array(holder2)[0]);
	EXPECT_EQ(text(holder2), "[1]");
	Variant self = "x";
	const Variant &same = self; // assignment to itself keeps the value
	self = same;
	EXPECT_EQ(text(self), "x");
}

TEST(Variant, ZeroResetsToTheTypeDefault) {
	Array shared = array_of({ 1 });
	const Variant values[] = {
		true, 5, 2.5, "x", Vector2(1, 2), Quat(1, 0, 0, 0), Color(1, 1, 1, 1), Transform2D(2, 0, 0, 2, 0, 0),
		Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), NodePath("a"), shared, pool_of<int>({ 1 }), Variant()
	};
	for (const Variant &original : values) {
		// Works on a copy, so the original still supplies the expected type and the failure text.
		Variant v = original;
		v.zero();
		EXPECT_EQ(v.get_type(), original.get_type());
		EXPECT_TRUE(v.is_zero()) << text(original);
	}
	// Zeroing a Variant that holds this array must give that Variant an empty array of its own;
	// emptying the shared storage would make the size 0.
	EXPECT_EQ(shared.size(), 1);
}

TEST(Variant, SelfContainingContainersStayBounded) {
	Array a = array_of({ 1 });
	// The array holds itself twice, so a walk that merely limited its depth would double its work
	// at each level.
	a.push_back(a);
	a.push_back(a);
	EXPECT_EQ(text(Variant(a)), "[1, [...], [...]]");
	// The hash of a cyclic array has to be repeatable, although the walk is cut short.
	EXPECT_EQ(Variant(a).hash(), Variant(a).hash());
	// Comparisons that run into the cycle give up and answer false, even for an array against
	// itself.
	EXPECT_FALSE(Variant(a) == Variant(a));
	EXPECT_FALSE(Variant(a).hash_compare(Variant(a)));
	EXPECT_FALSE(Variant(a) < Variant(a));
	Array copy = a.duplicate(true);
	EXPECT_EQ(copy.size(), 3);
	// Uses Array's own ==, since the Variant comparison above is expected to be false for this
	// array.
	EXPECT_TRUE(Array(copy[1]) == a); // the cycle is shared, not copied

	Dictionary d;
	d["self"] = d;
	EXPECT_EQ(text(Variant(d)), "{self:{...}}");
	EXPECT_EQ(Variant(d).hash(), Variant(d).hash());
	Dictionary dcopy = d.duplicate(true);
	EXPECT_EQ(dcopy.size(), 1);

	// Deep nesting without a cycle stops descending at the limit too.
	Array deep;
	for (int i = 0; i < 1000; i++) {
		// Wraps the previous array in a new one, giving 1000 levels around an empty core.
		deep = array_of({ deep });
	}
	std::string deep_text = text(Variant(deep));
	EXPECT_NE(deep_text.find("[...]"), std::string::npos);
	EXPECT_EQ(Variant(deep).hash(), Variant(deep).hash());
	// The copy has the same shape, but the comparison reaches the depth limit before the innermost
	// array and so reports false.
	EXPECT_FALSE(Variant(deep) == Variant(deep.duplicate(true)));

	// Break the cycles so that the memory is released.
	a.clear();
	d.clear();
	// Peels off one level per pass. next keeps the inner array alive while the outer one is
	// cleared, so the levels are released one by one instead of through 1000 nested destructors.
	// The empty innermost array ends the loop.
	while (deep.size()) {
		Array next = deep[0];
		deep.clear();
		deep = next;
	}
}

TEST(Variant, ReferencesLiveWhileHeld) {
	Tracked::deleted = 0;
	// Not deleted by hand: the last Variant holding the object frees it, which the counter
	// confirms after the block.
	Tracked *obj = new Tracked;
	{
		Variant v = obj;
		EXPECT_TRUE(v.is_ref());
		EXPECT_EQ(obj->get_reference_count(), 1u);
		Variant copy = v;
		EXPECT_EQ(obj->get_reference_count(), 2u);
		v = Variant();
		EXPECT_EQ(Tracked::deleted, 0);
		// A move passes the reference on without adding one. Dropping v brought the count from 2
		// to 1, and it stays at 1 here.
		Variant moved = std::move(copy);
		EXPECT_EQ(obj->get_reference_count(), 1u);
		// Tracked does not supply a class name of its own, so the text shows Reference.
		EXPECT_EQ(text(moved), "[Reference:" + std::to_string(obj->get_instance_id()) + "]");
	}
	EXPECT_EQ(Tracked::deleted, 1);

	Object plain;
	Variant p = &plain;
	EXPECT_FALSE(p.is_ref());
	EXPECT_TRUE(p.is_shared());
	// A plain Object is not reference counted, so clearing the Variant just forgets the pointer;
	// plain is still used below.
	p.clear();
	EXPECT_EQ(p.get_type(), Variant::NIL);
	Object other;
	// Later objects get larger instance ids.
	EXPECT_GT(other.get_instance_id(), plain.get_instance_id());
}

TEST(Dictionary, KeepsInsertionOrder) {
	Dictionary d;
	d["z"] = 1;
	d[2] = 2;
	d[2.0] = 3; // a float key is not the int key
	d["a"] = 4;
	d["z"] = 5; // replacing keeps the place
	EXPECT_EQ(text(Variant(d.keys())), "[z, 2, 2, a]");
	EXPECT_EQ(text(Variant(d.values())), "[5, 2, 3, 4]");
	// Removes the integer key and leaves the real 2.0, which prints the same. That is why the key
	// found at index 1 afterwards is checked to be REAL.
	EXPECT_TRUE(d.erase(2));
	EXPECT_FALSE(d.erase(2));
	d[2] = 6; // re-inserted at the end
	EXPECT_EQ(text(Variant(d.keys())), "[z, 2, a, 2]");
	EXPECT_EQ(text(d.get_key_at_index(1)), "2");
	EXPECT_EQ(d.get_key_at_index(1).get_type(), Variant::REAL);
	EXPECT_EQ(text(d.get_value_at_index(3)), "6");

	std::vector<std::string> walked;
	// next() without an argument gives the first key, next(k) the one after k, and null ends the
	// walk.
	for (const Variant *k = d.next(); k; k = d.next(k)) {
		walked.push_back(text(*k));
	}
	EXPECT_EQ(walked, (std::vector<std::string>{ "z", "2", "a", "2" }));
	Variant missing = "missing";
	EXPECT_EQ(d.next(&missing), nullptr);
}

TEST(Dictionary, LookupAndSharing) {
	Dictionary d;
	d[Vector2(1, 2)] = "v";
	// Stored under -0.0 and found under 0.0 below, because both zeros hash alike and hash_compare
	// treats them as equal. The integer 0 is a different key.
	d[-0.0] = "zero";
	EXPECT_TRUE(d.has(Vector2(1, 2)));
	EXPECT_TRUE(d.has(0.0)); // the zeros match
	EXPECT_FALSE(d.has(0));
	EXPECT_EQ(text(d.get(0, "default")), "default");
	EXPECT_EQ(d.get_valid("none").get_type(), Variant::NIL);
	EXPECT_EQ(d.getptr("none"), nullptr);
	EXPECT_TRUE(d.has_all(array_of({ Vector2(1, 2), 0.0 })));
	EXPECT_FALSE(d.has_all(array_of({ Vector2(1, 2), 1 })));
	// The const reference selects the const operator[], which returns NIL for a missing key
	// without adding it. The non-const one inserts the key, as the assignments above rely on.
	const Dictionary &cd = d;
	EXPECT_EQ(cd["none"].get_type(), Variant::NIL);
	EXPECT_FALSE(d.has("none"));

	// Assignment makes a second handle on the same dictionary, so the third key appears in d, and
	// clearing d later empties alias. The duplicate is separate and keeps its 4 entries.
	Dictionary alias = d;
	alias["new"] = 1;
	EXPECT_EQ(d.size(), 3);
	EXPECT_TRUE(alias == d);
	Dictionary copy = d.duplicate();
	copy["more"] = 1;
	EXPECT_EQ(d.size(), 3);
	EXPECT_TRUE(copy != d);
	d.clear();
	EXPECT_TRUE(alias.empty());
	EXPECT_EQ(copy.size(), 4);

	// Many keys: lookups keep working across growth.
	Dictionary big;
	for (int i = 0; i < 1000; i++) {
		big[i] = i * 2;
	}
	// Steps of 37 sample the range and still hit both ends, since 27 * 37 = 999.
	for (int i = 0; i < 1000; i += 37) {
		EXPECT_EQ(int(big[i]), i * 2);
	}
	EXPECT_EQ(int(big.get_key_at_index(999)), 999);
}

// "key=value" for each pair of a walk over p_dict, in its order.
std::vector<std::string> walk_pairs(const Dictionary &p_dict) {
	std::vector<std::string> pairs;
	for (const Dictionary::Entry &e : p_dict) {
		pairs.push_back(text(e.key()) + "=" + text(e.value()));
	}
	return pairs;
}

TEST(Dictionary, WalksPairsInPlaceInInsertionOrder) {
	String key = "some key";
	Dictionary d;
	// An empty dictionary must give equal iterators, or the first step of a walk would read an
	// entry that is not there.
	EXPECT_TRUE(d.begin() == d.end());
	d[key] = 1;
	d[2] = "two";
	d["c"] = 3.5;
	// NIL is a valid key and gets an entry like the others.
	d[Variant()] = Variant();
	d[key] = 10; // replacing keeps the place
	// After these steps the order is "some key", NIL, 2: the erased 2 loses its old place and is
	// appended again, and removing "c" closes the gap.
	d.erase(2);
	d[2] = "again"; // back in at the end
	d.erase("c");
	EXPECT_EQ(walk_pairs(d), (std::vector<std::string>{ "some key=10", "Null=Null", "2=again" }));

	// The walk reads the shared record in place: nothing is copied or detached.
	Dictionary alias = d;
	for (const Dictionary::Entry &e : alias) {
		// Equal addresses show that the walk through alias yields the very entries d stores, not
		// copies of them.
		EXPECT_EQ(&e.value(), d.getptr(e.key()));
	}
	// The stored key shares its character buffer with the local string, so inserting it did not
	// copy the text.
	EXPECT_EQ(VariantInternal::get_string(&d.begin()->key())->c_str(), key.c_str());
	EXPECT_TRUE(alias == d);
	Dictionary copy = d.duplicate();
	copy[2] = "changed";
	EXPECT_NE(&copy.begin()->value(), &d.begin()->value());
	EXPECT_EQ(walk_pairs(copy), (std::vector<std::string>{ "some key=10", "Null=Null", "2=changed" }));

	d.erase(key); // the first pair
	d.erase(2); // the last pair
	EXPECT_EQ(walk_pairs(d), (std::vector<std::string>{ "Null=Null" }));
	d.clear();
	EXPECT_TRUE(d.begin() == d.end());
}

namespace {
// Orders numbers from the largest down through its "greater" method, and
// can meddle with the array it helps to sort.
class Sorter : public Object {
public:
	Array *victim = nullptr; // cleared on the first comparison when set
	// Other method names or argument counts go to the base class, which is how the unknown method
	// in the sort test is handled. A true result means the first argument belongs before the
	// second, hence the descending order.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		if (p_method != StringName("greater") || p_argcount != 2) {
			return Object::call(p_method, p_args, p_argcount, r_error);
		}
		// The pointer is reset after the clearing, so just one comparison of the sort interferes.
		if (victim) {
			victim->clear();
			victim = nullptr;
		}
		r_error.error = Variant::CallError::CALL_OK;
		return double(*p_args[0]) > double(*p_args[1]);
	}
};
} // namespace

TEST(Array, Methods) {
	Array a = array_of({ 3, 1, 2, 1 });
	EXPECT_EQ(a.find(1), 1);
	// The second argument is where the search starts: from index 2 the next 1 is at index 3. The
	// line below finds nothing because 1.0 and 1 differ in type.
	EXPECT_EQ(a.find(1, 2), 3);
	EXPECT_EQ(a.find(1.0), -1);
	EXPECT_EQ(a.rfind(1), 3);
	// A negative start counts from the end: 4 - 2 = 2, and searching backwards from there meets
	// the 1 at index 1. A start past the end, as in the next line, falls back to the last element.
	EXPECT_EQ(a.rfind(1, -2), 1);
	EXPECT_EQ(a.rfind(1, 10), 3);
	EXPECT_EQ(a.find_last(3), 0);
	EXPECT_EQ(a.count(1), 2);
	EXPECT_TRUE(a.has(2));
	EXPECT_EQ(text(a.front()), "3");
	EXPECT_EQ(text(a.back()), "1");
	EXPECT_EQ(text(a.min()), "1");
	EXPECT_EQ(text(a.max()), "3");
	// Removes the first match and no more, so one 1 stays at the end.
	a.erase(1);
	EXPECT_EQ(text(Variant(a)), "[3, 2, 1]");
	a.push_front("x");
	a.insert(2, 2.5);
	EXPECT_EQ(text(Variant(a)), "[x, 3, 2.5, 2, 1]");
	EXPECT_EQ(text(a.pop_front()), "x");
	EXPECT_EQ(text(a.pop_back()), "1");
	EXPECT_EQ(text(Variant(a.invert())), "[2, 2.5, 3]");
	// max compares the integer 3 and the real 2.5 as numbers. Under the type order used for
	// sorting, 2.5 would come last.
	EXPECT_EQ(text(a.max()), "3");
	EXPECT_EQ(text(a.min()), "2");
	a.push_back("text");
	EXPECT_EQ(a.max().get_type(), Variant::NIL); // no order between numbers and text
	a.remove(0);
	testing::internal::CaptureStderr();
	a.remove(10); // refused with an error
	EXPECT_NE(testing::internal::GetCapturedStderr().find("out of size"), std::string::npos);
	EXPECT_EQ(a.size(), 3);
	// Growing fills the new places with nulls.
	EXPECT_EQ(a.resize(5), OK);
	EXPECT_EQ(text(Variant(a)), "[2.5, 3, text, Null, Null]");

	Array empty;
	EXPECT_EQ(empty.pop_back().get_type(), Variant::NIL);
	EXPECT_EQ(empty.pop_front().get_type(), Variant::NIL);
	EXPECT_EQ(empty.min().get_type(), Variant::NIL);
	EXPECT_EQ(empty.rfind(1), -1);
	// The captured output is dropped unchecked; what counts is that reading from an empty array
	// gives NIL.
	testing::internal::CaptureStderr();
	EXPECT_EQ(empty.front().get_type(), Variant::NIL);
	EXPECT_EQ(empty.get(0).get_type(), Variant::NIL);
	testing::internal::GetCapturedStderr();
}

TEST(Array, SortingIsStableAndSafe) {
	// Mixed types order by type number, then within the type.
	Array a = array_of({ "b", 2, 1.5, "a", Variant(), 1, true });
	a.sort();
	EXPECT_EQ(text(Variant(a)), "[Null, True, 1, 2, 1.5, a, b]");
	// With equal elements present, the search gives the place before them by default and after
	// them when the flag is false: 3 and 4 for the value 2. A missing value gives its insertion
	// point, so "0" lands at 5, just ahead of "a".
	EXPECT_EQ(a.bsearch(2), 3);
	EXPECT_EQ(a.bsearch(2, false), 4);
	EXPECT_EQ(a.bsearch("0"), 5);

	// An order that is not consistent (NaN) still sorts within bounds.
	Array nans;
	for (int i = 0; i < 200; i++) {
		// Every third element is NaN, which is neither less nor greater than a number. No order is
		// right here, so the test checks just that the size survives.
		nans.push_back(i % 3 ? double(i) : std::nan(""));
	}
	nans.sort();
	EXPECT_EQ(nans.size(), 200);

	Array items = array_of({ 1, 5, 3 });
	Sorter sorter;
	items.sort_custom(&sorter, "greater");
	EXPECT_EQ(text(Variant(items)), "[5, 3, 1]");
	// The search must use the same comparison as the sort, or the halving would go the wrong way.
	EXPECT_EQ(items.bsearch_custom(3, &sorter, "greater"), 1);
	// A comparison that clears the array does not disturb the sort.
	sorter.victim = &items;
	// The array is emptied during the first comparison and must still come out complete, so the
	// sort has to hold the elements apart and put them back at the end.
	items.sort_custom(&sorter, "greater");
	EXPECT_EQ(text(Variant(items)), "[5, 3, 1]");
	// An unknown method sorts nothing out of place.
	items.sort_custom(&sorter, "missing");
	EXPECT_EQ(items.size(), 3);

	Array shuffled = array_of({ 1, 2, 3, 4, 5 });
	// The shuffled order is random, so the test sorts again and checks that no element was lost or
	// repeated.
	shuffled.shuffle();
	shuffled.sort();
	EXPECT_EQ(text(Variant(shuffled)), "[1, 2, 3, 4, 5]");
}

namespace {
// The order sorting gives by operator< alone: a bottom-up stable merge of
// runs 1, 2, 4 ..., the right element first only when it is before the left.
std::vector<Variant> merge_sorted(std::vector<Variant> p_items) {
	const size_t n = p_items.size();
	// Works on std::vector, so it relies on operator< but not on the Array code it is compared
	// with. Inputs of 0 or 1 items skip the loop and return unchanged.
	for (size_t width = 1; width < n; width *= 2) {
		std::vector<Variant> out;
		for (size_t lo = 0; lo < n; lo += 2 * width) {
			// The bounds are clamped to n for a short last run. With n = 5 and width = 2, the
			// block at lo = 4 gets mid = hi = 5: one item on the left and an empty right run.
			size_t mid = std::min(lo + width, n);
			size_t hi = std::min(lo + 2 * width, n);
			size_t a = lo;
			size_t b = mid;
			while (a < mid || b < hi) {
				// Testing a == mid first keeps p_items[a] from reading into the right run. On a
				// tie the strict < is false and the left item goes first, which makes the merge
				// stable. Once b reaches hi the left run is simply drained.
				bool right = a == mid || (b < hi && p_items[b] < p_items[a]);
				out.push_back(right ? p_items[b++] : p_items[a++]);
			}
		}
		p_items = out;
	}
	return p_items;
}

// Same type and text, floats by their bits (so -0.0 is not 0.0).
bool identical(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::REAL && p_b.get_type() == Variant::REAL) {
		double a = p_a;
		double b = p_b;
		// == would not do: it calls NaN different from itself and -0.0 equal to 0.0, while the
		// bytes tell exactly whether the same element landed here.
		return memcmp(&a, &b, sizeof(double)) == 0;
	}
	return p_a.get_type() == p_b.get_type() && text(p_a) == text(p_b);
}
} // namespace

TEST(Array, SortGivesTheMergeOrderOfOperatorLess) {
	const double nan = std::nan("");
	const int64_t lowest = std::numeric_limits<int64_t>::min();
	const int64_t highest = std::numeric_limits<int64_t>::max();
	// Each pool is drawn from at random, so equal and inconsistent (NaN)
	// elements meet in every arrangement.
	const std::vector<std::vector<Variant>> pools = {
		{ 3, -1, 0, lowest, highest, int64_t(1) << 40, -(int64_t(1) << 40), 255, 256, -256 }, // ints only
		{ 1.5, -0.0, 0.0, nan, -nan, INFINITY, -INFINITY, -2.5, 1e300 }, // floats only
		{ "b", "a", "", "ab", "B", "\u00e9", "a" }, // strings only
		{ 2, 2.0, nan, -0.0, 0.0, "2", "a", true, false, Variant(), Vector2(1, 2), Vector2(1, nan), -7 }, // mixed
	};
	// A fixed seed makes each run draw the same arrays, so a failure can be repeated.
	uint32_t seed = 12345;
	for (const std::vector<Variant> &pool : pools) {
		for (int length : { 2, 3, 17, 300 }) {
			std::vector<Variant> items;
			Array a;
			for (int i = 0; i < length; i++) {
				// Unsigned arithmetic wraps at 32 bits by definition. The index is taken from the
				// high bits because the low bits of such a generator repeat after short periods.
				seed = seed * 1103515245u + 12345u;
				items.push_back(pool[(seed >> 16) % pool.size()]);
				a.push_back(items.back());
			}
			std::vector<Variant> expected = merge_sorted(items);
			a.sort();
			// Stops before the element loop if the size is wrong, so neither sequence is read out
			// of range.
			ASSERT_EQ(a.size(), length);
			for (int i = 0; i < length; i++) {
				// With NaN present the result depends on which pairs are compared, so the sort has
				// to reproduce the merge exactly, not just give some acceptable order.
				ASSERT_TRUE(identical(a[i], expected[i])) << "pool of " << text(pool[0]) << ", length " << length << ", at " << i << ": " << text(a[i]) << " vs " << text(expected[i]);
			}
		}
	}
}

TEST(Variant, InternalAccessReachesThePayload) {
	Variant i = 41;
	(*VariantInternal::get_int(&i))++;
	EXPECT_EQ(int(i), 42);
	Variant t = Transform2D();
	// The pointer leads into the value held by the Variant, so the edit needs no assignment back.
	// Index 2 is the origin, printed as the last two numbers.
	VariantInternal::get_transform2d(&t)->elements[2] = Vector2(3, 4);
	EXPECT_EQ(text(t), "(1, 0, 0, 1, 3, 4)");
	Variant s = "ab";
	*VariantInternal::get_string(&s) += "c";
	EXPECT_EQ(text(s), "abc");
	Object plain;
	const Variant o = &plain;
	EXPECT_EQ(VariantInternal::get_object(&o), &plain);
	Variant p = pool_of<int>({ 1 });
	// Appends through the pointer, and the Variant itself shows the longer array afterwards.
	VariantInternal::get_int_array(&p)->push_back(2);
	EXPECT_EQ(text(p), "[1, 2]");
}
