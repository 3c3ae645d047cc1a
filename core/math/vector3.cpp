/*
 * Implements the longer 3D vector operations, including the ones that produce a Basis. Rotation is
 * delegated to a Basis built from an axis and an angle, and slerp reaches it through rotated.
 * Slide, reflect and bounce rely on a unit normal and do not normalize it.
 */
#include "core/math/vector3.h"

#include "core/math/basis.h"

real_t Vector3::length() const {
	return Math::sqrt(x * x + y * y + z * z);
}

real_t Vector3::distance_to(const Vector3 &p_to) const {
	return (p_to - *this).length();
}

real_t Vector3::distance_squared_to(const Vector3 &p_to) const {
	return (p_to - *this).length_squared();
}

void Vector3::normalize() {
	real_t l = length_squared();
	if (l != 0) {
		l = Math::sqrt(l);
		x /= l;
		y /= l;
		z /= l;
	}
}

Vector3 Vector3::normalized() const {
	Vector3 v = *this;
	v.normalize();
	return v;
}

bool Vector3::is_normalized() const {
	return Math::is_equal_approx(length_squared(), real_t(1), real_t(UNIT_EPSILON));
}

real_t Vector3::angle_to(const Vector3 &p_to) const {
	// The length of the cross product is never negative, which keeps the angle in [0, pi]; atan2
	// also stays accurate for nearly parallel vectors, where acos does not.
	return Math::atan2(cross(p_to).length(), dot(p_to));
}

Vector3::Axis Vector3::max_axis() const {
	if (x >= y) {
		// The strict comparison lets z win only when it is larger, so (2, 1, 2) gives AXIS_X.
		return z > x ? AXIS_Z : AXIS_X;
	}
	return z > y ? AXIS_Z : AXIS_Y;
}

Vector3::Axis Vector3::min_axis() const {
	if (x <= y) {
		return z < x ? AXIS_Z : AXIS_X;
	}
	return z < y ? AXIS_Z : AXIS_Y;
}

Vector3 Vector3::snapped(const Vector3 &p_step) const {
	return Vector3(Math::stepify(x, p_step.x), Math::stepify(y, p_step.y), Math::stepify(z, p_step.z));
}

Vector3 Vector3::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return Basis(p_axis, p_phi).xform(*this);
}

Vector3 Vector3::project(const Vector3 &p_to) const {
	// Dividing by the squared length lets p_to have any length except zero.
	return p_to * (dot(p_to) / p_to.length_squared());
}

Vector3 Vector3::slide(const Vector3 &p_normal) const {
	return *this - p_normal * dot(p_normal);
}

Vector3 Vector3::reflect(const Vector3 &p_normal) const {
	return p_normal * (2 * dot(p_normal)) - *this;
}

Vector3 Vector3::bounce(const Vector3 &p_normal) const {
	return -reflect(p_normal);
}

Vector3 Vector3::linear_interpolate(const Vector3 &p_to, real_t p_weight) const {
	return *this + (p_to - *this) * p_weight;
}

Vector3 Vector3::slerp(const Vector3 &p_to, real_t p_weight) const {
	real_t from_length = length();
	// Perpendicular to both vectors, so turning around it by the angle between them carries this
	// direction onto p_to's.
	Vector3 axis = cross(p_to);
	if (from_length == 0 || p_to.length_squared() == 0 || axis.length_squared() == 0) {
		// No plane of rotation: parallel, opposite or zero vectors.
		return linear_interpolate(p_to, p_weight);
	}
	real_t blended = Math::lerp(from_length, p_to.length(), p_weight);
	// The rotation keeps from_length, so the factor brings the result to the blended length. From
	// (1, 0, 0) to (0, 3, 0) at weight 0.5 this turns 45 degrees and doubles the length, giving
	// about (1.41, 1.41, 0).
	return rotated(axis.normalized(), angle_to(p_to) * p_weight) * (blended / from_length);
}

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const {
	const Vector3 &p0 = p_pre_a;
	const Vector3 &p1 = *this;
	const Vector3 &p2 = p_b;
	const Vector3 &p3 = p_post_b;
	real_t t = p_weight;
	real_t t2 = t * t;
	real_t t3 = t2 * t;
	// The same polynomial as in Vector2: weight 0 gives p1 and weight 1 gives p2.
	return ((p1 * 2) + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
}

Basis Vector3::outer(const Vector3 &p_b) const {
	// Row i is p_b times component i, so entry (i, j) is this[i] * p_b[j].
	return Basis::from_rows(p_b * x, p_b * y, p_b * z);
}

Basis Vector3::to_diagonal_matrix() const {
	return Basis(x, 0, 0, 0, y, 0, 0, 0, z);
}

bool Vector3::is_equal_approx(const Vector3 &p_other) const {
	return Math::is_equal_approx(x, p_other.x) && Math::is_equal_approx(y, p_other.y) && Math::is_equal_approx(z, p_other.z);
}
