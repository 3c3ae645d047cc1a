/*
 * Checks Transform2D, Basis, Quat and Transform with hand-worked values and with identities, such
 * as an inverse undoing its transform. Two sample tables feed the inverse tests, so a new kind of
 * transform is covered by adding a row. Results that involve rounding are compared through
 * EXPECT_APPROX. Singular or degenerate input must log an error and give back the object
 * unchanged, and the tests check both.
 */
#include "math_test_util.h"

#include <set>

namespace {

// Each sample needs a non-zero determinant, since the inverse test runs over the whole table. The
// sheared one has 1 * 2 - 0.5 * 0.25 = 1.875 and the mirrored one has -1.
const Transform2D sample_2d_transforms[] = {
	Transform2D(),
	Transform2D(0.7, Vector2(3, -2)),
	Transform2D(-2.5, Vector2(10, 4)).scaled(Vector2(2, 0.5)),
	Transform2D(Vector2(1, 0.5), Vector2(0.25, 2), Vector2(-4, 1)), // sheared
	Transform2D(Vector2(-1, 0), Vector2(0, 1), Vector2(1, 1)), // mirrored
};

// These must be invertible too. The sheared sample has determinant 1.84, and its axes are not at
// right angles, so a transpose would not invert it.
const Transform sample_3d_transforms[] = {
	Transform(),
	Transform(Basis(Vector3(0.3, -1.1, 2.0)), Vector3(1, 2, 3)),
	Transform(Basis(Vector3(1, 1, 0), 0.8).scaled(Vector3(2, 3, 0.5)), Vector3(-5, 0, 2)),
	Transform(Vector3(1, 0.2, 0), Vector3(0.3, 1, 0.1), Vector3(0, 0.4, 2), Vector3(7, 8, 9)), // sheared
};

} // namespace

TEST(Transform2D, PointsAndComposition) {
	Transform2D quarter(Math_PI / 2, Vector2(10, 0));
	EXPECT_APPROX(quarter.xform(Vector2(1, 0)), Vector2(10, 1));
	// The basis variants leave out the origin, so the 10 added by xform above is missing here.
	EXPECT_APPROX(quarter.basis_xform(Vector2(1, 0)), Vector2(0, 1));
	EXPECT_APPROX(quarter.basis_xform_inv(Vector2(0, 1)), Vector2(1, 0));
	EXPECT_APPROX(quarter.xform_inv(Vector2(10, 1)), Vector2(1, 0));

	Transform2D move(0, Vector2(1, 2));
	// Composition applies the right operand first.
	EXPECT_APPROX((quarter * move).xform(Vector2()), quarter.xform(Vector2(1, 2)));
	// With numbers: move takes (3, 4) to (4, 6), and quarter turns that to (-6, 4) and adds (10,
	// 0), giving (4, 4).
	EXPECT_APPROX((quarter * move).xform(Vector2(3, 4)), quarter.xform(move.xform(Vector2(3, 4))));

	// A rectangle maps to the bounds of its turned corners. These corners land on x = 9 and 10 and
	// on y = 0 to 2, which gives position (9, 0) and size (1, 2).
	Rect2 bounds = quarter.xform(Rect2(0, 0, 2, 1));
	EXPECT_APPROX(bounds, Rect2(9, 0, 1, 2));
	EXPECT_APPROX(quarter.xform_inv(bounds), Rect2(0, 0, 2, 1));
}

TEST(Transform2D, InversesUndoTransforms) {
	for (const Transform2D &t : sample_2d_transforms) {
		EXPECT_APPROX(t * t.affine_inverse(), Transform2D()) << testing::PrintToString(t);
		EXPECT_APPROX(t.affine_inverse() * t, Transform2D()) << testing::PrintToString(t);
		Vector2 p(0.5, -3);
		EXPECT_APPROX(t.affine_inverse().xform(t.xform(p)), p) << testing::PrintToString(t);
	}
	// With rotation and translation only, the transposed axes are also the inverse axes, so
	// inverse must agree with affine_inverse.
	Transform2D rigid(1.2, Vector2(-3, 5));
	EXPECT_APPROX(rigid.inverse(), rigid.affine_inverse());
	EXPECT_APPROX(rigid.xform_inv(rigid.xform(Vector2(2, 7))), Vector2(2, 7));

	// The second axis is twice the first, so the determinant is 1 * 2 - 1 * 2 = 0.
	Transform2D singular(Vector2(1, 1), Vector2(2, 2), Vector2(3, 3));
	std::string err = captured_stderr([&] { EXPECT_EQ(singular.affine_inverse(), singular); });
	EXPECT_NE(err.find("Condition ' det == 0 ' is true."), std::string::npos) << err;
}

TEST(Transform2D, Decomposition) {
	Transform2D t = Transform2D(0.5, Vector2(1, 2));
	// Multiplying the columns scales along the transform's own axes, after which the rotation and
	// scale can be read back separately. Multiplying by rows would shear the turned axes.
	t = Transform2D(t.elements[0] * 2, t.elements[1] * 3, t.elements[2]);
	EXPECT_FLOAT_EQ(t.get_rotation(), 0.5);
	EXPECT_APPROX(t.get_scale(), Size2(2, 3));
	EXPECT_EQ(t.get_origin(), Vector2(1, 2));
	t.set_rotation(-1);
	EXPECT_FLOAT_EQ(t.get_rotation(), -1);
	EXPECT_APPROX(t.get_scale(), Size2(2, 3));
	t.set_origin(Vector2(5, 6));
	EXPECT_EQ(t.elements[2], Vector2(5, 6));
	// A mirror along x is read as a half turn with y flipped, because the sign of the determinant
	// goes to the y scale.
	EXPECT_APPROX(Transform2D(Vector2(-1, 0), Vector2(0, 1), Vector2()).get_scale(), Size2(1, -1));

	Transform2D skewed(Vector2(2, 0), Vector2(1, 1), Vector2(4, 4));
	// The x axis keeps its direction and y loses its part along x: (1, 1) becomes (0, 1). The
	// origin is not touched.
	Transform2D ortho = skewed.orthonormalized();
	EXPECT_APPROX(ortho, Transform2D(Vector2(1, 0), Vector2(0, 1), Vector2(4, 4)));
}

TEST(Transform2D, RotatedScaledTranslated) {
	Transform2D t(0, Vector2(1, 0));
	// Rotation and scale act in the parent frame, so the origin moves too.
	EXPECT_APPROX(t.rotated(Math_PI / 2), Transform2D(Math_PI / 2, Vector2(0, 1)));
	EXPECT_APPROX(t.scaled(Vector2(2, 3)), Transform2D(Vector2(2, 0), Vector2(0, 3), Vector2(2, 0)));
	// Translation follows the transform's own axes.
	Transform2D turned(Math_PI / 2, Vector2(1, 0));
	// The own x axis of turned points along (0, 1), so the origin (1, 0) moves to (1, 1).
	EXPECT_APPROX(turned.translated(Vector2(1, 0)).get_origin(), Vector2(1, 1));
}

TEST(Transform2D, InterpolateWith) {
	Transform2D from(0.2, Vector2(0, 0));
	Transform2D to = Transform2D(1.8, Vector2(4, 8));
	to = Transform2D(to.elements[0] * 3, to.elements[1], to.elements[2]);
	EXPECT_APPROX(from.interpolate_with(to, 0), from);
	EXPECT_APPROX(from.interpolate_with(to, 1), to);
	// Rotation, scale and origin are blended separately: the angle is (0.2 + 1.8) / 2 = 1, and the
	// x scale is (1 + 3) / 2 = 2.
	Transform2D mid = from.interpolate_with(to, 0.5);
	EXPECT_FLOAT_EQ(mid.get_rotation(), 1.0);
	EXPECT_APPROX(mid.get_scale(), Size2(2, 1));
	EXPECT_APPROX(mid.get_origin(), Vector2(2, 4));
	// Opposite angles still give a unit direction halfway.
	Transform2D half_turn = Transform2D().interpolate_with(Transform2D(Math_PI, Vector2()), 0.5);
	// A plain average of the two opposite directions would be a zero vector and lose the scale.
	EXPECT_APPROX(half_turn.get_scale(), Size2(1, 1));
}

TEST(Basis, EulerAnglesRoundTrip) {
	// Several angle triples describe one rotation. These come back unchanged because x stays
	// between -pi/2 and pi/2, and y and z stay between -pi and pi.
	const Vector3 angles[] = {
		Vector3(0.1, 0.2, 0.3),
		Vector3(-1.2, 2.5, -3.0),
		Vector3(1.5, -0.3, 0.7),
		Vector3(0, 0, 0),
		Vector3(-0.4, -3.1, 3.1),
	};
	for (const Vector3 &e : angles) {
		Basis b(e);
		EXPECT_APPROX(b.get_euler(), e);
		Quat q(e);
		EXPECT_APPROX(Basis(q), b);
		EXPECT_APPROX(q.get_euler(), e);
		// YXZ: z is applied first, then x, then y.
		EXPECT_APPROX(b, Basis(Vector3(0, 1, 0), e.y) * Basis(Vector3(1, 0, 0), e.x) * Basis(Vector3(0, 0, 1), e.z));
	}
	// At gimbal lock the decomposition differs but rebuilds the same rotation.
	const Vector3 locked[] = { Vector3(Math_PI / 2, 0.4, 0.3), Vector3(-Math_PI / 2, -1.0, 0.5) };
	for (const Vector3 &e : locked) {
		Basis b(e);
		Vector3 found = b.get_euler();
		EXPECT_FLOAT_EQ(found.x, e.x);
		// With x at a quarter turn, y and z turn about the same line, so only their combination is
		// fixed. The decomposition puts it all into y and leaves z at 0.
		EXPECT_EQ(found.z, 0);
		EXPECT_APPROX(Basis(found), b);
	}
}

TEST(Basis, RotationConventions) {
	EXPECT_APPROX(Basis(Vector3(0, 1, 0), Math_PI / 2).xform(Vector3(1, 0, 0)), Vector3(0, 0, -1));
	// The axis is normalized first, so its length of 2 has no effect. A zero axis, as on the next
	// line, gives the identity.
	EXPECT_APPROX(Basis(Vector3(0, 0, 2), Math_PI / 2).xform(Vector3(1, 0, 0)), Vector3(0, 1, 0));
	EXPECT_EQ(Basis(Vector3(), 1.0), Basis());
	// Yaw turns the forward direction (-z) to the left.
	EXPECT_APPROX(Basis(Vector3(0, Math_PI / 2, 0)).xform(Vector3(0, 0, -1)), Vector3(-1, 0, 0));

	// The three-vector constructor takes columns while elements holds rows, so elements[0]
	// collects the x parts (1, 4, 7). The nine-number constructor used below takes rows.
	Basis columns(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 10));
	EXPECT_EQ(columns.get_axis(1), Vector3(4, 5, 6));
	EXPECT_EQ(columns.elements[0], Vector3(1, 4, 7));
	EXPECT_FLOAT_EQ(columns.tdoty(Vector3(1, 0, 0)), 4);
	EXPECT_EQ(columns.transposed(), Basis(1, 2, 3, 4, 5, 6, 7, 8, 10));
	// xform_inv multiplies by the transpose. It undoes xform only when the basis is orthonormal,
	// which this one is not.
	EXPECT_EQ(columns.xform_inv(Vector3(1, 1, 1)), columns.transposed().xform(Vector3(1, 1, 1)));
	EXPECT_FLOAT_EQ(columns.determinant(), -3);
}

TEST(Basis, InverseScaleAndOrthonormal) {
	Basis m(Vector3(1, 2, 3), Vector3(0, 1, 4), Vector3(5, 6, 0));
	EXPECT_APPROX(m * m.inverse(), Basis());
	std::string err = captured_stderr([] {
		// The second row is twice the first, so the determinant is 0.
		Basis singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
		EXPECT_EQ(singular.inverse(), singular);
	});
	EXPECT_NE(err.find("Condition ' det == 0 ' is true."), std::string::npos) << err;

	// Putting the diagonal matrix on the right scales the columns, whose lengths get_scale
	// reports. On the left it would scale the rows.
	Basis rs = Basis(Vector3(0.2, 0.5, -0.1)) * Vector3(2, 3, 4).to_diagonal_matrix();
	EXPECT_APPROX(rs.get_scale(), Vector3(2, 3, 4));
	EXPECT_APPROX(rs.orthonormalized(), Basis(Vector3(0.2, 0.5, -0.1)));
	// One mirrored axis makes the determinant negative, and that sign is applied to all three
	// scales, so the result does not tell which axis was mirrored.
	EXPECT_APPROX(Basis(-1, 0, 0, 0, 1, 0, 0, 0, 1).get_scale(), Vector3(-1, -1, -1));
	EXPECT_EQ(Basis().scaled(Vector3(2, 3, 4)), Basis(2, 0, 0, 0, 3, 0, 0, 0, 4));
	EXPECT_APPROX(Basis().rotated(Vector3(0, 0, 1), 0.5), Basis(Vector3(0, 0, 1), 0.5));

	Basis skewed(Vector3(2, 0, 0), Vector3(1, 3, 0), Vector3(1, 1, 5));
	EXPECT_APPROX(skewed.orthonormalized(), Basis());
}

TEST(Basis, OrthogonalIndexNamesAll24Rotations) {
	EXPECT_EQ(Basis().get_orthogonal_index(), 0);
	std::set<int> seen;
	const Vector3 axes[] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) };
	// The 64 combinations of quarter turns repeat many rotations, and the set drops the
	// duplicates. Twenty-four distinct indices with 23 as the largest fit a numbering from 0
	// without gaps.
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			for (int k = 0; k < 4; k++) {
				Basis b = Basis(axes[0], i * Math_PI / 2) * Basis(axes[1], j * Math_PI / 2) * Basis(axes[2], k * Math_PI / 2);
				seen.insert(b.get_orthogonal_index());
			}
		}
	}
	EXPECT_EQ(seen.size(), 24u);
	EXPECT_EQ(*seen.rbegin(), 23);
	// Slightly off-axis entries still round to their rotation.
	EXPECT_EQ(Basis(axes[1], Math_PI / 2 + 0.05).get_orthogonal_index(), Basis(axes[1], Math_PI / 2).get_orthogonal_index());
}

TEST(Quat, ProductsAndRotation) {
	Quat a(Vector3(0, 0, 1), 0.5);
	Quat b(Vector3(1, 0, 0), -1.2);
	EXPECT_APPROX(Basis(a * b), Basis(a) * Basis(b));
	Vector3 v(1, 2, 3);
	EXPECT_APPROX(a.xform(v), Basis(a).xform(v));
	// A quaternion and its negative are the same rotation, so comparing them directly depends on
	// the sign. Here w is cos 0.25 * cos 0.6, about 0.8, and the conversion also gives a positive
	// w.
	EXPECT_APPROX(Quat(Basis(a * b)), a * b);
	EXPECT_APPROX(a * a.inverse(), Quat());
	EXPECT_TRUE(a.is_normalized());
	EXPECT_FALSE((a * 2).is_normalized());
	EXPECT_APPROX((a * 2).normalized(), a);
	EXPECT_FLOAT_EQ((a * 2).length(), 2);
	EXPECT_FLOAT_EQ(a.dot(a), 1);
	EXPECT_EQ(Quat(Vector3(), 1.0), Quat());
	EXPECT_EQ(-Quat(1, 2, 3, 4), Quat(-1, -2, -3, -4));
	EXPECT_EQ(Quat(1, 2, 3, 4) / 2, Quat(0.5, 1, 1.5, 2));
	EXPECT_EQ(Quat(1, 2, 3, 4) + Quat(1, 1, 1, 1), Quat(2, 3, 4, 5));

	// Each branch of the matrix-to-quaternion conversion.
	const Basis rotations[] = {
		Basis(Vector3(1, 0, 0), 3.0),
		Basis(Vector3(0, 1, 0), 3.0),
		Basis(Vector3(0, 0, 1), 3.0),
		Basis(Vector3(1, 1, 1), 2.0),
	};
	for (const Basis &r : rotations) {
		EXPECT_APPROX(Basis(Quat(r)), r);
	}
}

TEST(Quat, Interpolation) {
	Quat from(Vector3(0, 1, 0), 0.2);
	Quat to(Vector3(0, 1, 0), 1.4);
	EXPECT_APPROX(from.slerp(to, 0), from);
	EXPECT_APPROX(from.slerp(to, 1), to);
	EXPECT_APPROX(from.slerp(to, 0.5), Quat(Vector3(0, 1, 0), 0.8));
	// The other sign of the same rotation: slerp takes the short way.
	EXPECT_APPROX(Basis(from.slerp(-to, 0.5)), Basis(Quat(Vector3(0, 1, 0), 0.8)));
	// The angle between the ends is 0, so the usual division by its sine cannot be used.
	EXPECT_APPROX(from.slerp(from, 0.3), from);

	EXPECT_APPROX(from.slerpni(to, 0), from);
	EXPECT_APPROX(from.slerpni(to, 1), to);
	// The neighbours shape the curve between the ends, but at weights 0 and 1 they must have no
	// influence.
	Quat pre(Vector3(0, 1, 0), -0.4);
	Quat post(Vector3(0, 1, 0), 2.0);
	EXPECT_APPROX(from.cubic_slerp(to, pre, post, 0), from);
	EXPECT_APPROX(from.cubic_slerp(to, pre, post, 1), to);
	EXPECT_APPROX(Basis(Vector3(0.1, 0.2, 0.3)).slerp(Basis(Vector3(0.1, 0.2, 0.3)), 0.5), Basis(Vector3(0.1, 0.2, 0.3)));
}

TEST(Transform, InversesUndoTransforms) {
	for (const Transform &t : sample_3d_transforms) {
		EXPECT_APPROX(t * t.affine_inverse(), Transform()) << testing::PrintToString(t);
		EXPECT_APPROX(t.affine_inverse() * t, Transform()) << testing::PrintToString(t);
		Vector3 p(0.5, -3, 2);
		EXPECT_APPROX(t.affine_inverse().xform(t.xform(p)), p) << testing::PrintToString(t);
	}
	Transform rigid(Basis(Vector3(0.4, 1.0, -0.6)), Vector3(3, 2, 1));
	EXPECT_APPROX(rigid.inverse(), rigid.affine_inverse());
	EXPECT_APPROX(rigid.xform_inv(rigid.xform(Vector3(1, 2, 3))), Vector3(1, 2, 3));

	Transform singular(Basis(1, 2, 3, 2, 4, 6, 0, 0, 1), Vector3(1, 1, 1));
	std::string err = captured_stderr([&] { EXPECT_EQ(singular.affine_inverse(), singular); });
	EXPECT_NE(err.find("Condition ' basis.determinant() == 0 ' is true."), std::string::npos) << err;
}

TEST(Transform, Operations) {
	Transform t(Basis(), Vector3(1, 0, 0));
	// The rotation acts in the parent frame, so the origin (1, 0, 0) is carried to (0, 1, 0) too.
	EXPECT_APPROX(t.rotated(Vector3(0, 0, 1), Math_PI / 2), Transform(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 1, 0)));
	EXPECT_APPROX(t.scaled(Vector3(2, 3, 4)), Transform(Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(2, 0, 0)));
	Transform turned(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(1, 0, 0));
	EXPECT_APPROX(turned.translated(Vector3(1, 0, 0)).origin, Vector3(1, 1, 0));
	Transform skewed(Vector3(2, 0, 0), Vector3(1, 3, 0), Vector3(0, 0, 1), Vector3(5, 5, 5));
	EXPECT_APPROX(skewed.orthonormalized(), Transform(Basis(), Vector3(5, 5, 5)));

	Transform eye(Basis(), Vector3(1, 1, 1));
	// The target lies along +x from the eye, and looking_at turns the local -z axis towards it.
	Transform look = eye.looking_at(Vector3(4, 1, 1), Vector3(0, 1, 0));
	EXPECT_APPROX(look.basis.xform(Vector3(0, 0, -1)), Vector3(1, 0, 0));
	EXPECT_APPROX(look.basis.xform(Vector3(0, 1, 0)), Vector3(0, 1, 0));
	EXPECT_EQ(look.origin, eye.origin);
	// The first target equals the eye, so there is no view direction. The second is straight
	// above, parallel to the up vector, so their cross product gives no sideways axis.
	std::string err = captured_stderr([&] {
		EXPECT_EQ(eye.looking_at(eye.origin, Vector3(0, 1, 0)), eye);
		EXPECT_EQ(eye.looking_at(Vector3(1, 5, 1), Vector3(0, 1, 0)), eye);
	});
	EXPECT_NE(err.find("Condition ' v_z.length_squared() == 0 ' is true."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' v_x.length_squared() == 0 ' is true."), std::string::npos) << err;

	Transform from(Basis(Vector3(0, 1, 0), 0.2) * Vector3(1, 2, 1).to_diagonal_matrix(), Vector3(0, 0, 0));
	Transform to(Basis(Vector3(0, 1, 0), 1.0) * Vector3(3, 2, 1).to_diagonal_matrix(), Vector3(2, 4, 6));
	EXPECT_APPROX(from.interpolate_with(to, 0), from);
	EXPECT_APPROX(from.interpolate_with(to, 1), to);
	// Halfway, the angle is (0.2 + 1.0) / 2 = 0.6, the x scale is (1 + 3) / 2 = 2, and the origin
	// is the midpoint.
	EXPECT_APPROX(from.interpolate_with(to, 0.5), Transform(Basis(Vector3(0, 1, 0), 0.6) * Vector3(2, 2, 1).to_diagonal_matrix(), Vector3(1, 2, 3)));
}

TEST(Transform, BoxesPlanesAndThe2DForm) {
	Transform quarter(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 0, 0));
	AABB box(Vector3(0, 0, 0), Vector3(2, 1, 1));
	// The turn maps x to -y and y to x, so the spans 0 to 2 and 0 to 1 become -1 to 0 in x and 0
	// to 2 in y.
	EXPECT_APPROX(quarter.xform(box), AABB(Vector3(-1, 0, 0), Vector3(1, 2, 1)));
	EXPECT_APPROX(quarter.xform_inv(quarter.xform(box)), box);

	Transform moved(Basis().scaled(Vector3(1, 1, 2)), Vector3(0, 0, 3));
	Plane ground(0, 0, 1, 1);
	// The plane z = 1 is first scaled to z = 2 and then moved by 3, while its normal keeps unit
	// length.
	EXPECT_APPROX(moved.xform(ground), Plane(0, 0, 1, 5));
	EXPECT_APPROX(quarter.xform_inv(quarter.xform(Plane(1, 0, 0, 2))), Plane(1, 0, 0, 2));

	Transform2D flat(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	Transform lifted(flat);
	// The 2D axes (1, 2) and (3, 4) become columns, with z left as it is, so the rows read (1, 3,
	// 0) and (2, 4, 0).
	EXPECT_EQ(lifted, Transform(1, 3, 0, 2, 4, 0, 0, 0, 1, 5, 6, 0));
	EXPECT_EQ(Transform2D(lifted), flat);
	EXPECT_APPROX(lifted.xform(Vector3(7, 8, 0)), Vector3(flat.xform(Vector2(7, 8)).x, flat.xform(Vector2(7, 8)).y, 0));
}
