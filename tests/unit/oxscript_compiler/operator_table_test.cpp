// Every operator over every pair of a table of values, through compiled
// code: an untyped function, a function with int parameters (for int
// pairs) and the parser's folding of literals must each give what
// Variant::evaluate gives, type and value. Where evaluate fails, compiled
// code gives nil and the folded form does not compile.

#include "compiler_test_util.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One table entry: a value and, where one exists, its literal in a script.
struct Value {
	Variant value; // the value passed in
	const char *literal; // its source text, nullptr when it has none
};

Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

std::vector<Value> table() {
	const int64_t big = std::numeric_limits<int64_t>::max();
	const int64_t small = std::numeric_limits<int64_t>::min();
	return {
		{ Variant(), "null" }, { true, "true" }, { false, "false" },
		{ 0, "0" }, { 1, "1" }, { -1, "(-1)" }, { 7, "7" }, { -7, "(-7)" }, { 3, "3" },
		{ big, "9223372036854775807" }, { small, nullptr },
		{ 0.0, "0.0" }, { -0.0, "(-0.0)" }, { 2.5, "2.5" }, { -3.75, "(-3.75)" }, { 1e300, "1e300" },
		{ std::numeric_limits<double>::infinity(), nullptr }, { std::nan(""), nullptr },
		{ "", "\"\"" }, { "ab", "\"ab\"" }, { "7", "\"7\"" },
		{ Vector2(1, 2), "Vector2(1, 2)" }, { Vector2(0, 0), "Vector2(0, 0)" }, { Vector3(1, 2, 3), "Vector3(1, 2, 3)" },
		{ array_of({ 1, "x" }), "[1, \"x\"]" }, { Array(), "[]" }, { Dictionary(), "{}" },
	};
}

// A script operator and the operator it stands for.
struct Op {
	const char *token; // as written in a script
	Variant::Operator op; // what it evaluates
};

const std::vector<Op> BINARY = {
	{ "==", Variant::OP_EQUAL }, { "!=", Variant::OP_NOT_EQUAL }, { "<", Variant::OP_LESS },
	{ "<=", Variant::OP_LESS_EQUAL }, { ">", Variant::OP_GREATER }, { ">=", Variant::OP_GREATER_EQUAL },
	{ "+", Variant::OP_ADD }, { "-", Variant::OP_SUBTRACT }, { "*", Variant::OP_MULTIPLY },
	{ "/", Variant::OP_DIVIDE }, { "%", Variant::OP_MODULE }, { "<<", Variant::OP_SHIFT_LEFT },
	{ ">>", Variant::OP_SHIFT_RIGHT }, { "&", Variant::OP_BIT_AND }, { "|", Variant::OP_BIT_OR },
	{ "^", Variant::OP_BIT_XOR }, { "and", Variant::OP_AND }, { "or", Variant::OP_OR }, { "in", Variant::OP_IN },
};

const std::vector<Op> UNARY = {
	{ "-", Variant::OP_NEGATE }, { "+", Variant::OP_POSITIVE }, { "~", Variant::OP_BIT_NEGATE }, { "not", Variant::OP_NOT },
};

std::string text(const Variant &p_value) {
	return std::string(Variant::get_type_name(p_value.get_type()).utf8().get_data()) + " " + String(p_value).utf8().get_data();
}

// Same type and value; NaN matches NaN, containers compare by their text.
bool same(const Variant &p_got, const Variant &p_want) {
	if (p_got.get_type() != p_want.get_type()) {
		return false;
	}
	if (p_got.get_type() == Variant::REAL && std::isnan(double(p_got))) {
		return std::isnan(double(p_want));
	}
	if (p_got.get_type() == Variant::REAL) {
		return double(p_got) == double(p_want) && std::signbit(double(p_got)) == std::signbit(double(p_want));
	}
	return p_got.get_construct_string() == p_want.get_construct_string();
}

// What evaluate gives, or nil when it fails.
Variant evaluate(Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant result;
	bool valid = true;
	// Into a fresh value: a failed operator gives nil, or the message of a
	// failed string format.
	Variant::evaluate(p_op, p_a, p_b, result, valid);
	return result;
}

bool evaluates(Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant result;
	bool valid = true;
	Variant::evaluate(p_op, p_a, p_b, result, valid);
	return valid;
}

// Silences the error reports of the many failing operations.
struct QuietErrors {
	QuietErrors() { _print_error_enabled = false; }
	~QuietErrors() { _print_error_enabled = true; }
};

// The folded form "return <a> <op> <b>": compiles exactly when evaluate
// succeeds, and then returns its result.
void check_folded(const std::string &p_expression, bool p_valid, const Variant &p_want) {
	Compiled c("extends Reference\nfunc h():\n\treturn " + p_expression + "\n");
	if (!p_valid) {
		EXPECT_NE(c.err, OK) << p_expression;
		return;
	}
	ASSERT_EQ(c.err, OK) << p_expression << ": " << c.error.utf8().get_data();
	Variant got = c.call("h");
	EXPECT_TRUE(same(got, p_want)) << p_expression << ": got " << text(got) << ", want " << text(p_want);
}

TEST(OperatorTable, BinaryOperatorsMatchEvaluate) {
	QuietErrors quiet;
	const std::vector<Value> values = table();
	for (const Op &op : BINARY) {
		const std::string t = op.token;
		Compiled c("extends Reference\nfunc f(a, b):\n\treturn a " + t + " b\nfunc g(a: int, b: int):\n\treturn a " + t + " b\n");
		ASSERT_EQ(c.err, OK) << t << ": " << c.error.utf8().get_data();
		for (const Value &a : values) {
			for (const Value &b : values) {
				const Variant want = evaluate(op.op, a.value, b.value);
				const std::string what = t + " on " + text(a.value) + ", " + text(b.value);
				Variant got = c.call("f", a.value, b.value, 2);
				EXPECT_TRUE(same(got, want)) << what << ": got " << text(got) << ", want " << text(want);
				if (a.value.get_type() == Variant::INT && b.value.get_type() == Variant::INT) {
					got = c.call("g", a.value, b.value, 2);
					EXPECT_TRUE(same(got, want)) << "typed " << what << ": got " << text(got) << ", want " << text(want);
				}
				if (a.literal && b.literal) {
					// Each literal makes its own container, so the right one is a copy.
					const Variant right = b.value.duplicate();
					check_folded(std::string(a.literal) + " " + t + " " + b.literal, evaluates(op.op, a.value, right), evaluate(op.op, a.value, right));
				}
			}
		}
	}
}

TEST(OperatorTable, UnaryOperatorsMatchEvaluate) {
	QuietErrors quiet;
	for (const Op &op : UNARY) {
		const std::string t = std::string(op.token) + (op.token[0] == 'n' ? " " : "");
		Compiled c("extends Reference\nfunc f(a):\n\treturn " + t + "a\nfunc g(a: int):\n\treturn " + t + "a\n");
		ASSERT_EQ(c.err, OK) << t << ": " << c.error.utf8().get_data();
		for (const Value &a : table()) {
			const Variant want = evaluate(op.op, a.value, Variant());
			Variant got = c.call("f", a.value, Variant(), 1);
			EXPECT_TRUE(same(got, want)) << t << " on " << text(a.value) << ": got " << text(got) << ", want " << text(want);
			if (a.value.get_type() == Variant::INT) {
				got = c.call("g", a.value, Variant(), 1);
				EXPECT_TRUE(same(got, want)) << "typed " << t << " on " << text(a.value) << ": got " << text(got);
			}
			if (a.literal) {
				check_folded(t + a.literal, evaluates(op.op, a.value, Variant()), want);
			}
		}
	}
}

} // namespace
