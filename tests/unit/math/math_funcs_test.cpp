/*
 * Checks the scalar functions of Math, largely by looping over tables whose rows hold the inputs
 * and the expected result. The inputs are streamed into the failure message, so a broken row can
 * be told from its neighbours. Error paths run under captured_stderr, which lets a test check both
 * the fallback value and the logged text.
 */
#include "core/math/math_funcs.h"

#include "math_test_util.h"

#include <cstdint>
#include <limits>

namespace {

struct Binary {
	double a; // first argument
	double b; // second argument
	double expected; // result
};

} // namespace

TEST(MathFuncs, RoundHalvesAwayFromZeroExactly) {
	const double cases[][2] = {
		{ 2.5, 3 },
		{ -2.5, -3 },
		{ 0.5, 1 },
		{ -0.5, -1 },
		{ 1.4, 1 },
		{ -1.4, -1 },
		// floor(x + 0.5) would give 1 here and 2^52 + 2 below.
		{ 0.49999999999999994, 0 },
		{ 4503599627370497.0, 4503599627370497.0 },
	};
	// Both exact rows catch rounding in the sum x + 0.5: just below 0.5 it becomes 1.0, and at
	// 2^52 + 1, where doubles are 1 apart, the tie goes to the even neighbour.
	for (const auto &c : cases) {
		EXPECT_EQ(Math::round(c[0]), c[1]) << c[0];
	}
	EXPECT_EQ(Math::round(-2.5f), -3.0f);
}

TEST(MathFuncs, StepifyAndDecimals) {
	const Binary stepify_cases[] = {
		{ 7.3, 0.5, 7.5 },
		{ 7.3, 0, 7.3 },
		{ 7.2, 0.5, 7.0 },
		{ -7.3, 0.5, -7.5 },
		{ 12, 5, 10 },
	};
	// The nearest multiple wins: 12 / 5 is 2.4, so two steps give 10. A step of 0 leaves the value
	// alone.
	for (const Binary &c : stepify_cases) {
		EXPECT_DOUBLE_EQ(Math::stepify(c.a, c.b), c.expected) << c.a << " by " << c.b;
	}
	EXPECT_FLOAT_EQ(Math::stepify(7.3f, 0.5f), 7.5f);

	const double decimal_cases[][2] = {
		{ 0.1, 1 },
		{ 0.25, 1 },
		{ 0.01, 2 },
		{ 0.001, 3 },
		{ 1.0, 0 },
		{ 2.5, 1 },
		{ -0.05, 2 },
		{ 0, 0 },
		{ 1e20, 0 },
		{ Math_INF, 0 },
		{ Math_NAN, 0 },
	};
	// The count stops at the first non-zero decimal, so 0.25 gives 1 and not 2. Whole numbers,
	// infinity and NaN give 0.
	for (const auto &c : decimal_cases) {
		EXPECT_EQ(Math::step_decimals(c[0]), int(c[1])) << c[0];
	}
}

TEST(MathFuncs, Wrapping) {
	const int32_t wrapi_cases[][4] = {
		{ -1, 0, 5, 4 },
		{ 7, 0, 5, 2 },
		{ 5, 0, 5, 0 },
		{ 3, 2, 4, 3 },
		{ -6, -5, 5, 4 },
		{ 9, 5, 5, 5 }, // empty range
		{ INT32_MIN, 0, INT32_MAX, INT32_MAX - 1 },
		{ INT32_MAX, INT32_MIN, 0, -1 },
	};
	// The upper bound is exclusive, so 5 in [0, 5) wraps to 0. In the last row the range is 2^31
	// wide, which a 32-bit int cannot hold.
	for (const auto &c : wrapi_cases) {
		EXPECT_EQ(Math::wrapi(c[0], c[1], c[2]), c[3]) << c[0] << " in [" << c[1] << ", " << c[2] << ")";
	}

	struct WrapF {
		double value, min, max, expected; // arguments and result
	};
	const WrapF wrapf_cases[] = {
		{ 5.5, 0, 5, 0.5 },
		{ -0.5, 0, 5, 4.5 },
		{ 2, 0, 5, 2 },
		{ 370, -180, 180, 10 },
		{ 1, 2, 2, 2 }, // empty range
	};
	for (const WrapF &c : wrapf_cases) {
		EXPECT_DOUBLE_EQ(Math::wrapf(c.value, c.min, c.max), c.expected) << c.value;
	}
	EXPECT_FLOAT_EQ(Math::wrapf(5.5f, 0.0f, 5.0f), 0.5f);
}

TEST(MathFuncs, Ease) {
	const Binary cases[] = {
		{ 0.5, 2, 0.25 },
		{ 0.5, 1, 0.5 },
		{ 0.5, 0.5, 0.75 },
		{ 0.25, -2, 0.125 },
		{ 0.75, -2, 0.875 },
		{ 0.3, 0, 0 },
		{ 2, 2, 1 }, // clamped
		{ -1, 2, 0 },
	};
	// An exponent between 0 and 1 eases out: 1 - (1 - 0.5)^(1 / 0.5) is 0.75. A negative one eases
	// in and out, so 0.25 with -2 gives 0.5^2 / 2 = 0.125.
	for (const Binary &c : cases) {
		EXPECT_DOUBLE_EQ(Math::ease(c.a, c.b), c.expected) << c.a << ", " << c.b;
	}
}

TEST(MathFuncs, Remainders) {
	const Binary fposmod_cases[] = {
		{ -1, 3, 2 },
		{ 1, -3, -2 },
		{ 5.5, 2, 1.5 },
		{ -5.5, 2, 0.5 },
		{ 6, 3, 0 },
	};
	for (const Binary &c : fposmod_cases) {
		EXPECT_DOUBLE_EQ(Math::fposmod(c.a, c.b), c.expected) << c.a << " mod " << c.b;
	}
	// Unlike fposmod, which follows the divisor's sign, fmod keeps the sign of the dividend.
	EXPECT_DOUBLE_EQ(Math::fmod(-7.0, 3.0), -1.0);

	const int64_t posmod_cases[][3] = {
		{ -7, 3, 2 },
		{ 7, -3, -2 },
		{ 7, 3, 1 },
		{ INT64_MIN, -1, 0 },
	};
	// The INT64_MIN by -1 row needs special care, because the quotient 2^63 overflows and makes a
	// plain % undefined.
	for (const auto &c : posmod_cases) {
		EXPECT_EQ(Math::posmod(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
	}
	std::string err = captured_stderr([] { EXPECT_EQ(Math::posmod(5, 0), 0); });
	EXPECT_NE(err.find("Condition ' p_y == 0 ' is true. returned: 0"), std::string::npos) << err;
}

TEST(MathFuncs, LargerPrime) {
	const uint32_t cases[][2] = {
		{ 0, 5 },
		{ 4, 5 },
		{ 5, 13 },
		{ 12, 13 },
		{ 13, 23 },
		{ 4096, 6151 },
		{ 1610612740, 1610612741 },
	};
	// Results are strictly larger than the input but come from a sparse list: 5 gives 13, skipping
	// 7 and 11.
	for (const auto &c : cases) {
		EXPECT_EQ(Math::larger_prime(c[0]), c[1]) << c[0];
	}
	std::string err = captured_stderr([] { EXPECT_EQ(Math::larger_prime(1610612741), 0u); });
	EXPECT_NE(err.find("Condition ' primes[idx] == 0 ' is true. returned: 0"), std::string::npos) << err;
}

TEST(MathFuncs, SmallHelpers) {
	EXPECT_EQ(Math::nearest_po2(0), 0u);
	EXPECT_EQ(Math::nearest_po2(1), 1u);
	EXPECT_EQ(Math::nearest_po2(5), 8u);
	EXPECT_EQ(Math::nearest_po2(1024), 1024u);

	EXPECT_DOUBLE_EQ(Math::dectime(5, 1, 2), 3);
	EXPECT_DOUBLE_EQ(Math::dectime(-5, 1, 2), -3);
	// The step of 2 would cross zero, so the result stops there.
	EXPECT_DOUBLE_EQ(Math::dectime(1, 1, 2), 0);

	EXPECT_DOUBLE_EQ(Math::lerp(0.0, 10.0, 0.25), 2.5);
	EXPECT_DOUBLE_EQ(Math::inverse_lerp(10.0, 20.0, 15.0), 0.5);
	EXPECT_DOUBLE_EQ(Math::range_lerp(5.0, 0.0, 10.0, 100.0, 200.0), 150.0);
	EXPECT_DOUBLE_EQ(Math::deg2rad(180.0), Math_PI);
	EXPECT_DOUBLE_EQ(Math::rad2deg(Math_PI), 180.0);
	EXPECT_NEAR(Math::linear2db(0.5), -6.0206, 1e-4);
	EXPECT_NEAR(Math::db2linear(Math::linear2db(0.3)), 0.3, 1e-12);

	EXPECT_EQ(Math::sign(-0.0), 0.0);
	EXPECT_EQ(Math::sign(Math_NAN), 0.0);
	EXPECT_EQ(Math::sign(int64_t(-4)), -1);
	EXPECT_EQ(Math::abs(int64_t(-3)), 3);
	// The positive counterpart does not fit in 64 bits, so the value comes back unchanged.
	EXPECT_EQ(Math::abs(INT64_MIN), INT64_MIN);
	EXPECT_EQ(Math::clamp(5, 0, 3), 3);
	EXPECT_EQ(Math::clamp(-1.0, 0.0, 3.0), 0.0);
	EXPECT_EQ(Math::clamp(5, 3, 0), 0); // reversed range
	EXPECT_TRUE(Math::is_inf(-Math_INF));
	EXPECT_TRUE(Math::is_nan(float(Math_NAN)));
}

TEST(MathFuncs, ApproximateEquality) {
	// The tolerance grows with the first value and never drops below CMP_EPSILON.
	EXPECT_TRUE(Math::is_equal_approx(1e6, 1e6 + 5));
	// A relative tolerance of 0.00001 allows a difference of 10 at 1e6, so 5 passes and 20 fails.
	EXPECT_FALSE(Math::is_equal_approx(1e6, 1e6 + 20));
	EXPECT_TRUE(Math::is_equal_approx(0.0, 0.000009));
	EXPECT_FALSE(Math::is_equal_approx(1.0, 1.00002));
	EXPECT_TRUE(Math::is_equal_approx(1.0f, 1.000005f));
	EXPECT_TRUE(Math::is_equal_approx(1.0, 1.05, 0.1));
	EXPECT_FALSE(Math::is_equal_approx(1.0, 1.2, 0.1));
	// Infinity minus infinity is NaN, so a check on the difference alone would fail here.
	EXPECT_TRUE(Math::is_equal_approx(Math_INF, Math_INF));
	EXPECT_TRUE(Math::is_zero_approx(-0.000009));
	EXPECT_FALSE(Math::is_zero_approx(0.00002f));
}
