/*
 * Checks the operators, ordering, geometry and interpolation of Vector2 and Vector3 with values
 * small enough to work out by hand. Exact comparison is used for numbers that floating point holds
 * without rounding, while results of roots and trigonometry are compared with a tolerance. The
 * ordering tests are tables in which each row exercises all four comparison operators.
 */
#include "math_test_util.h"

TEST(Vector2, Operators) {
	Vector2 a(3, -4);
	Vector2 b(2, 8);
	EXPECT_EQ(a + b, Vector2(5, 4));
	EXPECT_EQ(a - b, Vector2(1, -12));
	EXPECT_EQ(a * b, Vector2(6, -32));
	EXPECT_EQ(a / b, Vector2(1.5, -0.5));
	EXPECT_EQ(a * 2, Vector2(6, -8));
	EXPECT_EQ(2 * a, Vector2(6, -8));
	EXPECT_EQ(a / 2, Vector2(1.5, -2));
	EXPECT_EQ(-a, Vector2(-3, 4));
	EXPECT_TRUE(a != b);
	Vector2 c = a;
	c += b;
	c *= 2;
	EXPECT_EQ(c, Vector2(10, 8));
}

TEST(Vector2, OrderIsXThenY) {
	struct Case {
		Vector2 a, b; // operands
		bool less, less_equal; // a < b, a <= b
	};
	const Case cases[] = {
		{ Vector2(1, 9), Vector2(2, 0), true, true },
		{ Vector2(2, 0), Vector2(1, 9), false, false },
		{ Vector2(1, 2), Vector2(1, 3), true, true },
		{ Vector2(1, 3), Vector2(1, 2), false, false },
		{ Vector2(1, 2), Vector2(1, 2), false, true },
	};
	for (const Case &c : cases) {
		// Swapping the operands lets one row cover > and >= as well. The strict and loose results
		// differ only in the row with equal operands.
		EXPECT_EQ(c.a < c.b, c.less) << testing::PrintToString(c.a) << testing::PrintToString(c.b);
		EXPECT_EQ(c.a <= c.b, c.less_equal);
		EXPECT_EQ(c.b > c.a, c.less);
		EXPECT_EQ(c.b >= c.a, c.less_equal);
	}
}

TEST(Vector2, LengthsAndAngles) {
	Vector2 v(3, 4);
	EXPECT_FLOAT_EQ(v.length(), 5);
	EXPECT_FLOAT_EQ(v.length_squared(), 25);
	EXPECT_FLOAT_EQ(Vector2(1, 1).distance_to(Vector2(4, 5)), 5);
	EXPECT_FLOAT_EQ(Vector2(1, 1).distance_squared_to(Vector2(4, 5)), 25);
	EXPECT_APPROX(v.normalized(), Vector2(0.6, 0.8));
	EXPECT_TRUE(v.normalized().is_normalized());
	EXPECT_FALSE(v.is_normalized());
	// A zero vector has no direction and stays zero instead of being divided by its length.
	EXPECT_EQ(Vector2().normalized(), Vector2());
	EXPECT_FLOAT_EQ(Vector2(0, 1).angle(), Math_PI / 2);
	EXPECT_FLOAT_EQ(Vector2(1, 0).angle_to(Vector2(0, 1)), Math_PI / 2);
	EXPECT_FLOAT_EQ(Vector2(0, 1).angle_to(Vector2(1, 0)), -Math_PI / 2);
	// The angle is that of this vector minus the argument: (1, 1) - (0, 1) = (1, 0), which is 0.
	// The other order would give pi.
	EXPECT_FLOAT_EQ(Vector2(1, 1).angle_to_point(Vector2(0, 1)), 0);
	EXPECT_FLOAT_EQ(Vector2(4, 2).aspect(), 2);
	EXPECT_FLOAT_EQ(Vector2(1, 2).dot(Vector2(3, 4)), 11);
	EXPECT_FLOAT_EQ(Vector2(1, 2).cross(Vector2(3, 4)), -2);
}

TEST(Vector2, DerivedVectors) {
	EXPECT_APPROX(Vector2(1, 0).rotated(Math_PI / 2), Vector2(0, 1));
	EXPECT_EQ(Vector2(1, 2).tangent(), Vector2(2, -1));
	EXPECT_EQ(Vector2(-1.5, 2.5).abs(), Vector2(1.5, 2.5));
	EXPECT_EQ(Vector2(-1.5, 2.5).floor(), Vector2(-2, 2));
	EXPECT_EQ(Vector2(-1.5, 2.5).ceil(), Vector2(-1, 3));
	// Halves go away from zero, so -1.5 becomes -2 where rounding halves up would give -1.
	EXPECT_EQ(Vector2(-1.5, 2.5).round(), Vector2(-2, 3));
	// A step of 0 leaves that component unsnapped.
	EXPECT_APPROX(Vector2(7.3, 7.3).snapped(Vector2(0.5, 0)), Vector2(7.5, 7.3));
	// The limit applies to the length: 5 is cut to 2.5, which halves both components. A shorter
	// vector, as on the next line, is left alone.
	EXPECT_APPROX(Vector2(3, 4).clamped(2.5), Vector2(1.5, 2));
	EXPECT_EQ(Vector2(3, 4).clamped(10), Vector2(3, 4));

	// Against the floor with normal (0, -1) (y grows downwards).
	Vector2 motion(2, 3);
	Vector2 up(0, -1);
	// The dot product with up is -3. Slide removes that part once, (2, 3) - (0, 3), and bounce
	// removes it twice. Reflect is the negated bounce, so it keeps the part along the normal and
	// flips the rest.
	EXPECT_APPROX(motion.slide(up), Vector2(2, 0));
	EXPECT_APPROX(motion.bounce(up), Vector2(2, -3));
	EXPECT_APPROX(motion.reflect(up), Vector2(-2, 3));
	// The length of the target does not matter, only its direction.
	EXPECT_APPROX(Vector2(2, 3).project(Vector2(0, 5)), Vector2(0, 3));
}

TEST(Vector2, Interpolation) {
	Vector2 a(1, 0);
	Vector2 b(0, 2);
	EXPECT_APPROX(a.linear_interpolate(b, 0.5), Vector2(0.5, 1));
	EXPECT_APPROX(a.slerp(b, 0), a);
	EXPECT_APPROX(a.slerp(b, 1), b);
	// Halfway round the quarter turn, halfway between the lengths.
	EXPECT_APPROX(a.slerp(b, 0.5), Vector2(Math_SQRT12, Math_SQRT12) * 1.5);
	// A zero vector has no angle to turn from, so the result is the straight blend.
	EXPECT_APPROX(Vector2().slerp(b, 0.5), Vector2(0, 1));

	// The neighbours must not affect the curve at weights 0 and 1, so they are chosen off the line
	// from a to b.
	Vector2 pre(-1, 0);
	Vector2 post(3, 5);
	EXPECT_APPROX(a.cubic_interpolate(b, pre, post, 0), a);
	EXPECT_APPROX(a.cubic_interpolate(b, pre, post, 1), b);
	// Evenly spaced collinear points make the spline a straight line.
	EXPECT_APPROX(Vector2(1, 1).cubic_interpolate(Vector2(2, 2), Vector2(0, 0), Vector2(3, 3), 0.25), Vector2(1.25, 1.25));
}

TEST(Vector3, OperatorsAndOrder) {
	Vector3 a(1, -2, 3);
	Vector3 b(4, 5, -6);
	EXPECT_EQ(a + b, Vector3(5, 3, -3));
	EXPECT_EQ(a - b, Vector3(-3, -7, 9));
	EXPECT_EQ(a * b, Vector3(4, -10, -18));
	EXPECT_EQ(b / Vector3(2, 5, -3), Vector3(2, 1, 2));
	EXPECT_EQ(a * 2, Vector3(2, -4, 6));
	EXPECT_EQ(2 * a, Vector3(2, -4, 6));
	EXPECT_EQ(a / 2, Vector3(0.5, -1, 1.5));
	EXPECT_EQ(-a, Vector3(-1, 2, -3));

	struct Case {
		Vector3 a, b; // operands
		bool less, less_equal; // a < b, a <= b
	};
	// Later components are set against the expected order, as in (1, 2, 9) before (1, 3, 0), to
	// show that z counts only when x and y are equal.
	const Case cases[] = {
		{ Vector3(1, 9, 9), Vector3(2, 0, 0), true, true },
		{ Vector3(1, 2, 9), Vector3(1, 3, 0), true, true },
		{ Vector3(1, 2, 3), Vector3(1, 2, 4), true, true },
		{ Vector3(1, 2, 4), Vector3(1, 2, 3), false, false },
		{ Vector3(1, 2, 3), Vector3(1, 2, 3), false, true },
		{ Vector3(1, 3, 0), Vector3(1, 2, 9), false, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.a < c.b, c.less) << testing::PrintToString(c.a) << testing::PrintToString(c.b);
		EXPECT_EQ(c.a <= c.b, c.less_equal);
		EXPECT_EQ(c.b > c.a, c.less);
		EXPECT_EQ(c.b >= c.a, c.less_equal);
	}
}

TEST(Vector3, Methods) {
	Vector3 x(1, 0, 0);
	Vector3 y(0, 1, 0);
	Vector3 z(0, 0, 1);
	EXPECT_EQ(x.cross(y), z);
	EXPECT_EQ(y.cross(x), -z);
	EXPECT_FLOAT_EQ(Vector3(1, 2, 3).dot(Vector3(4, 5, 6)), 32);
	EXPECT_FLOAT_EQ(Vector3(2, 3, 6).length(), 7);
	EXPECT_FLOAT_EQ(x.angle_to(y), Math_PI / 2);
	EXPECT_FLOAT_EQ(x.angle_to(-x), Math_PI);
	EXPECT_EQ(Vector3().normalized(), Vector3());
	EXPECT_TRUE(Vector3(2, 3, 6).normalized().is_normalized());
	// This inverse is the reciprocal of each component, not the negated vector.
	EXPECT_EQ(Vector3(2, 4, -8).inverse(), Vector3(0.5, 0.25, -0.125));
	EXPECT_APPROX(x.rotated(y, Math_PI / 2), -z);
	// Both 1 and 3 lie halfway between multiples of 2 and go up, to 2 and 4. The step of 0 keeps
	// y.
	EXPECT_APPROX(Vector3(1, 2, 3).snapped(Vector3(2, 0, 2)), Vector3(2, 2, 4));
	EXPECT_APPROX(Vector3(1, -2, 3).slide(y), Vector3(1, 0, 3));
	EXPECT_APPROX(Vector3(1, -2, 3).bounce(y), Vector3(1, 2, 3));
	// Twice the part along y minus the vector: (0, -4, 0) - (1, -2, 3) = (-1, -2, -3).
	EXPECT_APPROX(Vector3(1, -2, 3).reflect(y), Vector3(-1, -2, -3));
	EXPECT_APPROX(Vector3(1, 2, 3).project(z), Vector3(0, 0, 3));

	struct AxisCase {
		Vector3 v; // input
		Vector3::Axis max, min; // expected axes
	};
	// On a tie the earlier axis wins: three equal components give x for both answers, and (1, 5,
	// 5) gives y as the largest.
	const AxisCase axis_cases[] = {
		{ Vector3(1, 2, 3), Vector3::AXIS_Z, Vector3::AXIS_X },
		{ Vector3(3, 2, 1), Vector3::AXIS_X, Vector3::AXIS_Z },
		{ Vector3(1, 3, 2), Vector3::AXIS_Y, Vector3::AXIS_X },
		{ Vector3(2, 2, 2), Vector3::AXIS_X, Vector3::AXIS_X },
		{ Vector3(1, 5, 5), Vector3::AXIS_Y, Vector3::AXIS_X },
	};
	for (const AxisCase &c : axis_cases) {
		EXPECT_EQ(c.v.max_axis(), c.max) << testing::PrintToString(c.v);
		EXPECT_EQ(c.v.min_axis(), c.min) << testing::PrintToString(c.v);
	}

	Basis outer = Vector3(1, 2, 3).outer(Vector3(4, 5, 6));
	// Each row is the argument times one component of the left vector, so the second row is 2 *
	// (4, 5, 6).
	EXPECT_EQ(outer, Basis(4, 5, 6, 8, 10, 12, 12, 15, 18));
	EXPECT_EQ(Vector3(1, 2, 3).to_diagonal_matrix(), Basis(1, 0, 0, 0, 2, 0, 0, 0, 3));
}

TEST(Vector3, Interpolation) {
	Vector3 a(1, 0, 0);
	Vector3 b(0, 0, 3);
	EXPECT_APPROX(a.slerp(b, 0), a);
	EXPECT_APPROX(a.slerp(b, 1), b);
	// The length is blended apart from the direction: (1 + 3) / 2 = 2.
	EXPECT_APPROX(a.slerp(b, 0.5), Vector3(Math_SQRT12, 0, Math_SQRT12) * 2);
	// Opposite vectors have no plane of rotation and blend straight.
	EXPECT_APPROX(a.slerp(-a, 0.25), Vector3(0.5, 0, 0));
	EXPECT_APPROX(a.linear_interpolate(b, 0.5), Vector3(0.5, 0, 1.5));
	Vector3 pre(-1, 1, 0);
	Vector3 post(2, 2, 5);
	EXPECT_APPROX(a.cubic_interpolate(b, pre, post, 0), a);
	EXPECT_APPROX(a.cubic_interpolate(b, pre, post, 1), b);
}
