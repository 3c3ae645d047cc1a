/*
 * Converts rotations between quaternions, axis and angle, Euler angles and Basis, and interpolates
 * between them. The axis-angle and Euler constructors go through the setters, and get_euler goes
 * through Basis. cubic_slerp blends the results of slerp and slerpni, which weight their two ends
 * by sines of the angle between them.
 */
#include "core/math/quat.h"

#include "core/math/basis.h"

Quat::Quat(const Vector3 &p_axis, real_t p_angle) {
	set_axis_angle(p_axis, p_angle);
}

Quat::Quat(const Vector3 &p_euler) {
	set_euler(p_euler);
}

Quat::Quat(const Basis &p_basis) {
	*this = p_basis.get_quat();
}

real_t Quat::length() const {
	return Math::sqrt(length_squared());
}

void Quat::normalize() {
	real_t l = length();
	if (l != 0) {
		*this /= l;
	}
}

Quat Quat::normalized() const {
	Quat q = *this;
	q.normalize();
	return q;
}

bool Quat::is_normalized() const {
	return Math::is_equal_approx(length_squared(), real_t(1), real_t(UNIT_EPSILON));
}

void Quat::set_axis_angle(const Vector3 &p_axis, real_t p_angle) {
	real_t length = p_axis.length();
	if (length == 0) {
		*this = Quat();
		return;
	}
	// Half the angle, because xform applies the quaternion from both sides. Dividing by the length
	// lets the axis have any non-zero size: axis (0, 2, 0) with angle pi gives (0, 1, 0, 0).
	real_t s = Math::sin(p_angle * real_t(0.5)) / length;
	*this = Quat(p_axis.x * s, p_axis.y * s, p_axis.z * s, Math::cos(p_angle * real_t(0.5)));
}

// The rightmost factor acts first: z, then x, then y.
void Quat::set_euler(const Vector3 &p_euler) {
	*this = Quat(Vector3(0, 1, 0), p_euler.y) * Quat(Vector3(1, 0, 0), p_euler.x) * Quat(Vector3(0, 0, 1), p_euler.z);
}

Vector3 Quat::get_euler() const {
	return Basis(*this).get_euler();
}

Vector3 Quat::xform(const Vector3 &p_v) const {
	// v + 2w (u x v) + 2 u x (u x v), with u the vector part.
	Vector3 u(x, y, z);
	Vector3 uv = u.cross(p_v);
	return p_v + (uv * w + u.cross(uv)) * 2;
}

Quat Quat::slerp(const Quat &p_to, real_t p_weight) const {
	real_t cosom = dot(p_to);
	Quat to = p_to;
	// q and -q are the same rotation, so negating the target when the dot product is negative
	// picks the shorter arc.
	if (cosom < 0) {
		cosom = -cosom;
		to = -p_to;
	}
	real_t scale0 = 1 - p_weight;
	real_t scale1 = p_weight;
	// For nearly equal rotations sinom approaches zero, so the plain linear weights are kept
	// instead of dividing by it.
	if (1 - cosom > real_t(CMP_EPSILON)) {
		real_t omega = Math::acos(cosom);
		real_t sinom = Math::sin(omega);
		scale0 = Math::sin((1 - p_weight) * omega) / sinom;
		scale1 = Math::sin(p_weight * omega) / sinom;
	}
	return *this * scale0 + to * scale1;
}

Quat Quat::slerpni(const Quat &p_to, real_t p_weight) const {
	real_t d = dot(p_to);
	// sin(theta) nearly vanishes for equal or opposite quaternions; the result is then this one,
	// whatever the weight.
	if (Math::abs(d) > real_t(0.9999)) {
		return *this;
	}
	real_t theta = Math::acos(d);
	real_t sin_t = 1 / Math::sin(theta);
	real_t new_factor = Math::sin(p_weight * theta) * sin_t;
	real_t inv_factor = Math::sin((1 - p_weight) * theta) * sin_t;
	return *this * inv_factor + p_to * new_factor;
}

Quat Quat::cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const {
	// Zero at both ends and 0.5 at the middle, so the outer rotations bend the curve without
	// moving its end points.
	real_t t2 = (1 - p_weight) * p_weight * 2;
	Quat sp = slerp(p_b, p_weight);
	Quat sq = p_pre_a.slerpni(p_post_b, p_weight);
	return sp.slerpni(sq, t2);
}

// Compares components, so q and -q differ here although they rotate alike.
bool Quat::is_equal_approx(const Quat &p_q) const {
	return Math::is_equal_approx(x, p_q.x) && Math::is_equal_approx(y, p_q.y) && Math::is_equal_approx(z, p_q.z) && Math::is_equal_approx(w, p_q.w);
}
