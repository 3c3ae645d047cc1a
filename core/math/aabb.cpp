/*
 * Answers geometric questions about an axis-aligned box stored as a corner, position, and an
 * extent, size. Most work goes axis by axis on the interval from position to position + size, and
 * results are built from a lower and an upper corner. The comparisons expect sizes that are not
 * negative, and nothing here corrects a negative one.
 */
#include "core/math/aabb.h"

#include "core/error_macros.h"

#include "core/math/segment_clip.h"

#include <algorithm>

namespace {

Vector3 min3(const Vector3 &p_a, const Vector3 &p_b) {
	return Vector3(std::min(p_a.x, p_b.x), std::min(p_a.y, p_b.y), std::min(p_a.z, p_b.z));
}

Vector3 max3(const Vector3 &p_a, const Vector3 &p_b) {
	return Vector3(std::max(p_a.x, p_b.x), std::max(p_a.y, p_b.y), std::max(p_a.z, p_b.z));
}

Vector3 unit_axis(int p_axis) {
	Vector3 v;
	v[p_axis] = 1;
	return v;
}

} // namespace

// Points on the surface count as inside, on the near and the far faces alike.
bool AABB::has_point(const Vector3 &p_point) const {
	for (int i = 0; i < 3; i++) {
		if (p_point[i] < position[i] || p_point[i] > position[i] + size[i]) {
			return false;
		}
	}
	return true;
}

// Boxes that merely touch do not intersect: spans 0 to 2 and 2 to 5 on one axis give false.
bool AABB::intersects(const AABB &p_aabb) const {
	for (int i = 0; i < 3; i++) {
		if (position[i] >= p_aabb.position[i] + p_aabb.size[i] || p_aabb.position[i] >= position[i] + size[i]) {
			return false;
		}
	}
	return true;
}

bool AABB::encloses(const AABB &p_aabb) const {
	for (int i = 0; i < 3; i++) {
		if (p_aabb.position[i] < position[i] || p_aabb.position[i] + p_aabb.size[i] > position[i] + size[i]) {
			return false;
		}
	}
	return true;
}

AABB AABB::intersection(const AABB &p_aabb) const {
	Vector3 begin = max3(position, p_aabb.position);
	Vector3 end = min3(get_end(), p_aabb.get_end());
	for (int i = 0; i < 3; i++) {
		// Only a real gap gives the default box. Touching boxes pass and yield a flat result, of
		// size 0 on the shared axis, although intersects reports false for them.
		if (begin[i] > end[i]) {
			return AABB();
		}
	}
	return AABB(begin, end - begin);
}

AABB AABB::merge(const AABB &p_aabb) const {
	Vector3 begin = min3(position, p_aabb.position);
	Vector3 end = max3(get_end(), p_aabb.get_end());
	return AABB(begin, end - begin);
}

// True when corners lie on both sides. A corner exactly on the plane counts as under, so a box
// resting on the plane from above intersects it, while one touching it from below does not.
bool AABB::intersects_plane(const Plane &p_plane) const {
	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		if (p_plane.distance_to(get_endpoint(i)) > 0) {
			over = true;
		} else {
			under = true;
		}
	}
	return over && under;
}

// On a miss r_clip and r_normal are left untouched; either may be null.
bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	real_t enter;
	int axis;
	real_t normal_sign;
	if (!clip_segment_to_box<3>(p_from, p_to, position, size, enter, axis, normal_sign)) {
		return false;
	}
	if (r_normal) {
		Vector3 normal;
		normal[axis] = normal_sign;
		*r_normal = normal;
	}
	// enter is a fraction of the segment: from x = 0 to x = 10, 0.25 gives x = 2.5.
	if (r_clip) {
		*r_clip = p_from + (p_to - p_from) * enter;
	}
	return true;
}

void AABB::expand_to(const Vector3 &p_point) {
	Vector3 begin = min3(position, p_point);
	// The far corner is read before position changes, because it depends on the old position.
	Vector3 end = max3(get_end(), p_point);
	position = begin;
	size = end - begin;
}

AABB AABB::expand(const Vector3 &p_point) const {
	AABB box = *this;
	box.expand_to(p_point);
	return box;
}

// Each side moves by p_by, so the size changes by twice that: position 0, size 2 grown by 1
// becomes position -1, size 4. A negative p_by shrinks the box.
AABB AABB::grow(real_t p_by) const {
	return AABB(position - Vector3(p_by, p_by, p_by), size + Vector3(p_by, p_by, p_by) * 2);
}

Vector3 AABB::get_endpoint(int p_point) const {
	ERR_FAIL_INDEX_V(p_point, 8, Vector3());
	// Each bit picks the far side of one axis: 5 is 4 + 1, so far x, near y, far z.
	return Vector3(p_point & 4 ? position.x + size.x : position.x,
			p_point & 2 ? position.y + size.y : position.y,
			p_point & 1 ? position.z + size.z : position.z);
}

// The corner farthest along the direction; a zero component picks the near side.
Vector3 AABB::get_support(const Vector3 &p_direction) const {
	return Vector3(p_direction.x > 0 ? position.x + size.x : position.x,
			p_direction.y > 0 ? position.y + size.y : position.y,
			p_direction.z > 0 ? position.z + size.z : position.z);
}

int AABB::get_longest_axis_index() const {
	int axis = 0;
	for (int i = 1; i < 3; i++) {
		// The strict comparison lets the lower index win ties: size (2, 2, 1) gives 0.
		if (size[i] > size[axis]) {
			axis = i;
		}
	}
	return axis;
}

Vector3 AABB::get_longest_axis() const {
	return unit_axis(get_longest_axis_index());
}

real_t AABB::get_longest_axis_size() const {
	return size[get_longest_axis_index()];
}

int AABB::get_shortest_axis_index() const {
	int axis = 0;
	for (int i = 1; i < 3; i++) {
		if (size[i] < size[axis]) {
			axis = i;
		}
	}
	return axis;
}

Vector3 AABB::get_shortest_axis() const {
	return unit_axis(get_shortest_axis_index());
}

real_t AABB::get_shortest_axis_size() const {
	return size[get_shortest_axis_index()];
}

bool AABB::is_equal_approx(const AABB &p_aabb) const {
	return position.is_equal_approx(p_aabb.position) && size.is_equal_approx(p_aabb.size);
}
