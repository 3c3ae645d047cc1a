/*
 * Applies, combines and inverts 3D transforms, each a basis plus an origin. Methods such as
 * inverse and looking_at copy the transform and run the in-place method on the copy. Inversion
 * comes in two forms: invert merely transposes the basis, while affine_invert computes a real
 * inverse and so also handles scale and shear.
 */
#include "core/math/transform.h"

#include "core/error_macros.h"
#include "core/math/transform_2d.h"

// The added unit z axis keeps the basis invertible whenever the 2D one is.
Transform::Transform(const Transform2D &p_transform) :
		basis(Vector3(p_transform.elements[0].x, p_transform.elements[0].y, 0),
				Vector3(p_transform.elements[1].x, p_transform.elements[1].y, 0),
				Vector3(0, 0, 1)),
		origin(p_transform.elements[2].x, p_transform.elements[2].y, 0) {
}

AABB Transform::xform(const AABB &p_aabb) const {
	// Each output axis takes, per input axis, the smaller and the larger of
	// the two products with the box's extremes.
	Vector3 from = p_aabb.position;
	Vector3 to = p_aabb.position + p_aabb.size;
	Vector3 min = origin;
	Vector3 max = origin;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// A negative element swaps the extremes: -2 with a range of 1 to 3 gives a = -2 and b
			// = -6, so b goes to min. The result encloses the transformed box and can be larger
			// than it.
			real_t a = basis.elements[i][j] * from[j];
			real_t b = basis.elements[i][j] * to[j];
			if (a < b) {
				min[i] += a;
				max[i] += b;
			} else {
				min[i] += b;
				max[i] += a;
			}
		}
	}
	return AABB(min, max - min);
}

AABB Transform::xform_inv(const AABB &p_aabb) const {
	// Starts from a real corner; starting from a default box would pull that box's position into
	// the result.
	AABB result(xform_inv(p_aabb.get_endpoint(0)), Vector3());
	for (int i = 1; i < 8; i++) {
		result.expand_to(xform_inv(p_aabb.get_endpoint(i)));
	}
	return result;
}

Plane Transform::xform(const Plane &p_plane) const {
	// Normals transform by the inverse transpose so that they stay
	// perpendicular under non-uniform scale.
	Vector3 point = xform(p_plane.center());
	// With scale (2, 1, 1), normal (1, 1, 0) turns towards (1, 2, 0), which stays perpendicular to
	// the surface direction (1, -1, 0), now (2, -1, 0). The basis must be invertible.
	Vector3 normal = basis.inverse().transposed().xform(p_plane.normal).normalized();
	// d is taken afresh from the moved point, since both scale and translation change it.
	return Plane(normal, normal.dot(point));
}

Plane Transform::xform_inv(const Plane &p_plane) const {
	Vector3 point = xform_inv(p_plane.center());
	Vector3 normal = basis.xform_inv(p_plane.normal).normalized();
	return Plane(normal, normal.dot(point));
}

void Transform::invert() {
	// The transpose equals the inverse only for an orthonormal basis. It must come first, because
	// the new origin is the old one negated and passed through the inverted basis.
	basis.transpose();
	origin = basis.xform(-origin);
}

Transform Transform::inverse() const {
	Transform t = *this;
	t.invert();
	return t;
}

void Transform::affine_invert() {
	// A singular basis leaves the transform unchanged, so affine_inverse then returns a plain
	// copy.
	ERR_FAIL_COND(basis.determinant() == 0);
	basis.invert();
	origin = basis.xform(-origin);
}

Transform Transform::affine_inverse() const {
	Transform t = *this;
	t.affine_invert();
	return t;
}

void Transform::orthonormalize() {
	basis.orthonormalize();
}

Transform Transform::orthonormalized() const {
	return Transform(basis.orthonormalized(), origin);
}

// The rotation is multiplied on the left, so it acts last and also swings the origin around.
Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return Transform(Basis(p_axis, p_phi), Vector3()) * *this;
}

Transform Transform::scaled(const Vector3 &p_scale) const {
	return Transform(basis.scaled(p_scale), origin * p_scale);
}

Transform Transform::translated(const Vector3 &p_offset) const {
	// The offset is in local axes: if the basis doubles x, an offset of (1, 0, 0) moves the origin
	// by 2.
	return Transform(basis, origin + basis.xform(p_offset));
}

void Transform::set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
	// z points from the target back to the eye, so the negative z axis faces the target.
	Vector3 v_z = p_eye - p_target;
	ERR_FAIL_COND(v_z.length_squared() == 0);
	v_z.normalize();
	Vector3 v_x = p_up.cross(v_z);
	// Zero when p_up is parallel to the view direction. Both checks come before any member is
	// written, so a failure keeps the old transform.
	ERR_FAIL_COND(v_x.length_squared() == 0);
	v_x.normalize();
	// Already of unit length, as v_z and v_x are perpendicular unit vectors.
	Vector3 v_y = v_z.cross(v_x);
	basis = Basis(v_x, v_y, v_z);
	origin = p_eye;
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
	Transform t = *this;
	t.set_look_at(origin, p_target, p_up);
	return t;
}

Transform Transform::interpolate_with(const Transform &p_to, real_t p_weight) const {
	// Rotation and scale are split because slerp needs pure rotations; blending the matrices
	// directly would distort the axes midway. Shear is lost in the split.
	Quat from_rotation = basis.orthonormalized().get_quat();
	Quat to_rotation = p_to.basis.orthonormalized().get_quat();
	Vector3 scale = basis.get_scale().linear_interpolate(p_to.basis.get_scale(), p_weight);
	Basis rotation(from_rotation.slerp(to_rotation, p_weight).normalized());
	return Transform(rotation * scale.to_diagonal_matrix(), origin.linear_interpolate(p_to.origin, p_weight));
}

bool Transform::is_equal_approx(const Transform &p_transform) const {
	return basis.is_equal_approx(p_transform.basis) && origin.is_equal_approx(p_transform.origin);
}

Transform Transform::operator*(const Transform &p_transform) const {
	// p_transform acts first, so its origin is a point that this transform still has to map.
	return Transform(basis * p_transform.basis, xform(p_transform.origin));
}
