#pragma once

// A 2D affine transform: two basis columns (the images of the x and y axes)
// and an origin. A point p maps to x * p.x + y * p.y + origin. Rotations are
// counter-clockwise in a y-up frame (clockwise on a y-down screen).

#include "core/math/rect2.h"

struct Transform;

struct Transform2D {
	Vector2 elements[3] = { Vector2(1, 0), Vector2(0, 1), Vector2() }; // x axis, y axis, origin

	constexpr Transform2D() = default;
	// Entries column by column: x axis (p_xx, p_xy), y axis (p_yx, p_yy), origin (p_ox, p_oy).
	constexpr Transform2D(real_t p_xx, real_t p_xy, real_t p_yx, real_t p_yy, real_t p_ox, real_t p_oy) :
			elements{ Vector2(p_xx, p_xy), Vector2(p_yx, p_yy), Vector2(p_ox, p_oy) } {}
	constexpr Transform2D(const Vector2 &p_x_axis, const Vector2 &p_y_axis, const Vector2 &p_origin) :
			elements{ p_x_axis, p_y_axis, p_origin } {}
	// A rotation by p_rotation radians, then a move to p_position.
	Transform2D(real_t p_rotation, const Vector2 &p_position);
	// The x-y part of a 3D transform.
	explicit Transform2D(const Transform &p_transform);

	_FORCE_INLINE_ Vector2 &operator[](int p_idx) { return elements[p_idx]; }
	_FORCE_INLINE_ const Vector2 &operator[](int p_idx) const { return elements[p_idx]; }

	// Dot products of a vector with the rows of the basis.
	_FORCE_INLINE_ real_t tdotx(const Vector2 &p_v) const { return elements[0].x * p_v.x + elements[1].x * p_v.y; }
	_FORCE_INLINE_ real_t tdoty(const Vector2 &p_v) const { return elements[0].y * p_v.x + elements[1].y * p_v.y; }

	_FORCE_INLINE_ Vector2 basis_xform(const Vector2 &p_v) const { return Vector2(tdotx(p_v), tdoty(p_v)); }
	// Multiplies by the transposed basis, which undoes basis_xform for a rotation.
	_FORCE_INLINE_ Vector2 basis_xform_inv(const Vector2 &p_v) const { return Vector2(elements[0].dot(p_v), elements[1].dot(p_v)); }
	_FORCE_INLINE_ Vector2 xform(const Vector2 &p_v) const { return basis_xform(p_v) + elements[2]; }
	// Undoes xform when the basis is a rotation.
	_FORCE_INLINE_ Vector2 xform_inv(const Vector2 &p_v) const { return basis_xform_inv(p_v - elements[2]); }
	// The bounding rectangle of the transformed (inverse-transformed) rectangle.
	Rect2 xform(const Rect2 &p_rect) const;
	Rect2 xform_inv(const Rect2 &p_rect) const;

	const Vector2 &get_origin() const { return elements[2]; }
	void set_origin(const Vector2 &p_origin) { elements[2] = p_origin; }
	real_t basis_determinant() const { return elements[0].x * elements[1].y - elements[0].y * elements[1].x; }
	// The angle of the x axis.
	real_t get_rotation() const;
	// Sets the angle, keeping the scale.
	void set_rotation(real_t p_rotation);
	// The lengths of the axes; y is negated when the transform flips orientation.
	Size2 get_scale() const;

	// Inverse for a rotation plus translation (the basis is transposed).
	void invert();
	Transform2D inverse() const;
	// Inverse of any non-singular transform; a singular one reports and stays as it is.
	void affine_invert();
	Transform2D affine_inverse() const;
	// Gram-Schmidt on the axes: x keeps its direction.
	void orthonormalize();
	Transform2D orthonormalized() const;

	// Rotated in the parent frame (the origin turns too).
	Transform2D rotated(real_t p_phi) const;
	// Scaled in the parent frame (the origin scales too).
	Transform2D scaled(const Size2 &p_scale) const;
	// Moved along its own axes.
	Transform2D translated(const Vector2 &p_offset) const;
	// Interpolates rotation, scale and origin separately.
	Transform2D interpolate_with(const Transform2D &p_to, real_t p_weight) const;

	bool is_equal_approx(const Transform2D &p_transform) const;

	Transform2D operator*(const Transform2D &p_transform) const;
	Transform2D &operator*=(const Transform2D &p_transform) { return *this = *this * p_transform; }
	constexpr bool operator==(const Transform2D &p_transform) const {
		return elements[0] == p_transform.elements[0] && elements[1] == p_transform.elements[1] && elements[2] == p_transform.elements[2];
	}
	constexpr bool operator!=(const Transform2D &p_transform) const { return !(*this == p_transform); }
};
