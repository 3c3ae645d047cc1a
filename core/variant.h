#pragma once

// The dynamic value: one value of one of 27 types. The type numbers are
// written to files and onto the wire and never change.
//
// Storage is the type tag plus a 16-byte payload. Numbers, strings, paths,
// RIDs, the small math types, containers and pool arrays live inline;
// Transform2D, AABB, Basis and Transform live in a heap block the value owns.
// Array and Dictionary are shared by reference; strings and pool arrays are
// copy-on-write.

#include "core/array.h"
#include "core/dictionary.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/pool_vector.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "core/ustring.h"

#include <cstdint>

class Object;
class RefPtr;
class Node;
class Control;
struct PropertyInfo;
struct MethodInfo;

typedef uint64_t ObjectID;

typedef PoolVector<uint8_t> PoolByteArray;
typedef PoolVector<int> PoolIntArray;
typedef PoolVector<real_t> PoolRealArray;
typedef PoolVector<String> PoolStringArray;
typedef PoolVector<Vector2> PoolVector2Array;
typedef PoolVector<Vector3> PoolVector3Array;
typedef PoolVector<Color> PoolColorArray;

class Variant {
public:
	enum Type {
		NIL,
		BOOL,
		INT,
		REAL,
		STRING,
		VECTOR2, // 5
		RECT2,
		VECTOR3,
		TRANSFORM2D,
		PLANE,
		QUAT, // 10
		AABB,
		BASIS,
		TRANSFORM,
		COLOR,
		NODE_PATH, // 15
		_RID,
		OBJECT,
		DICTIONARY,
		ARRAY,
		POOL_BYTE_ARRAY, // 20
		POOL_INT_ARRAY,
		POOL_REAL_ARRAY,
		POOL_STRING_ARRAY,
		POOL_VECTOR2_ARRAY,
		POOL_VECTOR3_ARRAY, // 25
		POOL_COLOR_ARRAY,
		VARIANT_MAX,
	};

	enum Operator {
		OP_EQUAL,
		OP_NOT_EQUAL,
		OP_LESS,
		OP_LESS_EQUAL,
		OP_GREATER,
		OP_GREATER_EQUAL,
		OP_ADD,
		OP_SUBTRACT,
		OP_MULTIPLY,
		OP_DIVIDE,
		OP_NEGATE, // 10
		OP_POSITIVE,
		OP_MODULE,
		OP_STRING_CONCAT,
		OP_SHIFT_LEFT,
		OP_SHIFT_RIGHT,
		OP_BIT_AND,
		OP_BIT_OR,
		OP_BIT_XOR,
		OP_BIT_NEGATE,
		OP_AND, // 20
		OP_OR,
		OP_XOR,
		OP_NOT,
		OP_IN,
		OP_MAX,
	};

	// The outcome of a call by name.
	struct CallError {
		enum Error {
			CALL_OK,
			CALL_INVALID_METHOD,
			CALL_INVALID_ARGUMENT,
			CALL_TOO_MANY_ARGUMENTS,
			CALL_TOO_FEW_ARGUMENTS,
			CALL_INSTANCE_IS_NULL,
		};
		Error error = CALL_OK; // the kind
		int argument = 0; // offending argument index, or the expected count
		Type expected = NIL; // expected type of an invalid argument
	};

private:
	// An object value: the raw pointer, the object's instance id (so that a
	// freed plain object is recognised), and whether this value holds one
	// counted reference to it (true for Reference objects).
	struct ObjData {
		Object *obj; // may be null
		uint64_t id : 63; // obj's instance id when the value was made
		uint64_t counted : 1; // this value owns one reference count of obj
	};

	Type type = NIL; // what the payload holds

	union {
		bool _bool;
		int64_t _int;
		double _real;
		::Transform2D *_transform2d;
		::AABB *_aabb;
		::Basis *_basis;
		::Transform *_transform;
		void *_ptr; // generic view of the four heap blocks
		uint8_t _mem[16];
	} _data alignas(8);

	template <class T>
	T *_inline() { return reinterpret_cast<T *>(_data._mem); }
	template <class T>
	const T *_inline() const { return reinterpret_cast<const T *>(_data._mem); }

	// Types whose payload is plain bytes: copying copies the 16 bytes and
	// clearing only resets the tag. Kept inline so such copies never leave
	// the caller.
	static constexpr uint32_t _PLAIN_TYPES = (1u << NIL) | (1u << BOOL) | (1u << INT) | (1u << REAL) |
			(1u << VECTOR2) | (1u << RECT2) | (1u << VECTOR3) | (1u << PLANE) | (1u << QUAT) | (1u << COLOR) | (1u << _RID);
	static _FORCE_INLINE_ bool _is_plain(Type p_type) { return (_PLAIN_TYPES >> p_type) & 1u; }

	void reference(const Variant &p_variant);
	void _clear_internal();
	void _assign(const Variant &p_variant);

	friend struct _VariantCall;
	friend class VariantInternal;

public:
	_FORCE_INLINE_ Type get_type() const { return type; }
	static String get_type_name(Type p_type);
	static String get_operator_name(Operator p_op);
	static bool can_convert(Type p_from, Type p_to);
	static bool can_convert_strict(Type p_from, Type p_to);

	bool is_ref() const;
	bool is_shared() const;
	bool is_zero() const;
	bool is_one() const;
	_FORCE_INLINE_ bool is_num() const { return type == INT || type == REAL; }
	_FORCE_INLINE_ bool is_array() const { return type >= ARRAY; }

	// --- Conversion out: never fails; a value that cannot convert gives the target's default.
	operator bool() const;
	operator signed int() const;
	operator unsigned int() const;
	operator signed short() const;
	operator unsigned short() const;
	operator signed char() const;
	operator unsigned char() const;
	operator int64_t() const;
	operator uint64_t() const;
	operator float() const;
	operator double() const;
	operator String() const;
	operator StringName() const;
	operator Vector2() const;
	operator Rect2() const;
	operator Vector3() const;
	operator Plane() const;
	operator ::AABB() const;
	operator Quat() const;
	operator Basis() const;
	operator Transform() const;
	operator Transform2D() const;
	operator Color() const;
	operator NodePath() const;
	operator RID() const;
	operator Object *() const;
	operator RefPtr() const;
	operator Node *() const;
	operator Control *() const;
	operator Dictionary() const;
	operator Array() const;
	operator PoolByteArray() const;
	operator PoolIntArray() const;
	operator PoolRealArray() const;
	operator PoolStringArray() const;
	operator PoolVector2Array() const;
	operator PoolVector3Array() const;
	operator PoolColorArray() const;
	operator Vector<uint8_t>() const;
	operator Vector<int>() const;
	operator Vector<real_t>() const;
	operator Vector<String>() const;
	operator Vector<StringName>() const;
	operator Vector<Vector2>() const;
	operator Vector<Vector3>() const;
	operator Vector<Color>() const;
	operator Vector<Variant>() const;
	operator Vector<RID>() const;
	operator Vector<Plane>() const;
	// The object of an OBJECT value; null when it is not an object or when
	// a plain (not counted) object it held has been freed since.
	Object *get_object() const;
	// The truthiness used by if/while: the negation of is_zero.
	bool booleanize() const;

	// --- Construction in.
	Variant() {}
	Variant(bool p_bool);
	Variant(signed int p_int);
	Variant(unsigned int p_int);
	Variant(signed long p_int);
	Variant(unsigned long p_int);
	Variant(signed long long p_int);
	Variant(unsigned long long p_int);
	Variant(signed short p_short);
	Variant(unsigned short p_short);
	Variant(signed char p_char);
	Variant(unsigned char p_char);
	Variant(float p_float);
	Variant(double p_double);
	Variant(const String &p_string);
	Variant(const StringName &p_string);
	Variant(const char *const p_cstring);
	Variant(const CharType *p_wstring);
	Variant(const Vector2 &p_vector2);
	Variant(const Rect2 &p_rect2);
	Variant(const Vector3 &p_vector3);
	Variant(const Plane &p_plane);
	Variant(const ::AABB &p_aabb);
	Variant(const Quat &p_quat);
	Variant(const Basis &p_basis);
	Variant(const Transform2D &p_transform);
	Variant(const Transform &p_transform);
	Variant(const Color &p_color);
	Variant(const NodePath &p_node_path);
	Variant(const RID &p_rid);
	// Holds a counted reference when p_object is a Reference (taking a new
	// object over from its creator); a dying Reference gives a null object.
	Variant(const Object *p_object);
	// Holds one more counted reference to the same object.
	Variant(const RefPtr &p_reference);
	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);
	Variant(const PoolByteArray &p_raw_array);
	Variant(const PoolIntArray &p_int_array);
	Variant(const PoolRealArray &p_real_array);
	Variant(const PoolStringArray &p_string_array);
	Variant(const PoolVector2Array &p_vector2_array);
	Variant(const PoolVector3Array &p_vector3_array);
	Variant(const PoolColorArray &p_color_array);
	Variant(const Vector<uint8_t> &p_array);
	Variant(const Vector<int> &p_array);
	Variant(const Vector<real_t> &p_array);
	Variant(const Vector<String> &p_array);
	Variant(const Vector<StringName> &p_array);
	Variant(const Vector<Vector2> &p_array);
	Variant(const Vector<Vector3> &p_array);
	Variant(const Vector<Color> &p_array);
	Variant(const Vector<Variant> &p_array);
	Variant(const Vector<RID> &p_array);
	Variant(const Vector<Plane> &p_array);

	_FORCE_INLINE_ Variant(const Variant &p_variant) {
		if (_is_plain(p_variant.type)) {
			_data = p_variant._data;
			type = p_variant.type;
		} else {
			reference(p_variant);
		}
	}
	Variant(Variant &&p_variant) noexcept;
	_FORCE_INLINE_ Variant &operator=(const Variant &p_variant) {
		if (_is_plain(type) && _is_plain(p_variant.type)) {
			_data = p_variant._data;
			type = p_variant.type;
		} else {
			_assign(p_variant);
		}
		return *this;
	}
	Variant &operator=(Variant &&p_variant) noexcept;
	_FORCE_INLINE_ ~Variant() {
		if (!_is_plain(type)) {
			_clear_internal();
		}
	}

	_FORCE_INLINE_ void clear() {
		if (_is_plain(type)) {
			type = NIL;
		} else {
			_clear_internal();
		}
	}
	// Resets to the zero of the current type.
	void zero();
	// A deep copy for containers (nested arrays and dictionaries too); others copy.
	Variant duplicate(bool p_deep = false) const;

	// --- Operators.
	static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static _FORCE_INLINE_ Variant evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b) {
		bool valid = true;
		Variant res;
		evaluate(p_op, p_a, p_b, res, valid);
		return res;
	}
	bool operator==(const Variant &p_variant) const;
	bool operator!=(const Variant &p_variant) const;
	bool operator<(const Variant &p_variant) const;
	uint32_t hash() const;
	bool hash_compare(const Variant &p_variant) const;

	// --- Indexing, membership and iteration.
	void set(const Variant &p_index, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const Variant &p_index, bool *r_valid = nullptr) const;
	void set_named(const StringName &p_index, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_named(const StringName &p_index, bool *r_valid = nullptr) const;
	bool in(const Variant &p_index, bool *r_valid = nullptr) const;
	bool iter_init(Variant &r_iter, bool &r_valid) const;
	bool iter_next(Variant &r_iter, bool &r_valid) const;
	Variant iter_get(const Variant &r_iter, bool &r_valid) const;
	void get_property_list(Vector<PropertyInfo> *r_list) const;

	static void interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);
	static void blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);

	// --- Built-in methods, constructors and constants.
	void call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error);
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool has_method(const StringName &p_method) const;
	static Vector<Type> get_method_argument_types(Type p_type, const StringName &p_method);
	static Vector<Variant> get_method_default_arguments(Type p_type, const StringName &p_method);
	static Type get_method_return_type(Type p_type, const StringName &p_method, bool *r_has_return = nullptr);
	static Vector<StringName> get_method_argument_names(Type p_type, const StringName &p_method);
	static bool is_method_const(Type p_type, const StringName &p_method);
	void get_method_list(Vector<MethodInfo> *r_list) const;
	static void get_constructor_list(Type p_type, Vector<MethodInfo> *r_list);
	static Variant construct(const Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict = true);
	static void get_constants_for_type(Type p_type, Vector<StringName> *r_constants);
	static bool has_constant(Type p_type, const StringName &p_value);
	static Variant get_constant_value(Type p_type, const StringName &p_value, bool *r_valid = nullptr);
	static String get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const CallError &ce);

	// The text notation of the value.
	String get_construct_string() const;
};

// Filled once at start-up, before any script runs; freed at shutdown.
void register_variant_methods();
void unregister_variant_methods();

struct VariantHasher {
	static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
	size_t operator()(const Variant &p_variant) const { return p_variant.hash(); }
};

struct VariantComparator {
	static _FORCE_INLINE_ bool compare(const Variant &p_lhs, const Variant &p_rhs) { return p_lhs.hash_compare(p_rhs); }
	bool operator()(const Variant &p_lhs, const Variant &p_rhs) const { return p_lhs.hash_compare(p_rhs); }
};
