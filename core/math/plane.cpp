/*
 * Builds planes from points and finds where they meet rays, segments and each other by solving
 * normal . p = d. The three intersection methods work alike: they compute a denominator, return
 * false with the output untouched when it is nearly zero, and otherwise divide by it.
 */
#include "core/math/plane.h"

Plane::Plane(const Vector3 &p_point, const Vector3 &p_normal) :
		normal(p_normal), d(p_normal.dot(p_point)) {
}

// The member order matters: normal is declared before d, so it is already set when d is computed
// from it.
Plane::Plane(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) :
		normal((p_a - p_c).cross(p_a - p_b).normalized()), d(normal.dot(p_a)) {
}

bool Plane::has_point(const Vector3 &p_point, real_t p_epsilon) const {
	return Math::abs(distance_to(p_point)) <= p_epsilon;
}

void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		*this = Plane();
		return;
	}
	normal /= l;
	// d must shrink with the normal to keep the same plane: normal (0, 2, 0) with d 6 becomes (0,
	// 1, 0) with d 3.
	d /= l;
}

Plane Plane::normalized() const {
	Plane p = *this;
	p.normalize();
	return p;
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 &r_result) const {
	const Vector3 &n0 = normal;
	const Vector3 &n1 = p_plane1.normal;
	const Vector3 &n2 = p_plane2.normal;
	// Also zero when the three normals lie in one plane, as with the sides of a prism.
	real_t denom = n0.cross(n1).dot(n2);
	if (Math::is_zero_approx(denom)) {
		return false;
	}
	r_result = (n1.cross(n2) * d + n2.cross(n0) * p_plane1.d + n0.cross(n1) * p_plane2.d) / denom;
	return true;
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 &r_intersection) const {
	real_t den = normal.dot(p_dir);
	if (Math::is_zero_approx(den)) {
		return false;
	}
	// How far along p_dir the plane lies; behind the start means no hit.
	real_t dist = (d - normal.dot(p_from)) / den;
	if (dist < -real_t(CMP_EPSILON)) {
		return false;
	}
	r_intersection = p_from + p_dir * dist;
	return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_intersection) const {
	Vector3 segment = p_end - p_begin;
	real_t den = normal.dot(segment);
	if (Math::is_zero_approx(den)) {
		return false;
	}
	real_t dist = (d - normal.dot(p_begin)) / den;
	// The direction is not normalized, so dist is a fraction of the segment: from y = 0 to y = 4,
	// the plane y = 1 gives 0.25.
	if (dist < -real_t(CMP_EPSILON) || dist > 1 + real_t(CMP_EPSILON)) {
		return false;
	}
	r_intersection = p_begin + segment * dist;
	return true;
}

bool Plane::is_equal_approx(const Plane &p_plane) const {
	return normal.is_equal_approx(p_plane.normal) && Math::is_equal_approx(d, p_plane.d);
}
