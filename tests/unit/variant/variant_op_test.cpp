// Operators, membership, indexing, iteration and interpolation of values.

#include "core/method_info.h"
#include "core/object.h"
#include "core/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// The two ends of the 64-bit range feed the wrap-around rows in IntegerEdges, where going one past
// either end is expected to land on the other.
constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t I64_MIN = std::numeric_limits<int64_t>::min();

// Builds a fresh Array on each call, so two arr() operands in one case row don't share storage
// even when their elements match. An empty list gives an empty array.
Array arr(std::initializer_list<Variant> p_items) {
	Array a;
	for (const Variant &v : p_items) {
		a.push_back(v);
	}
	return a;
}

// Callers name T explicitly because the element type selects the Variant type under test:
// pool<real_t>({ 1 }) must be a real pool, while deduction from the literal would make an int one.
template <class T>
PoolVector<T> pool(std::initializer_list<T> p_items) {
	PoolVector<T> p;
	for (const T &v : p_items) {
		p.push_back(v);
	}
	return p;
}

// Stores through operator[], so pairs go in in list order and a repeated key keeps the value of
// its last pair.
Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> p_pairs) {
	Dictionary d;
	for (const auto &kv : p_pairs) {
		d[kv.first] = kv.second;
	}
	return d;
}

// The std::string is built from the character pointer while the temporary UTF-8 buffer is still
// alive, within the same return statement. Returning the pointer itself would leave it dangling.
std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Same type and equal payloads.
::testing::AssertionResult same(const Variant &p_got, const Variant &p_want) {
	// The type is compared first because evaluate treats 1 and 1.0 as equal, and a table row must
	// tell them apart: a result of 3 does not satisfy an expected 3.0. The short circuit also
	// means == runs here just on values of one type.
	if (p_got.get_type() == p_want.get_type() && p_got == p_want) {
		return ::testing::AssertionSuccess();
	}
	// Both type names are printed because the texts alone can coincide: the real 3.0 prints as
	// "3", the same as the integer 3.
	return ::testing::AssertionFailure() << "got " << text(Variant::get_type_name(p_got.get_type())) << " " << text(p_got)
	                                     << ", want " << text(Variant::get_type_name(p_want.get_type())) << " " << text(p_want);
}

// An object with one property "value" and one findable key, 3.
class PropertyObject : public Object {
public:
	Variant value = 7; // the "value" property

	// Reports through r_valid when the caller passed one, and returns an empty Variant for an
	// unknown name. The flag is what separates a missing property from one whose value is Nil.
	Variant get(const StringName &p_name, bool *r_valid) const override {
		bool found = p_name == "value";
		if (r_valid) {
			*r_valid = found;
		}
		return found ? value : Variant();
	}
	// Accepts a value of any type, so a store can change the type of the property; an unknown name
	// leaves it as it was.
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid) override {
		bool found = p_name == "value";
		if (found) {
			value = p_value;
		}
		if (r_valid) {
			*r_valid = found;
		}
	}
	// Returns an empty Variant even for the key it finds, so a caller has to go by r_valid.
	// VariantIn relies on this: 3 counts as present in the object although no value comes back.
	Variant getvar(const Variant &p_key, bool *r_valid) const override {
		// The type test comes before the conversion, so a real 3.0 or a string "3" is not taken
		// for the key.
		bool found = p_key.get_type() == Variant::INT && int64_t(p_key) == 3;
		if (r_valid) {
			*r_valid = found;
		}
		return Variant();
	}
};

// Iterates 0 .. limit-1 through the script iteration methods, giving ten
// times the counter; with `shrink` it empties the holder array instead.
class RangeObject : public Object {
public:
	int64_t limit = 3; // counter values below this are produced
	bool shrink = false; // misbehave: empty the iterator holder

	// Serves three methods, each with exactly one argument. _iter_init and _iter_next receive an
	// array whose first slot holds the counter and return whether there is a current element;
	// _iter_get receives the counter itself.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount == 1 && (p_method == "_iter_init" || p_method == "_iter_next")) {
			// Array copies share their storage, so writing holder[0] below passes the new counter
			// back to the caller. With an independent copy the loop would never advance.
			Array holder = *p_args[0];
			// Claims that an element exists while leaving no slot to read the counter from. The
			// iterating side must notice the empty holder and refuse the loop, as
			// VariantIterate.Refusals expects.
			if (shrink) {
				holder.clear();
				return true;
			}
			// Init ignores what the slot holds and starts at 0; next reads the previous counter,
			// so it depends on an earlier init having filled the slot.
			int64_t next = p_method == "_iter_init" ? 0 : int64_t(holder[0]) + 1;
			holder[0] = next;
			// With limit 3 the stored counters 0, 1 and 2 return true and 3 returns false, giving
			// the values 0, 10, 20. With limit 0 the init call already returns false and the loop
			// body never runs.
			return next < limit;
		}
		if (p_argcount == 1 && p_method == "_iter_get") {
			return int64_t(*p_args[0]) * 10;
		}
		// Replaces the CALL_OK set on entry, for an unknown method name as well as for a known one
		// called with a different number of arguments.
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
};

// --- evaluate ---------------------------------------------------------------

struct OpCase {
	Variant::Operator op; // operator
	Variant a; // left operand
	Variant b; // right operand
	bool valid; // whether the pair is defined
	Variant result; // expected result when valid (or the message of a failed format)
};

// Runs each row through evaluate and checks the flag and the result. A row has three possible
// outcomes: a defined pair gives its result, an undefined pair leaves the result alone, and a
// failed format reports invalid but still stores a message.
void check_cases(const std::vector<OpCase> &p_cases) {
	for (size_t i = 0; i < p_cases.size(); i++) {
		const OpCase &c = p_cases[i];
		// The row number and the readable expression are attached to a failure, since the
		// expectations below share the same source lines for every row.
		SCOPED_TRACE("case " + std::to_string(i) + ": " + text(c.a) + " " + text(Variant::get_operator_name(c.op)) + " " + text(c.b));
		// Starting from the opposite of the expected flag makes a call that forgets to write it
		// fail the row.
		bool valid = !c.valid;
		Variant result = "untouched";
		Variant::evaluate(c.op, c.a, c.b, result, valid);
		EXPECT_EQ(valid, c.valid);
		// A non-Nil result in an invalid row is the message of a failed format, such as "a number
		// is required". Since Nil selects the "untouched" check instead, a row can't state that an
		// undefined pair should store Nil.
		if (c.valid || c.result.get_type() != Variant::NIL) {
			EXPECT_TRUE(same(result, c.result));
		} else {
			EXPECT_TRUE(same(result, "untouched")) << "an undefined pair leaves the result alone";
		}
	}
}

// Two integers divide with truncation toward zero (-7 / 2 is -3), and the remainder takes the sign
// of the left operand: -7 % 3 is -1, 7 % -3 is 1. One real operand makes the result real, so 1.0 /
// 0 is infinity, not an error. Unary operators ignore the right operand. Booleans don't mix with
// numbers and define < and > but not <=.
TEST(VariantEvaluate, Numbers) {
	check_cases({
	    { Variant::OP_ADD, 1, 2, true, 3 },
	    { Variant::OP_ADD, 1, 2.5, true, 3.5 },
	    { Variant::OP_SUBTRACT, 3, 5, true, -2 },
	    { Variant::OP_MULTIPLY, 2.5, 2, true, 5.0 },
	    { Variant::OP_DIVIDE, 7, 2, true, 3 },
	    { Variant::OP_DIVIDE, -7, 2, true, -3 },
	    { Variant::OP_DIVIDE, 7, 2.0, true, 3.5 },
	    { Variant::OP_DIVIDE, 1.0, 0, true, std::numeric_limits<double>::infinity() },
	    { Variant::OP_MODULE, -7, 3, true, -1 },
	    { Variant::OP_MODULE, 7, -3, true, 1 },
	    { Variant::OP_MODULE, 7.5, 2, false, Variant() },
	    { Variant::OP_NEGATE, 5, Variant(), true, -5 },
	    { Variant::OP_NEGATE, 2.5, "ignored", true, -2.5 },
	    { Variant::OP_POSITIVE, -4, Variant(), true, -4 },
	    { Variant::OP_EQUAL, 1, 1.0, true, true },
	    { Variant::OP_NOT_EQUAL, 1, 1.5, true, true },
	    { Variant::OP_LESS, 1, 2.5, true, true },
	    { Variant::OP_GREATER, 3.5, 3, true, true },
	    { Variant::OP_LESS_EQUAL, 2, 2.0, true, true },
	    { Variant::OP_GREATER_EQUAL, 1, 2, true, false },
	    { Variant::OP_EQUAL, true, 1, false, Variant() },
	    { Variant::OP_ADD, true, 1, false, Variant() },
	    { Variant::OP_LESS, false, true, true, true },
	    { Variant::OP_GREATER, false, true, true, false },
	    { Variant::OP_LESS_EQUAL, false, true, false, Variant() },
	});
}

// Results that a plain 64-bit operation would leave undefined.
TEST(VariantEvaluate, IntegerEdges) {
	// Overflow wraps, so negating I64_MIN gives I64_MIN again, while division and remainder by
	// zero are undefined pairs. Shift counts outside 0..63 have fixed results: left shifts give 0,
	// and right shifts by 64 or more leave just the sign, so -8 >> 64 is -1 and 8 >> 70 is 0. Bit
	// operators and shifts refuse reals, even whole ones such as 1.0.
	check_cases({
	    { Variant::OP_ADD, I64_MAX, 1, true, I64_MIN },
	    { Variant::OP_SUBTRACT, I64_MIN, 1, true, I64_MAX },
	    { Variant::OP_MULTIPLY, I64_MIN, -1, true, I64_MIN },
	    { Variant::OP_NEGATE, I64_MIN, Variant(), true, I64_MIN },
	    { Variant::OP_DIVIDE, 5, 0, false, Variant() },
	    { Variant::OP_MODULE, 5, 0, false, Variant() },
	    { Variant::OP_DIVIDE, I64_MIN, -1, true, I64_MIN },
	    { Variant::OP_MODULE, I64_MIN, -1, true, 0 },
	    { Variant::OP_SHIFT_LEFT, 1, 3, true, 8 },
	    { Variant::OP_SHIFT_LEFT, 1, 63, true, I64_MIN },
	    { Variant::OP_SHIFT_LEFT, -1, 1, true, -2 },
	    { Variant::OP_SHIFT_LEFT, 1, 64, true, 0 },
	    { Variant::OP_SHIFT_LEFT, 1, -1, true, 0 },
	    { Variant::OP_SHIFT_RIGHT, -8, 1, true, -4 },
	    { Variant::OP_SHIFT_RIGHT, -8, 64, true, -1 },
	    { Variant::OP_SHIFT_RIGHT, 8, 70, true, 0 },
	    { Variant::OP_SHIFT_RIGHT, 8, -3, true, 0 },
	    { Variant::OP_BIT_AND, 6, 3, true, 2 },
	    { Variant::OP_BIT_OR, 6, 3, true, 7 },
	    { Variant::OP_BIT_XOR, 6, 3, true, 5 },
	    { Variant::OP_BIT_NEGATE, 5, Variant(), true, -6 },
	    { Variant::OP_BIT_AND, 1.0, 1, false, Variant() },
	    { Variant::OP_SHIFT_LEFT, 1, 1.0, false, Variant() },
	});
}

// Nil may be compared for equality with a value of another type, which gives false rather than an
// undefined pair, but Nil has no order. A null object pointer is the exception that equals Nil, in
// both operand positions.
TEST(VariantEvaluate, NilAndObjects) {
	Object a;
	Object b;
	// std::less is guaranteed to order pointers to unrelated objects, which the built-in < is not.
	// Sorting the two addresses first lets the rows below state fixed answers whatever the stack
	// layout is.
	Object *lower = std::less<Object *>()(&a, &b) ? &a : &b;
	Object *upper = lower == &a ? &b : &a;
	const Object *null_object = nullptr;
	check_cases({
	    { Variant::OP_EQUAL, Variant(), Variant(), true, true },
	    { Variant::OP_NOT_EQUAL, Variant(), Variant(), true, false },
	    { Variant::OP_EQUAL, Variant(), 5, true, false },
	    { Variant::OP_EQUAL, 5, Variant(), true, false },
	    { Variant::OP_NOT_EQUAL, "x", Variant(), true, true },
	    { Variant::OP_EQUAL, Variant(), null_object, true, true },
	    { Variant::OP_EQUAL, null_object, Variant(), true, true },
	    { Variant::OP_EQUAL, Variant(), &a, true, false },
	    { Variant::OP_NOT_EQUAL, &a, Variant(), true, true },
	    { Variant::OP_LESS, Variant(), Variant(), false, Variant() },
	    { Variant::OP_EQUAL, &a, &a, true, true },
	    { Variant::OP_EQUAL, &a, &b, true, false },
	    { Variant::OP_LESS, lower, upper, true, true },
	    { Variant::OP_GREATER, lower, upper, true, false },
	    { Variant::OP_LESS_EQUAL, upper, upper, true, true },
	    { Variant::OP_GREATER_EQUAL, upper, lower, true, true },
	    { Variant::OP_EQUAL, RID(), RID(), true, true },
	    { Variant::OP_LESS, RID(), RID(), true, false },
	    { Variant::OP_LESS_EQUAL, RID(), RID(), true, true },
	});
}

// With a String on the left, a NodePath on the right is accepted for +, ordering and equality.
// With the path on the left, + and < are undefined and just the equality operators work. Equality
// compares as paths, so "a//b/" matches NodePath("a/b").
TEST(VariantEvaluate, TextAndPaths) {
	// OP_STRING_CONCAT takes the text of both sides, which is why Nil and true join into
	// "NullTrue". For a format, an array on the right is the argument list, so an array meant as
	// one argument needs a second array around it: [[1]] fills "%s" with "[1]". A failed format
	// clears the flag and puts its message in the result.
	check_cases({
	    { Variant::OP_ADD, "ab", "cd", true, "abcd" },
	    { Variant::OP_ADD, "a/", NodePath("b:c"), true, "a/b:c" },
	    { Variant::OP_ADD, NodePath("b"), "a", false, Variant() },
	    { Variant::OP_ADD, "abc", 1, false, Variant() },
	    { Variant::OP_MULTIPLY, "x", 2, false, Variant() },
	    { Variant::OP_LESS, "a", "b", true, true },
	    { Variant::OP_LESS, "a", 1, false, Variant() },
	    { Variant::OP_GREATER_EQUAL, "b", NodePath("a"), true, true },
	    { Variant::OP_LESS, NodePath("a"), "b", false, Variant() },
	    { Variant::OP_EQUAL, "a/b", NodePath("a/b"), true, true },
	    { Variant::OP_EQUAL, NodePath("a/b"), "a//b/", true, true },
	    { Variant::OP_NOT_EQUAL, NodePath("a"), "b", true, true },
	    { Variant::OP_STRING_CONCAT, 1, "a", true, "1a" },
	    { Variant::OP_STRING_CONCAT, Variant(), true, true, "NullTrue" },
	    { Variant::OP_STRING_CONCAT, Vector2(1.5, 2), 3.0, true, "(1.5, 2)3" },
	    { Variant::OP_MODULE, "%d apples", 3, true, "3 apples" },
	    { Variant::OP_MODULE, "%s-%s", arr({ "a", 2 }), true, "a-2" },
	    { Variant::OP_MODULE, "%s", arr({ arr({ 1 }) }), true, "[1]" },
	    { Variant::OP_MODULE, "%d", "x", false, "a number is required" },
	    { Variant::OP_MODULE, "%d %d", arr({ 1 }), false, "not enough arguments for format string" },
	});
}

// Zero, Nil, empty text, zero vectors and empty pools count as false; an array counts as true once
// it has an element, even if that element is 0. Opaque black and the identity quaternion count as
// false although their last component is 1. For OP_IN the container is the right operand.
TEST(VariantEvaluate, Logic) {
	check_cases({
	    { Variant::OP_AND, 1, "", true, false },
	    { Variant::OP_AND, Vector2(1, 0), arr({ 0 }), true, true },
	    { Variant::OP_OR, 0, "x", true, true },
	    { Variant::OP_OR, Variant(), 0.0, true, false },
	    { Variant::OP_XOR, 1, 1, true, false },
	    { Variant::OP_XOR, 1, Variant(), true, true },
	    { Variant::OP_NOT, Color(0, 0, 0, 1), Variant(), true, true },
	    { Variant::OP_NOT, Quat(0, 0, 0, 1), Variant(), true, true },
	    { Variant::OP_NOT, Vector2(0, 0), Variant(), true, true },
	    { Variant::OP_NOT, PoolIntArray(), Variant(), true, true },
	    { Variant::OP_NOT, "x", 5, true, false },
	    { Variant::OP_IN, "b", "abc", true, true },
	    { Variant::OP_IN, 2, arr({ 1, 2 }), true, true },
	    { Variant::OP_IN, 1, "abc", false, Variant() },
	    { Variant::OP_IN, "key", Dictionary(), true, false },
	});
}

TEST(VariantEvaluate, MathTypes) {
	// Unit axes with origin (10, 20) make this a pure translation: (1, 2) goes to (11, 22), and
	// applying it twice doubles the origin to (20, 40).
	Transform2D shift(Vector2(1, 0), Vector2(0, 1), Vector2(10, 20));
	// Exchanges x and y, so (1, 2, 3) becomes (2, 1, 3). It is its own inverse, hence the row
	// expecting the identity for its square.
	Basis swap_xy(Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
	// Moves a point without turning it: (1, 1, 1) goes to (2, 3, 4). In the OP_EQUAL row the
	// products are computed before evaluate is called, so that row tests equality and not
	// multiplication.
	Transform move(Basis(), Vector3(1, 2, 3));
	// Scalar operands are not symmetric across types. A vector takes a scalar factor on either
	// side, a Color on its right, and a Quat takes the real 2.0 but refuses the integer 2. Vectors
	// order by their first differing component. Negating a Color gives its complement, so (0.25,
	// 0.5, 0.75, 1) becomes (0.75, 0.5, 0.25, 0).
	check_cases({
	    { Variant::OP_ADD, Vector2(1, 2), Vector2(3, 4), true, Vector2(4, 6) },
	    { Variant::OP_SUBTRACT, Vector3(1, 2, 3), Vector3(1, 1, 1), true, Vector3(0, 1, 2) },
	    { Variant::OP_MULTIPLY, Vector2(1, 2), Vector2(3, 4), true, Vector2(3, 8) },
	    { Variant::OP_MULTIPLY, Vector2(1, 2), 2, true, Vector2(2, 4) },
	    { Variant::OP_MULTIPLY, 0.5, Vector3(2, 4, 6), true, Vector3(1, 2, 3) },
	    { Variant::OP_DIVIDE, Vector2(4, 9), Vector2(2, 3), true, Vector2(2, 3) },
	    { Variant::OP_DIVIDE, Vector3(2, 4, 6), 2, true, Vector3(1, 2, 3) },
	    { Variant::OP_DIVIDE, 2, Vector2(1, 1), false, Variant() },
	    { Variant::OP_ADD, Vector2(1, 2), Vector3(1, 2, 3), false, Variant() },
	    { Variant::OP_LESS, Vector2(1, 2), Vector2(1, 3), true, true },
	    { Variant::OP_GREATER, Vector3(1, 2, 4), Vector3(1, 2, 3), true, true },
	    { Variant::OP_LESS_EQUAL, Vector3(1, 2, 3), Vector3(1, 2, 3), true, true },
	    { Variant::OP_LESS, Rect2(), Rect2(), false, Variant() },
	    { Variant::OP_EQUAL, Rect2(1, 2, 3, 4), Rect2(1, 2, 3, 4), true, true },
	    { Variant::OP_MULTIPLY, shift, Vector2(1, 2), true, Vector2(11, 22) },
	    { Variant::OP_MULTIPLY, shift, shift, true, Transform2D(Vector2(1, 0), Vector2(0, 1), Vector2(20, 40)) },
	    { Variant::OP_MULTIPLY, swap_xy, Vector3(1, 2, 3), true, Vector3(2, 1, 3) },
	    { Variant::OP_MULTIPLY, swap_xy, swap_xy, true, Basis() },
	    { Variant::OP_MULTIPLY, move, Vector3(1, 1, 1), true, Vector3(2, 3, 4) },
	    { Variant::OP_EQUAL, move * move, move * move, true, true },
	    { Variant::OP_MULTIPLY, Quat(), Vector3(1, 2, 3), true, Vector3(1, 2, 3) },
	    { Variant::OP_MULTIPLY, Quat(1, 2, 3, 4), 2.0, true, Quat(2, 4, 6, 8) },
	    { Variant::OP_MULTIPLY, Quat(1, 2, 3, 4), 2, false, Variant() },
	    { Variant::OP_DIVIDE, Quat(2, 4, 6, 8), 2.0, true, Quat(1, 2, 3, 4) },
	    { Variant::OP_ADD, Quat(1, 2, 3, 4), Quat(1, 1, 1, 1), true, Quat(2, 3, 4, 5) },
	    { Variant::OP_MULTIPLY, Color(1, 0.5, 0.25, 1), 2, true, Color(2, 1, 0.5, 2) },
	    { Variant::OP_MULTIPLY, 2, Color(1, 1, 1, 1), false, Variant() },
	    { Variant::OP_DIVIDE, Color(1, 1, 1, 1), Color(2, 4, 1, 1), true, Color(0.5, 0.25, 1, 1) },
	    { Variant::OP_NEGATE, Color(0.25, 0.5, 0.75, 1), Variant(), true, Color(0.75, 0.5, 0.25, 0) },
	    { Variant::OP_POSITIVE, Color(), Variant(), false, Variant() },
	    { Variant::OP_NEGATE, Plane(1, 2, 3, 4), Variant(), true, Plane(-1, -2, -3, -4) },
	    { Variant::OP_POSITIVE, Plane(1, 2, 3, 4), Variant(), true, Plane(1, 2, 3, 4) },
	    { Variant::OP_NEGATE, Quat(1, 2, 3, 4), Variant(), true, Quat(-1, -2, -3, -4) },
	    { Variant::OP_NEGATE, Vector3(1, -2, 3), Variant(), true, Vector3(-1, 2, -3) },
	    { Variant::OP_NEGATE, Rect2(), Variant(), false, Variant() },
	});
}

TEST(VariantEvaluate, Containers) {
	// Used on both sides of a row because dictionaries compare by identity: d equals d, whereas
	// two separately built empty dictionaries are unequal.
	Dictionary d;
	Array self_a;
	// Array equality also compares element types, so [1] differs from [1.0] although 1 == 1.0
	// holds. Ordering looks at length first and then at the elements: [5] is less than [1, 2], and
	// [1, 2] less than [1, 3]. Pools follow the same order but can't be compared with a pool of
	// another element type. + joins left then right, and <= is undefined for arrays and pools.
	check_cases({
	    { Variant::OP_EQUAL, arr({ 1, 2 }), arr({ 1, 2 }), true, true },
	    { Variant::OP_EQUAL, arr({ 1, 2 }), arr({ 1, 3 }), true, false },
	    { Variant::OP_EQUAL, arr({ 1 }), arr({ 1, 2 }), true, false },
	    { Variant::OP_EQUAL, arr({ 1 }), arr({ 1.0 }), true, false },
	    { Variant::OP_NOT_EQUAL, arr({ arr({ 1 }) }), arr({ arr({ 2 }) }), true, true },
	    { Variant::OP_ADD, arr({ 1, 2 }), arr({ "x" }), true, arr({ 1, 2, "x" }) },
	    { Variant::OP_LESS, arr({ 1, 2 }), arr({ 1, 3 }), true, true },
	    { Variant::OP_LESS, arr({ 5 }), arr({ 1, 2 }), true, true },
	    { Variant::OP_GREATER, arr({ 5 }), arr({ 1, 2 }), true, false },
	    { Variant::OP_LESS, arr({ 1, 2 }), arr({ 1, 2 }), true, false },
	    { Variant::OP_LESS, arr({ 1 }), arr({ "a" }), true, true },
	    { Variant::OP_LESS_EQUAL, arr({}), arr({}), false, Variant() },
	    { Variant::OP_EQUAL, Dictionary(), Dictionary(), true, false },
	    { Variant::OP_EQUAL, d, d, true, true },
	    { Variant::OP_ADD, d, d, false, Variant() },
	    { Variant::OP_EQUAL, pool<int>({ 1, 2 }), pool<int>({ 1, 2 }), true, true },
	    { Variant::OP_EQUAL, pool<int>({ 1, 2 }), pool<int>({ 1 }), true, false },
	    { Variant::OP_EQUAL, pool<int>({ 1 }), pool<real_t>({ 1 }), false, Variant() },
	    { Variant::OP_ADD, pool<uint8_t>({ 1 }), pool<uint8_t>({ 2, 3 }), true, pool<uint8_t>({ 1, 2, 3 }) },
	    { Variant::OP_ADD, pool<String>({ "a" }), pool<String>({ "b" }), true, pool<String>({ "a", "b" }) },
	    { Variant::OP_LESS, pool<real_t>({ 9 }), pool<real_t>({ 1, 2 }), true, true },
	    { Variant::OP_LESS, pool<Color>({ Color(1, 0, 0, 0) }), pool<Color>({ Color(1, 0, 0, 1) }), true, true },
	    { Variant::OP_GREATER, pool<Vector2>({ Vector2(1, 3) }), pool<Vector2>({ Vector2(1, 2) }), true, true },
	    { Variant::OP_LESS_EQUAL, pool<int>({}), pool<int>({}), false, Variant() },
	});
}

// OP_MAX bounds the operator values and names no operator itself. Even with two integers as
// operands the call must clear the flag and keep the old result.
TEST(VariantEvaluate, UnknownOperatorIsUndefined) {
	bool valid = true;
	Variant result = 1;
	Variant::evaluate(Variant::OP_MAX, 1, 1, result, valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(same(result, 1));
}

// The result may be one of the operands.
TEST(VariantEvaluate, ResultMayAliasAnOperand) {
	// Evaluate has to finish reading its operands before it writes the result, since all three
	// references may name the same Variant. Writing early would lose the text still to be
	// appended.
	bool valid = false;
	Variant s = "ab";
	Variant::evaluate(Variant::OP_ADD, s, s, s, valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(s, "abab"));

	// The array case is stricter than the text one, because copies share storage: appending in
	// place would change the operand while it is being read.
	Variant a = arr({ 1 });
	Variant::evaluate(Variant::OP_ADD, a, a, a, valid);
	EXPECT_TRUE(same(a, arr({ 1, 1 })));

	// Here the result also changes type, from an integer to a Vector2 and then to a bool, so the
	// old payload must not be dropped while it is still an operand.
	Variant n = 2;
	Variant::evaluate(Variant::OP_MULTIPLY, n, Vector2(1, 2), n, valid);
	EXPECT_TRUE(same(n, Vector2(2, 4)));
	Variant::evaluate(Variant::OP_LESS, n, n, n, valid);
	EXPECT_TRUE(same(n, false));
}

// One sample of every type, with zero numbers so that divisions meet them.
// The object sample is p_object, which the calling test owns, so that no
// object outlives the test.
std::vector<Variant> samples(Object &p_object) {
	// A new Variant type needs an entry here and in other_samples. EveryPairIsSafeAndMirrorsAgree
	// checks the number of entries against VARIANT_MAX, but it would not notice a type listed
	// twice in place of another.
	return {
		Variant(),
		true,
		0,
		0.0,
		"s",
		Vector2(1, 2),
		Rect2(1, 2, 3, 4),
		Vector3(1, 2, 3),
		Transform2D(),
		Plane(1, 0, 0, 1),
		Quat(),
		::AABB(Vector3(), Vector3(1, 1, 1)),
		Basis(),
		Transform(),
		Color(1, 0, 0, 1),
		NodePath("a/b"),
		RID(),
		&p_object,
		dict({ { 1, 2 } }),
		arr({ 1, "x" }),
		pool<uint8_t>({ 1 }),
		pool<int>({ 1 }),
		pool<real_t>({ 1 }),
		pool<String>({ "s" }),
		pool<Vector2>({ Vector2() }),
		pool<Vector3>({ Vector3() }),
		pool<Color>({ Color() }),
	};
}

// Every operator on every pair of types runs cleanly. Operators that mirror
// each other define the same pairs and agree: != negates ==, and a > b is
// b < a wherever both orders are defined.
TEST(VariantEvaluate, EveryPairIsSafeAndMirrorsAgree) {
	Object object;
	std::vector<Variant> values = samples(object);
	// Stops the test when a type has no sample, since the loops below would otherwise skip it
	// without a word.
	ASSERT_EQ(values.size(), size_t(Variant::VARIANT_MAX));
	// This pass expects nothing of the results; it is there so that each operator meets each pair
	// of types and returns without crashing.
	for (int op = 0; op < Variant::OP_MAX; op++) {
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				bool valid;
				Variant r;
				Variant::evaluate(Variant::Operator(op), a, b, r, valid);
			}
		}
	}
	// The first operator of each pair is the reference that the second is checked against.
	const Variant::Operator mirrors[][2] = {
		{ Variant::OP_EQUAL, Variant::OP_NOT_EQUAL },
		{ Variant::OP_LESS, Variant::OP_GREATER },
		{ Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL },
	};
	for (const auto &m : mirrors) {
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				SCOPED_TRACE(text(Variant::get_operator_name(m[0])) + " " + text(Variant::get_type_name(a.get_type())) + " " + text(Variant::get_type_name(b.get_type())));
				bool valid, mirror_valid, swapped_valid;
				Variant r, mirror, swapped;
				Variant::evaluate(m[0], a, b, r, valid);
				Variant::evaluate(m[1], a, b, mirror, mirror_valid);
				EXPECT_EQ(valid, mirror_valid);
				// Equality is checked by negation alone. The swapped comparison below would be
				// wrong for it, since a != b is not the same as b == a.
				if (m[0] == Variant::OP_EQUAL) {
					if (valid) {
						EXPECT_NE(bool(r), bool(mirror));
					}
					continue;
				}
				// Evaluates the first operator with the operands exchanged, so a > b is compared
				// with b < a, and a >= b with b <= a.
				Variant::evaluate(m[0], b, a, swapped, swapped_valid);
				// Both flags are needed because swapping can leave the defined pairs: a String
				// orders against a NodePath on its right, but a NodePath on the left is refused.
				if (mirror_valid && swapped_valid) {
					EXPECT_EQ(bool(mirror), bool(swapped));
				}
			}
		}
	}
}

// Other values of every type, to meet the samples in unequal pairs.
std::vector<Variant> other_samples(Object &p_object) {
	// Nil and RID repeat the value from samples, and the others differ from it. The pools vary in
	// length as well as content, so the byte pool {1, 2} meets {1} and the Vector3 pool is empty.
	return {
		Variant(),
		false,
		-3,
		2.5,
		"t",
		Vector2(1, 3),
		Rect2(),
		Vector3(0, 2, 3),
		Transform2D(Vector2(2, 0), Vector2(0, 2), Vector2()),
		Plane(),
		Quat(1, 0, 0, 0),
		::AABB(),
		Basis(2, 0, 0, 0, 2, 0, 0, 0, 2),
		Transform(Basis(), Vector3(1, 0, 0)),
		Color(),
		NodePath("a"),
		RID(),
		&p_object,
		Dictionary(),
		arr({ 1, "y" }),
		pool<uint8_t>({ 1, 2 }),
		pool<int>({ 0 }),
		pool<real_t>({ 2 }),
		pool<String>({ "r" }),
		pool<Vector2>({ Vector2(-1, 0) }),
		pool<Vector3>({}),
		pool<Color>({ Color(0, 0, 0, 0) }),
	};
}

// Containers and sorting use == and < directly; on values of one type they
// give what evaluate gives.
TEST(VariantEvaluate, ComparisonOperatorsAgreeWithEvaluate) {
	// Two distinct objects give the object type an unequal pair. They are declared before the
	// vectors because the Variants point at them.
	Object object;
	Object other;
	std::vector<Variant> values = samples(object);
	std::vector<Variant> others = other_samples(other);
	// Merging both lists lets each value meet itself, its counterpart of the same type, and both
	// in either operand order.
	values.insert(values.end(), others.begin(), others.end());
	for (const Variant &a : values) {
		for (const Variant &b : values) {
			if (a.get_type() != b.get_type()) {
				continue;
			}
			SCOPED_TRACE(text(a) + " vs " + text(b));
			bool valid;
			Variant r;
			Variant::evaluate(Variant::OP_EQUAL, a, b, r, valid);
			// Equality must be defined for every pair of one type, whereas < is checked just where
			// evaluate defines it; two Rect2 values, for example, have no order.
			EXPECT_TRUE(valid);
			EXPECT_EQ(bool(r), a == b);
			Variant::evaluate(Variant::OP_LESS, a, b, r, valid);
			if (valid) {
				EXPECT_EQ(bool(r), a < b);
			}
		}
	}
}

// Comparing an array that contains itself has no natural end, so evaluate must cut the descent off
// and still report the pair as defined.
TEST(VariantEvaluate, SelfContainingArraysEnd) {
	Array a;
	a.push_back(a);
	Array b;
	b.push_back(b);
	// Holding itself twice makes the comparison branch at every level: a depth of n would mean 2^n
	// paths. A depth limit alone could therefore still take far too long.
	Array twice;
	twice.push_back(twice);
	twice.push_back(twice);
	const Variant::Operator ops[] = { Variant::OP_EQUAL, Variant::OP_NOT_EQUAL, Variant::OP_LESS, Variant::OP_GREATER, Variant::OP_IN };
	for (Variant::Operator op : ops) {
		bool valid = false;
		Variant r;
		Variant::evaluate(op, a, b, r, valid);
		EXPECT_TRUE(valid);
		Variant::evaluate(op, twice, twice, r, valid);
		EXPECT_TRUE(valid);
	}
	bool valid;
	// Two separate self-containing arrays look alike at every level, yet the expected answer is
	// false: a descent that is cut off does not count as equal.
	EXPECT_TRUE(same(Variant::evaluate(Variant::OP_EQUAL, a, b), false));
	EXPECT_FALSE(Variant(a).in(b, &valid));
	// Each array holds a reference to its own storage. Clearing breaks that cycle, without which
	// the storage would keep itself alive after the test.
	a.clear();
	b.clear();
	twice.clear();
}

// --- in ---------------------------------------------------------------------

TEST(VariantIn, Containers) {
	PropertyObject object;
	const Object *null_object = nullptr;
	struct Case {
		Variant container; // searched in
		Variant value; // searched for
		bool valid; // whether the pairing is defined
		bool found; // expected answer
	};
	// An undefined search differs from a failed one: 1 in "abc" clears the flag, while "x" in
	// "abc" is a valid no. Dictionaries are searched by key, not by value. Numbers match across
	// integer and real, so 1.0 is found in [1, "x"]. Objects are asked for a property by name and,
	// for other keys, through getvar.
	const Case cases[] = {
		{ "abc", "bc", true, true },
		{ "abc", "x", true, false },
		{ "abc", 1, false, false },
		{ dict({ { "k", 1 } }), "k", true, true },
		{ dict({ { "k", 1 } }), 1, true, false },
		{ arr({ 1, "x" }), 1.0, true, true },
		{ arr({ 1, "x" }), "y", true, false },
		{ &object, "value", true, true },
		{ &object, "other", true, false },
		{ &object, 3, true, true },
		{ &object, 4, true, false },
		{ null_object, "value", false, false },
		{ pool<uint8_t>({ 1, 200 }), 200, true, true },
		{ pool<int>({ 1, 2 }), 2.0, true, true },
		{ pool<int>({ 1, 2 }), "2", false, false },
		{ pool<real_t>({ 0.5 }), 0.5, true, true },
		{ pool<real_t>({ 0.5 }), 1, true, false },
		{ pool<String>({ "a" }), "a", true, true },
		{ pool<String>({ "a" }), 1, false, false },
		{ pool<Vector2>({ Vector2(1, 2) }), Vector2(1, 2), true, true },
		{ pool<Vector3>({ Vector3(1, 2, 3) }), Vector2(1, 2), false, false },
		{ pool<Color>({ Color(1, 0, 0) }), Color(1, 0, 0), true, true },
		{ 5, 5, false, false },
		{ Vector2(1, 2), 1, false, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.value) + " in " + text(c.container));
		bool valid = !c.valid;
		// The answer is false for an undefined pairing too, so the flag checked next is what tells
		// the two apart.
		EXPECT_EQ(c.container.in(c.value, &valid), c.found);
		EXPECT_EQ(valid, c.valid);
	}
}

// --- get / set ----------------------------------------------------------------

struct GetCase {
	Variant base; // indexed value
	Variant index; // index or member name
	bool valid; // whether it exists
	Variant value; // expected value
};

TEST(VariantGet, MembersAndIndices) {
	// Names pick one of the three vectors passed in, while numbers cut across them: "y" reads (4,
	// 5, 6), but index 0 reads (1, 4, 7), the first component of each. VariantSet expects the same
	// split for stores.
	Basis rows(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)); // columns 1 2 3 / 4 5 6 / 7 8 9
	Transform2D t2(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	Transform t(rows, Vector3(1, 1, 1));
	Color c(1, 0.5, 0, 0.25);
	// Negative indices count from the end, so -2 on a Vector2 is x, and a real index is truncated,
	// so 1.9 reads element 1. Vector components come back as reals even when built from integers.
	// "end" is position plus size: (1, 2) + (3, 4) is (4, 6). "g8" is 0.5 * 255 = 127.5 cut to
	// 127. Rect2 and Quat have named members but refuse numbers.
	const GetCase cases[] = {
		{ Vector2(1, 2), "x", true, 1.0 },
		{ Vector2(1, 2), 1, true, 2.0 },
		{ Vector2(1, 2), -2, true, 1.0 },
		{ Vector2(1, 2), 2, false, Variant() },
		{ Vector2(1, 2), "z", false, Variant() },
		{ Vector3(1, 2, 3), -1, true, 3.0 },
		{ Vector3(1, 2, 3), 3, false, Variant() },
		{ Vector3(1, 2, 3), 1.9, true, 2.0 },
		{ Vector3(1, 2, 3), "z", true, 3.0 },
		{ Vector3(1, 2, 3), Variant(), false, Variant() },
		{ Rect2(1, 2, 3, 4), "end", true, Vector2(4, 6) },
		{ Rect2(1, 2, 3, 4), "size", true, Vector2(3, 4) },
		{ Rect2(1, 2, 3, 4), 0, false, Variant() },
		{ ::AABB(Vector3(1, 1, 1), Vector3(2, 3, 4)), "end", true, Vector3(3, 4, 5) },
		{ t2, "origin", true, Vector2(5, 6) },
		{ t2, 1, true, Vector2(3, 4) },
		{ t2, -3, true, Vector2(1, 2) },
		{ Plane(1, 2, 3, 4), "y", true, 2.0 },
		{ Plane(1, 2, 3, 4), "d", true, 4.0 },
		{ Plane(1, 2, 3, 4), "normal", true, Vector3(1, 2, 3) },
		{ Quat(1, 2, 3, 4), "w", true, 4.0 },
		{ Quat(1, 2, 3, 4), 0, false, Variant() },
		{ rows, "y", true, Vector3(4, 5, 6) },
		{ rows, 0, true, Vector3(1, 4, 7) },
		{ t, "origin", true, Vector3(1, 1, 1) },
		{ t, "basis", true, rows },
		{ c, "g", true, 0.5 },
		{ c, 3, true, 0.25 },
		{ c, "r8", true, 255 },
		{ c, "g8", true, 127 },
		{ c, "h", true, double(c.get_h()) },
		{ c, "v", true, 1.0 },
		{ c, "x", false, Variant() },
		{ "abc", 1, true, "b" },
		{ "abc", -1, true, "c" },
		{ "abc", 3, false, Variant() },
		{ "abc", "a", false, Variant() },
		{ arr({ 1, "x" }), -1, true, "x" },
		{ arr({ 1, "x" }), 2, false, Variant() },
		{ arr({ 1, "x" }), "0", false, Variant() },
		{ dict({ { "k", 1 }, { 2, "two" } }), 2, true, "two" },
		{ dict({ { "k", 1 } }), "missing", false, Variant() },
		{ pool<uint8_t>({ 7, 250 }), 1, true, 250 },
		{ pool<int>({ -5 }), 0, true, -5 },
		{ pool<real_t>({ 0.5 }), 0, true, 0.5 },
		{ pool<String>({ "s" }), -1, true, "s" },
		{ pool<Vector3>({ Vector3(1, 2, 3) }), 0, true, Vector3(1, 2, 3) },
		{ pool<Color>({ Color(1, 0, 0) }), 1, false, Variant() },
		{ 5, 0, false, Variant() },
		{ Variant(), "x", false, Variant() },
	};
	for (const GetCase &g : cases) {
		SCOPED_TRACE(text(g.base) + "[" + text(g.index) + "]");
		bool valid = !g.valid;
		Variant got = g.base.get(g.index, &valid);
		EXPECT_EQ(valid, g.valid);
		// After a refused read just the flag is checked; the returned value is left open.
		if (g.valid) {
			EXPECT_TRUE(same(got, g.value));
		}
	}
}

struct SetCase {
	Variant base; // value to change
	Variant index; // index or member name
	Variant value; // what to store
	bool valid; // whether the store is accepted
	Variant after; // expected value afterwards (the base itself when refused)
};

TEST(VariantSet, MembersAndIndices) {
	// Changing the hue from 0 to 0.5 goes half way round the colour circle, from red to cyan, and
	// the alpha of 0.5 must survive the conversion.
	Color red(1, 0, 0, 0.5);
	Color cyan_half(0, 1, 1, 0.5);
	// Storing "end" keeps the position and changes the size: (10, 10) - (1, 2) gives (9, 8). Real
	// members accept integers but not numeric text. A string element may be replaced by longer
	// text, by the character for a number (65 gives "A") or by a value's text. Pools narrow
	// numbers: 258 becomes byte 2 and 2.7 becomes integer 2.
	const SetCase cases[] = {
		{ Vector2(1, 2), "y", 5, true, Vector2(1, 5) },
		{ Vector2(1, 2), -1, 2.5, true, Vector2(1, 2.5) },
		{ Vector2(1, 2), "x", "5", false, Vector2(1, 2) },
		{ Vector2(1, 2), 2, 5, false, Vector2(1, 2) },
		{ Rect2(1, 2, 3, 4), "end", Vector2(10, 10), true, Rect2(1, 2, 9, 8) },
		{ Rect2(1, 2, 3, 4), "position", Vector2(0, 0), true, Rect2(0, 0, 3, 4) },
		{ Rect2(1, 2, 3, 4), "size", Vector3(), false, Rect2(1, 2, 3, 4) },
		{ ::AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), "end", Vector3(4, 4, 4), true, ::AABB(Vector3(1, 1, 1), Vector3(3, 3, 3)) },
		{ Transform2D(), "origin", Vector2(3, 4), true, Transform2D(Vector2(1, 0), Vector2(0, 1), Vector2(3, 4)) },
		{ Transform2D(), 0, Vector2(2, 0), true, Transform2D(Vector2(2, 0), Vector2(0, 1), Vector2()) },
		{ Plane(1, 2, 3, 4), "z", 9, true, Plane(1, 2, 9, 4) },
		{ Plane(1, 2, 3, 4), "d", 0, true, Plane(1, 2, 3, 0) },
		{ Plane(1, 2, 3, 4), "normal", Vector3(0, 1, 0), true, Plane(0, 1, 0, 4) },
		{ Quat(), "x", 1, true, Quat(1, 0, 0, 1) },
		{ Basis(), "x", Vector3(1, 2, 3), true, Basis(Vector3(1, 2, 3), Vector3(0, 1, 0), Vector3(0, 0, 1)) },
		{ Basis(), 1, Vector3(7, 8, 9), true, Basis(1, 0, 0, 7, 8, 9, 0, 0, 1) },
		{ Transform(), "origin", Vector3(1, 2, 3), true, Transform(Basis(), Vector3(1, 2, 3)) },
		{ Transform(), "basis", Vector3(), false, Transform() },
		{ red, "g", 1, true, Color(1, 1, 0, 0.5) },
		{ red, "b8", 255, true, Color(1, 0, 1, 0.5) },
		{ red, 3, 1, true, Color(1, 0, 0, 1) },
		{ red, "h", 0.5, true, cyan_half },
		{ "abc", 1, "XY", true, "aXYc" },
		{ "abc", -1, 65, true, "abA" },
		{ "abc", 0, Vector2(1, 2), true, "(1, 2)bc" },
		{ "abc", 3, "x", false, "abc" },
		{ arr({ 1, 2 }), -1, "x", true, arr({ 1, "x" }) },
		{ arr({ 1, 2 }), 2, "x", false, arr({ 1, 2 }) },
		{ pool<uint8_t>({ 1 }), 0, 258, true, pool<uint8_t>({ 2 }) },
		{ pool<int>({ 1 }), 0, 2.7, true, pool<int>({ 2 }) },
		{ pool<int>({ 1 }), 0, "2", false, pool<int>({ 1 }) },
		{ pool<real_t>({ 1 }), 0, 3, true, pool<real_t>({ 3 }) },
		{ pool<String>({ "a" }), 0, "b", true, pool<String>({ "b" }) },
		{ pool<String>({ "a" }), 0, 1, false, pool<String>({ "a" }) },
		{ pool<Vector2>({ Vector2() }), 0, Vector2(1, 1), true, pool<Vector2>({ Vector2(1, 1) }) },
		{ pool<Color>({ Color() }), 0, Vector3(), false, pool<Color>({ Color() }) },
		{ 5, 0, 1, false, 5 },
	};
	for (const SetCase &s : cases) {
		SCOPED_TRACE(text(s.base) + "[" + text(s.index) + "] = " + text(s.value));
		// A plain copy of an array Variant would share its elements with the const table, and the
		// store would change the table's base as well.
		Variant base = s.base.duplicate();
		bool valid = !s.valid;
		base.set(s.index, s.value, &valid);
		EXPECT_EQ(valid, s.valid);
		// The hue row converts to another colour model and back, which can leave rounding
		// differences, so colours are compared approximately. If either side is not a Color, the
		// strict comparison below reports the wrong type.
		if (base.get_type() == Variant::COLOR && s.after.get_type() == Variant::COLOR) {
			Color got = base;
			Color want = s.after;
			EXPECT_TRUE(got.is_equal_approx(want)) << text(base);
		} else {
			EXPECT_TRUE(same(base, s.after));
		}
	}
}

TEST(VariantSet, DictionariesAndObjects) {
	Dictionary d;
	// The Variant refers to the same dictionary as d, so keys stored through dv can be read back
	// through d.
	Variant dv = d;
	bool valid = false;
	dv.set("k", 1, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(d["k"], 1)) << "the dictionary is shared, not copied";
	dv.set_named("name", 2, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(dv.get_named("name", &valid), 2));
	EXPECT_TRUE(valid);
	dv.get_named("missing", &valid);
	EXPECT_FALSE(valid);

	PropertyObject object;
	// The Variant holds a pointer to the local object, so stores through it show up in
	// object.value and the object has to outlive it.
	Variant ov = &object;
	EXPECT_TRUE(same(ov.get("value", &valid), 7));
	EXPECT_TRUE(valid);
	// Replaces the integer 7 by text: the object accepts any type here, unlike the typed members
	// of the math values.
	ov.set("value", "changed", &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(object.value, "changed"));
	ov.set_named("value", 9, &valid);
	EXPECT_TRUE(same(ov.get_named("value", &valid), 9));
	ov.get("other", &valid);
	EXPECT_FALSE(valid);
	// A key that is not a name goes to getvar, which knows just the key 3.
	ov.get(1, &valid);
	EXPECT_FALSE(valid);
	ov.set_named("other", 1, &valid);
	EXPECT_FALSE(valid);

	// Access through a null object must clear the flag for reads and stores alike instead of
	// calling into the object.
	const Object *null_object = nullptr;
	Variant nv = null_object;
	nv.get_named("value", &valid);
	EXPECT_FALSE(valid);
	nv.set("value", 1, &valid);
	EXPECT_FALSE(valid);
}

TEST(VariantSet, NamedMembers) {
	Variant v = Vector3(1, 2, 3);
	bool valid = false;
	// The integer 5 is stored in a real component, hence the expected 5.0 on reading back.
	v.set_named("y", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(v.get_named("y", &valid), 5.0));
	// Vector3 has no "w", so the store is refused and the earlier change to y must still be there.
	v.set_named("w", 5, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(same(v, Vector3(1, 5, 3)));

	Variant t = Transform();
	t.set_named("origin", Vector3(1, 2, 3), &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same(t.get_named("origin", &valid), Vector3(1, 2, 3)));

	// A string can be indexed by number but has no named members.
	Variant s = "abc";
	s.get_named("x", &valid);
	EXPECT_FALSE(valid);
}

// Every listed property reads back through get_named with the listed type.
TEST(VariantPropertyList, ListsWhatGetNamedOffers) {
	struct Case {
		Variant value; // listed
		std::vector<std::string> names; // expected names, in order
	};
	// A dictionary offers its string keys in insertion order and leaves out others, such as the
	// key 2 here. Plain numbers and strings list nothing.
	const Case cases[] = {
		{ Vector2(1, 2), { "x", "y" } },
		{ Rect2(), { "position", "size", "end" } },
		{ Vector3(), { "x", "y", "z" } },
		{ Transform2D(), { "x", "y", "origin" } },
		{ Plane(), { "x", "y", "z", "d", "normal" } },
		{ Quat(), { "x", "y", "z", "w" } },
		{ ::AABB(), { "position", "size", "end" } },
		{ Basis(), { "x", "y", "z" } },
		{ Transform(), { "basis", "origin" } },
		{ Color(), { "r", "g", "b", "a", "h", "s", "v", "r8", "g8", "b8", "a8" } },
		{ dict({ { "a", 1 }, { 2, "not a name" }, { "b", Vector2() } }), { "a", "b" } },
		{ 5, {} },
		{ "text", {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.value));
		Vector<PropertyInfo> list;
		c.value.get_property_list(&list);
		// Must stop the test on a mismatch, because the loop below indexes c.names by the position
		// in the list.
		ASSERT_EQ(size_t(list.size()), c.names.size());
		for (int i = 0; i < list.size(); i++) {
			EXPECT_EQ(text(list[i].name), c.names[i]);
			bool valid = false;
			Variant got = c.value.get_named(list[i].name, &valid);
			EXPECT_TRUE(valid);
			EXPECT_EQ(got.get_type(), list[i].type);
		}
	}
}

// --- iteration ----------------------------------------------------------------

// Every value the for loop would see, or nothing when the loop is refused.
std::vector<Variant> iterate(const Variant &p_container, bool &r_valid) {
	// Follows the order the iteration methods need: init once, then get and next in turn on the
	// same iter, which carries the position. If the flag drops midway, the values already gathered
	// are still returned, so callers should check r_valid first.
	std::vector<Variant> seen;
	Variant iter;
	// Two answers come back: the return value says whether there is a first element, and r_valid
	// whether the container can be iterated. An empty array gives false and true.
	bool go = p_container.iter_init(iter, r_valid);
	// The cap of 100 ends the loop if an iterator never finishes, turning a hang into a wrong
	// element count.
	while (r_valid && go && seen.size() < 100) {
		seen.push_back(p_container.iter_get(iter, r_valid));
		if (r_valid) {
			go = p_container.iter_next(iter, r_valid);
		}
	}
	return seen;
}

TEST(VariantIterate, Sequences) {
	RangeObject range;
	RangeObject empty;
	empty.limit = 0;
	// The keys are inserted out of alphabetical order so that the expected { "b", "a" } proves
	// insertion order rather than sorting.
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	struct Case {
		Variant container; // iterated
		std::vector<Variant> expected; // the values seen, in order
	};
	// A real bound is not truncated, so 2.5 gives 0, 1, 2. A Vector2 is a from-to range with both
	// ends truncated: (2.9, 4.5) gives 2, 3. A Vector3 adds a step: (5, 0, -2) gives 5, 3, 1, and
	// a zero step or one pointing away from the end gives nothing. In the overflow row 9e18 + 9e18
	// would pass the 64-bit limit, so the loop stops after one value; its expected value is
	// rounded through float.
	const Case cases[] = {
		{ 3, { 0, 1, 2 } },
		{ 0, {} },
		{ -2, {} },
		{ 2.5, { 0, 1, 2 } },
		{ 2.0, { 0, 1 } },
		{ std::nan(""), {} },
		{ Vector2(2, 5), { 2, 3, 4 } },
		{ Vector2(2.9, 4.5), { 2, 3 } },
		{ Vector2(5, 2), {} },
		{ Vector3(5, 0, -2), { 5, 3, 1 } },
		{ Vector3(0, 6, 2), { 0, 2, 4 } },
		{ Vector3(0, 6, 0), {} },
		{ Vector3(3, 3, 1), {} },
		{ Vector3(0, 6, -1), {} },
		{ Vector3(9e18, 9.3e18, 9e18), { int64_t(9e18f) } }, // the next step would overflow
		{ "ab", { "a", "b" } },
		{ "", {} },
		{ arr({ 1, "x" }), { 1, "x" } },
		{ pool<uint8_t>({ 9 }), { 9 } },
		{ pool<Vector2>({ Vector2(1, 2), Vector2() }), { Vector2(1, 2), Vector2() } },
		{ d, { "b", "a" } },
		{ Dictionary(), {} },
		{ &range, { 0, 10, 20 } },
		{ &empty, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("iterating " + text(c.container));
		bool valid = false;
		std::vector<Variant> seen = iterate(c.container, valid);
		EXPECT_TRUE(valid);
		// Must stop on a mismatch, since the loop below reads both vectors by the same index.
		ASSERT_EQ(seen.size(), c.expected.size());
		for (size_t i = 0; i < seen.size(); i++) {
			EXPECT_TRUE(same(seen[i], c.expected[i]));
		}
	}
}

TEST(VariantIterate, Refusals) {
	Object no_methods;
	// Differs from no_methods in that the calls themselves succeed; the refusal has to come from
	// checking the holder afterwards.
	RangeObject shrinking;
	shrinking.shrink = true;
	const Object *null_object = nullptr;
	const Variant refused[] = { Variant(), true, Rect2(), Color(), &no_methods, &shrinking, null_object };
	for (const Variant &v : refused) {
		SCOPED_TRACE(text(v));
		bool valid = true;
		iterate(v, valid);
		EXPECT_FALSE(valid);
	}
	// A counter of the wrong type, and an element that went away meanwhile.
	bool valid = true;
	// Iterating an integer keeps an integer counter in iter, so text there must be refused, not
	// converted.
	Variant iter = "x";
	EXPECT_FALSE(Variant(3).iter_next(iter, valid));
	EXPECT_FALSE(valid);
	// Position 5 lies beyond the single element, as if the array had shrunk after the position was
	// stored.
	Variant gone = 5;
	Variant(arr({ 1 })).iter_get(gone, valid);
	EXPECT_FALSE(valid);
}

// --- interpolate and blend ---------------------------------------------------

TEST(VariantInterpolate, ByType) {
	struct Case {
		Variant a; // from
		Variant b; // to
		float t; // weight of b
		Variant expected; // the mix
	};
	// Integers round to the nearest, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
	// Pools mix element by element if their lengths match. The first value is returned unchanged
	// for pools of unequal length, for types without a mix such as strings and booleans, and for
	// unlike types, so 1 towards 2.0 stays the integer 1.
	const Case cases[] = {
		{ 0, 10, 0.25f, 3 },
		{ 0, -10, 0.25f, -3 },
		{ 1.0, 2.0, 0.5f, 1.5 },
		{ Vector2(0, 0), Vector2(2, 4), 0.5f, Vector2(1, 2) },
		{ Vector3(0, 0, 0), Vector3(2, 4, 6), 0.5f, Vector3(1, 2, 3) },
		{ Rect2(0, 0, 2, 2), Rect2(2, 2, 4, 4), 0.5f, Rect2(1, 1, 3, 3) },
		{ Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.5f, Color(0.5, 0.5, 0.5, 0.5) },
		{ Quat(), Quat(), 0.5f, Quat() },
		{ Plane(0, 0, 0, 0), Plane(2, 2, 2, 2), 0.5f, Plane(1, 1, 1, 1) },
		{ Transform2D(), Transform2D(), 0.3f, Transform2D() },
		{ pool<real_t>({ 0, 10 }), pool<real_t>({ 1, 20 }), 0.5f, pool<real_t>({ 0.5, 15 }) },
		{ pool<int>({ 0 }), pool<int>({ 10 }), 0.5f, pool<int>({ 5 }) },
		{ pool<real_t>({ 0 }), pool<real_t>({ 1, 2 }), 0.5f, pool<real_t>({ 0 }) },
		{ "from", "to", 0.9f, "from" },
		{ true, false, 0.9f, true },
		{ 1, 2.0, 0.5f, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.a) + " to " + text(c.b));
		// Starts as Nil, so the rows that keep the first value also prove that it is written to
		// the result.
		Variant got;
		Variant::interpolate(c.a, c.b, c.t, got);
		EXPECT_TRUE(same(got, c.expected));
	}
}

TEST(VariantBlend, AddsScaled) {
	struct Case {
		Variant a; // base
		Variant b; // added
		float c; // weight of b
		Variant expected; // a + b * c
	};
	// The sum is not clamped: alpha 1 + 1 * 0.5 gives 1.5. As with interpolation, strings and
	// operands of unlike types yield the first value, so 1 blended with 1.0 stays the integer 1.
	const Case cases[] = {
		{ 1, 2, 0.5f, 2 },
		{ 1.0, 2.0, 0.25f, 1.5 },
		{ Vector2(1, 1), Vector2(2, 4), 0.5f, Vector2(2, 3) },
		{ Rect2(0, 0, 1, 1), Rect2(2, 2, 2, 2), 0.5f, Rect2(1, 1, 2, 2) },
		{ Color(0, 0, 0, 1), Color(1, 1, 1, 1), 0.5f, Color(0.5, 0.5, 0.5, 1.5) },
		{ "a", "b", 1.0f, "a" },
		{ 1, 1.0, 1.0f, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(text(c.a) + " + " + text(c.b));
		Variant got;
		Variant::blend(c.a, c.b, c.c, got);
		EXPECT_TRUE(same(got, c.expected));
	}
}

} // namespace
