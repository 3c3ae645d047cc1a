#pragma once

// An axis-aligned box: a corner and a size. Operations assume a non-negative
// size. A box holds the points of its faces, but boxes that only touch do not
// intersect.

#include "core/math/plane.h"

struct AABB {
	Vector3 position; // the corner with the smallest coordinates
	Vector3 size; // extent along each axis

	constexpr AABB() = default;
	constexpr AABB(const Vector3 &p_position, const Vector3 &p_size) :
			position(p_position), size(p_size) {}

	constexpr Vector3 get_end() const { return position + size; }
	// Moves the far corner; the position stays.
	void set_end(const Vector3 &p_end) { size = p_end - position; }
	// The volume.
	constexpr real_t get_area() const { return size.x * size.y * size.z; }
	// True when some side is not positive (no volume).
	constexpr bool has_no_area() const { return size.x <= 0 || size.y <= 0 || size.z <= 0; }
	// True when no side is positive (not even a face).
	constexpr bool has_no_surface() const { return size.x <= 0 && size.y <= 0 && size.z <= 0; }

	bool has_point(const Vector3 &p_point) const;
	// True when the interiors overlap.
	bool intersects(const AABB &p_aabb) const;
	// True when p_aabb lies inside, faces included.
	bool encloses(const AABB &p_aabb) const;
	// The overlap of the two, or an empty box when they are apart.
	AABB intersection(const AABB &p_aabb) const;
	// The smallest box holding both.
	AABB merge(const AABB &p_aabb) const;
	// True when the plane separates some corners from the others.
	bool intersects_plane(const Plane &p_plane) const;
	// Whether the segment meets the box (faces included). On a hit r_clip gets
	// the first point inside and r_normal the outward normal of the face
	// entered (zero when the segment starts inside).
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr, Vector3 *r_normal = nullptr) const;

	// Grows to include p_point.
	void expand_to(const Vector3 &p_point);
	AABB expand(const Vector3 &p_point) const;
	// Grown by p_by on every side (negative shrinks).
	AABB grow(real_t p_by) const;

	// Corner p_point (0 to 7): bit 2 selects the far x, bit 1 the far y, bit 0
	// the far z. Another index reports and gives the zero vector.
	Vector3 get_endpoint(int p_point) const;
	// The corner farthest along p_direction.
	Vector3 get_support(const Vector3 &p_direction) const;
	// The unit vector, index and length of the longest (shortest) side; ties
	// go to the earlier axis.
	Vector3 get_longest_axis() const;
	int get_longest_axis_index() const;
	real_t get_longest_axis_size() const;
	Vector3 get_shortest_axis() const;
	int get_shortest_axis_index() const;
	real_t get_shortest_axis_size() const;

	bool is_equal_approx(const AABB &p_aabb) const;

	constexpr bool operator==(const AABB &p_aabb) const { return position == p_aabb.position && size == p_aabb.size; }
	constexpr bool operator!=(const AABB &p_aabb) const { return !(*this == p_aabb); }
};
