#pragma once

// A 3D vector of 32-bit floats.

#include "core/math/math_funcs.h"

struct Basis;

struct Vector3 {
	enum Axis {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	real_t x = 0; // first component
	real_t y = 0; // second component (up)
	real_t z = 0; // third component (towards the viewer)

	constexpr Vector3() = default;
	constexpr Vector3(real_t p_x, real_t p_y, real_t p_z) :
			x(p_x), y(p_y), z(p_z) {}

	// Component 0 is x, 1 is y, any other index z.
	_FORCE_INLINE_ real_t &operator[](int p_axis) { return p_axis == 0 ? x : (p_axis == 1 ? y : z); }
	_FORCE_INLINE_ const real_t &operator[](int p_axis) const { return p_axis == 0 ? x : (p_axis == 1 ? y : z); }

	_FORCE_INLINE_ real_t dot(const Vector3 &p_b) const { return x * p_b.x + y * p_b.y + z * p_b.z; }
	_FORCE_INLINE_ Vector3 cross(const Vector3 &p_b) const {
		return Vector3(y * p_b.z - z * p_b.y, z * p_b.x - x * p_b.z, x * p_b.y - y * p_b.x);
	}
	_FORCE_INLINE_ real_t length_squared() const { return x * x + y * y + z * z; }
	real_t length() const;
	real_t distance_to(const Vector3 &p_to) const;
	real_t distance_squared_to(const Vector3 &p_to) const;

	// Scales to length 1; the zero vector stays zero.
	void normalize();
	Vector3 normalized() const;
	bool is_normalized() const;

	// The unsigned angle between the two directions, in [0, pi].
	real_t angle_to(const Vector3 &p_to) const;
	// The axis of the largest (smallest) component; ties go to the earlier axis.
	Axis max_axis() const;
	Axis min_axis() const;

	Vector3 abs() const { return Vector3(Math::abs(x), Math::abs(y), Math::abs(z)); }
	Vector3 floor() const { return Vector3(Math::floor(x), Math::floor(y), Math::floor(z)); }
	Vector3 ceil() const { return Vector3(Math::ceil(x), Math::ceil(y), Math::ceil(z)); }
	Vector3 round() const { return Vector3(Math::round(x), Math::round(y), Math::round(z)); }
	// The component-wise reciprocal.
	Vector3 inverse() const { return Vector3(1 / x, 1 / y, 1 / z); }
	// Each component rounded to a multiple of the matching component of p_step.
	Vector3 snapped(const Vector3 &p_step) const;
	// Rotated by p_phi radians around p_axis (right-handed).
	Vector3 rotated(const Vector3 &p_axis, real_t p_phi) const;

	// The part of this vector along p_to.
	Vector3 project(const Vector3 &p_to) const;
	// The part of this vector along the plane with unit normal p_normal.
	Vector3 slide(const Vector3 &p_normal) const;
	// Mirrored across the line along the unit vector p_normal.
	Vector3 reflect(const Vector3 &p_normal) const;
	// Bounced off the plane with unit normal p_normal.
	Vector3 bounce(const Vector3 &p_normal) const;

	Vector3 linear_interpolate(const Vector3 &p_to, real_t p_weight) const;
	// Rotates towards p_to by the fraction p_weight of the angle between them,
	// blending the lengths linearly.
	Vector3 slerp(const Vector3 &p_to, real_t p_weight) const;
	// Catmull-Rom spline between this point and p_b.
	Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const;

	// The matrix whose row i is this vector's component i times p_b.
	Basis outer(const Vector3 &p_b) const;
	// The matrix with this vector on its diagonal.
	Basis to_diagonal_matrix() const;

	bool is_equal_approx(const Vector3 &p_other) const;

	constexpr Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	constexpr Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	constexpr Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	constexpr Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	constexpr Vector3 operator*(real_t p_s) const { return Vector3(x * p_s, y * p_s, z * p_s); }
	constexpr Vector3 operator/(real_t p_s) const { return Vector3(x / p_s, y / p_s, z / p_s); }
	constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
	Vector3 &operator+=(const Vector3 &p_v) { return *this = *this + p_v; }
	Vector3 &operator-=(const Vector3 &p_v) { return *this = *this - p_v; }
	Vector3 &operator*=(const Vector3 &p_v) { return *this = *this * p_v; }
	Vector3 &operator/=(const Vector3 &p_v) { return *this = *this / p_v; }
	Vector3 &operator*=(real_t p_s) { return *this = *this * p_s; }
	Vector3 &operator/=(real_t p_s) { return *this = *this / p_s; }

	constexpr bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	constexpr bool operator!=(const Vector3 &p_v) const { return !(*this == p_v); }
	// Ordered by x, then y, then z.
	constexpr bool operator<(const Vector3 &p_v) const {
		if (x != p_v.x) {
			return x < p_v.x;
		}
		return y == p_v.y ? z < p_v.z : y < p_v.y;
	}
	constexpr bool operator<=(const Vector3 &p_v) const {
		if (x != p_v.x) {
			return x < p_v.x;
		}
		return y == p_v.y ? z <= p_v.z : y < p_v.y;
	}
	constexpr bool operator>(const Vector3 &p_v) const { return p_v < *this; }
	constexpr bool operator>=(const Vector3 &p_v) const { return p_v <= *this; }
};

constexpr Vector3 operator*(real_t p_s, const Vector3 &p_v) {
	return p_v * p_s;
}
