#pragma once

// A 3D affine transform: a basis and an origin. A point p maps to
// basis.xform(p) + origin.

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"

struct Transform2D;

struct Transform {
	Basis basis; // rotation, scale and shear
	Vector3 origin; // translation

	constexpr Transform() = default;
	constexpr Transform(const Basis &p_basis, const Vector3 &p_origin) :
			basis(p_basis), origin(p_origin) {}
	// From the three axes (the columns of the basis) and the origin.
	constexpr Transform(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis, const Vector3 &p_origin) :
			basis(p_x_axis, p_y_axis, p_z_axis), origin(p_origin) {}
	// Row-major basis entries, then the origin.
	constexpr Transform(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz, real_t p_ox, real_t p_oy, real_t p_oz) :
			basis(p_xx, p_xy, p_xz, p_yx, p_yy, p_yz, p_zx, p_zy, p_zz), origin(p_ox, p_oy, p_oz) {}
	// A 2D transform placed in the x-y plane.
	explicit Transform(const Transform2D &p_transform);

	Vector3 xform(const Vector3 &p_v) const { return basis.xform(p_v) + origin; }
	// Undoes xform when the basis is a rotation.
	Vector3 xform_inv(const Vector3 &p_v) const { return basis.xform_inv(p_v - origin); }
	// The bounding box of the transformed box.
	AABB xform(const AABB &p_aabb) const;
	// The bounding box of the inverse-transformed box (the basis treated as a rotation).
	AABB xform_inv(const AABB &p_aabb) const;
	Plane xform(const Plane &p_plane) const;
	Plane xform_inv(const Plane &p_plane) const;

	// Inverse for a rotation plus translation (the basis is transposed).
	void invert();
	Transform inverse() const;
	// Inverse of any non-singular transform; a singular one reports and stays as it is.
	void affine_invert();
	Transform affine_inverse() const;
	void orthonormalize();
	Transform orthonormalized() const;

	// Rotated in the parent frame (the origin turns too).
	Transform rotated(const Vector3 &p_axis, real_t p_phi) const;
	// Scaled in the parent frame (the origin scales too).
	Transform scaled(const Vector3 &p_scale) const;
	// Moved along its own axes.
	Transform translated(const Vector3 &p_offset) const;
	// Turns the basis so that -z points from the origin at p_target, with y
	// as close to p_up as possible; a zero view direction or an up parallel
	// to it reports and leaves the transform as it is.
	void set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
	Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;
	// Interpolates rotation, scale and origin separately.
	Transform interpolate_with(const Transform &p_to, real_t p_weight) const;

	bool is_equal_approx(const Transform &p_transform) const;

	Transform operator*(const Transform &p_transform) const;
	Transform &operator*=(const Transform &p_transform) { return *this = *this * p_transform; }
	bool operator==(const Transform &p_transform) const { return basis == p_transform.basis && origin == p_transform.origin; }
	bool operator!=(const Transform &p_transform) const { return !(*this == p_transform); }
};
