/*
 * Tests rectangles against points, segments and each other, and derives new rectangles from them.
 * The combining methods work on corners: they take minimums and maximums of the begin and end
 * points, then turn the result back into a position and a size. The grow variants end in
 * grow_individual, and clip_segment_to_box does the geometry of the segment test.
 */
#include "core/math/rect2.h"

#include "core/math/segment_clip.h"

#include <algorithm>

// With position (0, 0) and size (10, 10), the point (0, 0) is in and (10, 5) is out, so rectangles
// sharing an edge do not both claim a point on it.
bool Rect2::has_point(const Point2 &p_point) const {
	return p_point.x >= position.x && p_point.y >= position.y &&
			p_point.x < position.x + size.x && p_point.y < position.y + size.y;
}

bool Rect2::intersects(const Rect2 &p_rect) const {
	return position.x < p_rect.position.x + p_rect.size.x &&
			p_rect.position.x < position.x + size.x &&
			position.y < p_rect.position.y + p_rect.size.y &&
			p_rect.position.y < position.y + size.y;
}

bool Rect2::encloses(const Rect2 &p_rect) const {
	return p_rect.position.x >= position.x && p_rect.position.y >= position.y &&
			p_rect.position.x + p_rect.size.x <= position.x + size.x &&
			p_rect.position.y + p_rect.size.y <= position.y + size.y;
}

Rect2 Rect2::clip(const Rect2 &p_rect) const {
	// Without this check, spans 0 to 10 and 20 to 30 would give begin 20 and end 10, a size of
	// -10.
	if (!intersects(p_rect)) {
		return Rect2();
	}
	Point2 begin(std::max(position.x, p_rect.position.x), std::max(position.y, p_rect.position.y));
	Point2 end(std::min(get_end().x, p_rect.get_end().x), std::min(get_end().y, p_rect.get_end().y));
	return Rect2(begin, end - begin);
}

// An empty rectangle still counts: its position is included in the result.
Rect2 Rect2::merge(const Rect2 &p_rect) const {
	Point2 begin(std::min(position.x, p_rect.position.x), std::min(position.y, p_rect.position.y));
	Point2 end(std::max(get_end().x, p_rect.get_end().x), std::max(get_end().y, p_rect.get_end().y));
	return Rect2(begin, end - begin);
}

void Rect2::expand_to(const Point2 &p_point) {
	// Both corners are computed before either member is written, because get_end() reads position
	// and size.
	Point2 begin(std::min(position.x, p_point.x), std::min(position.y, p_point.y));
	Point2 end(std::max(get_end().x, p_point.x), std::max(get_end().y, p_point.y));
	position = begin;
	size = end - begin;
}

Rect2 Rect2::expand(const Point2 &p_point) const {
	Rect2 r = *this;
	r.expand_to(p_point);
	return r;
}

Rect2 Rect2::grow(real_t p_by) const {
	return grow_individual(p_by, p_by, p_by, p_by);
}

Rect2 Rect2::grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const {
	// Growing left moves the position and adds the same amount to the width, so the right edge
	// stays: x 10, width 20 and p_left 5 give x 5, width 25. Shrinking by more than the size
	// leaves it negative.
	return Rect2(position.x - p_left, position.y - p_top, size.x + p_left + p_right, size.y + p_top + p_bottom);
}

Rect2 Rect2::grow_margin(Margin p_margin, real_t p_by) const {
	return grow_individual(p_margin == MARGIN_LEFT ? p_by : 0, p_margin == MARGIN_TOP ? p_by : 0,
			p_margin == MARGIN_RIGHT ? p_by : 0, p_margin == MARGIN_BOTTOM ? p_by : 0);
}

Rect2 Rect2::abs() const {
	// A negative size means the position is the far edge: x 10 with width -4 becomes x 6 with
	// width 4.
	return Rect2(Point2(position.x + std::min(size.x, real_t(0)), position.y + std::min(size.y, real_t(0))), size.abs());
}

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_position, Point2 *r_normal) const {
	real_t enter;
	int axis;
	real_t normal_sign;
	if (!clip_segment_to_box<2>(p_from, p_to, position, size, enter, axis, normal_sign)) {
		return false;
	}
	// Both outputs are optional and are written only on a hit. For a start inside, enter is 0, so
	// the position is p_from.
	if (r_normal) {
		Point2 normal;
		normal[axis] = normal_sign;
		*r_normal = normal;
	}
	if (r_position) {
		*r_position = p_from + (p_to - p_from) * enter;
	}
	return true;
}

bool Rect2::is_equal_approx(const Rect2 &p_rect) const {
	return position.is_equal_approx(p_rect.position) && size.is_equal_approx(p_rect.size);
}
