#pragma once

// A 3x3 matrix stored as three rows. Its columns are the images of the x, y
// and z axes. Vectors are columns multiplied from the right: xform(v) = M v.
//
// Euler angles are (x, y, z) = (pitch, yaw, roll) in the YXZ convention:
// the matrix is Ry(y) * Rx(x) * Rz(z), so a vector is turned about z first,
// then x, then y. Decomposition gives x in [-pi/2, pi/2]; when x is exactly
// +-pi/2 (gimbal lock) the roll is folded into y and z is 0.

#include "core/math/quat.h"
#include "core/math/vector3.h"

struct Basis {
	Vector3 elements[3] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) }; // the rows

	constexpr Basis() = default;
	// Row-major entries: the first three make row 0.
	constexpr Basis(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz) :
			elements{ Vector3(p_xx, p_xy, p_xz), Vector3(p_yx, p_yy, p_yz), Vector3(p_zx, p_zy, p_zz) } {}
	// From the three axes, which become the columns.
	constexpr Basis(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis) :
			elements{ Vector3(p_x_axis.x, p_y_axis.x, p_z_axis.x), Vector3(p_x_axis.y, p_y_axis.y, p_z_axis.y), Vector3(p_x_axis.z, p_y_axis.z, p_z_axis.z) } {}
	// A rotation of p_phi radians around the direction of p_axis (identity for a zero axis).
	Basis(const Vector3 &p_axis, real_t p_phi);
	// The rotation of the Euler angles p_euler.
	explicit Basis(const Vector3 &p_euler);
	// The rotation of a quaternion (of any non-zero length).
	explicit Basis(const Quat &p_quat);

	static constexpr Basis from_rows(const Vector3 &p_row0, const Vector3 &p_row1, const Vector3 &p_row2) {
		return Basis(p_row0.x, p_row0.y, p_row0.z, p_row1.x, p_row1.y, p_row1.z, p_row2.x, p_row2.y, p_row2.z);
	}

	_FORCE_INLINE_ Vector3 &operator[](int p_row) { return elements[p_row]; }
	_FORCE_INLINE_ const Vector3 &operator[](int p_row) const { return elements[p_row]; }
	// Column p_axis: the image of that axis.
	Vector3 get_axis(int p_axis) const { return Vector3(elements[0][p_axis], elements[1][p_axis], elements[2][p_axis]); }
	void set_axis(int p_axis, const Vector3 &p_value);

	// Dot products of a vector with the columns.
	_FORCE_INLINE_ real_t tdotx(const Vector3 &p_v) const { return elements[0].x * p_v.x + elements[1].x * p_v.y + elements[2].x * p_v.z; }
	_FORCE_INLINE_ real_t tdoty(const Vector3 &p_v) const { return elements[0].y * p_v.x + elements[1].y * p_v.y + elements[2].y * p_v.z; }
	_FORCE_INLINE_ real_t tdotz(const Vector3 &p_v) const { return elements[0].z * p_v.x + elements[1].z * p_v.y + elements[2].z * p_v.z; }

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_v) const { return Vector3(elements[0].dot(p_v), elements[1].dot(p_v), elements[2].dot(p_v)); }
	// Multiplies by the transpose, which undoes xform for a rotation.
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_v) const { return Vector3(tdotx(p_v), tdoty(p_v), tdotz(p_v)); }

	real_t determinant() const;
	// Inverts in place; a singular matrix reports and stays as it is.
	void invert();
	Basis inverse() const;
	void transpose();
	Basis transposed() const;
	// Gram-Schmidt on the columns: x keeps its direction, y stays in the x-y plane.
	void orthonormalize();
	Basis orthonormalized() const;

	// Rotated in the parent frame: Basis(p_axis, p_phi) * this.
	Basis rotated(const Vector3 &p_axis, real_t p_phi) const;
	// Scaled in the parent frame: row i times component i.
	Basis scaled(const Vector3 &p_scale) const;
	// The lengths of the columns, all negated when the matrix flips orientation.
	Vector3 get_scale() const;

	Vector3 get_euler() const;
	void set_euler(const Vector3 &p_euler);
	// The rotation of this matrix as a unit quaternion; expects a rotation.
	Quat get_quat() const;
	// Which of the 24 rotations that map axes onto axes this matrix is, once
	// every entry is rounded to -1, 0 or 1; 0 (the identity) when none matches.
	int get_orthogonal_index() const;
	// Interpolates the rotations (scale is dropped).
	Basis slerp(const Basis &p_to, real_t p_weight) const;

	bool is_equal_approx(const Basis &p_basis) const;

	Basis operator*(const Basis &p_matrix) const;
	Basis &operator*=(const Basis &p_matrix) { return *this = *this * p_matrix; }
	bool operator==(const Basis &p_matrix) const;
	bool operator!=(const Basis &p_matrix) const { return !(*this == p_matrix); }
};
