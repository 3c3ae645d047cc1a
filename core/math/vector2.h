#pragma once

// A 2D vector of 32-bit floats. Also stands for sizes and points.

#include "core/math/math_funcs.h"

struct Vector2 {
	enum Axis {
		AXIS_X,
		AXIS_Y,
	};

	real_t x = 0; // horizontal component
	real_t y = 0; // vertical component (grows downwards on screen)

	constexpr Vector2() = default;
	constexpr Vector2(real_t p_x, real_t p_y) :
			x(p_x), y(p_y) {}

	// Component 0 is x, any other index y.
	_FORCE_INLINE_ real_t &operator[](int p_idx) { return p_idx ? y : x; }
	_FORCE_INLINE_ const real_t &operator[](int p_idx) const { return p_idx ? y : x; }

	_FORCE_INLINE_ real_t dot(const Vector2 &p_other) const { return x * p_other.x + y * p_other.y; }
	// The z component of the 3D cross product.
	_FORCE_INLINE_ real_t cross(const Vector2 &p_other) const { return x * p_other.y - y * p_other.x; }
	_FORCE_INLINE_ real_t length_squared() const { return x * x + y * y; }
	real_t length() const;
	real_t distance_to(const Vector2 &p_to) const;
	real_t distance_squared_to(const Vector2 &p_to) const;

	// Scales to length 1; the zero vector stays zero.
	void normalize();
	Vector2 normalized() const;
	bool is_normalized() const;

	// The angle from the positive x axis, in (-pi, pi].
	real_t angle() const;
	// The signed angle that rotates this direction onto p_to's.
	real_t angle_to(const Vector2 &p_to) const;
	// The angle of the line from p_to to this point.
	real_t angle_to_point(const Vector2 &p_to) const;
	// Width over height.
	real_t aspect() const { return x / y; }

	Vector2 abs() const { return Vector2(Math::abs(x), Math::abs(y)); }
	Vector2 floor() const { return Vector2(Math::floor(x), Math::floor(y)); }
	Vector2 ceil() const { return Vector2(Math::ceil(x), Math::ceil(y)); }
	Vector2 round() const { return Vector2(Math::round(x), Math::round(y)); }
	// Each component rounded to a multiple of the matching component of p_step.
	Vector2 snapped(const Vector2 &p_step) const;
	// Shortened to p_length when longer; the direction is kept.
	Vector2 clamped(real_t p_length) const;
	Vector2 rotated(real_t p_phi) const;
	// Perpendicular, turned a quarter clockwise in screen space: (y, -x).
	Vector2 tangent() const { return Vector2(y, -x); }

	// The part of this vector along p_to.
	Vector2 project(const Vector2 &p_to) const;
	// The part of this vector along the surface with unit normal p_normal.
	Vector2 slide(const Vector2 &p_normal) const;
	// Mirrored across the line along the unit vector p_normal.
	Vector2 reflect(const Vector2 &p_normal) const;
	// Bounced off the surface with unit normal p_normal.
	Vector2 bounce(const Vector2 &p_normal) const;

	Vector2 linear_interpolate(const Vector2 &p_to, real_t p_weight) const;
	// Rotates towards p_to by the fraction p_weight of the angle between them,
	// blending the lengths linearly.
	Vector2 slerp(const Vector2 &p_to, real_t p_weight) const;
	// Catmull-Rom spline between this point and p_b.
	Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const;

	bool is_equal_approx(const Vector2 &p_other) const;

	constexpr Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	constexpr Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	constexpr Vector2 operator*(const Vector2 &p_v) const { return Vector2(x * p_v.x, y * p_v.y); }
	constexpr Vector2 operator/(const Vector2 &p_v) const { return Vector2(x / p_v.x, y / p_v.y); }
	constexpr Vector2 operator*(real_t p_s) const { return Vector2(x * p_s, y * p_s); }
	constexpr Vector2 operator/(real_t p_s) const { return Vector2(x / p_s, y / p_s); }
	constexpr Vector2 operator-() const { return Vector2(-x, -y); }
	Vector2 &operator+=(const Vector2 &p_v) { return *this = *this + p_v; }
	Vector2 &operator-=(const Vector2 &p_v) { return *this = *this - p_v; }
	Vector2 &operator*=(const Vector2 &p_v) { return *this = *this * p_v; }
	Vector2 &operator/=(const Vector2 &p_v) { return *this = *this / p_v; }
	Vector2 &operator*=(real_t p_s) { return *this = *this * p_s; }
	Vector2 &operator/=(real_t p_s) { return *this = *this / p_s; }

	constexpr bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	constexpr bool operator!=(const Vector2 &p_v) const { return !(*this == p_v); }
	// Ordered by x, then by y.
	constexpr bool operator<(const Vector2 &p_v) const { return x == p_v.x ? y < p_v.y : x < p_v.x; }
	constexpr bool operator<=(const Vector2 &p_v) const { return x == p_v.x ? y <= p_v.y : x < p_v.x; }
	constexpr bool operator>(const Vector2 &p_v) const { return p_v < *this; }
	constexpr bool operator>=(const Vector2 &p_v) const { return p_v <= *this; }
};

constexpr Vector2 operator*(real_t p_s, const Vector2 &p_v) {
	return p_v * p_s;
}

typedef Vector2 Size2;
typedef Vector2 Point2;
