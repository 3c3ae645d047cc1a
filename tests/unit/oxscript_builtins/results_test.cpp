// Results of the built-ins on ordinary and edge inputs, one table row per
// call: the function, its arguments and the expected value (type included).

#include "builtins_test_util.h"

#include "core/math/random_pcg.h"

#include <climits>
#include <cmath>

namespace {

// One call and the value it must give, with CALL_OK.
struct ResultRow {
	F::Function func; // the built-in
	std::vector<Variant> args; // its arguments
	Variant want; // the expected result
};

// Takes 64-bit values, so limits such as INT_MIN and INT_MAX go in unchanged and each element is
// stored as an integer, never as a real.
Array ints(std::initializer_list<int64_t> p_values) {
	Array a;
	for (int64_t v : p_values) {
		a.push_back(v);
	}
	return a;
}

// Runs the rows in order through call_builtin. The checks are EXPECTs, so a failing row is
// reported and the rows after it still run. A row that should end in a call error does not fit
// here, because CALL_OK is demanded of each one.
void check_rows(const std::vector<ResultRow> &p_rows) {
	for (size_t i = 0; i < p_rows.size(); i++) {
		const ResultRow &row = p_rows[i];
		// The index counts from 0 within the list passed in, so "row 12" is the thirteenth entry
		// of that test's table.
		SCOPED_TRACE(std::string("row ") + std::to_string(i) + ": " + OXScriptFunctions::get_func_name(row.func));
		Outcome out = call_builtin(row.func, row.args);
		EXPECT_EQ(out.error.error, CE::CALL_OK);
		EXPECT_TRUE(same(out.ret, row.want));
	}
}

// The type of each literal matters as much as its number. Functions such as cos and floor give a
// real even for an integer argument, while abs, sign, max, min and clamp give an integer when all
// their arguments are integers. One real argument is enough to change that: clamp(-1.0, 0, 3) must
// be 0.0, not 0. The absolute value of INT64_MIN does not fit in 64 bits, so it comes back
// unchanged.
TEST(BuiltinResults, Math) {
	// Some rows worked out: fposmod takes the sign of the divisor, so -7 and 3 give -1 + 3 = 2,
	// and 7 and -3 give 1 - 3 = -2. A negative ease curve eases both halves: 0.25 with -2 is 0.5 *
	// 0.5^2 = 0.125. dectime moves towards zero by amount times step, 10 - 2 * 3 = 4, and stops at
	// zero. wrapi(7, 2, 5) wraps in a span of 3: (7 - 2) mod 3 + 2 = 4. An empty span gives its
	// lower bound, and nearest_po2 wraps to 0 above 2^31.
	check_rows({
			{ F::FUNC_SIN, { 0.5 }, std::sin(0.5) },
			{ F::FUNC_COS, { 0 }, 1.0 },
			{ F::FUNC_TAN, { 1 }, std::tan(1.0) },
			{ F::FUNC_SINH, { 1 }, std::sinh(1.0) },
			{ F::FUNC_COSH, { 1 }, std::cosh(1.0) },
			{ F::FUNC_TANH, { 1 }, std::tanh(1.0) },
			{ F::FUNC_ASIN, { 1 }, std::asin(1.0) },
			{ F::FUNC_ACOS, { 1 }, 0.0 },
			{ F::FUNC_ATAN, { 1 }, std::atan(1.0) },
			{ F::FUNC_ATAN2, { 1, 0 }, std::atan2(1.0, 0.0) },
			{ F::FUNC_SQRT, { "16" }, 4.0 },
			{ F::FUNC_FMOD, { -7, 3 }, -1.0 },
			{ F::FUNC_FPOSMOD, { -7, 3 }, 2.0 },
			{ F::FUNC_FPOSMOD, { 7, -3 }, -2.0 },
			{ F::FUNC_FLOOR, { 3 }, 3.0 },
			{ F::FUNC_FLOOR, { -2.5 }, -3.0 },
			{ F::FUNC_CEIL, { 2.1 }, 3.0 },
			{ F::FUNC_ROUND, { 2.5 }, 3.0 },
			{ F::FUNC_ROUND, { -2.5 }, -3.0 },
			{ F::FUNC_ROUND, { -2.4 }, -2.0 },
			{ F::FUNC_ABS, { -3 }, 3 },
			{ F::FUNC_ABS, { -3.5 }, 3.5 },
			{ F::FUNC_ABS, { int64_t(INT64_MIN) }, int64_t(INT64_MIN) },
			{ F::FUNC_SIGN, { 0 }, 0 },
			{ F::FUNC_SIGN, { -7 }, -1 },
			{ F::FUNC_SIGN, { -0.0 }, 0.0 },
			{ F::FUNC_SIGN, { 2.5 }, 1.0 },
			// The sign of a real is taken in 32 bits, where 1e-50 is zero.
			{ F::FUNC_SIGN, { 1e-50 }, 0.0 },
			{ F::FUNC_POW, { 2, 10 }, 1024.0 },
			{ F::FUNC_LOG, { 1 }, 0.0 },
			{ F::FUNC_EXP, { 0 }, 1.0 },
			{ F::FUNC_IS_NAN, { NAN }, true },
			{ F::FUNC_IS_NAN, { 1 }, false },
			{ F::FUNC_IS_INF, { -INFINITY }, true },
			{ F::FUNC_IS_INF, { 1e308 }, false },
			{ F::FUNC_EASE, { 0.5, 2 }, 0.25 },
			{ F::FUNC_EASE, { 0.5, 0.5 }, 0.75 },
			{ F::FUNC_EASE, { 0.25, -2 }, 0.125 },
			{ F::FUNC_EASE, { 0.75, -2 }, 0.875 },
			{ F::FUNC_EASE, { 2, 2 }, 1.0 },
			{ F::FUNC_EASE, { 0.3, 0 }, 0.0 },
			{ F::FUNC_DECIMALS, { 0.25 }, 1 },
			{ F::FUNC_DECIMALS, { 0.001 }, 3 },
			{ F::FUNC_DECIMALS, { 0.01 }, 2 },
			{ F::FUNC_DECIMALS, { 1.0 }, 0 },
			{ F::FUNC_DECIMALS, { 1e300 }, 0 },
			{ F::FUNC_STEPIFY, { 7.3, 0.5 }, 7.5 },
			{ F::FUNC_STEPIFY, { 7.3, 0 }, 7.3 },
			{ F::FUNC_STEPIFY, { -7.25, 0.5 }, -7.0 },
			{ F::FUNC_LERP, { 0, 10, 0.5 }, 5.0 },
			{ F::FUNC_LERP, { Vector2(0, 0), Vector2(2, 2), 0.5 }, Vector2(1, 1) },
			{ F::FUNC_LERP, { Vector3(0, 0, 0), Vector3(2, 4, 6), 0.5 }, Vector3(1, 2, 3) },
			{ F::FUNC_LERP, { Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.25 }, Color(0.25, 0.25, 0.25, 0.25) },
			{ F::FUNC_LERP, { Vector2(), 1, 0.5 }, 0.5 },
			{ F::FUNC_INVERSE_LERP, { 10, 20, 15 }, 0.5 },
			{ F::FUNC_RANGE_LERP, { 5, 0, 10, 100, 200 }, 150.0 },
			{ F::FUNC_DECTIME, { 10, 2, 3 }, 4.0 },
			{ F::FUNC_DECTIME, { -10, 2, 3 }, -4.0 },
			{ F::FUNC_DECTIME, { 1, 2, 3 }, 0.0 },
			{ F::FUNC_DEG2RAD, { 180 }, 180 * 0.017453292519943295 },
			{ F::FUNC_RAD2DEG, { 1 }, 57.29577951308232 },
			{ F::FUNC_LINEAR2DB, { 1 }, 0.0 },
			{ F::FUNC_LINEAR2DB, { 10 }, std::log(10.0) * 8.685889638065037 },
			{ F::FUNC_DB2LINEAR, { 0 }, 1.0 },
			{ F::FUNC_DB2LINEAR, { 6 }, std::exp(6 * 0.11512925464970228) },
			{ F::FUNC_POLAR2CARTESIAN, { 2, 0 }, Vector2(2, 0) },
			{ F::FUNC_CARTESIAN2POLAR, { 3, 4 }, Vector2(5, float(std::atan2(4.0, 3.0))) },
			{ F::FUNC_WRAPI, { -1, 0, 5 }, 4 },
			{ F::FUNC_WRAPI, { 7, 2, 5 }, 4 },
			{ F::FUNC_WRAPI, { 5, 0, 5 }, 0 },
			{ F::FUNC_WRAPI, { INT_MIN, INT_MIN, INT_MAX }, INT_MIN },
			{ F::FUNC_WRAPI, { 3, 5, 5 }, 5 },
			{ F::FUNC_WRAPF, { 5.5, 0.0, 5.0 }, 0.5 },
			{ F::FUNC_WRAPF, { -0.5, 0, 5 }, 4.5 },
			{ F::FUNC_MAXIMUM, { 1, 2 }, 2 },
			{ F::FUNC_MAXIMUM, { 1, 2.5 }, 2.5 },
			// Mixed comparisons run in 32-bit floats.
			{ F::FUNC_MAXIMUM, { 0.1, 0 }, double(0.1f) },
			{ F::FUNC_MINIMUM, { -1, 2 }, -1 },
			{ F::FUNC_MINIMUM, { 1.5, 2 }, 1.5 },
			{ F::FUNC_CLAMP, { 5, 0, 3 }, 3 },
			{ F::FUNC_CLAMP, { -1, 0, 3 }, 0 },
			{ F::FUNC_CLAMP, { -1.0, 0, 3 }, 0.0 },
			{ F::FUNC_CLAMP, { 0.1, 0, 1 }, double(0.1f) },
			{ F::FUNC_NEAREST_PO2, { 0 }, 0 },
			{ F::FUNC_NEAREST_PO2, { 1 }, 1 },
			{ F::FUNC_NEAREST_PO2, { 5 }, 8 },
			{ F::FUNC_NEAREST_PO2, { 1024 }, 1024 },
			{ F::FUNC_NEAREST_PO2, { int64_t(1) << 31 }, int64_t(1) << 31 },
			{ F::FUNC_NEAREST_PO2, { (int64_t(1) << 31) + 1 }, 0 },
	});
}

// len counts characters, not bytes: the accented word takes six bytes in UTF-8 and has length 5.
// Color8 called with three arguments must give full alpha, the same as passing 255.
TEST(BuiltinResults, ValuesAndText) {
	PoolIntArray three;
	// The elements are not set to chosen values, because the row that uses this array reads only
	// its length.
	three.resize(3);
	Dictionary two;
	two[1] = 2;
	// A key whose value is null still counts as an entry, so len of this dictionary is 2.
	two["a"] = Variant();
	check_rows({
			{ F::FUNC_CONVERT, { "12", Variant::INT }, 12 },
			{ F::FUNC_CONVERT, { 3.7, Variant::INT }, 3 },
			{ F::FUNC_CONVERT, { 1, Variant::STRING }, "1" },
			{ F::FUNC_TYPEOF, { 1.5 }, int(Variant::REAL) },
			{ F::FUNC_TYPEOF, { Variant() }, int(Variant::NIL) },
			{ F::FUNC_TYPE_EXISTS, { "Reference" }, true },
			{ F::FUNC_TYPE_EXISTS, { "NoSuchClass" }, false },
			{ F::FUNC_CHAR, { 65 }, "A" },
			{ F::FUNC_CHAR, { 0x1F600 }, String::chr(0x1F600) },
			{ F::FUNC_CHAR, { 0 }, "" },
			{ F::FUNC_STR, { 1, "a", Variant() }, "1aNull" },
			{ F::FUNC_STR, { 1.5 }, "1.5" },
			{ F::FUNC_LEN, { String::utf8("h\xc3\xa9llo") }, 5 },
			{ F::FUNC_LEN, { ints({ 1, 2 }) }, 2 },
			{ F::FUNC_LEN, { two }, 2 },
			{ F::FUNC_LEN, { three }, 3 },
			{ F::FUNC_LEN, { PoolStringArray() }, 0 },
			{ F::FUNC_COLOR8, { 255, 0, 0 }, Color(1, 0, 0, 1) },
			{ F::FUNC_COLOR8, { 0, 51, 255, 51 }, Color(0, 51 * (1.0f / 255.0f), 1, 51 * (1.0f / 255.0f)) },
			{ F::FUNC_COLORN, { "red" }, Color(1, 0, 0, 1) },
			{ F::FUNC_COLORN, { "red", 0.5 }, Color(1, 0, 0, 0.5) },
			{ F::FUNC_HASH, { "abc" }, int64_t(Variant("abc").hash()) },
			{ F::FUNC_GET_STACK, {}, Array() },
	});
}

// The 32-bit hash comes out as a non-negative int even with its top bit set.
TEST(BuiltinResults, HashIsNonNegative) {
	// Chosen for its hash, not its wording: the value must hash to a number with the top bit set.
	Variant value = "top bit";
	// Guards the premise of the test. With a smaller hash the next check would pass even if the
	// result were read as a signed 32-bit number. If the hash function changes, another string may
	// be needed here.
	ASSERT_GE(value.hash(), 0x80000000u);
	EXPECT_TRUE(same(call_builtin(F::FUNC_HASH, { value }).ret, int64_t(value.hash())));
}

// One argument is the end, two are start and end, and a third is the step. The end is left out, so
// range(0, 9, 3) stops at 6. A step that leads away from the end gives an empty array instead of
// an error, and a real argument is cut to an integer: 2.9 counts as 2.
TEST(BuiltinResults, Range) {
	// In the overflow rows, INT_MIN + INT_MAX is -1 and -1 + INT_MAX is INT_MAX - 1; one more step
	// would pass the largest int, so the list ends there. Downwards, INT_MAX + INT_MIN is -1 and
	// the next step would pass the smallest int.
	check_rows({
			{ F::FUNC_RANGE, { 0 }, Array() },
			{ F::FUNC_RANGE, { -3 }, Array() },
			{ F::FUNC_RANGE, { 4 }, ints({ 0, 1, 2, 3 }) },
			{ F::FUNC_RANGE, { 2.9 }, ints({ 0, 1 }) },
			{ F::FUNC_RANGE, { 5, 5 }, Array() },
			{ F::FUNC_RANGE, { 5, 0 }, Array() },
			{ F::FUNC_RANGE, { -2, 2 }, ints({ -2, -1, 0, 1 }) },
			{ F::FUNC_RANGE, { 0, 5, -1 }, Array() },
			{ F::FUNC_RANGE, { 10, 0, -3 }, ints({ 10, 7, 4, 1 }) },
			{ F::FUNC_RANGE, { 0, 10, 3 }, ints({ 0, 3, 6, 9 }) },
			{ F::FUNC_RANGE, { 0, 9, 3 }, ints({ 0, 3, 6 }) },
			// Steps that would overflow 32 bits stop at the end.
			{ F::FUNC_RANGE, { INT_MAX - 1, INT_MAX, INT_MAX }, ints({ INT_MAX - 1 }) },
			{ F::FUNC_RANGE, { INT_MIN, INT_MAX, INT_MAX }, ints({ INT_MIN, -1, INT_MAX - 1 }) },
			{ F::FUNC_RANGE, { INT_MAX, INT_MIN, INT_MIN }, ints({ INT_MAX, -1 }) },
	});
}

TEST(BuiltinResults, Encodings) {
	// Named after the value it encodes, the integer 5, not after its size, which is eight bytes.
	// The rows below use it in both directions.
	PoolByteArray five;
	for (uint8_t b : { 2, 0, 0, 0, 5, 0, 0, 0 }) {
		five.push_back(b);
	}
	Array mixed;
	mixed.push_back(1);
	mixed.push_back("a");
	mixed.push_back(Vector2(1, 2));
	// Text that str2var cannot parse, such as the unclosed list, gives null. The call itself still
	// counts as successful, since check_rows demands CALL_OK.
	check_rows({
			{ F::FUNC_VAR2STR, { Vector2(1, 2) }, "Vector2( 1, 2 )" },
			{ F::FUNC_VAR2STR, { "a\"b" }, "\"a\\\"b\"" },
			{ F::FUNC_STR2VAR, { "Vector2( 1, 2 )" }, Vector2(1, 2) },
			{ F::FUNC_STR2VAR, { "" }, Variant() },
			{ F::FUNC_STR2VAR, { "[ 1, 2" }, Variant() },
			{ F::FUNC_VAR2BYTES, { 5 }, five },
			{ F::FUNC_BYTES2VAR, { five }, 5 },
	});
	// Round trips through both notations.
	for (const Variant &v : { Variant(mixed), Variant(int64_t(1) << 40), Variant(-0.5), Variant(Color(1, 0.5, 0, 1)) }) {
		// These values have no row number, so the trace shows the value itself.
		SCOPED_TRACE(text(v));
		// The inner call's error is not checked separately; if it fails, the round trip gives a
		// different value and this check fails. The integer 1 << 40 does not fit in 32 bits, so a
		// notation that kept only the low half would be noticed.
		EXPECT_TRUE(same(call_builtin(F::FUNC_STR2VAR, { call_builtin(F::FUNC_VAR2STR, { v }).ret }).ret, v));
		EXPECT_TRUE(same(call_builtin(F::FUNC_BYTES2VAR, { call_builtin(F::FUNC_VAR2BYTES, { v }).ret }).ret, v));
	}
}

// The built-ins share one generator whose state carries over from call to call. Each block
// therefore seeds it again before drawing, and adding a draw between a seed and its check changes
// the expected number.
TEST(BuiltinResults, Random) {
	const int64_t seed = 0x123456789ABCDEF0;
	// The fixed start state gives a fixed sequence.
	RandomPCG fresh;
	// Kept in 64 bits because a draw can be larger than INT_MAX. These draws come from the local
	// generator and do not touch the shared one.
	std::vector<int64_t> first;
	for (int i = 0; i < 4; i++) {
		first.push_back(fresh.rand());
	}
	EXPECT_EQ(first, (std::vector<int64_t>{ 582360676, 1740589683, 1241814740, 458373585 }));

	call_builtin(F::FUNC_SEED, { seed });
	std::vector<int64_t> seq;
	for (int i = 0; i < 3; i++) {
		seq.push_back(int64_t(call_builtin(F::FUNC_RANDI, {}).ret));
	}
	// The first number, 1369610156, returns below as the first draw after the same seed.
	EXPECT_EQ(seq, (std::vector<int64_t>{ 1369610156, 2071327681, 740266394 }));

	// Without this new seed, randf would use the fourth draw of the sequence above.
	call_builtin(F::FUNC_SEED, { seed });
	EXPECT_TRUE(same(call_builtin(F::FUNC_RANDF, {}).ret, 0.3188872142506035));
	call_builtin(F::FUNC_SEED, { seed });
	// The same draw as randf, scaled to the range: 0.31888721... * (3 - (-1)) - 1 = 0.27554885...
	EXPECT_TRUE(same(call_builtin(F::FUNC_RAND_RANGE, { -1, 3 }).ret, 0.27554885700241405));
	// A negative seed is the same 64 bits taken unsigned.
	call_builtin(F::FUNC_SEED, { -1 });
	// This result is above INT_MAX, so it also shows that randi does not turn large draws into
	// negative numbers.
	EXPECT_TRUE(same(call_builtin(F::FUNC_RANDI, {}).ret, int64_t(4293918721)));

	// rand_seed leaves the shared generator alone.
	call_builtin(F::FUNC_SEED, { seed });
	Array pair = call_builtin(F::FUNC_RAND_SEED, { seed }).ret;
	// A second call with the same seed must give the same pair, so the result depends on the
	// argument alone.
	EXPECT_TRUE(same(pair, Array(call_builtin(F::FUNC_RAND_SEED, { seed }).ret)));
	ASSERT_EQ(pair.size(), 2);
	EXPECT_TRUE(same(pair[0], 1369610156));
	// The second element uses all 64 bits. Its top bit is set here, so it reads as a negative
	// integer.
	EXPECT_TRUE(same(pair[1], int64_t(-6782256374624304769)));
	// Still the first draw after the seed set above. Had either rand_seed call advanced the shared
	// generator, a later number of the sequence would come out.
	EXPECT_TRUE(same(call_builtin(F::FUNC_RANDI, {}).ret, 1369610156));

	// Array::shuffle draws from the same generator.
	call_builtin(F::FUNC_SEED, { seed });
	Array shuffled = ints({ 0, 1, 2, 3, 4, 5 });
	shuffled.shuffle();
	// The order depends on how many draws shuffle makes and how it uses them, so a change to its
	// algorithm changes this list.
	EXPECT_TRUE(same(shuffled, ints({ 3, 0, 4, 5, 1, 2 })));

	// Kept last because no fixed sequence can be expected after it; only the null result is
	// checked.
	EXPECT_TRUE(same(call_builtin(F::FUNC_RANDOMIZE, {}).ret, Variant()));
}

} // namespace
