#pragma once

// Scalar type and tolerances shared by the math types. Every component of a
// vector, rectangle, transform or colour is a 32-bit float; the constants are
// doubles so that they convert without loss into either precision.

#include <limits>

typedef float real_t;

// Absolute tolerance of the approximate comparisons.
constexpr double CMP_EPSILON = 0.00001;
// The tolerance for squared quantities.
constexpr double CMP_EPSILON2 = CMP_EPSILON * CMP_EPSILON;
// How far the squared length may stray from 1 for a vector still to count as normalized.
constexpr double UNIT_EPSILON = 0.001;

constexpr double Math_SQRT12 = 0.7071067811865475244008443621048490;
constexpr double Math_PI = 3.1415926535897932384626433833;
constexpr double Math_TAU = 6.2831853071795864769252867666;
constexpr double Math_INF = std::numeric_limits<double>::infinity();
constexpr double Math_NAN = std::numeric_limits<double>::quiet_NaN();

// Sides of a rectangle, in the order the grow and margin operations number them.
enum Margin {
	MARGIN_LEFT,
	MARGIN_TOP,
	MARGIN_RIGHT,
	MARGIN_BOTTOM,
};
