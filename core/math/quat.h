#pragma once

// A quaternion x i + y j + z k + w. Unit quaternions are rotations; the
// product a * b rotates by b first, then by a, like the matching matrices.
// Euler angles follow the YXZ convention of Basis.

#include "core/math/vector3.h"

struct Basis;

struct Quat {
	real_t x = 0; // i component
	real_t y = 0; // j component
	real_t z = 0; // k component
	real_t w = 1; // real part

	constexpr Quat() = default;
	constexpr Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w) :
			x(p_x), y(p_y), z(p_z), w(p_w) {}
	// A rotation of p_angle radians around the direction of p_axis (identity for a zero axis).
	Quat(const Vector3 &p_axis, real_t p_angle);
	// The rotation of the Euler angles p_euler.
	explicit Quat(const Vector3 &p_euler);
	// The rotation of a rotation matrix.
	explicit Quat(const Basis &p_basis);

	_FORCE_INLINE_ real_t dot(const Quat &p_q) const { return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w; }
	_FORCE_INLINE_ real_t length_squared() const { return dot(*this); }
	real_t length() const;
	// Scales to length 1; the zero quaternion stays zero.
	void normalize();
	Quat normalized() const;
	bool is_normalized() const;
	// The conjugate, which is the inverse of a unit quaternion.
	Quat inverse() const { return Quat(-x, -y, -z, w); }

	void set_axis_angle(const Vector3 &p_axis, real_t p_angle);
	void set_euler(const Vector3 &p_euler);
	Vector3 get_euler() const;

	// Rotates p_v (for a unit quaternion).
	Vector3 xform(const Vector3 &p_v) const;

	// Spherical interpolation along the shorter arc.
	Quat slerp(const Quat &p_to, real_t p_weight) const;
	// Spherical interpolation without flipping to the shorter arc.
	Quat slerpni(const Quat &p_to, real_t p_weight) const;
	// A smooth spline through this rotation and p_b, shaped by the two outer ones.
	Quat cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const;

	bool is_equal_approx(const Quat &p_q) const;

	constexpr Quat operator+(const Quat &p_q) const { return Quat(x + p_q.x, y + p_q.y, z + p_q.z, w + p_q.w); }
	constexpr Quat operator-(const Quat &p_q) const { return Quat(x - p_q.x, y - p_q.y, z - p_q.z, w - p_q.w); }
	constexpr Quat operator*(real_t p_s) const { return Quat(x * p_s, y * p_s, z * p_s, w * p_s); }
	constexpr Quat operator/(real_t p_s) const { return Quat(x / p_s, y / p_s, z / p_s, w / p_s); }
	constexpr Quat operator-() const { return Quat(-x, -y, -z, -w); }
	// The Hamilton product.
	constexpr Quat operator*(const Quat &p_q) const {
		return Quat(w * p_q.x + x * p_q.w + y * p_q.z - z * p_q.y,
				w * p_q.y + y * p_q.w + z * p_q.x - x * p_q.z,
				w * p_q.z + z * p_q.w + x * p_q.y - y * p_q.x,
				w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
	}
	Quat &operator+=(const Quat &p_q) { return *this = *this + p_q; }
	Quat &operator-=(const Quat &p_q) { return *this = *this - p_q; }
	Quat &operator*=(const Quat &p_q) { return *this = *this * p_q; }
	Quat &operator*=(real_t p_s) { return *this = *this * p_s; }
	Quat &operator/=(real_t p_s) { return *this = *this / p_s; }

	constexpr bool operator==(const Quat &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	constexpr bool operator!=(const Quat &p_q) const { return !(*this == p_q); }
};
