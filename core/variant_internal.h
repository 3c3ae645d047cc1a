#pragma once

// Direct access to the payload of a Variant, for the engine's own hot paths
// (operators, indexing, iteration). Every accessor trusts the caller to have
// checked the type first; nothing here converts.

#include "core/variant.h"

#include <new>
#include <type_traits>

// The C++ type stored for each Variant::Type.
template <Variant::Type T>
struct VariantTypeOf;

#define VARIANT_TYPE_OF(m_type, m_cpp) \
	template <>                        \
	struct VariantTypeOf<Variant::m_type> { typedef m_cpp type; }

VARIANT_TYPE_OF(BOOL, bool);
VARIANT_TYPE_OF(INT, int64_t);
VARIANT_TYPE_OF(REAL, double);
VARIANT_TYPE_OF(STRING, String);
VARIANT_TYPE_OF(VECTOR2, Vector2);
VARIANT_TYPE_OF(RECT2, Rect2);
VARIANT_TYPE_OF(VECTOR3, Vector3);
VARIANT_TYPE_OF(TRANSFORM2D, Transform2D);
VARIANT_TYPE_OF(PLANE, Plane);
VARIANT_TYPE_OF(QUAT, Quat);
VARIANT_TYPE_OF(AABB, ::AABB);
VARIANT_TYPE_OF(BASIS, Basis);
VARIANT_TYPE_OF(TRANSFORM, Transform);
VARIANT_TYPE_OF(COLOR, Color);
VARIANT_TYPE_OF(NODE_PATH, NodePath);
VARIANT_TYPE_OF(_RID, RID);
VARIANT_TYPE_OF(OBJECT, Object *);
VARIANT_TYPE_OF(DICTIONARY, Dictionary);
VARIANT_TYPE_OF(ARRAY, Array);
VARIANT_TYPE_OF(POOL_BYTE_ARRAY, PoolByteArray);
VARIANT_TYPE_OF(POOL_INT_ARRAY, PoolIntArray);
VARIANT_TYPE_OF(POOL_REAL_ARRAY, PoolRealArray);
VARIANT_TYPE_OF(POOL_STRING_ARRAY, PoolStringArray);
VARIANT_TYPE_OF(POOL_VECTOR2_ARRAY, PoolVector2Array);
VARIANT_TYPE_OF(POOL_VECTOR3_ARRAY, PoolVector3Array);
VARIANT_TYPE_OF(POOL_COLOR_ARRAY, PoolColorArray);

#undef VARIANT_TYPE_OF

template <Variant::Type T>
using VariantType = typename VariantTypeOf<T>::type;

class VariantInternal {
	template <Variant::Type T, class V>
	static _FORCE_INLINE_ auto &_payload(V &p_v) {
		typedef VariantType<T> Cpp;
		if constexpr (T == Variant::BOOL) {
			return p_v._data._bool;
		} else if constexpr (T == Variant::INT) {
			return p_v._data._int;
		} else if constexpr (T == Variant::REAL) {
			return p_v._data._real;
		} else if constexpr (T == Variant::TRANSFORM2D) {
			return *p_v._data._transform2d;
		} else if constexpr (T == Variant::AABB) {
			return *p_v._data._aabb;
		} else if constexpr (T == Variant::BASIS) {
			return *p_v._data._basis;
		} else if constexpr (T == Variant::TRANSFORM) {
			return *p_v._data._transform;
		} else if constexpr (T == Variant::OBJECT) {
			return p_v.template _inline<Variant::ObjData>()->obj;
		} else {
			return *p_v.template _inline<Cpp>();
		}
	}

public:
	// True for the types whose payload needs no release and copies as bytes.
	static constexpr bool is_trivial(Variant::Type p_type) {
		switch (p_type) {
			case Variant::NIL:
			case Variant::BOOL:
			case Variant::INT:
			case Variant::REAL:
			case Variant::VECTOR2:
			case Variant::RECT2:
			case Variant::VECTOR3:
			case Variant::PLANE:
			case Variant::QUAT:
			case Variant::COLOR:
				return true;
			default:
				return false;
		}
	}

	// The payload of a value of type T. For OBJECT this is the raw pointer,
	// which is right for identity but may dangle: dereference get_object().
	template <Variant::Type T>
	static _FORCE_INLINE_ const VariantType<T> &get(const Variant &p_v) {
		return _payload<T>(p_v);
	}

	// Mutable payload of a value of type T (not for OBJECT).
	template <Variant::Type T>
	static _FORCE_INLINE_ VariantType<T> &get_mut(Variant &p_v) {
		static_assert(T != Variant::OBJECT, "object values are replaced, not edited");
		return _payload<T>(p_v);
	}

	// Makes r_v hold p_value, a trivial type, without touching the allocator
	// when the old payload needed no release either.
	template <Variant::Type T>
	static _FORCE_INLINE_ void store(Variant &r_v, const VariantType<T> &p_value) {
		static_assert(is_trivial(T), "only trivial payloads are stored in place");
		VariantType<T> value = p_value; // p_value may live in r_v
		if (!is_trivial(r_v.type)) {
			r_v.clear();
		}
		r_v.type = T;
		if constexpr (T == Variant::BOOL || T == Variant::INT || T == Variant::REAL) {
			_payload<T>(r_v) = value;
		} else {
			new (r_v._data._mem) VariantType<T>(value);
		}
	}
};
