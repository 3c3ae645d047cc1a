/*
 * Implements the 2D vector operations that need square roots, trigonometry or several steps.
 * Lengths and angles feed the later methods: slerp combines angle_to, rotated and a length blend,
 * and bounce is the negated reflect. Slide, reflect and bounce rely on a unit normal and do not
 * normalize it.
 */
#include "core/math/vector2.h"

real_t Vector2::length() const {
	return Math::sqrt(x * x + y * y);
}

real_t Vector2::distance_to(const Vector2 &p_to) const {
	return (p_to - *this).length();
}

real_t Vector2::distance_squared_to(const Vector2 &p_to) const {
	return (p_to - *this).length_squared();
}

void Vector2::normalize() {
	real_t l = length_squared();
	// The zero vector is left alone, since dividing by its length would give NaN.
	if (l != 0) {
		l = Math::sqrt(l);
		x /= l;
		y /= l;
	}
}

Vector2 Vector2::normalized() const {
	Vector2 v = *this;
	v.normalize();
	return v;
}

bool Vector2::is_normalized() const {
	return Math::is_equal_approx(length_squared(), real_t(1), real_t(UNIT_EPSILON));
}

real_t Vector2::angle() const {
	return Math::atan2(y, x);
}

real_t Vector2::angle_to(const Vector2 &p_to) const {
	// Cross and dot are the sine and cosine times the same product of lengths, so neither vector
	// has to be normalized.
	return Math::atan2(cross(p_to), dot(p_to));
}

real_t Vector2::angle_to_point(const Vector2 &p_to) const {
	return Math::atan2(y - p_to.y, x - p_to.x);
}

Vector2 Vector2::snapped(const Vector2 &p_step) const {
	return Vector2(Math::stepify(x, p_step.x), Math::stepify(y, p_step.y));
}

Vector2 Vector2::clamped(real_t p_length) const {
	real_t l = length();
	if (l > 0 && p_length < l) {
		// (3, 4) clamped to 2.5 has length 5 and becomes (1.5, 2).
		return *this / l * p_length;
	}
	return *this;
}

Vector2 Vector2::rotated(real_t p_phi) const {
	real_t c = Math::cos(p_phi);
	real_t s = Math::sin(p_phi);
	return Vector2(x * c - y * s, x * s + y * c);
}

Vector2 Vector2::project(const Vector2 &p_to) const {
	// Dividing by the squared length lets p_to have any length except zero.
	return p_to * (dot(p_to) / p_to.length_squared());
}

Vector2 Vector2::slide(const Vector2 &p_normal) const {
	return *this - p_normal * dot(p_normal);
}

Vector2 Vector2::reflect(const Vector2 &p_normal) const {
	// With normal (0, 1), (1, -1) reflects to (-1, -1), and bounce turns that into (1, 1).
	return p_normal * (2 * dot(p_normal)) - *this;
}

Vector2 Vector2::bounce(const Vector2 &p_normal) const {
	return -reflect(p_normal);
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_to, real_t p_weight) const {
	return *this + (p_to - *this) * p_weight;
}

Vector2 Vector2::slerp(const Vector2 &p_to, real_t p_weight) const {
	real_t from_length = length();
	// A zero vector has no direction to turn from or to, and from_length is a divisor below.
	if (from_length == 0 || p_to.length_squared() == 0) {
		return linear_interpolate(p_to, p_weight);
	}
	real_t to_length = p_to.length();
	real_t blended = Math::lerp(from_length, to_length, p_weight);
	return rotated(angle_to(p_to) * p_weight) * (blended / from_length);
}

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const {
	const Vector2 &p0 = p_pre_a;
	const Vector2 &p1 = *this;
	const Vector2 &p2 = p_b;
	const Vector2 &p3 = p_post_b;
	real_t t = p_weight;
	real_t t2 = t * t;
	real_t t3 = t2 * t;
	// Weight 0 gives p1 and weight 1 gives p2; the outer points only shape the tangents, (p2 - p0)
	// / 2 at the start.
	return ((p1 * 2) + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
}

bool Vector2::is_equal_approx(const Vector2 &p_other) const {
	return Math::is_equal_approx(x, p_other.x) && Math::is_equal_approx(y, p_other.y);
}
