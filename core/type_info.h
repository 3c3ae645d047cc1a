#pragma once

// How bound C++ parameter and result types meet the dynamic value: the
// Variant type each one is reported as, and the conversions both ways.
// Object pointers convert through a checked downcast, Ref handles from
// object values, enums from and to int; every other type uses the Variant
// conversion operators, so a value that does not convert gives the type's
// default.

#include "core/method_info.h"
#include "core/object.h"

#include <type_traits>

template <class T>
struct _IsRef : std::false_type {};
template <class T>
struct _IsRef<Ref<T>> : std::true_type {
	using type = T;
};

template <class T>
using _Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// A pointer to an Object class, const or not.
template <class T>
constexpr bool _is_object_pointer = std::is_pointer_v<T> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;

// The Variant type a parameter or result of type T is reported as.
template <class T>
constexpr Variant::Type variant_type_of() {
	using D = _Bare<T>;
	if constexpr (std::is_same_v<D, Variant> || std::is_void_v<D>) {
		return Variant::NIL; // any value, or no result
	} else if constexpr (std::is_same_v<D, bool>) {
		return Variant::BOOL;
	} else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
		return Variant::INT;
	} else if constexpr (std::is_floating_point_v<D>) {
		return Variant::REAL;
	} else if constexpr (std::is_same_v<D, String> || std::is_same_v<D, StringName>) {
		return Variant::STRING;
	} else if constexpr (std::is_same_v<D, Vector2>) {
		return Variant::VECTOR2;
	} else if constexpr (std::is_same_v<D, Rect2>) {
		return Variant::RECT2;
	} else if constexpr (std::is_same_v<D, Vector3>) {
		return Variant::VECTOR3;
	} else if constexpr (std::is_same_v<D, Transform2D>) {
		return Variant::TRANSFORM2D;
	} else if constexpr (std::is_same_v<D, Plane>) {
		return Variant::PLANE;
	} else if constexpr (std::is_same_v<D, Quat>) {
		return Variant::QUAT;
	} else if constexpr (std::is_same_v<D, ::AABB>) {
		return Variant::AABB;
	} else if constexpr (std::is_same_v<D, Basis>) {
		return Variant::BASIS;
	} else if constexpr (std::is_same_v<D, Transform>) {
		return Variant::TRANSFORM;
	} else if constexpr (std::is_same_v<D, Color>) {
		return Variant::COLOR;
	} else if constexpr (std::is_same_v<D, NodePath>) {
		return Variant::NODE_PATH;
	} else if constexpr (std::is_same_v<D, RID>) {
		return Variant::_RID;
	} else if constexpr (_is_object_pointer<D> || _IsRef<D>::value || std::is_same_v<D, RefPtr>) {
		return Variant::OBJECT;
	} else if constexpr (std::is_same_v<D, Dictionary>) {
		return Variant::DICTIONARY;
	} else if constexpr (std::is_same_v<D, Array> || std::is_same_v<D, Vector<Variant>>) {
		return Variant::ARRAY;
	} else if constexpr (std::is_same_v<D, PoolByteArray> || std::is_same_v<D, Vector<uint8_t>>) {
		return Variant::POOL_BYTE_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolIntArray> || std::is_same_v<D, Vector<int>>) {
		return Variant::POOL_INT_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolRealArray> || std::is_same_v<D, Vector<real_t>>) {
		return Variant::POOL_REAL_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolStringArray> || std::is_same_v<D, Vector<String>>) {
		return Variant::POOL_STRING_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolVector2Array> || std::is_same_v<D, Vector<Vector2>>) {
		return Variant::POOL_VECTOR2_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolVector3Array> || std::is_same_v<D, Vector<Vector3>>) {
		return Variant::POOL_VECTOR3_ARRAY;
	} else if constexpr (std::is_same_v<D, PoolColorArray> || std::is_same_v<D, Vector<Color>>) {
		return Variant::POOL_COLOR_ARRAY;
	} else {
		static_assert(std::is_void_v<T> && !std::is_void_v<T>, "no Variant type for this bound type");
		return Variant::NIL;
	}
}

// The description of a parameter or result of type T.
template <class T>
PropertyInfo property_info_of(const String &p_name = String()) {
	using D = _Bare<T>;
	PropertyInfo info(variant_type_of<T>(), p_name);
	if constexpr (_is_object_pointer<D>) {
		info.class_name = std::remove_cv_t<std::remove_pointer_t<D>>::get_static_class_name();
	} else if constexpr (_IsRef<D>::value) {
		info.class_name = _IsRef<D>::type::get_static_class_name();
	}
	return info;
}

// A dynamic value as a parameter of type T.
template <class T>
struct VariantCaster {
	using D = _Bare<T>;
	static D cast(const Variant &p_value) {
		if constexpr (std::is_enum_v<D>) {
			return D(int64_t(p_value));
		} else if constexpr (_is_object_pointer<D>) {
			return Object::cast_to<std::remove_cv_t<std::remove_pointer_t<D>>>(p_value.get_object());
		} else {
			D converted = p_value;
			return converted;
		}
	}
};

// A Variant parameter is passed through without a copy.
template <>
struct VariantCaster<const Variant &> {
	static const Variant &cast(const Variant &p_value) { return p_value; }
};

// A result of type T as a dynamic value.
template <class T>
Variant variant_from(const T &p_value) {
	if constexpr (std::is_enum_v<T>) {
		return Variant(int64_t(p_value));
	} else if constexpr (_is_object_pointer<T>) {
		return Variant(static_cast<const Object *>(p_value));
	} else {
		Variant converted = p_value;
		return converted;
	}
}
