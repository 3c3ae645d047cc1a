/*
 * Flattens math values into floats and builds them again, with one fixed layout per type. A caller
 * asks variant_math_float_count how many floats a type takes, then uses one of the two converters,
 * which must agree with that count and with each other on every position. Changing the order in
 * one direction without the other would scramble stored values.
 */
#include "core/variant_math_floats.h"

int variant_math_float_count(Variant::Type p_type) {
	switch (p_type) {
		case Variant::VECTOR2:
			return 2;
		case Variant::VECTOR3:
			return 3;
		case Variant::RECT2:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::COLOR:
			return 4;
		case Variant::TRANSFORM2D:
		case Variant::AABB:
			return 6;
		case Variant::BASIS:
			return 9;
		case Variant::TRANSFORM:
			return 12;
		default:
			// 0 also serves as the test for "not a math type".
			return 0;
	}
}

// Element (row, column) lands at row * 3 + column, so row 1, column 2 is float 5.
static void basis_to_floats(const Basis &p_basis, float *r_f) {
	for (int row = 0; row < 3; row++) {
		r_f[row * 3 + 0] = p_basis.elements[row].x;
		r_f[row * 3 + 1] = p_basis.elements[row].y;
		r_f[row * 3 + 2] = p_basis.elements[row].z;
	}
}

static Basis basis_from_floats(const float *p_f) {
	Basis b;
	for (int row = 0; row < 3; row++) {
		b.elements[row] = Vector3(p_f[row * 3 + 0], p_f[row * 3 + 1], p_f[row * 3 + 2]);
	}
	return b;
}

// Writes as many floats as the type's count and leaves the rest of r_f alone; a value of another
// type writes nothing.
void variant_math_to_floats(const Variant &p_value, float *r_f) {
	switch (p_value.get_type()) {
		case Variant::VECTOR2: {
			Vector2 v = p_value;
			r_f[0] = v.x;
			r_f[1] = v.y;
		} break;
		case Variant::RECT2: {
			Rect2 r = p_value;
			r_f[0] = r.position.x;
			r_f[1] = r.position.y;
			r_f[2] = r.size.x;
			r_f[3] = r.size.y;
		} break;
		case Variant::VECTOR3: {
			Vector3 v = p_value;
			r_f[0] = v.x;
			r_f[1] = v.y;
			r_f[2] = v.z;
		} break;
		case Variant::TRANSFORM2D: {
			Transform2D t = p_value;
			for (int col = 0; col < 3; col++) {
				// Two floats per column: the origin, column 2, lands at 4 and 5.
				r_f[col * 2 + 0] = t.elements[col].x;
				r_f[col * 2 + 1] = t.elements[col].y;
			}
		} break;
		case Variant::PLANE: {
			Plane p = p_value;
			r_f[0] = p.normal.x;
			r_f[1] = p.normal.y;
			r_f[2] = p.normal.z;
			r_f[3] = p.d;
		} break;
		case Variant::QUAT: {
			Quat q = p_value;
			r_f[0] = q.x;
			r_f[1] = q.y;
			r_f[2] = q.z;
			r_f[3] = q.w;
		} break;
		case Variant::AABB: {
			::AABB a = p_value;
			r_f[0] = a.position.x;
			r_f[1] = a.position.y;
			r_f[2] = a.position.z;
			r_f[3] = a.size.x;
			r_f[4] = a.size.y;
			r_f[5] = a.size.z;
		} break;
		case Variant::BASIS:
			basis_to_floats(p_value, r_f);
			break;
		case Variant::TRANSFORM: {
			Transform t = p_value;
			basis_to_floats(t.basis, r_f);
			// The basis fills 0 to 8, so the origin starts at 9.
			r_f[9] = t.origin.x;
			r_f[10] = t.origin.y;
			r_f[11] = t.origin.z;
		} break;
		case Variant::COLOR: {
			Color c = p_value;
			r_f[0] = c.r;
			r_f[1] = c.g;
			r_f[2] = c.b;
			r_f[3] = c.a;
		} break;
		default:
			break;
	}
}

// Reads the type's count of floats without checking, so p_f must hold that many. Another type
// gives nil and p_f is not read.
Variant variant_math_from_floats(Variant::Type p_type, const float *p_f) {
	switch (p_type) {
		case Variant::VECTOR2:
			return Vector2(p_f[0], p_f[1]);
		case Variant::RECT2:
			return Rect2(p_f[0], p_f[1], p_f[2], p_f[3]);
		case Variant::VECTOR3:
			return Vector3(p_f[0], p_f[1], p_f[2]);
		case Variant::TRANSFORM2D: {
			Transform2D t;
			for (int col = 0; col < 3; col++) {
				t.elements[col] = Vector2(p_f[col * 2 + 0], p_f[col * 2 + 1]);
			}
			return t;
		}
		case Variant::PLANE:
			return Plane(p_f[0], p_f[1], p_f[2], p_f[3]);
		case Variant::QUAT:
			return Quat(p_f[0], p_f[1], p_f[2], p_f[3]);
		case Variant::AABB:
			return ::AABB(Vector3(p_f[0], p_f[1], p_f[2]), Vector3(p_f[3], p_f[4], p_f[5]));
		case Variant::BASIS:
			return basis_from_floats(p_f);
		case Variant::TRANSFORM: {
			Transform t;
			t.basis = basis_from_floats(p_f);
			t.origin = Vector3(p_f[9], p_f[10], p_f[11]);
			return t;
		}
		case Variant::COLOR:
			return Color(p_f[0], p_f[1], p_f[2], p_f[3]);
		default:
			return Variant();
	}
}
