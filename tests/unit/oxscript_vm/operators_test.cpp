// Every operator over every pair of a spread of values: the machine's
// result (through its integer and float fast paths where they apply) must
// equal Variant::evaluate's exactly, also when the destination already
// holds a value of the result's type or of another type.

#include "vm_test_util.h"

#include <cmath>
#include <limits>

namespace {

std::vector<Variant> sample_values() {
	const int64_t big = std::numeric_limits<int64_t>::max();
	const int64_t small = std::numeric_limits<int64_t>::min();
	return {
		Variant(), true, false,
		0, 1, -1, 7, -7, 3, big, small, // ints, overflow at both ends
		0.0, -0.0, 2.5, -3.75, 1e300, std::numeric_limits<double>::infinity(), std::nan(""),
		"", "ab", "7", // strings
		Vector2(1, 2), Vector2(0, 0), Vector3(1, 2, 3), Color(0.5, 0.25, 1, 1),
		arr({ 1, "x" }), arr({}), Dictionary(), // containers
	};
}

// A function computing p_op on its two arguments into a slot first set to p_initial.
std::unique_ptr<OXScriptFunction> operator_function(Variant::Operator p_op, const Variant &p_initial) {
	Asm a("op", 3, 2);
	a.op(OPCODE_ASSIGN, { S(2), a.k(p_initial) });
	a.op(OPCODE_OPERATOR, { int(p_op), S(0), S(1), S(2) });
	a.op(OPCODE_RETURN, { S(2) });
	return std::unique_ptr<OXScriptFunction>(a.build());
}

TEST(VMOperators, SameAsEvaluateForEveryPair) {
	const std::vector<Variant> values = sample_values();
	const std::vector<Variant> initials = { Variant(), 11, 1.5, false, "s" };
	int checked = 0;
	for (int op = 0; op < Variant::OP_MAX; op++) {
		for (const Variant &initial : initials) {
			std::unique_ptr<OXScriptFunction> f = operator_function(Variant::Operator(op), initial);
			for (const Variant &x : values) {
				for (const Variant &y : values) {
					// Whatever the slot held before, the result is what the
					// operator gives into a fresh value: nil when it fails, or
					// the message of a failed string format.
					Variant want;
					bool valid;
					Variant::evaluate(Variant::Operator(op), x, y, want, valid);
					Variant got = run(f.get(), { x, y }).ret;
					ASSERT_TRUE(same(got, want)) << text(Variant::get_operator_name(Variant::Operator(op))) << " on "
												 << text(Variant::get_type_name(x.get_type())) << " " << text(x) << ", "
												 << text(Variant::get_type_name(y.get_type())) << " " << text(y)
												 << " into " << text(initial);
					checked++;
				}
			}
		}
	}
	EXPECT_GT(checked, 0);
}

TEST(VMOperators, IntegerEdges) {
	const int64_t big = std::numeric_limits<int64_t>::max();
	const int64_t small = std::numeric_limits<int64_t>::min();
	struct Case {
		Variant::Operator op;
		Variant a, b, want;
	};
	const std::vector<Case> cases = {
		{ Variant::OP_ADD, big, 1, small }, // wraps
		{ Variant::OP_SUBTRACT, small, 1, big },
		{ Variant::OP_MULTIPLY, big, 2, -2 },
		{ Variant::OP_DIVIDE, 7, 2, 3 },
		{ Variant::OP_DIVIDE, 7, 0, Variant() }, // no result: nil, not the old 11
		{ Variant::OP_MODULE, 7, 0, Variant() },
		{ Variant::OP_DIVIDE, small, -1, small },
		{ Variant::OP_DIVIDE, 7, 2.0, 3.5 },
		{ Variant::OP_LESS, 2, 2.5, true },
		{ Variant::OP_EQUAL, 2, 2.0, true },
		// The integer division, remainder and bit paths.
		{ Variant::OP_DIVIDE, -7, 2, -3 }, // truncates toward zero
		{ Variant::OP_DIVIDE, 7, -1, -7 },
		{ Variant::OP_MODULE, -7, 3, -1 }, // the dividend's sign
		{ Variant::OP_MODULE, 7, -3, 1 },
		{ Variant::OP_MODULE, small, -1, 0 },
		{ Variant::OP_MODULE, 2147483647 * int64_t(16807), 2147483647, 0 },
		{ Variant::OP_BIT_AND, -4, 6, 4 },
		{ Variant::OP_BIT_OR, small, 1, small + 1 },
		{ Variant::OP_BIT_XOR, -1, big, small },
	};
	for (const Case &c : cases) {
		std::unique_ptr<OXScriptFunction> f = operator_function(c.op, 11);
		Variant evaluated = 11;
		bool valid;
		Variant::evaluate(c.op, c.a, c.b, evaluated, valid);
		const Variant want_evaluated = valid ? evaluated : Variant();
		const Variant got = run(f.get(), { c.a, c.b }).ret;
		EXPECT_TRUE(same(got, c.want)) << text(Variant::get_operator_name(c.op)) << " " << text(c.a) << ", " << text(c.b);
		EXPECT_TRUE(same(got, want_evaluated)) << text(Variant::get_operator_name(c.op)) << " " << text(c.a) << ", " << text(c.b);
	}
}

// x = x + y compiles to an OPERATOR into a temporary and an assignment back;
// the machine runs the pair as one step, and on two Strings appends to x in
// place. Two rounds (the second finds the temporary sharing x's buffer) must
// leave x and the temporary as Variant::evaluate does, and the caller's copy
// of x untouched.
TEST(VMOperators, OperatorThenAssignSameAsEvaluate) {
	struct Case {
		Variant x, y;
		bool self_append; // x = x + x
		bool typed; // the assignment back is typed String
	};
	const std::vector<Case> cases = {
		{ "ab", "cd", false, false },
		{ "ab", "cd", false, true },
		{ "", "cd", false, false },
		{ "ab", "", false, false },
		{ "ab", Variant(), true, false },
		{ "ab", 7, false, false }, // not two Strings: the general path
		{ 1, "cd", false, false },
		{ 5, 7, false, false }, // numbers: the integer and float paths
		{ 2.5, 1, false, false },
		{ arr({ 1 }), arr({ 2 }), true, false },
	};
	for (const Case &c : cases) {
		Asm a("append", 4, 2);
		a.op(OPCODE_ASSIGN, { S(2), a.k("old") });
		const int y = c.self_append ? S(0) : S(1);
		for (int round = 0; round < 2; round++) {
			a.op(OPCODE_OPERATOR, { int(Variant::OP_ADD), S(0), y, S(2) });
			if (c.typed) {
				a.op(OPCODE_ASSIGN_TYPED_BUILTIN, { int(Variant::STRING), S(0), S(2) });
			} else {
				a.op(OPCODE_ASSIGN, { S(0), S(2) });
			}
		}
		a.op(OPCODE_CONSTRUCT_ARRAY, { 2, S(0), S(2), S(3) });
		a.op(OPCODE_RETURN, { S(3) });
		std::unique_ptr<OXScriptFunction> f(a.build());

		Variant x = c.x;
		Variant tmp = "old";
		for (int round = 0; round < 2; round++) {
			bool valid;
			Variant::evaluate(Variant::OP_ADD, x, c.self_append ? x : c.y, tmp, valid);
			if (!valid) {
				tmp = Variant();
			}
			x = tmp;
		}
		const Variant caller_x = c.x;
		EXPECT_TRUE(same(run(f.get(), { caller_x, c.y }).ret, arr({ x, tmp }))) << text(c.x) << " + " << text(c.y);
		EXPECT_TRUE(same(caller_x, c.x));
	}
}

} // namespace
