/*
 * Connects the math types to GoogleTest. The PrintTo overloads are in the global namespace beside
 * the types, where argument-dependent lookup finds them. EXPECT_APPROX hands the source text and
 * the values to approx_equal, whose failure message reaches the same printers through
 * PrintToString.
 */
#pragma once

// Printers so that failed expectations show math values, and a check for
// approximate equality through each type's is_equal_approx.

#include "core/math/color.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const Vector2 &p_v, std::ostream *r_os) {
	*r_os << "(" << p_v.x << ", " << p_v.y << ")";
}
inline void PrintTo(const Vector3 &p_v, std::ostream *r_os) {
	*r_os << "(" << p_v.x << ", " << p_v.y << ", " << p_v.z << ")";
}
inline void PrintTo(const Rect2 &p_r, std::ostream *r_os) {
	PrintTo(p_r.position, r_os);
	*r_os << " size ";
	PrintTo(p_r.size, r_os);
}
inline void PrintTo(const AABB &p_b, std::ostream *r_os) {
	PrintTo(p_b.position, r_os);
	*r_os << " size ";
	PrintTo(p_b.size, r_os);
}
inline void PrintTo(const Plane &p_p, std::ostream *r_os) {
	PrintTo(p_p.normal, r_os);
	*r_os << " d " << p_p.d;
}
inline void PrintTo(const Quat &p_q, std::ostream *r_os) {
	*r_os << "(" << p_q.x << ", " << p_q.y << ", " << p_q.z << ", " << p_q.w << ")";
}
inline void PrintTo(const Basis &p_b, std::ostream *r_os) {
	// The elements of a Basis are its rows, not its axes.
	for (int i = 0; i < 3; i++) {
		PrintTo(p_b.elements[i], r_os);
	}
}
inline void PrintTo(const Transform2D &p_t, std::ostream *r_os) {
	// Here the elements are columns: the x axis, the y axis and then the origin.
	for (int i = 0; i < 3; i++) {
		PrintTo(p_t.elements[i], r_os);
	}
}
inline void PrintTo(const Transform &p_t, std::ostream *r_os) {
	PrintTo(p_t.basis, r_os);
	*r_os << " origin ";
	PrintTo(p_t.origin, r_os);
}
inline void PrintTo(const Color &p_c, std::ostream *r_os) {
	*r_os << "(" << p_c.r << ", " << p_c.g << ", " << p_c.b << ", " << p_c.a << ")";
}

// Both values must have the same type T, so a mixed pair fails to compile instead of being
// converted.
template <typename T>
testing::AssertionResult approx_equal(const char *p_a_expr, const char *p_b_expr, const T &p_a, const T &p_b) {
	if (p_a.is_equal_approx(p_b)) {
		return testing::AssertionSuccess();
	}
	return testing::AssertionFailure() << p_a_expr << " is " << testing::PrintToString(p_a) << ", " << p_b_expr << " is " << testing::PrintToString(p_b);
}

#define EXPECT_APPROX(m_a, m_b) EXPECT_PRED_FORMAT2(approx_equal, m_a, m_b)

// Runs p_action and returns what it wrote to standard error.
template <typename F>
std::string captured_stderr(F p_action) {
	// GoogleTest allows one stderr capture at a time, so p_action must not start another.
	// GetCapturedStderr ends the capture and returns the text.
	testing::internal::CaptureStderr();
	p_action();
	return testing::internal::GetCapturedStderr();
}
