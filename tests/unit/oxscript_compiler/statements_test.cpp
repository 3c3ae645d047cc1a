// Statements, operators and expressions: each case is a function f whose
// result and printed text are compared.

#include "compiler_test_util.h"

namespace {

// The result is compared as String(value), so nil reads "Null", a bool reads "True" or "False",
// and an int 2 cannot be told from the string '2'. An empty printed field is a check too: the case
// fails if the script prints anything.
struct Case {
	const char *body; // the body of func f(), indented by a tab
	const char *result; // the result as text
	const char *printed; // what it prints
};

// Builds a separate script for each case, with the prelude's functions ahead of f. A case that
// does not compile ends the whole table, because ASSERT_EQ returns from this function, while a
// wrong result is recorded and the next case still runs.
void run_cases(const Case *p_cases, size_t p_count, const std::string &p_prelude = "") {
	for (size_t i = 0; i < p_count; i++) {
		const Case &c = p_cases[i];
		Compiled s(p_prelude + "func f():\n" + c.body);
		ASSERT_EQ(s.err, OK) << c.body << "\n" << s.error.utf8().get_data() << " line " << s.line;
		Variant r = s.call("f");
		EXPECT_EQ(String(r).utf8().get_data(), std::string(c.result)) << c.body;
		EXPECT_EQ(s.printed.utf8().get_data(), std::string(c.printed)) << c.body;
	}
}

TEST(CompilerStatements, ControlFlow) {
	// In the while case odd values of i skip the sum and i = 8 breaks, so s = 2 + 4 + 6 = 12. "for
	// i in 3" counts 0, 1, 2, and range(2, 8, 3) gives 2 and 5 because the end is excluded.
	static const Case cases[] = {
		{ "\tvar a = 2\n\tif a > 1:\n\t\treturn 'big'\n\treturn 'small'\n", "big", "" },
		{ "\tvar a = 0\n\tif a:\n\t\treturn 1\n\telif a == 0:\n\t\treturn 2\n\telse:\n\t\treturn 3\n", "2", "" },
		{ "\tvar s = 0\n\tvar i = 0\n\twhile i < 10:\n\t\ti += 1\n\t\tif i % 2:\n\t\t\tcontinue\n\t\tif i > 6:\n\t\t\tbreak\n\t\ts += i\n\treturn s\n", "12", "" },
		{ "\tvar s = ''\n\tfor x in [1, 'a', 2.5]:\n\t\ts += str(x)\n\treturn s\n", "1a2.5", "" },
		{ "\tvar s = 0\n\tfor i in range(5):\n\t\ts += i\n\treturn s\n", "10", "" },
		{ "\tvar s = []\n\tfor i in range(2, 8, 3):\n\t\ts.append(i)\n\treturn s\n", "[2, 5]", "" },
		{ "\tvar s = 0\n\tfor i in 3:\n\t\ts = s * 10 + i\n\treturn s\n", "12", "" },
		{ "\tvar n = 0\n\tfor k in {'a': 1, 'b': 2}:\n\t\tprint(k)\n\t\tn += 1\n\treturn n\n", "2", "a\nb\n" },
		{ "\tfor i in 5:\n\t\tfor j in 5:\n\t\t\tif j == 2:\n\t\t\t\tbreak\n\t\t\tprint(i, j)\n\t\tif i == 1:\n\t\t\tbreak\n\treturn 0\n", "0", "00\n01\n10\n11\n" },
		{ "\tfor i in null:\n\t\treturn 1\n\tfor i in []:\n\t\treturn 2\n\treturn 3\n", "3", "" },
		{ "\tvar a = 1\n\tif true:\n\t\tvar b = 2\n\t\ta += b\n\tvar c = 10\n\treturn a + c\n", "13", "" },
		{ "\tassert(false)\n\tbreakpoint\n\treturn 1\n", "1", "" },
		{ "\tprint('%BASE% here') # %BASE%\n\treturn '%BASE%'\n", "%BASE%", "%BASE% here\n" },
		{ "\tpass\n", "Null", "" },
	};
	run_cases(cases, std::size(cases));
}

TEST(CompilerStatements, Operators) {
	// The chain of compound assignments starts at 3 and goes 5, 4, 24, 6, 2, 16, 8, 9, 1, 3.
	// Adding a string to an int fails at run time without ending f: "on" is still printed and 2
	// returned.
	static const Case cases[] = {
		{ "\treturn 7 + 2 * 3 - 8 / 2\n", "9", "" },
		{ "\tvar a = 7\n\tvar b = 2\n\treturn [a + b, a - b, a * b, a / b, a % b, -a, +a]\n", "[9, 5, 14, 3, 1, -7, 7]", "" },
		{ "\tvar a = 6\n\tvar b = 3\n\treturn [a & b, a | b, a ^ b, ~a, a << b, a >> 1]\n", "[2, 7, 5, -7, 48, 3]", "" },
		{ "\tvar a = 1.5\n\tvar b = 2\n\treturn [a < b, a <= b, a > b, a >= b, a == b, a != b]\n", "[True, True, False, False, False, True]", "" },
		{ "\tvar a = 'x'\n\treturn [a + 'y', a in 'xyz', 3 in [1, 2], not a, !false]\n", "[xy, True, False, False, True]", "" },
		{ "\tvar a = 3\n\treturn 'odd' if a % 2 else 'even'\n", "odd", "" },
		{ "\tvar a = 3\n\ta += 2\n\ta -= 1\n\ta *= 6\n\ta /= 4\n\ta %= 4\n\ta <<= 3\n\ta >>= 1\n\ta |= 1\n\ta &= 7\n\ta ^= 2\n\treturn a\n", "3", "" },
		{ "\tvar v = Vector2(1, 2)\n\treturn v * 2 + Vector2(0.5, 0)\n", "(2.5, 4)", "" },
		{ "\tvar x = 1\n\treturn [x is int, x is String, self is Reference, self is Object, 'a' is String]\n", "[True, False, True, True, True]", "" },
		{ "\tvar x = 1\n\tvar s = 'a'\n\tvar r = x + s\n\tprint('on')\n\treturn 2\n", "2", "on\n" },
		{ "\tvar a = 5\n\treturn (a > 1 and a < 9) or a == 0\n", "True", "" },
		{ "\tvar f = 2.7\n\tvar o = Reference.new()\n\treturn [f as int, o as Reference == o, o as Emitter]\n", "[2, True, Null]", "" },
	};
	run_cases(cases, std::size(cases));
}

// The right side of 'and' and 'or' runs only when needed.
TEST(CompilerStatements, ShortCircuit) {
	// t prints its argument, so the printed text lists the calls that really ran. Both operators
	// give a bool: 2 or t('x') yields True, not 2.
	static const Case cases[] = {
		{ "\treturn [false and t('a'), true or t('b'), true and t('c'), false or t('d')]\n", "[False, True, True, True]", "c\nd\n" },
		{ "\treturn null and t('x')\n", "False", "" },
		{ "\treturn 2 or t('x')\n", "True", "" },
	};
	run_cases(cases, std::size(cases), "func t(s):\n\tprint(s)\n\treturn true\n");
}

TEST(CompilerStatements, Match) {
	// The first matching branch wins. [1, 2, 3] is too long for [1, var second] and lands in the
	// open [1, ..]; the extra key 'z' likewise passes the closed {'k': 5} and reaches the open
	// one, giving 5 + 1 = 6. Literals must agree in type, so 2.0 misses 2. A continue goes on with
	// the later branches, and a break leaves the enclosing loop, so s stops at 2.
	static const Case cases[] = {
		{ "\tvar r = []\n\tfor v in [1, 'a', 2.0, [1, 2], [1, 2, 3], {'k': 5}, {'k': 5, 'z': 0}, null]:\n"
		  "\t\tmatch v:\n"
		  "\t\t\t1, 'a':\n\t\t\t\tr.append('c')\n"
		  "\t\t\t[1, var second]:\n\t\t\t\tr.append(second)\n"
		  "\t\t\t[1, ..]:\n\t\t\t\tr.append('open')\n"
		  "\t\t\t{'k': 5}:\n\t\t\t\tr.append('d')\n"
		  "\t\t\t{'k': var k, ..}:\n\t\t\t\tr.append(k + 1)\n"
		  "\t\t\tvar other:\n\t\t\t\tr.append(typeof(other))\n"
		  "\treturn r\n",
		  "[c, c, 3, 2, open, d, 6, 0]", "" },
		{ "\tmatch 2:\n\t\t2:\n\t\t\tprint('a')\n\t\t\tcontinue\n\t\t3:\n\t\t\tprint('b')\n\t\t_:\n\t\t\tprint('c')\n\treturn 0\n", "0", "a\nc\n" },
		{ "\tmatch 2.0:\n\t\t2:\n\t\t\treturn 'int'\n\t\t_:\n\t\t\treturn 'other'\n", "other", "" },
		{ "\tvar s = 0\n\tfor i in 4:\n\t\tmatch i:\n\t\t\t2:\n\t\t\t\tbreak\n\t\ts += 1\n\treturn s\n", "2", "" },
	};
	run_cases(cases, std::size(cases));
}

// A literal container is new every time it runs, in every call and instance.
TEST(CompilerStatements, LiteralFreshness) {
	// f changes the outer array, the nested one and the one in the dictionary, so a container kept
	// between calls would show up in the second call as doubled entries such as [2, 4, 4].
	Compiled s("func f():\n\tvar a = [1, [2]]\n\tvar d = {'k': []}\n\ta.append(3)\n\ta[1].append(4)\n\td['k'].append(5)\n\treturn [a, d]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	EXPECT_EQ(String(s.call("f")), "[[1, [2, 4], 3], {k:[5]}]");
	EXPECT_EQ(String(s.call("f")), "[[1, [2, 4], 3], {k:[5]}]");
	Compiled m("var list = []\nfunc add(v):\n\tlist.append(v)\n\treturn list\n");
	Compiled n("var list = []\nfunc add(v):\n\tlist.append(v)\n\treturn list\n");
	ASSERT_EQ(m.err, OK);
	m.call("add", 1);
	Variant::CallError ce;
	// Made after add(1) has changed the first instance's list, so a default shared between
	// instances would give [1, 2] instead of [2].
	Variant second = m.script->instance_new(nullptr, 0, ce);
	EXPECT_EQ(String(Object::cast_to<Object>(second)->call("add", 2)), "[2]");
	EXPECT_EQ(String(m.call("add", 3)), "[1, 3]");
}

} // namespace
