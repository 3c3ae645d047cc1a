#pragma once

// An axis-aligned rectangle: a corner and a size. Operations assume a
// non-negative size (abs() makes one). A rectangle covers its left and top
// edges but not its right and bottom ones, so rectangles that only touch do
// not intersect.

#include "core/math/vector2.h"

struct Rect2 {
	Point2 position; // the corner with the smallest coordinates
	Size2 size; // width and height

	constexpr Rect2() = default;
	constexpr Rect2(const Point2 &p_position, const Size2 &p_size) :
			position(p_position), size(p_size) {}
	constexpr Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height) :
			position(p_x, p_y), size(p_width, p_height) {}

	constexpr Point2 get_end() const { return position + size; }
	// Moves the far corner; the position stays.
	void set_end(const Point2 &p_end) { size = p_end - position; }
	constexpr real_t get_area() const { return size.x * size.y; }
	constexpr bool has_no_area() const { return size.x <= 0 || size.y <= 0; }

	bool has_point(const Point2 &p_point) const;
	// True when the interiors overlap.
	bool intersects(const Rect2 &p_rect) const;
	// True when p_rect lies inside, edges included.
	bool encloses(const Rect2 &p_rect) const;
	// The overlap of the two, or an empty rectangle when they do not intersect.
	Rect2 clip(const Rect2 &p_rect) const;
	// The smallest rectangle holding both.
	Rect2 merge(const Rect2 &p_rect) const;
	// Grows to include p_point.
	void expand_to(const Point2 &p_point);
	Rect2 expand(const Point2 &p_point) const;
	// Grown by p_by on every side (negative shrinks).
	Rect2 grow(real_t p_by) const;
	Rect2 grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const;
	Rect2 grow_margin(Margin p_margin, real_t p_by) const;
	// The same area with a non-negative size.
	Rect2 abs() const;
	// Whether the segment from p_from to p_to meets the rectangle (edges
	// included). On a hit r_position gets the first point inside and
	// r_normal the outward normal of the side entered (zero when the
	// segment starts inside).
	bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_position = nullptr, Point2 *r_normal = nullptr) const;

	bool is_equal_approx(const Rect2 &p_rect) const;

	constexpr bool operator==(const Rect2 &p_rect) const { return position == p_rect.position && size == p_rect.size; }
	constexpr bool operator!=(const Rect2 &p_rect) const { return !(*this == p_rect); }
};
