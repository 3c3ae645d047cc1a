#pragma once

// A plane {p : normal . p = d}. Points with normal . p > d lie above it (on
// the side the normal points to). Most operations expect a unit normal.

#include "core/math/vector3.h"

struct Plane {
	Vector3 normal; // perpendicular to the plane, pointing to its upper side
	real_t d = 0; // distance from the origin along the normal

	constexpr Plane() = default;
	constexpr Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d) :
			normal(p_a, p_b, p_c), d(p_d) {}
	constexpr Plane(const Vector3 &p_normal, real_t p_d) :
			normal(p_normal), d(p_d) {}
	// The plane through p_point with the given normal.
	Plane(const Vector3 &p_point, const Vector3 &p_normal);
	// The plane through three points; its normal faces the side from which
	// they appear clockwise: normal = (p_a - p_c) x (p_a - p_b), normalized.
	Plane(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c);

	// The point of the plane nearest the origin.
	Vector3 center() const { return normal * d; }
	Vector3 get_any_point() const { return center(); }
	// Signed: positive above the plane.
	real_t distance_to(const Vector3 &p_point) const { return normal.dot(p_point) - d; }
	bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	bool has_point(const Vector3 &p_point, real_t p_epsilon = real_t(CMP_EPSILON)) const;
	// The foot of the perpendicular from p_point.
	Vector3 project(const Vector3 &p_point) const { return p_point - normal * distance_to(p_point); }
	// The same plane with a unit normal; a zero normal gives the all-zero plane.
	void normalize();
	Plane normalized() const;

	// The common point of three planes; false when two of them are parallel.
	bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 &r_result) const;
	// Where the ray from p_from along p_dir meets the plane; false when it is
	// parallel or points away.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 &r_intersection) const;
	// Where the segment meets the plane; false when it is parallel or does not reach it.
	bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_intersection) const;

	bool is_equal_approx(const Plane &p_plane) const;

	// Flips the side: both the normal and the distance are negated.
	constexpr Plane operator-() const { return Plane(-normal, -d); }
	constexpr bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
	constexpr bool operator!=(const Plane &p_plane) const { return !(*this == p_plane); }
};
