/*
 * Builds, inverts, combines and blends 2D affine transforms held as two basis columns and an
 * origin. Angle and scale are not stored: get_rotation and get_scale read them back from the
 * columns, and set_rotation and interpolate_with rebuild the columns from them. The by-value
 * inverses and orthonormalized run the in-place method on a copy.
 */
#include "core/math/transform_2d.h"

#include "core/error_macros.h"
#include "core/math/transform.h"

#include <utility>

Transform2D::Transform2D(real_t p_rotation, const Vector2 &p_position) {
	real_t c = Math::cos(p_rotation);
	real_t s = Math::sin(p_rotation);
	elements[0] = Vector2(c, s);
	elements[1] = Vector2(-s, c);
	elements[2] = p_position;
}

Transform2D::Transform2D(const Transform &p_transform) {
	const Basis &b = p_transform.basis;
	// The 3D basis is indexed by row, so an axis is gathered down the rows; the z parts are
	// dropped.
	elements[0] = Vector2(b.elements[0].x, b.elements[1].x);
	elements[1] = Vector2(b.elements[0].y, b.elements[1].y);
	elements[2] = Vector2(p_transform.origin.x, p_transform.origin.y);
}

Rect2 Transform2D::xform(const Rect2 &p_rect) const {
	Vector2 x = elements[0] * p_rect.size.x;
	Vector2 y = elements[1] * p_rect.size.y;
	Vector2 corner = xform(p_rect.position);
	// Starts as an empty rectangle on one corner and grows over the other three, so rotated or
	// mirrored axes still give the full bounds.
	Rect2 result(corner, Size2());
	result.expand_to(corner + x);
	result.expand_to(corner + y);
	result.expand_to(corner + x + y);
	return result;
}

Rect2 Transform2D::xform_inv(const Rect2 &p_rect) const {
	Vector2 corners[4] = {
		xform_inv(p_rect.position),
		xform_inv(p_rect.position + Vector2(p_rect.size.x, 0)),
		xform_inv(p_rect.position + Vector2(0, p_rect.size.y)),
		xform_inv(p_rect.position + p_rect.size),
	};
	Rect2 result(corners[0], Size2());
	for (int i = 1; i < 4; i++) {
		result.expand_to(corners[i]);
	}
	return result;
}

real_t Transform2D::get_rotation() const {
	return Math::atan2(elements[0].y, elements[0].x);
}

void Transform2D::set_rotation(real_t p_rotation) {
	// Read before the columns are overwritten; the sign on scale.y keeps a mirrored transform
	// mirrored.
	Size2 scale = get_scale();
	real_t c = Math::cos(p_rotation);
	real_t s = Math::sin(p_rotation);
	elements[0] = Vector2(c, s) * scale.x;
	elements[1] = Vector2(-s, c) * scale.y;
}

Size2 Transform2D::get_scale() const {
	// A mirror always shows up in y: axes (-1, 0) and (0, 1) read as scale (1, -1) with a rotation
	// of pi.
	real_t sign = basis_determinant() < 0 ? -1 : 1;
	return Size2(elements[0].length(), elements[1].length() * sign);
}

void Transform2D::invert() {
	std::swap(elements[0].y, elements[1].x);
	// Needs the basis already transposed by the swap, because the new origin is the old one
	// negated and turned back.
	elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::inverse() const {
	Transform2D t = *this;
	t.invert();
	return t;
}

void Transform2D::affine_invert() {
	real_t det = basis_determinant();
	ERR_FAIL_COND(det == 0);
	real_t idet = 1 / det;
	// Swapping the diagonal and negating the rest gives the adjugate, then divided by the
	// determinant. Scale (2, 4) with origin (6, 8) has determinant 8 and becomes scale (0.5, 0.25)
	// with origin (-3, -2).
	std::swap(elements[0].x, elements[1].y);
	elements[0] *= Vector2(idet, -idet);
	elements[1] *= Vector2(-idet, idet);
	elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::affine_inverse() const {
	Transform2D t = *this;
	t.affine_invert();
	return t;
}

void Transform2D::orthonormalize() {
	Vector2 x = elements[0];
	Vector2 y = elements[1];
	x.normalize();
	// Removes the part of y along x, which needs x at unit length already: (2, 0) and (3, 4) end
	// as (1, 0) and (0, 1).
	y = y - x * x.dot(y);
	y.normalize();
	elements[0] = x;
	elements[1] = y;
}

Transform2D Transform2D::orthonormalized() const {
	Transform2D t = *this;
	t.orthonormalize();
	return t;
}

Transform2D Transform2D::rotated(real_t p_phi) const {
	return Transform2D(p_phi, Vector2()) * *this;
}

Transform2D Transform2D::scaled(const Size2 &p_scale) const {
	return Transform2D(elements[0] * p_scale, elements[1] * p_scale, elements[2] * p_scale);
}

Transform2D Transform2D::translated(const Vector2 &p_offset) const {
	Transform2D t = *this;
	// The offset goes through the basis, so rotation and scale affect the distance moved.
	t.elements[2] += basis_xform(p_offset);
	return t;
}

Transform2D Transform2D::interpolate_with(const Transform2D &p_to, real_t p_weight) const {
	Vector2 from_dir(Math::cos(get_rotation()), Math::sin(get_rotation()));
	Vector2 to_dir(Math::cos(p_to.get_rotation()), Math::sin(p_to.get_rotation()));
	real_t d = from_dir.dot(to_dir);
	Vector2 dir;
	if (d > real_t(0.9995)) {
		// Nearly the same angle: a straight blend is accurate and avoids acos noise.
		dir = from_dir.linear_interpolate(to_dir, p_weight).normalized();
	} else {
		// Rounding can push the dot product just outside [-1, 1], where acos returns NaN.
		real_t angle = p_weight * Math::acos(Math::clamp(d, real_t(-1), real_t(1)));
		Vector2 ortho = (to_dir - from_dir * d).normalized();
		if (ortho == Vector2()) {
			// Opposite directions: turn counter-clockwise.
			ortho = Vector2(-from_dir.y, from_dir.x);
		}
		dir = from_dir * Math::cos(angle) + ortho * Math::sin(angle);
	}
	// Blending from an unmirrored to a mirrored transform takes scale.y through zero.
	Size2 scale = get_scale().linear_interpolate(p_to.get_scale(), p_weight);
	Transform2D result(Math::atan2(dir.y, dir.x), elements[2].linear_interpolate(p_to.elements[2], p_weight));
	result.elements[0] *= scale.x;
	result.elements[1] *= scale.y;
	return result;
}

bool Transform2D::is_equal_approx(const Transform2D &p_transform) const {
	return elements[0].is_equal_approx(p_transform.elements[0]) && elements[1].is_equal_approx(p_transform.elements[1]) && elements[2].is_equal_approx(p_transform.elements[2]);
}

Transform2D Transform2D::operator*(const Transform2D &p_transform) const {
	// Applies p_transform first, then this one. Axes are directions and skip the translation; the
	// origin is a point and takes it.
	return Transform2D(basis_xform(p_transform.elements[0]), basis_xform(p_transform.elements[1]), xform(p_transform.elements[2]));
}
