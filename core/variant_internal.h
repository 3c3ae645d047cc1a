/*
 * Hands out typed pointers straight into a Variant's storage, so that callers can read or
 * overwrite a payload without building a new Variant. Three storage forms are covered: numbers and
 * bools lie in the data union, most other types are built in place in the inline storage, and four
 * larger math types sit behind a pointer. Callers check get_type() first and then pick the getter
 * of that type; the operator table in variant_op.cpp gets this check from its lookup by type.
 * Objects are the exception, since their pointer is fetched through the Variant itself and
 * returned by value.
 */
#pragma once

// Direct access to the payload of a Variant, for the engine's own hot paths
// (operators, built-in calls). Each accessor assumes the value already holds
// that type; nothing is checked.

#include "core/variant.h"

// These private helpers forward to the Variant's own _inline<T>(), so T has to be the class that
// the tag stands for. Asking for another T would read the same bytes as the wrong class.
class VariantInternal {
	template <class T>
	_FORCE_INLINE_ static T *_inline(Variant *v) { return v->_inline<T>(); }
	template <class T>
	_FORCE_INLINE_ static const T *_inline(const Variant *v) { return v->_inline<T>(); }

public:
	// The mutable forms change the payload and leave the type tag alone. Writing through get_int
	// into a value tagged REAL would therefore leave integer bits to be read as a double; assign a
	// whole Variant to change the type.
	_FORCE_INLINE_ static bool *get_bool(Variant *v) { return &v->_data._bool; }
	_FORCE_INLINE_ static const bool *get_bool(const Variant *v) { return &v->_data._bool; }
	_FORCE_INLINE_ static int64_t *get_int(Variant *v) { return &v->_data._int; }
	_FORCE_INLINE_ static const int64_t *get_int(const Variant *v) { return &v->_data._int; }
	_FORCE_INLINE_ static double *get_float(Variant *v) { return &v->_data._real; }
	_FORCE_INLINE_ static const double *get_float(const Variant *v) { return &v->_data._real; }

	// From here the pointer refers to an object built inside the Variant, so it is good only while
	// that Variant lives and keeps its type. Assigning through it runs the class's own operator=,
	// which lets a String or Array manage its shared data.
	_FORCE_INLINE_ static String *get_string(Variant *v) { return _inline<String>(v); }
	_FORCE_INLINE_ static const String *get_string(const Variant *v) { return _inline<String>(v); }
	_FORCE_INLINE_ static Vector2 *get_vector2(Variant *v) { return _inline<Vector2>(v); }
	_FORCE_INLINE_ static const Vector2 *get_vector2(const Variant *v) { return _inline<Vector2>(v); }
	_FORCE_INLINE_ static Rect2 *get_rect2(Variant *v) { return _inline<Rect2>(v); }
	_FORCE_INLINE_ static const Rect2 *get_rect2(const Variant *v) { return _inline<Rect2>(v); }
	_FORCE_INLINE_ static Vector3 *get_vector3(Variant *v) { return _inline<Vector3>(v); }
	_FORCE_INLINE_ static const Vector3 *get_vector3(const Variant *v) { return _inline<Vector3>(v); }
	_FORCE_INLINE_ static Plane *get_plane(Variant *v) { return _inline<Plane>(v); }
	_FORCE_INLINE_ static const Plane *get_plane(const Variant *v) { return _inline<Plane>(v); }
	_FORCE_INLINE_ static Quat *get_quat(Variant *v) { return _inline<Quat>(v); }
	_FORCE_INLINE_ static const Quat *get_quat(const Variant *v) { return _inline<Quat>(v); }
	_FORCE_INLINE_ static Color *get_color(Variant *v) { return _inline<Color>(v); }
	_FORCE_INLINE_ static const Color *get_color(const Variant *v) { return _inline<Color>(v); }
	_FORCE_INLINE_ static NodePath *get_node_path(Variant *v) { return _inline<NodePath>(v); }
	_FORCE_INLINE_ static const NodePath *get_node_path(const Variant *v) { return _inline<NodePath>(v); }
	_FORCE_INLINE_ static RID *get_rid(Variant *v) { return _inline<RID>(v); }
	_FORCE_INLINE_ static const RID *get_rid(const Variant *v) { return _inline<RID>(v); }
	_FORCE_INLINE_ static Dictionary *get_dictionary(Variant *v) { return _inline<Dictionary>(v); }
	_FORCE_INLINE_ static const Dictionary *get_dictionary(const Variant *v) { return _inline<Dictionary>(v); }
	_FORCE_INLINE_ static Array *get_array(Variant *v) { return _inline<Array>(v); }
	_FORCE_INLINE_ static const Array *get_array(const Variant *v) { return _inline<Array>(v); }

	// The four heap blocks.
	_FORCE_INLINE_ static Transform2D *get_transform2d(Variant *v) { return v->_data._transform2d; }
	// For these types the union holds a pointer, so the getter returns that pointer rather than
	// the address of a union member. The block still belongs to the Variant: write through it, but
	// do not delete it.
	_FORCE_INLINE_ static const Transform2D *get_transform2d(const Variant *v) { return v->_data._transform2d; }
	_FORCE_INLINE_ static ::AABB *get_aabb(Variant *v) { return v->_data._aabb; }
	_FORCE_INLINE_ static const ::AABB *get_aabb(const Variant *v) { return v->_data._aabb; }
	_FORCE_INLINE_ static Basis *get_basis(Variant *v) { return v->_data._basis; }
	_FORCE_INLINE_ static const Basis *get_basis(const Variant *v) { return v->_data._basis; }
	_FORCE_INLINE_ static Transform *get_transform(Variant *v) { return v->_data._transform; }
	_FORCE_INLINE_ static const Transform *get_transform(const Variant *v) { return v->_data._transform; }

	// The raw object pointer of an OBJECT value (may be null).
	// Null for a freed plain object.
	_FORCE_INLINE_ static Object *get_object(const Variant *v) { return v->get_object(); }

	// These return the pool array object, not its elements. Elements are reached through its
	// read(), write(), get() and set().
	_FORCE_INLINE_ static PoolByteArray *get_byte_array(Variant *v) { return _inline<PoolByteArray>(v); }
	_FORCE_INLINE_ static const PoolByteArray *get_byte_array(const Variant *v) { return _inline<PoolByteArray>(v); }
	_FORCE_INLINE_ static PoolIntArray *get_int_array(Variant *v) { return _inline<PoolIntArray>(v); }
	_FORCE_INLINE_ static const PoolIntArray *get_int_array(const Variant *v) { return _inline<PoolIntArray>(v); }
	_FORCE_INLINE_ static PoolRealArray *get_real_array(Variant *v) { return _inline<PoolRealArray>(v); }
	_FORCE_INLINE_ static const PoolRealArray *get_real_array(const Variant *v) { return _inline<PoolRealArray>(v); }
	_FORCE_INLINE_ static PoolStringArray *get_string_array(Variant *v) { return _inline<PoolStringArray>(v); }
	_FORCE_INLINE_ static const PoolStringArray *get_string_array(const Variant *v) { return _inline<PoolStringArray>(v); }
	_FORCE_INLINE_ static PoolVector2Array *get_vector2_array(Variant *v) { return _inline<PoolVector2Array>(v); }
	_FORCE_INLINE_ static const PoolVector2Array *get_vector2_array(const Variant *v) { return _inline<PoolVector2Array>(v); }
	_FORCE_INLINE_ static PoolVector3Array *get_vector3_array(Variant *v) { return _inline<PoolVector3Array>(v); }
	_FORCE_INLINE_ static const PoolVector3Array *get_vector3_array(const Variant *v) { return _inline<PoolVector3Array>(v); }
	_FORCE_INLINE_ static PoolColorArray *get_color_array(Variant *v) { return _inline<PoolColorArray>(v); }
	_FORCE_INLINE_ static const PoolColorArray *get_color_array(const Variant *v) { return _inline<PoolColorArray>(v); }
};
