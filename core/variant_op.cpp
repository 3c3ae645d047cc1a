// Operators, membership, indexing, iteration and interpolation of the
// dynamic value.
//
// evaluate() dispatches through one constant table indexed by operator, left
// type and right type. A zero entry is an undefined pair; any other entry
// names the handler for that pair. Number handlers read and write the
// payloads directly, so int + int and float * float never allocate.

#include "core/variant.h"

#include "core/method_info.h"
#include "core/nesting_guard.h"
#include "core/object.h"
#include "core/variant_format.h"
#include "core/variant_internal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The shape shared by the handlers in the table. evaluate() sets r_valid to true before the call,
// so a handler that cannot fail leaves it alone.
typedef void (*Evaluator)(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);

// Short names for the type tags, usable as template arguments. They hide global names: inside this
// namespace AABB is the tag, which is why the box class is written ::AABB throughout.
constexpr Variant::Type NIL = Variant::NIL;
constexpr Variant::Type BOOL = Variant::BOOL;
constexpr Variant::Type INT = Variant::INT;
constexpr Variant::Type REAL = Variant::REAL;
constexpr Variant::Type STRING = Variant::STRING;
constexpr Variant::Type VECTOR2 = Variant::VECTOR2;
constexpr Variant::Type RECT2 = Variant::RECT2;
constexpr Variant::Type VECTOR3 = Variant::VECTOR3;
constexpr Variant::Type TRANSFORM2D = Variant::TRANSFORM2D;
constexpr Variant::Type PLANE = Variant::PLANE;
constexpr Variant::Type QUAT = Variant::QUAT;
constexpr Variant::Type AABB = Variant::AABB;
constexpr Variant::Type BASIS = Variant::BASIS;
constexpr Variant::Type TRANSFORM = Variant::TRANSFORM;
constexpr Variant::Type COLOR = Variant::COLOR;
constexpr Variant::Type NODE_PATH = Variant::NODE_PATH;
constexpr Variant::Type _RID = Variant::_RID;
constexpr Variant::Type OBJECT = Variant::OBJECT;
constexpr Variant::Type DICTIONARY = Variant::DICTIONARY;
constexpr Variant::Type ARRAY = Variant::ARRAY;
constexpr Variant::Type POOL_BYTE_ARRAY = Variant::POOL_BYTE_ARRAY;
constexpr Variant::Type POOL_INT_ARRAY = Variant::POOL_INT_ARRAY;
constexpr Variant::Type POOL_REAL_ARRAY = Variant::POOL_REAL_ARRAY;
constexpr Variant::Type POOL_STRING_ARRAY = Variant::POOL_STRING_ARRAY;
constexpr Variant::Type POOL_VECTOR2_ARRAY = Variant::POOL_VECTOR2_ARRAY;
constexpr Variant::Type POOL_VECTOR3_ARRAY = Variant::POOL_VECTOR3_ARRAY;
constexpr Variant::Type POOL_COLOR_ARRAY = Variant::POOL_COLOR_ARRAY;

// ---------------------------------------------------------------------------
// Typed payload access, indexed by Variant::Type. Each accessor trusts the
// caller to have checked the type.

template <Variant::Type T>
struct Payload;

// Ties a type tag to its C++ class and to the VariantInternal getter. The primary template has no
// body, so using a tag without a line below, such as NIL, fails to compile instead of reading the
// wrong payload.
#define PAYLOAD(m_type, m_cpp, m_getter)                                                                        \
	template <>                                                                                                 \
	struct Payload<Variant::m_type> {                                                                           \
		typedef m_cpp type;                                                                                     \
		static _FORCE_INLINE_ const m_cpp &get(const Variant &p_v) { return *VariantInternal::m_getter(&p_v); } \
		static _FORCE_INLINE_ m_cpp &get_mut(Variant &p_v) { return *VariantInternal::m_getter(&p_v); }         \
	}

PAYLOAD(BOOL, bool, get_bool);
PAYLOAD(INT, int64_t, get_int);
PAYLOAD(REAL, double, get_float);
PAYLOAD(STRING, String, get_string);
PAYLOAD(VECTOR2, Vector2, get_vector2);
PAYLOAD(RECT2, Rect2, get_rect2);
PAYLOAD(VECTOR3, Vector3, get_vector3);
PAYLOAD(TRANSFORM2D, Transform2D, get_transform2d);
PAYLOAD(PLANE, Plane, get_plane);
PAYLOAD(QUAT, Quat, get_quat);
PAYLOAD(AABB, ::AABB, get_aabb);
PAYLOAD(BASIS, Basis, get_basis);
PAYLOAD(TRANSFORM, Transform, get_transform);
PAYLOAD(COLOR, Color, get_color);
PAYLOAD(NODE_PATH, NodePath, get_node_path);
PAYLOAD(_RID, RID, get_rid);
PAYLOAD(DICTIONARY, Dictionary, get_dictionary);
PAYLOAD(ARRAY, Array, get_array);
PAYLOAD(POOL_BYTE_ARRAY, PoolByteArray, get_byte_array);
PAYLOAD(POOL_INT_ARRAY, PoolIntArray, get_int_array);
PAYLOAD(POOL_REAL_ARRAY, PoolRealArray, get_real_array);
PAYLOAD(POOL_STRING_ARRAY, PoolStringArray, get_string_array);
PAYLOAD(POOL_VECTOR2_ARRAY, PoolVector2Array, get_vector2_array);
PAYLOAD(POOL_VECTOR3_ARRAY, PoolVector3Array, get_vector3_array);
PAYLOAD(POOL_COLOR_ARRAY, PoolColorArray, get_color_array);

#undef PAYLOAD

// An object value's raw pointer: right for identity, but it may dangle, so
// anything that uses the object goes through Variant::get_object().
template <>
struct Payload<Variant::OBJECT> {
	// There is no get_mut for objects, so code that would overwrite an object pointer in place
	// does not compile.
	typedef Object *type;
	static _FORCE_INLINE_ Object *get(const Variant &p_v) { return VariantInternal::get_object(&p_v); }
};

template <Variant::Type T>
using VariantType = typename Payload<T>::type;

// decltype(auto) keeps what Payload returns: a reference into the value for most types, which
// avoids a copy, and a plain pointer for OBJECT.
template <Variant::Type T>
_FORCE_INLINE_ decltype(auto) _get(const Variant &p_v) {
	return Payload<T>::get(p_v);
}

template <Variant::Type T>
_FORCE_INLINE_ VariantType<T> &_get_mut(Variant &p_v) {
	return Payload<T>::get_mut(p_v);
}

// ---------------------------------------------------------------------------
// Integer arithmetic with a defined result for every input.

// Sums, differences, products and negations wrap around (two's complement).
int64_t _wrap_add(int64_t p_a, int64_t p_b) {
	// Signed overflow is undefined in C++, so the sum is made in uint64_t, where wrapping is
	// defined, and converted back. INT64_MAX + 1 gives INT64_MIN. The next three functions use the
	// same detour.
	return int64_t(uint64_t(p_a) + uint64_t(p_b));
}

int64_t _wrap_sub(int64_t p_a, int64_t p_b) {
	return int64_t(uint64_t(p_a) - uint64_t(p_b));
}

int64_t _wrap_mul(int64_t p_a, int64_t p_b) {
	return int64_t(uint64_t(p_a) * uint64_t(p_b));
}

int64_t _wrap_neg(int64_t p_a) {
	return int64_t(0 - uint64_t(p_a));
}

// Truncating division. A zero divisor has no result; INT64_MIN / -1, whose
// quotient does not fit, gives INT64_MIN (the wrapped quotient).
bool _int_div(int64_t p_a, int64_t p_b, int64_t &r_ret) {
	if (p_b == 0) {
		return false;
	}
	// Dividing by -1 is a negation, and sending it through _wrap_neg avoids the one quotient that
	// traps on common processors. Other divisors truncate: -7 / 2 is -3.
	r_ret = p_b == -1 ? _wrap_neg(p_a) : p_a / p_b;
	return true;
}

// Remainder with the sign of the dividend. A zero divisor has no result;
// x % -1 is 0 for every x, INT64_MIN included.
bool _int_mod(int64_t p_a, int64_t p_b, int64_t &r_ret) {
	if (p_b == 0) {
		return false;
	}
	// The processor may compute the quotient along with the remainder, so INT64_MIN % -1 must not
	// reach the % operator. Elsewhere -7 % 3 is -1.
	r_ret = p_b == -1 ? 0 : p_a % p_b;
	return true;
}

// Shifts by a count outside 0..63 shift every bit out: a left shift gives 0,
// a right shift gives 0 for a non-negative value and -1 for a negative one.
int64_t _shift_left(int64_t p_a, int64_t p_count) {
	if (p_count < 0 || p_count > 63) {
		return 0;
	}
	// Shifted as unsigned, so bits that reach or pass the sign bit are simply moved or dropped.
	// The range test above is needed because C++ leaves a shift by 64 or more undefined.
	return int64_t(uint64_t(p_a) << p_count);
}

int64_t _shift_right(int64_t p_a, int64_t p_count) {
	if (p_count < 0 || p_count > 63) {
		return p_a < 0 ? -1 : 0;
	}
	return p_a >> p_count; // arithmetic
}

// Truncation toward zero that saturates at the int64 limits; NaN gives 0.
int64_t _to_int(double p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	// Converting an out-of-range double to an integer is undefined, so both limits are tested
	// before the cast. -2^63 is exact as a double.
	if (p_value <= double(std::numeric_limits<int64_t>::min())) {
		return std::numeric_limits<int64_t>::min();
	}
	// INT64_MAX is not representable and rounds up to 2^63 as a double. Hence >= and not >: the
	// value 2^63 itself no longer fits and must saturate.
	if (p_value >= double(std::numeric_limits<int64_t>::max())) {
		return std::numeric_limits<int64_t>::max();
	}
	return int64_t(p_value);
}

// Numbers taken from values: false for anything but int and float.
// Reals truncate toward zero, saturating.
bool _integer_of(const Variant &p_value, int64_t &r_int) {
	switch (p_value.get_type()) {
		case Variant::INT:
			r_int = _get<INT>(p_value);
			return true;
		case Variant::REAL:
			r_int = _to_int(_get<REAL>(p_value));
			return true;
		default:
			return false;
	}
}

// The counterpart of _integer_of for real targets. An int beyond 2^53 may be rounded to the
// nearest double. Booleans and numeric strings are refused, and r_real is then left unset, so
// callers must test the result first.
bool _number_of(const Variant &p_value, double &r_real) {
	switch (p_value.get_type()) {
		case Variant::INT:
			r_real = double(_get<INT>(p_value));
			return true;
		case Variant::REAL:
			r_real = _get<REAL>(p_value);
			return true;
		default:
			return false;
	}
}

// ---------------------------------------------------------------------------
// Storing results. When the result already holds a value of the same plain
// type (a loop counter, a reused temporary) only its payload is overwritten.

template <Variant::Type T>
_FORCE_INLINE_ void _put_plain(Variant &r_ret, const VariantType<T> &p_value) {
	if (r_ret.get_type() == T) {
		// Overwriting is correct only because the tag already is T. The value arrives complete,
		// since the apply() functions return by value, so r_ret may be the same Variant as an
		// operand, as in a = a + b.
		_get_mut<T>(r_ret) = p_value;
	} else {
		r_ret = Variant(p_value);
	}
}

// Overloads for types without heap data. They are chosen by the C++ type that apply() returns, so
// a comparison stores a BOOL and an int sum an INT.
void _put(Variant &r_ret, bool p_value) {
	_put_plain<BOOL>(r_ret, p_value);
}

void _put(Variant &r_ret, int64_t p_value) {
	_put_plain<INT>(r_ret, p_value);
}

void _put(Variant &r_ret, double p_value) {
	_put_plain<REAL>(r_ret, p_value);
}

void _put(Variant &r_ret, const Vector2 &p_value) {
	_put_plain<VECTOR2>(r_ret, p_value);
}

void _put(Variant &r_ret, const Vector3 &p_value) {
	_put_plain<VECTOR3>(r_ret, p_value);
}

void _put(Variant &r_ret, const Plane &p_value) {
	_put_plain<PLANE>(r_ret, p_value);
}

void _put(Variant &r_ret, const Quat &p_value) {
	_put_plain<QUAT>(r_ret, p_value);
}

void _put(Variant &r_ret, const Color &p_value) {
	_put_plain<COLOR>(r_ret, p_value);
}

// The other results, such as strings, arrays, transforms and boxes, replace the whole Variant, and
// its assignment deals with the old contents.
template <class T>
void _put(Variant &r_ret, const T &p_value) {
	r_ret = Variant(p_value);
}

// ---------------------------------------------------------------------------
// The comparisons that descend into arrays, one stack each, so that an array
// that contains itself (or nesting too deep) ends the walk with false.

thread_local VisitStack t_equal_walk;
// Kept apart from the equality stack so that an order walk may run while an equality walk has the
// same array entered.
thread_local VisitStack t_order_walk;

// ---------------------------------------------------------------------------
// Element-wise comparison of sequences.

// Colours in a pool order by r, then g, b and a.
bool _element_less(const Color &p_a, const Color &p_b) {
	// The first channel that differs decides: (1, 0, 0, 1) comes before (1, 0, 1, 0) because of b.
	// As a non-template, this overload wins over the template below for Color.
	const real_t a[4] = { p_a.r, p_a.g, p_a.b, p_a.a };
	const real_t b[4] = { p_b.r, p_b.g, p_b.b, p_b.a };
	return std::lexicographical_compare(a, a + 4, b, b + 4);
}

template <class T>
bool _element_less(const T &p_a, const T &p_b) {
	return p_a < p_b;
}

// Handles the outermost level of array == array. Elements are compared with Variant::operator==,
// which is strict on type, so [1] == [1.0] is false although 1 == 1.0 is true.
bool _array_equal(const Array &p_a, const Array &p_b) {
	if (p_a.size() != p_b.size()) {
		return false;
	}
	// The size test comes first because it needs no guard. The guard must stay alive through the
	// loop, as the element comparisons may descend into further arrays.
	NestingGuard guard(t_equal_walk, p_a.id());
	if (!guard.ok()) {
		return false;
	}
	for (int i = 0; i < p_a.size(); i++) {
		if (!(p_a[i] == p_b[i])) {
			return false;
		}
	}
	return true;
}

// Arrays order by size first, then element by element: a strict weak order
// that never reads past either operand.
bool _array_less(const Array &p_a, const Array &p_b) {
	if (p_a.size() != p_b.size()) {
		return p_a.size() < p_b.size();
	}
	// Unequal sizes have already been settled, so the guard is entered just for walks that visit
	// elements.
	NestingGuard guard(t_order_walk, p_a.id());
	if (!guard.ok()) {
		return false;
	}
	for (int i = 0; i < p_a.size(); i++) {
		// Elements use Variant::operator<, so mixed types order by type tag. Testing both
		// directions finds the first pair that differs; [1, 5] < [2, 0] is decided at index 0.
		if (p_a[i] < p_b[i]) {
			return true;
		}
		if (p_b[i] < p_a[i]) {
			return false;
		}
	}
	return false;
}

template <class T>
bool _pool_equal(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	// The sizes are compared before read access is taken, so pools of different length cost no
	// walk.
	int n = p_a.size();
	if (n != p_b.size()) {
		return false;
	}
	typename PoolVector<T>::Read a = p_a.read();
	typename PoolVector<T>::Read b = p_b.read();
	for (int i = 0; i < n; i++) {
		if (!(a[i] == b[i])) {
			return false;
		}
	}
	return true;
}

// Same order as arrays: size first, then element by element.
template <class T>
bool _pool_less(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	int n = p_a.size();
	if (n != p_b.size()) {
		return n < p_b.size();
	}
	typename PoolVector<T>::Read a = p_a.read();
	typename PoolVector<T>::Read b = p_b.read();
	for (int i = 0; i < n; i++) {
		// Goes through _element_less instead of < so that Color, which has no < of its own, can
		// share this code.
		if (_element_less(a[i], b[i])) {
			return true;
		}
		if (_element_less(b[i], a[i])) {
			return false;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------
// Operator families. Each apply() works on payloads; overloads pick the rule
// for each pair of C++ types.

struct Equal {
	// The general rule uses the C++ operator. For int against real the int becomes a double, so 1
	// == 1.0 holds, and beyond 2^53 neighbouring ints may equal the same real.
	template <class A, class B>
	static bool apply(const A &p_a, const B &p_b) { return p_a == p_b; }
	// In these two mixed forms the right operand is converted to the type of the left: text is
	// compared here, paths in the next one.
	static bool apply(const String &p_a, const NodePath &p_b) { return p_a == String(p_b); }
	static bool apply(const NodePath &p_a, const String &p_b) { return p_a == NodePath(p_b); }
	static bool apply(const Array &p_a, const Array &p_b) { return _array_equal(p_a, p_b); }
	template <class T>
	static bool apply(const PoolVector<T> &p_a, const PoolVector<T> &p_b) { return _pool_equal(p_a, p_b); }
};

// Defined as the negation of Equal, so the special cases above apply here too and the two
// operators cannot disagree. With NaN, == gives false and != gives true.
struct NotEqual {
	template <class A, class B>
	static bool apply(const A &p_a, const B &p_b) { return !Equal::apply(p_a, p_b); }
};

struct Less {
	template <class A, class B>
	static bool apply(const A &p_a, const B &p_b) { return p_a < p_b; }
	static bool apply(const String &p_a, const NodePath &p_b) { return p_a < String(p_b); }
	// The table has no ordering with a NodePath on the left. This overload is for the swapped
	// handler: String > NodePath is computed as NodePath < String.
	static bool apply(const NodePath &p_a, const String &p_b) { return String(p_a) < p_b; }
	// Raw < on unrelated pointers is unspecified; std::less gives one consistent order, by
	// address.
	static bool apply(Object *p_a, Object *p_b) { return std::less<Object *>()(p_a, p_b); }
	static bool apply(const Array &p_a, const Array &p_b) { return _array_less(p_a, p_b); }
	template <class T>
	static bool apply(const PoolVector<T> &p_a, const PoolVector<T> &p_b) { return _pool_less(p_a, p_b); }
};

// Separate from Less, because a <= b is not the same as !(b < a) for reals: with a NaN both b < a
// and a <= b must be false. Arrays and pools have no overload here, and no <= is registered for
// them.
struct LessEqual {
	template <class A, class B>
	static bool apply(const A &p_a, const B &p_b) { return p_a <= p_b; }
	static bool apply(const String &p_a, const NodePath &p_b) { return p_a <= String(p_b); }
	static bool apply(const NodePath &p_a, const String &p_b) { return String(p_a) <= p_b; }
	// Negation is fine for pointers, which are totally ordered.
	static bool apply(Object *p_a, Object *p_b) { return !std::less<Object *>()(p_b, p_a); }
};

struct Add {
	// The result type follows from the C++ operator, and _put then picks the tag: int + real is a
	// double and becomes REAL.
	template <class A, class B>
	static auto apply(const A &p_a, const B &p_b) { return p_a + p_b; }
	static int64_t apply(int64_t p_a, int64_t p_b) { return _wrap_add(p_a, p_b); }
	static String apply(const String &p_a, const NodePath &p_b) { return p_a + String(p_b); }
	static Array apply(const Array &p_a, const Array &p_b) {
		// Works on a duplicate, so neither operand gains elements and a + a appends the original
		// elements once.
		Array sum = p_a.duplicate();
		for (int i = 0; i < p_b.size(); i++) {
			sum.push_back(p_b[i]);
		}
		return sum;
	}
	template <class T>
	static PoolVector<T> apply(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
		// The sum starts as a copy of the left pool and grows by the right one; the operands are
		// const.
		PoolVector<T> sum = p_a;
		sum.append_array(p_b);
		return sum;
	}
};

struct Subtract {
	template <class A, class B>
	static auto apply(const A &p_a, const B &p_b) { return p_a - p_b; }
	static int64_t apply(int64_t p_a, int64_t p_b) { return _wrap_sub(p_a, p_b); }
};

struct Multiply {
	template <class A, class B>
	static auto apply(const A &p_a, const B &p_b) { return p_a * p_b; }
	static int64_t apply(int64_t p_a, int64_t p_b) { return _wrap_mul(p_a, p_b); }
	// Transform times vector has no * in this family but an xform(). The transform stands on the
	// left, and the reverse order is not registered.
	static Vector2 apply(const Transform2D &p_a, const Vector2 &p_b) { return p_a.xform(p_b); }
	static Vector3 apply(const Quat &p_a, const Vector3 &p_b) { return p_a.xform(p_b); }
	static Vector3 apply(const Basis &p_a, const Vector3 &p_b) { return p_a.xform(p_b); }
	static Vector3 apply(const Transform &p_a, const Vector3 &p_b) { return p_a.xform(p_b); }
};

struct Divide {
	// For reals a zero divisor follows floating-point rules, so 1.0 / 0.0 gives infinity and the
	// operation still counts as valid.
	template <class A, class B>
	static auto apply(const A &p_a, const B &p_b) { return p_a / p_b; }
	// Integer division has its own checked handler.
	static int64_t apply(int64_t p_a, int64_t p_b) = delete;
};

// a * n and n * a for a vector-like a and a number n.
struct Scale {
	// The number is narrowed to real_t first, so an int and a real factor go through the same
	// vector operator.
	template <class V, class N>
	static V apply(const V &p_v, N p_n) { return p_v * real_t(p_n); }
};

struct Unscale {
	template <class V, class N>
	static V apply(const V &p_v, N p_n) { return p_v / real_t(p_n); }
};

// For a Plane both normal and distance flip; a Color becomes its complement
// (1 - each channel, alpha included).
struct Negate {
	template <class A>
	static A apply(const A &p_a) { return -p_a; }
	// Keeps -INT64_MIN defined: it wraps back to INT64_MIN.
	static int64_t apply(int64_t p_a) { return _wrap_neg(p_a); }
};

struct Positive {
	template <class A>
	static A apply(const A &p_a) { return p_a; }
};

struct ShiftLeft {
	static int64_t apply(int64_t p_a, int64_t p_b) { return _shift_left(p_a, p_b); }
};

struct ShiftRight {
	static int64_t apply(int64_t p_a, int64_t p_b) { return _shift_right(p_a, p_b); }
};

struct BitAnd {
	static int64_t apply(int64_t p_a, int64_t p_b) { return p_a & p_b; }
};

struct BitOr {
	static int64_t apply(int64_t p_a, int64_t p_b) { return p_a | p_b; }
};

struct BitXor {
	static int64_t apply(int64_t p_a, int64_t p_b) { return p_a ^ p_b; }
};

struct BitNegate {
	static int64_t apply(int64_t p_a) { return ~p_a; }
};

// ---------------------------------------------------------------------------
// Handlers: one function per pair of operand types.

// r = F(a, b).
template <class F, Variant::Type A, Variant::Type B>
void _binary(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
	// A and B have to be the types under which the handler is registered, because _get does not
	// check them. The result is complete before _put writes, so r_ret may alias an operand.
	_put(r_ret, F::apply(_get<A>(p_a), _get<B>(p_b)));
}

// r = F(b, a): a > b is b < a, a >= b is b <= a, n * v is v * n.
template <class F, Variant::Type A, Variant::Type B>
void _swapped(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
	// A and B still name the types of the left and right operand as written; only the call is
	// reversed. For 2 * v, A is INT and B is VECTOR2, and Scale::apply receives (v, 2).
	_put(r_ret, F::apply(_get<B>(p_b), _get<A>(p_a)));
}

// r = F(a); the right operand is ignored.
template <class F, Variant::Type A>
void _unary(const Variant &p_a, const Variant &, Variant &r_ret, bool &) {
	_put(r_ret, F::apply(_get<A>(p_a)));
}

// The answer depends on the types alone, as in nil == 5, so the operands are not read.
template <bool VALUE>
void _constant(const Variant &, const Variant &, Variant &r_ret, bool &) {
	_put(r_ret, VALUE);
}

// Nil equals an object value whose pointer is null.
template <bool EQUAL>
void _nil_vs_object(const Variant &, const Variant &p_b, Variant &r_ret, bool &) {
	// EQUAL picks the operator: for a null pointer the test is true, which gives true for == and
	// false for != (true == false).
	_put(r_ret, (_get<OBJECT>(p_b) == nullptr) == EQUAL);
}

template <bool EQUAL>
void _object_vs_nil(const Variant &p_a, const Variant &, Variant &r_ret, bool &) {
	_put(r_ret, (_get<OBJECT>(p_a) == nullptr) == EQUAL);
}

// A zero divisor reports failure and leaves r_ret as it was. This is why int / int does not go
// through _binary, whose handlers cannot refuse.
void _int_divide(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	int64_t q;
	if (!_int_div(_get<INT>(p_a), _get<INT>(p_b), q)) {
		r_valid = false;
		return;
	}
	_put(r_ret, q);
}

void _int_modulo(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	int64_t m;
	if (!_int_mod(_get<INT>(p_a), _get<INT>(p_b), m)) {
		r_valid = false;
		return;
	}
	_put(r_ret, m);
}

// String % values: the elements of an Array, or the one value. A failed
// format gives its message as the result, with valid false.
void _format(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// Starts as true, so a formatter that left the flag alone would count as failed.
	bool error = true;
	String text = _get<STRING>(p_a).sprintf(variant_format_args(p_b), &error);
	r_valid = !error;
	_put(r_ret, text);
}

// Both sides are converted to text, whatever their types, so 1 joined with "a" gives "1a".
void _string_concat(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
	_put(r_ret, String(p_a) + String(p_b));
}

// Works on two finished values, so nothing is short-circuited here. The result is a BOOL, not one
// of the operands. _logic_or and _logic_xor follow the same form.
void _logic_and(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
	bool a = p_a.booleanize();
	bool b = p_b.booleanize();
	_put(r_ret, a && b);
}

void _logic_or(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
	bool a = p_a.booleanize();
	bool b = p_b.booleanize();
	_put(r_ret, a || b);
}

void _logic_xor(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &) {
	bool a = p_a.booleanize();
	bool b = p_b.booleanize();
	_put(r_ret, a != b);
}

void _logic_not(const Variant &p_a, const Variant &, Variant &r_ret, bool &) {
	_put(r_ret, !p_a.booleanize());
}

// a in b asks b.
void _contained_in(const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	// The operands change roles: the right one is the container. If in() refuses the pair, r_ret
	// keeps its old value; "not found" is a valid false.
	bool valid = false;
	bool found = p_b.in(p_a, &valid);
	if (!valid) {
		r_valid = false;
		return;
	}
	_put(r_ret, found);
}

// ---------------------------------------------------------------------------
// The table.

constexpr int MAX_HANDLERS = 512; // room for every registration below

// Lookup takes two steps: index gives a small number, and handlers gives the function. Storing
// 16-bit numbers rather than pointers keeps the three-dimensional part small. Registrations write
// in order and a later one replaces an earlier one for the same cell, so broad rules must come
// before their exceptions.
struct OperatorTable {
	// Handler number for each (operator, left type, right type); 0: undefined.
	uint16_t index[Variant::OP_MAX][Variant::VARIANT_MAX][Variant::VARIANT_MAX] = {};
	// The handlers, one per registration; entry 0 stays empty.
	Evaluator handlers[MAX_HANDLERS] = {};
	int handler_count = 1; // used entries of handlers, entry 0 included

	// Numbers start at 1 because 0 marks an undefined pair. The table is built in a constant
	// expression, so one registration too many for MAX_HANDLERS is a compile error, not a stray
	// write.
	constexpr uint16_t add(Evaluator p_handler) {
		handlers[handler_count] = p_handler;
		return uint16_t(handler_count++);
	}

	template <Evaluator F>
	constexpr void def(Variant::Operator p_op, Variant::Type p_a, Variant::Type p_b) {
		// Nothing checks that F was instantiated for p_a and p_b. A mismatch would compile and
		// then read payloads as the wrong type, which is why the helpers below derive both from
		// the same template arguments.
		index[p_op][p_a][p_b] = add(F);
	}

	// A unary operator: the right operand may be anything.
	template <Evaluator F>
	constexpr void def_unary(Variant::Operator p_op, Variant::Type p_a) {
		// One handler number is shared by the whole row, so a unary operator takes a single entry
		// in handlers however many types there are.
		uint16_t h = add(F);
		for (int b = 0; b < Variant::VARIANT_MAX; b++) {
			index[p_op][p_a][b] = h;
		}
	}

	// An operator defined on every pair of types.
	template <Evaluator F>
	constexpr void def_all(Variant::Operator p_op) {
		uint16_t h = add(F);
		for (int a = 0; a < Variant::VARIANT_MAX; a++) {
			for (int b = 0; b < Variant::VARIANT_MAX; b++) {
				index[p_op][a][b] = h;
			}
		}
	}

	// Nil against every type, both ways round.
	template <Evaluator F>
	constexpr void def_against_nil(Variant::Operator p_op) {
		// Covers the nil row and the nil column, and (NIL, NIL) is written twice. The exceptions
		// are registered afterwards by def_equalities.
		uint16_t h = add(F);
		for (int t = 0; t < Variant::VARIANT_MAX; t++) {
			index[p_op][NIL][t] = h;
			index[p_op][t][NIL] = h;
		}
	}

	// The four pairs of numbers.
	template <class F>
	constexpr void def_numbers(Variant::Operator p_op) {
		// The results differ by pair: int with int stays an int and wraps, while a pair with a
		// real is computed as double.
		def<_binary<F, INT, INT>>(p_op, INT, INT);
		def<_binary<F, INT, REAL>>(p_op, INT, REAL);
		def<_binary<F, REAL, INT>>(p_op, REAL, INT);
		def<_binary<F, REAL, REAL>>(p_op, REAL, REAL);
	}

	// Ordering pairs where a > b is b < a (and a >= b is b <= a).
	template <class F, Variant::Type A, Variant::Type B>
	constexpr void def_order(Variant::Operator p_op, Variant::Operator p_reverse_op) {
		// One family fills two operators. For Less, a < b is stored under OP_LESS and a > b under
		// OP_GREATER as b < a. Swapping rather than negating keeps both false when a NaN is
		// involved.
		def<_binary<F, A, B>>(p_op, A, B);
		def<_swapped<F, A, B>>(p_reverse_op, A, B);
	}

	template <class F>
	constexpr void def_number_order(Variant::Operator p_op, Variant::Operator p_reverse_op) {
		def_order<F, INT, INT>(p_op, p_reverse_op);
		def_order<F, INT, REAL>(p_op, p_reverse_op);
		def_order<F, REAL, INT>(p_op, p_reverse_op);
		def_order<F, REAL, REAL>(p_op, p_reverse_op);
	}

	template <Variant::Type T>
	constexpr void def_same_equality() {
		def<_binary<Equal, T, T>>(Variant::OP_EQUAL, T, T);
		def<_binary<NotEqual, T, T>>(Variant::OP_NOT_EQUAL, T, T);
	}

	template <Variant::Type A, Variant::Type B>
	constexpr void def_equality() {
		def<_binary<Equal, A, B>>(Variant::OP_EQUAL, A, B);
		def<_binary<NotEqual, A, B>>(Variant::OP_NOT_EQUAL, A, B);
	}

	// Pool arrays: equality, ordering and concatenation with their own type.
	template <Variant::Type T>
	constexpr void def_pool() {
		def_same_equality<T>();
		def_order<Less, T, T>(Variant::OP_LESS, Variant::OP_GREATER);
		def<_binary<Add, T, T>>(Variant::OP_ADD, T, T);
	}

	// v * n, n * v and v / n for a vector-like v and both kinds of number.
	template <Variant::Type V, bool NUMBER_TIMES_V>
	constexpr void def_scaling() {
		def<_binary<Scale, V, INT>>(Variant::OP_MULTIPLY, V, INT);
		def<_binary<Scale, V, REAL>>(Variant::OP_MULTIPLY, V, REAL);
		def<_binary<Unscale, V, INT>>(Variant::OP_DIVIDE, V, INT);
		def<_binary<Unscale, V, REAL>>(Variant::OP_DIVIDE, V, REAL);
		// Color passes false, so color * 2 exists but 2 * color stays undefined.
		if constexpr (NUMBER_TIMES_V) {
			def<_swapped<Scale, INT, V>>(Variant::OP_MULTIPLY, INT, V);
			def<_swapped<Scale, REAL, V>>(Variant::OP_MULTIPLY, REAL, V);
		}
	}

	// +, -, and (when asked) component-wise * and / with the same type.
	template <Variant::Type T, bool MULTIPLY_DIVIDE>
	constexpr void def_component_wise() {
		def<_binary<Add, T, T>>(Variant::OP_ADD, T, T);
		def<_binary<Subtract, T, T>>(Variant::OP_SUBTRACT, T, T);
		// Quat passes false, since its product is not taken component by component; that product
		// is registered separately in def_arithmetic.
		if constexpr (MULTIPLY_DIVIDE) {
			def<_binary<Multiply, T, T>>(Variant::OP_MULTIPLY, T, T);
			def<_binary<Divide, T, T>>(Variant::OP_DIVIDE, T, T);
		}
	}

	constexpr void def_equalities();
	constexpr void def_orderings();
	constexpr void def_pools();
	constexpr void def_arithmetic();
	constexpr void def_integer_and_logic();
};

// Pairs not named here stay undefined, so 1 == "a" reports invalid instead of giving false. Nil is
// different: it may be compared with every type. Pool arrays get their equality from def_pool.
constexpr void OperatorTable::def_equalities() {
	def_against_nil<_constant<false>>(Variant::OP_EQUAL);
	def_against_nil<_constant<true>>(Variant::OP_NOT_EQUAL);
	// From here the exceptions overwrite cells set by the two lines above, so these lines must
	// stay after them. Without them nil == nil would be false.
	def<_constant<true>>(Variant::OP_EQUAL, NIL, NIL);
	def<_constant<false>>(Variant::OP_NOT_EQUAL, NIL, NIL);
	// A null or nil object value has to equal nil, which takes a look at the pointer and so cannot
	// be a constant.
	def<_nil_vs_object<true>>(Variant::OP_EQUAL, NIL, OBJECT);
	def<_nil_vs_object<false>>(Variant::OP_NOT_EQUAL, NIL, OBJECT);
	def<_object_vs_nil<true>>(Variant::OP_EQUAL, OBJECT, NIL);
	def<_object_vs_nil<false>>(Variant::OP_NOT_EQUAL, OBJECT, NIL);

	def_same_equality<BOOL>();
	def_same_equality<INT>();
	def_same_equality<REAL>();
	def_same_equality<STRING>();
	def_same_equality<VECTOR2>();
	def_same_equality<RECT2>();
	def_same_equality<VECTOR3>();
	def_same_equality<TRANSFORM2D>();
	def_same_equality<PLANE>();
	def_same_equality<QUAT>();
	def_same_equality<AABB>();
	def_same_equality<BASIS>();
	def_same_equality<TRANSFORM>();
	def_same_equality<COLOR>();
	def_same_equality<NODE_PATH>();
	def_same_equality<_RID>();
	def_same_equality<OBJECT>();
	def_same_equality<DICTIONARY>();
	def_same_equality<ARRAY>();
	// The mixed pairs are registered both ways round, since equality between these types must not
	// depend on which operand is on the left.
	def_equality<INT, REAL>();
	def_equality<REAL, INT>();
	def_equality<STRING, NODE_PATH>();
	def_equality<NODE_PATH, STRING>();
}

// Less and LessEqual are registered separately, so a type can have < and > without <= and >=. Here
// that holds for BOOL and ARRAY.
constexpr void OperatorTable::def_orderings() {
	def_number_order<Less>(Variant::OP_LESS, Variant::OP_GREATER);
	def_number_order<LessEqual>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
	def_order<Less, BOOL, BOOL>(Variant::OP_LESS, Variant::OP_GREATER);
	def_order<Less, ARRAY, ARRAY>(Variant::OP_LESS, Variant::OP_GREATER);

	def_order<Less, STRING, STRING>(Variant::OP_LESS, Variant::OP_GREATER);
	// Fills String < NodePath and String > NodePath. With the path on the left no ordering exists.
	def_order<Less, STRING, NODE_PATH>(Variant::OP_LESS, Variant::OP_GREATER);
	def_order<Less, VECTOR2, VECTOR2>(Variant::OP_LESS, Variant::OP_GREATER);
	def_order<Less, VECTOR3, VECTOR3>(Variant::OP_LESS, Variant::OP_GREATER);
	def_order<Less, _RID, _RID>(Variant::OP_LESS, Variant::OP_GREATER);
	def_order<Less, OBJECT, OBJECT>(Variant::OP_LESS, Variant::OP_GREATER);

	def_order<LessEqual, STRING, STRING>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
	def_order<LessEqual, STRING, NODE_PATH>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
	def_order<LessEqual, VECTOR2, VECTOR2>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
	def_order<LessEqual, VECTOR3, VECTOR3>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
	def_order<LessEqual, _RID, _RID>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
	def_order<LessEqual, OBJECT, OBJECT>(Variant::OP_LESS_EQUAL, Variant::OP_GREATER_EQUAL);
}

// Pools pair up with their own type only: adding an int pool to a real pool is undefined.
constexpr void OperatorTable::def_pools() {
	def_pool<POOL_BYTE_ARRAY>();
	def_pool<POOL_INT_ARRAY>();
	def_pool<POOL_REAL_ARRAY>();
	def_pool<POOL_STRING_ARRAY>();
	def_pool<POOL_VECTOR2_ARRAY>();
	def_pool<POOL_VECTOR3_ARRAY>();
	def_pool<POOL_COLOR_ARRAY>();
}

constexpr void OperatorTable::def_arithmetic() {
	def_numbers<Add>(Variant::OP_ADD);
	def_numbers<Subtract>(Variant::OP_SUBTRACT);
	def_numbers<Multiply>(Variant::OP_MULTIPLY);
	// Int by int needs the checked handler. The generic Divide has that overload deleted, so
	// replacing these four lines with def_numbers<Divide> would not compile.
	def<_int_divide>(Variant::OP_DIVIDE, INT, INT);
	def<_binary<Divide, INT, REAL>>(Variant::OP_DIVIDE, INT, REAL);
	def<_binary<Divide, REAL, INT>>(Variant::OP_DIVIDE, REAL, INT);
	def<_binary<Divide, REAL, REAL>>(Variant::OP_DIVIDE, REAL, REAL);
	// Remainder exists for two ints and, as formatting, for a String on the left; real % real
	// stays undefined.
	def<_int_modulo>(Variant::OP_MODULE, INT, INT);

	def<_binary<Add, STRING, STRING>>(Variant::OP_ADD, STRING, STRING);
	def<_binary<Add, STRING, NODE_PATH>>(Variant::OP_ADD, STRING, NODE_PATH);
	def<_binary<Add, ARRAY, ARRAY>>(Variant::OP_ADD, ARRAY, ARRAY);

	def_component_wise<VECTOR2, true>();
	def_component_wise<VECTOR3, true>();
	def_component_wise<QUAT, false>();
	def_component_wise<COLOR, true>();
	def_scaling<VECTOR2, true>();
	def_scaling<VECTOR3, true>();
	def_scaling<COLOR, false>();
	// Quaternions scale by reals only, so they do not use def_scaling, which would add the int
	// pairs and the division by an int.
	def<_binary<Scale, QUAT, REAL>>(Variant::OP_MULTIPLY, QUAT, REAL);
	def<_binary<Unscale, QUAT, REAL>>(Variant::OP_DIVIDE, QUAT, REAL);

	def<_binary<Multiply, TRANSFORM2D, TRANSFORM2D>>(Variant::OP_MULTIPLY, TRANSFORM2D, TRANSFORM2D);
	def<_binary<Multiply, TRANSFORM2D, VECTOR2>>(Variant::OP_MULTIPLY, TRANSFORM2D, VECTOR2);
	def<_binary<Multiply, QUAT, QUAT>>(Variant::OP_MULTIPLY, QUAT, QUAT);
	def<_binary<Multiply, QUAT, VECTOR3>>(Variant::OP_MULTIPLY, QUAT, VECTOR3);
	def<_binary<Multiply, BASIS, BASIS>>(Variant::OP_MULTIPLY, BASIS, BASIS);
	def<_binary<Multiply, BASIS, VECTOR3>>(Variant::OP_MULTIPLY, BASIS, VECTOR3);
	def<_binary<Multiply, TRANSFORM, TRANSFORM>>(Variant::OP_MULTIPLY, TRANSFORM, TRANSFORM);
	def<_binary<Multiply, TRANSFORM, VECTOR3>>(Variant::OP_MULTIPLY, TRANSFORM, VECTOR3);

	// The right operand's type is left open, because a caller of a unary operator still passes
	// some second value to evaluate().
	def_unary<_unary<Negate, INT>>(Variant::OP_NEGATE, INT);
	def_unary<_unary<Negate, REAL>>(Variant::OP_NEGATE, REAL);
	def_unary<_unary<Negate, VECTOR2>>(Variant::OP_NEGATE, VECTOR2);
	def_unary<_unary<Negate, VECTOR3>>(Variant::OP_NEGATE, VECTOR3);
	def_unary<_unary<Negate, PLANE>>(Variant::OP_NEGATE, PLANE);
	def_unary<_unary<Negate, QUAT>>(Variant::OP_NEGATE, QUAT);
	def_unary<_unary<Negate, COLOR>>(Variant::OP_NEGATE, COLOR);
	// Plus returns the value unchanged. COLOR has a minus but no plus.
	def_unary<_unary<Positive, INT>>(Variant::OP_POSITIVE, INT);
	def_unary<_unary<Positive, REAL>>(Variant::OP_POSITIVE, REAL);
	def_unary<_unary<Positive, VECTOR2>>(Variant::OP_POSITIVE, VECTOR2);
	def_unary<_unary<Positive, VECTOR3>>(Variant::OP_POSITIVE, VECTOR3);
	def_unary<_unary<Positive, PLANE>>(Variant::OP_POSITIVE, PLANE);
	def_unary<_unary<Positive, QUAT>>(Variant::OP_POSITIVE, QUAT);
}

constexpr void OperatorTable::def_integer_and_logic() {
	def<_binary<ShiftLeft, INT, INT>>(Variant::OP_SHIFT_LEFT, INT, INT);
	def<_binary<ShiftRight, INT, INT>>(Variant::OP_SHIFT_RIGHT, INT, INT);
	def<_binary<BitAnd, INT, INT>>(Variant::OP_BIT_AND, INT, INT);
	def<_binary<BitOr, INT, INT>>(Variant::OP_BIT_OR, INT, INT);
	def<_binary<BitXor, INT, INT>>(Variant::OP_BIT_XOR, INT, INT);
	def_unary<_unary<BitNegate, INT>>(Variant::OP_BIT_NEGATE, INT);

	// Formatting is a binary operator, but def_unary fits because it accepts every type on the
	// right: the handler wraps a single value or unpacks an Array itself.
	def_unary<_format>(Variant::OP_MODULE, STRING);
	def_all<_string_concat>(Variant::OP_STRING_CONCAT);
	def_all<_logic_and>(Variant::OP_AND);
	def_all<_logic_or>(Variant::OP_OR);
	def_all<_logic_xor>(Variant::OP_XOR);
	def_all<_logic_not>(Variant::OP_NOT);
	// Registered for every pair because Variant::in() decides by the container's type and reports
	// what it does not support.
	def_all<_contained_in>(Variant::OP_IN);
}

// Calls the parts in a fixed sequence. The one overlap between broad and specific rules lies
// inside def_equalities, so these calls do not overwrite one another's cells.
constexpr OperatorTable _build_operator_table() {
	OperatorTable table;
	table.def_equalities();
	table.def_orderings();
	table.def_pools();
	table.def_arithmetic();
	table.def_integer_and_logic();
	return table;
}

// Computed by the compiler, so it is ready before any static constructor runs and needs no
// locking.
constexpr OperatorTable operator_table = _build_operator_table();

} // namespace

// Runs one operator on two values. For an undefined operator or pair r_valid is false and r_ret is
// untouched, so callers must check r_valid before they use the result. A failed string format is
// the exception that writes r_ret too, with its message.
void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
	r_valid = true;
	// OP_MAX (and anything above it a caller let through) is no operator.
	if (unlikely(uint32_t(p_op) >= uint32_t(OP_MAX))) {
		r_valid = false;
		return;
	}
	uint16_t handler = operator_table.index[p_op][p_a.type][p_b.type];
	if (handler == 0) {
		r_valid = false;
		return;
	}
	// The handler may still clear r_valid, as the integer division does for a zero divisor.
	operator_table.handlers[handler](p_a, p_b, r_ret, r_valid);
}

// ---------------------------------------------------------------------------
// Membership.

namespace {

bool _array_has(const Array &p_array, const Variant &p_value) {
	// Uses the script's own ==, not Variant::operator==, so 1 is found in [1.0]. Elements that
	// cannot be compared with the value are passed over: "a" is found in [1, "a"] although 1 ==
	// "a" is undefined.
	for (int i = 0; i < p_array.size(); i++) {
		bool valid = false;
		Variant equal;
		Variant::evaluate(Variant::OP_EQUAL, p_array[i], p_value, equal, valid);
		if (valid && equal.booleanize()) {
			return true;
		}
	}
	return false;
}

// Expects a value already of the element type; the callers check or convert it.
template <class T>
bool _pool_has(const PoolVector<T> &p_pool, const T &p_value) {
	typename PoolVector<T>::Read r = p_pool.read();
	for (int i = 0; i < p_pool.size(); i++) {
		if (r[i] == p_value) {
			return true;
		}
	}
	return false;
}

// Byte and integer pools hold numbers compared as integers.
template <Variant::Type P>
bool _pool_has_integer(const Variant &p_pool, const Variant &p_value, bool &r_valid) {
	int64_t n;
	// A real is truncated, so 2.9 is found in a pool that holds 2. A value that is not a number
	// makes the question invalid rather than false.
	if (!_integer_of(p_value, n)) {
		r_valid = false;
		return false;
	}
	const auto &pool = _get<P>(p_pool);
	typename VariantType<P>::Read r = pool.read();
	for (int i = 0; i < pool.size(); i++) {
		// The element is widened instead of narrowing n: 300 is therefore not found in a byte
		// pool, where uint8_t(300) would wrongly match 44.
		if (int64_t(r[i]) == n) {
			return true;
		}
	}
	return false;
}

// Pools of one value type hold values of exactly that type.
template <Variant::Type P, Variant::Type E>
bool _pool_has_typed(const Variant &p_pool, const Variant &p_value, bool &r_valid) {
	// No conversion: asking a Vector2 pool for a string is invalid, not just false.
	if (p_value.get_type() != E) {
		r_valid = false;
		return false;
	}
	return _pool_has(_get<P>(p_pool), _get<E>(p_value));
}

bool _object_has(Object *p_object, const Variant &p_value, bool &r_valid) {
	if (!p_object) {
		r_valid = false;
		return false;
	}
	bool found = false;
	// A String asks for a property of that name, anything else goes to getvar. The value that
	// comes back is dropped, since just the found flag matters. An unknown name is a valid
	// question answered with false.
	if (p_value.get_type() == Variant::STRING) {
		p_object->get(StringName(_get<STRING>(p_value)), &found);
	} else {
		p_object->getvar(p_value, &found);
	}
	return found;
}

} // namespace

// Asks whether this container holds p_index: a substring for strings, a key for dictionaries, a
// property for objects, an element for arrays and pools. *r_valid separates "not there" from
// "cannot be asked".
bool Variant::in(const Variant &p_index, bool *r_valid) const {
	bool valid = true;
	bool found = false;
	switch (type) {
		case STRING:
			if (p_index.type == STRING) {
				found = _get<STRING>(*this).find(_get<STRING>(p_index)) != -1;
			} else {
				valid = false;
			}
			break;
		case DICTIONARY:
			found = _get<DICTIONARY>(*this).has(p_index);
			break;
		case ARRAY:
			found = _array_has(_get<ARRAY>(*this), p_index);
			break;
		case OBJECT:
			found = _object_has(get_object(), p_index, valid);
			break;
		case POOL_BYTE_ARRAY:
			found = _pool_has_integer<POOL_BYTE_ARRAY>(*this, p_index, valid);
			break;
		case POOL_INT_ARRAY:
			found = _pool_has_integer<POOL_INT_ARRAY>(*this, p_index, valid);
			break;
		case POOL_REAL_ARRAY: {
			double n;
			if (_number_of(p_index, n)) {
				// Narrowing to real_t first is needed because the pool stores real_t: a double
				// such as 0.1 would not equal its stored, rounded copy.
				found = _pool_has(_get<POOL_REAL_ARRAY>(*this), real_t(n));
			} else {
				valid = false;
			}
		} break;
		case POOL_STRING_ARRAY:
			found = _pool_has_typed<POOL_STRING_ARRAY, STRING>(*this, p_index, valid);
			break;
		case POOL_VECTOR2_ARRAY:
			found = _pool_has_typed<POOL_VECTOR2_ARRAY, VECTOR2>(*this, p_index, valid);
			break;
		case POOL_VECTOR3_ARRAY:
			found = _pool_has_typed<POOL_VECTOR3_ARRAY, VECTOR3>(*this, p_index, valid);
			break;
		case POOL_COLOR_ARRAY:
			found = _pool_has_typed<POOL_COLOR_ARRAY, COLOR>(*this, p_index, valid);
			break;
		default:
			valid = false;
			break;
	}
	if (r_valid) {
		*r_valid = valid;
	}
	// An invalid question also answers false, so a caller that passes no r_valid still gets a
	// usable result.
	return valid && found;
}

// ---------------------------------------------------------------------------
// Named members and indices of the math types.

namespace {

// The member names, interned on first use (after the name table exists).
struct MemberNames {
	StringName x = SNAME("x"); // first component, or the first column
	StringName y = SNAME("y"); // second component, or the second column
	StringName z = SNAME("z"); // third component, or the third column
	StringName w = SNAME("w"); // quaternion real part
	StringName d = SNAME("d"); // plane distance
	StringName normal = SNAME("normal"); // plane normal
	StringName position = SNAME("position"); // rectangle and box corner
	StringName size = SNAME("size"); // rectangle and box extent
	StringName end = SNAME("end"); // rectangle and box far corner
	StringName origin = SNAME("origin"); // transform translation
	StringName basis = SNAME("basis"); // 3D transform basis
	StringName r = SNAME("r"); // red
	StringName g = SNAME("g"); // green
	StringName b = SNAME("b"); // blue
	StringName a = SNAME("a"); // alpha
	StringName h = SNAME("h"); // hue
	StringName s = SNAME("s"); // saturation
	StringName v = SNAME("v"); // value (brightness)
	StringName r8 = SNAME("r8"); // red as 0..255
	StringName g8 = SNAME("g8"); // green as 0..255
	StringName b8 = SNAME("b8"); // blue as 0..255
	StringName a8 = SNAME("a8"); // alpha as 0..255
};

// A function-local static is created on the first call and its initialization is thread-safe.
// Making it a global would intern the names during static construction, possibly before the name
// table exists.
const MemberNames &_names() {
	static const MemberNames names;
	return names;
}

// p_index counted from the end when negative; false outside 0..p_size-1.
bool _resolve(int64_t p_index, int64_t p_size, int &r_pos) {
	if (p_index < 0) {
		// With size 3, -1 becomes 2 and passes, while -4 becomes -1 and fails the test below. An
		// empty sequence refuses every index.
		p_index += p_size;
	}
	if (p_index < 0 || p_index >= p_size) {
		return false;
	}
	r_pos = int(p_index);
	return true;
}

// A float member reached by name, and by position in its table.
template <class T>
struct RealMember {
	// Pointers to members let one table serve every value of T: the first finds the name in
	// MemberNames, the second finds the float inside the value.
	StringName MemberNames::*name; // its name
	real_t T::*field; // where it lives
};

// The order matters, because the position in a table is also the index of the component: v[1] and
// v.y both reach entry 1.
const RealMember<Vector2> VECTOR2_MEMBERS[] = { { &MemberNames::x, &Vector2::x }, { &MemberNames::y, &Vector2::y } };
const RealMember<Vector3> VECTOR3_MEMBERS[] = { { &MemberNames::x, &Vector3::x }, { &MemberNames::y, &Vector3::y }, { &MemberNames::z, &Vector3::z } };
const RealMember<Quat> QUAT_MEMBERS[] = { { &MemberNames::x, &Quat::x }, { &MemberNames::y, &Quat::y }, { &MemberNames::z, &Quat::z }, { &MemberNames::w, &Quat::w } };
const RealMember<Color> COLOR_MEMBERS[] = { { &MemberNames::r, &Color::r }, { &MemberNames::g, &Color::g }, { &MemberNames::b, &Color::b }, { &MemberNames::a, &Color::a } };

// Compares interned names one after another, which is cheap for these short tables. The -1 for "no
// such member" is passed straight to _get_real or _set_real, which treat it as a failure.
template <class T, size_t N>
int _find_member(const RealMember<T> (&p_members)[N], const StringName &p_name) {
	for (size_t i = 0; i < N; i++) {
		if (_names().*p_members[i].name == p_name) {
			return int(i);
		}
	}
	return -1;
}

template <class T, size_t N>
bool _get_real(const T &p_v, const RealMember<T> (&p_members)[N], int p_pos, Variant &r_ret) {
	// Here a failed lookup by name or by index turns into false, so the callers need no test of
	// their own. r_ret is then left alone.
	if (p_pos < 0) {
		return false;
	}
	r_ret = p_v.*p_members[p_pos].field;
	return true;
}

template <class T, size_t N>
bool _set_real(T &r_v, const RealMember<T> (&p_members)[N], int p_pos, const Variant &p_value) {
	double n;
	// Ints and reals are both accepted and narrowed to real_t. Position and value are checked
	// before the write, so a failed set leaves the vector as it was.
	if (p_pos < 0 || !_number_of(p_value, n)) {
		return false;
	}
	r_v.*p_members[p_pos].field = real_t(n);
	return true;
}

template <class T, size_t N>
int _member_at(const RealMember<T> (&)[N], int64_t p_index) {
	int pos;
	// Gives -1 like _find_member, so both ways of lookup end in the same accessors. Negative
	// indices count from the end: v[-1] of a Vector3 is z.
	return _resolve(p_index, N, pos) ? pos : -1;
}

// Copies a value of exactly type T out of p_value.
template <Variant::Type T>
bool _take(const Variant &p_value, VariantType<T> &r_out) {
	// Exact match without conversion: a Vector3 is not accepted where a Vector2 belongs. On
	// failure r_out keeps its value.
	if (p_value.get_type() != T) {
		return false;
	}
	r_out = _get<T>(p_value);
	return true;
}

// --- Vector2, Vector3, Quat: float members; vectors also by index.

bool _get_member(const Vector2 &p_v, const StringName &p_name, Variant &r_ret) {
	return _get_real(p_v, VECTOR2_MEMBERS, _find_member(VECTOR2_MEMBERS, p_name), r_ret);
}

bool _set_member(Vector2 &r_v, const StringName &p_name, const Variant &p_value) {
	return _set_real(r_v, VECTOR2_MEMBERS, _find_member(VECTOR2_MEMBERS, p_name), p_value);
}

bool _get_element(const Vector2 &p_v, int64_t p_index, Variant &r_ret) {
	return _get_real(p_v, VECTOR2_MEMBERS, _member_at(VECTOR2_MEMBERS, p_index), r_ret);
}

bool _set_element(Vector2 &r_v, int64_t p_index, const Variant &p_value) {
	return _set_real(r_v, VECTOR2_MEMBERS, _member_at(VECTOR2_MEMBERS, p_index), p_value);
}

bool _get_member(const Vector3 &p_v, const StringName &p_name, Variant &r_ret) {
	return _get_real(p_v, VECTOR3_MEMBERS, _find_member(VECTOR3_MEMBERS, p_name), r_ret);
}

bool _set_member(Vector3 &r_v, const StringName &p_name, const Variant &p_value) {
	return _set_real(r_v, VECTOR3_MEMBERS, _find_member(VECTOR3_MEMBERS, p_name), p_value);
}

bool _get_element(const Vector3 &p_v, int64_t p_index, Variant &r_ret) {
	return _get_real(p_v, VECTOR3_MEMBERS, _member_at(VECTOR3_MEMBERS, p_index), r_ret);
}

bool _set_element(Vector3 &r_v, int64_t p_index, const Variant &p_value) {
	return _set_real(r_v, VECTOR3_MEMBERS, _member_at(VECTOR3_MEMBERS, p_index), p_value);
}

bool _get_member(const Quat &p_v, const StringName &p_name, Variant &r_ret) {
	return _get_real(p_v, QUAT_MEMBERS, _find_member(QUAT_MEMBERS, p_name), r_ret);
}

bool _set_member(Quat &r_v, const StringName &p_name, const Variant &p_value) {
	return _set_real(r_v, QUAT_MEMBERS, _find_member(QUAT_MEMBERS, p_name), p_value);
}

// --- Rect2 and AABB: position, size, and end (setting it moves the far corner).

template <class Box>
bool _get_box_member(const Box &p_box, const StringName &p_name, Variant &r_ret) {
	// Shared by Rect2 and AABB, which have the same member names and differ in the corner type,
	// Vector2 or Vector3. The end is computed by get_end(), not stored.
	const MemberNames &n = _names();
	if (p_name == n.position) {
		r_ret = p_box.position;
	} else if (p_name == n.size) {
		r_ret = p_box.size;
	} else if (p_name == n.end) {
		r_ret = p_box.get_end();
	} else {
		return false;
	}
	return true;
}

template <class Box, Variant::Type CORNER>
bool _set_box_member(Box &r_box, const StringName &p_name, const Variant &p_value) {
	const MemberNames &n = _names();
	VariantType<CORNER> corner;
	// The type is checked before the name, so a wrong value fails for every member and the box
	// stays unchanged. CORNER has to be the tag of the box's own corner type.
	if (!_take<CORNER>(p_value, corner)) {
		return false;
	}
	if (p_name == n.position) {
		r_box.position = corner;
	} else if (p_name == n.size) {
		r_box.size = corner;
	} else if (p_name == n.end) {
		r_box.set_end(corner);
	} else {
		return false;
	}
	return true;
}

bool _get_member(const Rect2 &p_v, const StringName &p_name, Variant &r_ret) {
	return _get_box_member(p_v, p_name, r_ret);
}

bool _set_member(Rect2 &r_v, const StringName &p_name, const Variant &p_value) {
	return _set_box_member<Rect2, VECTOR2>(r_v, p_name, p_value);
}

bool _get_member(const ::AABB &p_v, const StringName &p_name, Variant &r_ret) {
	return _get_box_member(p_v, p_name, r_ret);
}

bool _set_member(::AABB &r_v, const StringName &p_name, const Variant &p_value) {
	return _set_box_member<::AABB, VECTOR3>(r_v, p_name, p_value);
}

// --- Transform2D: the columns x, y and origin, also as indices 0 to 2.

int _column_of(const StringName &p_name) {
	const MemberNames &n = _names();
	// The result is the position in elements, so t.origin and t[2] reach the same column.
	if (p_name == n.x) {
		return 0;
	}
	if (p_name == n.y) {
		return 1;
	}
	if (p_name == n.origin) {
		return 2;
	}
	return -1;
}

bool _get_column(const Transform2D &p_t, int p_column, Variant &r_ret) {
	if (p_column < 0) {
		return false;
	}
	r_ret = p_t.elements[p_column];
	return true;
}

bool _set_column(Transform2D &r_t, int p_column, const Variant &p_value) {
	// The short circuit matters: a column of -1 must not be used as a subscript. _take writes
	// straight into the column and leaves it alone when the type is wrong.
	return p_column >= 0 && _take<VECTOR2>(p_value, r_t.elements[p_column]);
}

bool _get_member(const Transform2D &p_v, const StringName &p_name, Variant &r_ret) {
	return _get_column(p_v, _column_of(p_name), r_ret);
}

bool _set_member(Transform2D &r_v, const StringName &p_name, const Variant &p_value) {
	return _set_column(r_v, _column_of(p_name), p_value);
}

bool _get_element(const Transform2D &p_v, int64_t p_index, Variant &r_ret) {
	int pos;
	return _resolve(p_index, 3, pos) && _get_column(p_v, pos, r_ret);
}

bool _set_element(Transform2D &r_v, int64_t p_index, const Variant &p_value) {
	int pos;
	return _resolve(p_index, 3, pos) && _set_column(r_v, pos, p_value);
}

// --- Plane: the normal's components, the distance d, and the normal.

bool _get_member(const Plane &p_v, const StringName &p_name, Variant &r_ret) {
	const MemberNames &n = _names();
	if (p_name == n.d) {
		r_ret = p_v.d;
		return true;
	}
	if (p_name == n.normal) {
		r_ret = p_v.normal;
		return true;
	}
	// Any other name is tried on the normal, so plane.x is plane.normal.x and unknown names fail
	// there.
	return _get_member(p_v.normal, p_name, r_ret);
}

bool _set_member(Plane &r_v, const StringName &p_name, const Variant &p_value) {
	const MemberNames &n = _names();
	if (p_name == n.d) {
		double d;
		if (!_number_of(p_value, d)) {
			return false;
		}
		r_v.d = real_t(d);
		return true;
	}
	if (p_name == n.normal) {
		// The normal is stored as given, without being normalized.
		return _take<VECTOR3>(p_value, r_v.normal);
	}
	return _set_member(r_v.normal, p_name, p_value);
}

// --- Basis: the columns x, y, z by name; the rows by index 0 to 2.

int _axis_of(const StringName &p_name) {
	const MemberNames &n = _names();
	if (p_name == n.x) {
		return 0;
	}
	if (p_name == n.y) {
		return 1;
	}
	if (p_name == n.z) {
		return 2;
	}
	return -1;
}

bool _get_member(const Basis &p_v, const StringName &p_name, Variant &r_ret) {
	// By name a basis gives columns, but elements holds rows, so the vector has to be gathered by
	// get_axis. basis.x and basis[0] are therefore different vectors unless the matrix is
	// symmetric there.
	int axis = _axis_of(p_name);
	if (axis < 0) {
		return false;
	}
	r_ret = p_v.get_axis(axis);
	return true;
}

bool _set_member(Basis &r_v, const StringName &p_name, const Variant &p_value) {
	int axis = _axis_of(p_name);
	Vector3 column;
	// The column is read into a local first, since set_axis has to spread it over the three rows.
	if (axis < 0 || !_take<VECTOR3>(p_value, column)) {
		return false;
	}
	r_v.set_axis(axis, column);
	return true;
}

bool _get_element(const Basis &p_v, int64_t p_index, Variant &r_ret) {
	int row;
	if (!_resolve(p_index, 3, row)) {
		return false;
	}
	// By number the row is copied as it is stored, without the transposition that the names imply.
	r_ret = p_v.elements[row];
	return true;
}

bool _set_element(Basis &r_v, int64_t p_index, const Variant &p_value) {
	int row;
	return _resolve(p_index, 3, row) && _take<VECTOR3>(p_value, r_v.elements[row]);
}

// --- Transform: basis and origin.

bool _get_member(const Transform &p_v, const StringName &p_name, Variant &r_ret) {
	const MemberNames &n = _names();
	if (p_name == n.basis) {
		r_ret = p_v.basis;
	} else if (p_name == n.origin) {
		r_ret = p_v.origin;
	} else {
		return false;
	}
	return true;
}

bool _set_member(Transform &r_v, const StringName &p_name, const Variant &p_value) {
	const MemberNames &n = _names();
	// Members are replaced whole and by exact type. Transforms have no numeric indices; a number
	// ends in the generic _get_element and fails.
	if (p_name == n.basis) {
		return _take<BASIS>(p_value, r_v.basis);
	}
	if (p_name == n.origin) {
		return _take<VECTOR3>(p_value, r_v.origin);
	}
	return false;
}

// --- Color: r, g, b, a (also indices 0 to 3), h, s, v, and r8 to a8.

// The channel a name in r8..a8 scales, or -1.
int _channel8_of(const StringName &p_name) {
	const MemberNames &n = _names();
	// Listed in the order of COLOR_MEMBERS, so the position found can be used directly as the
	// channel there.
	const StringName MemberNames::*names8[] = { &MemberNames::r8, &MemberNames::g8, &MemberNames::b8, &MemberNames::a8 };
	for (int i = 0; i < 4; i++) {
		if (p_name == n.*names8[i]) {
			return i;
		}
	}
	return -1;
}

bool _get_member(const Color &p_v, const StringName &p_name, Variant &r_ret) {
	const MemberNames &n = _names();
	// The stored channels are tried first; the remaining names are computed from them.
	int channel = _find_member(COLOR_MEMBERS, p_name);
	if (channel >= 0) {
		return _get_real(p_v, COLOR_MEMBERS, channel, r_ret);
	}
	if (p_name == n.h) {
		r_ret = p_v.get_h();
	} else if (p_name == n.s) {
		r_ret = p_v.get_s();
	} else if (p_name == n.v) {
		r_ret = p_v.get_v();
	} else if ((channel = _channel8_of(p_name)) >= 0) {
		// Truncates and does not clamp: 0.5 gives 127 (from 127.5), and an overbright channel of
		// 2.0 gives 510.
		r_ret = _to_int(double(p_v.*COLOR_MEMBERS[channel].field) * 255.0);
	} else {
		return false;
	}
	return true;
}

bool _set_member(Color &r_v, const StringName &p_name, const Variant &p_value) {
	const MemberNames &n = _names();
	int channel = _find_member(COLOR_MEMBERS, p_name);
	if (channel >= 0) {
		return _set_real(r_v, COLOR_MEMBERS, channel, p_value);
	}
	double value;
	// All names that remain take a number, so the value is checked once for them before the name
	// is known to exist.
	if (!_number_of(p_value, value)) {
		return false;
	}
	if (p_name == n.h) {
		// Hue, saturation and value are not stored. Setting one reads the other two back from the
		// current channels and recomputes the color; alpha is passed through unchanged.
		r_v.set_hsv(real_t(value), r_v.get_s(), r_v.get_v(), r_v.a);
	} else if (p_name == n.s) {
		r_v.set_hsv(r_v.get_h(), real_t(value), r_v.get_v(), r_v.a);
	} else if (p_name == n.v) {
		r_v.set_hsv(r_v.get_h(), r_v.get_s(), real_t(value), r_v.a);
	} else if ((channel = _channel8_of(p_name)) >= 0) {
		// The inverse scaling: 255 becomes 1.0 and 51 becomes 0.2. Values above 255 are kept, not
		// clamped.
		r_v.*COLOR_MEMBERS[channel].field = real_t(value / 255.0);
	} else {
		return false;
	}
	return true;
}

bool _get_element(const Color &p_v, int64_t p_index, Variant &r_ret) {
	return _get_real(p_v, COLOR_MEMBERS, _member_at(COLOR_MEMBERS, p_index), r_ret);
}

bool _set_element(Color &r_v, int64_t p_index, const Variant &p_value) {
	return _set_real(r_v, COLOR_MEMBERS, _member_at(COLOR_MEMBERS, p_index), p_value);
}

// Types whose members have names but no indices.
template <class T>
bool _get_element(const T &, int64_t, Variant &) {
	// Overload resolution prefers the specific functions above, so this is reached for Rect2,
	// Plane, Quat, AABB and Transform. It lets _get_math compile for every math type.
	return false;
}

template <class T>
bool _set_element(T &, int64_t, const Variant &) {
	return false;
}

// Named member or index of a math value: a String index names a member, a
// number is a position.
template <Variant::Type T>
bool _get_math(const Variant &p_self, const Variant &p_index, Variant &r_ret) {
	const VariantType<T> &v = _get<T>(p_self);
	// A String is turned into a StringName because the member tables hold interned names. v["x"]
	// and v.x thus end in the same _get_member.
	if (p_index.get_type() == Variant::STRING) {
		return _get_member(v, StringName(_get<STRING>(p_index)), r_ret);
	}
	int64_t i;
	// A real index truncates, so v[1.9] is v[1]; other index types fail.
	return _integer_of(p_index, i) && _get_element(v, i, r_ret);
}

template <Variant::Type T>
bool _set_math(Variant &r_self, const Variant &p_index, const Variant &p_value) {
	// A reference into the value itself, so the member functions change r_self in place.
	VariantType<T> &v = _get_mut<T>(r_self);
	if (p_index.get_type() == Variant::STRING) {
		return _set_member(v, StringName(_get<STRING>(p_index)), p_value);
	}
	int64_t i;
	return _integer_of(p_index, i) && _set_element(v, i, p_value);
}

// ---------------------------------------------------------------------------
// Strings, containers and objects.

bool _get_char(const String &p_string, const Variant &p_index, Variant &r_ret) {
	int64_t i;
	int pos;
	if (!_integer_of(p_index, i) || !_resolve(i, p_string.length(), pos)) {
		return false;
	}
	// A character is returned as a String of length one, because there is no character type among
	// the values.
	r_ret = String::chr(p_string[pos]);
	return true;
}

// A number replaces the character with that code; anything else with its text.
bool _set_char(String &r_string, const Variant &p_index, const Variant &p_value) {
	int64_t i;
	int pos;
	if (!_integer_of(p_index, i) || !_resolve(i, r_string.length(), pos)) {
		return false;
	}
	int64_t code;
	// A real counts as a code as well, truncated: 65.7 writes "A".
	if (_integer_of(p_value, code)) {
		r_string.set(pos, CharType(code));
		return true;
	}
	String text = p_value;
	// The text may have any length, so the string can grow or shrink: setting index 1 of "abc" to
	// "XY" gives "aXYc".
	r_string = r_string.substr(0, pos) + text + r_string.substr(pos + 1);
	return true;
}

bool _get_array(const Array &p_array, const Variant &p_index, Variant &r_ret) {
	int64_t i;
	int pos;
	// The index must be a number and, after counting from the end, lie inside the array. Arrays do
	// not grow through indexing, and the same test guards _set_array.
	if (!_integer_of(p_index, i) || !_resolve(i, p_array.size(), pos)) {
		return false;
	}
	r_ret = p_array[pos];
	return true;
}

bool _set_array(Array &r_array, const Variant &p_index, const Variant &p_value) {
	int64_t i;
	int pos;
	if (!_integer_of(p_index, i) || !_resolve(i, r_array.size(), pos)) {
		return false;
	}
	r_array.set(pos, p_value);
	return true;
}

// Pool elements take a value of their own kind: numbers for the byte, int
// and real pools (converted), and exactly the element type for the others.
bool _element_of(const Variant &p_value, uint8_t &r_element) {
	int64_t n;
	if (!_integer_of(p_value, n)) {
		return false;
	}
	// Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
	r_element = uint8_t(n);
	return true;
}

bool _element_of(const Variant &p_value, int &r_element) {
	int64_t n;
	if (!_integer_of(p_value, n)) {
		return false;
	}
	// Keeps the low 32 bits of the 64-bit script integer.
	r_element = int(n);
	return true;
}

bool _element_of(const Variant &p_value, real_t &r_element) {
	double n;
	if (!_number_of(p_value, n)) {
		return false;
	}
	r_element = real_t(n);
	return true;
}

// From here on the element type must match exactly, so a number is not turned into text for a
// string pool.
bool _element_of(const Variant &p_value, String &r_element) {
	return _take<STRING>(p_value, r_element);
}

bool _element_of(const Variant &p_value, Vector2 &r_element) {
	return _take<VECTOR2>(p_value, r_element);
}

bool _element_of(const Variant &p_value, Vector3 &r_element) {
	return _take<VECTOR3>(p_value, r_element);
}

bool _element_of(const Variant &p_value, Color &r_element) {
	return _take<COLOR>(p_value, r_element);
}

template <class T>
bool _get_pool(const PoolVector<T> &p_pool, const Variant &p_index, Variant &r_ret) {
	int64_t i;
	int pos;
	if (!_integer_of(p_index, i) || !_resolve(i, p_pool.size(), pos)) {
		return false;
	}
	r_ret = p_pool.get(pos);
	return true;
}

template <class T>
bool _set_pool(PoolVector<T> &r_pool, const Variant &p_index, const Variant &p_value) {
	int64_t i;
	int pos;
	T element;
	// The checks run left to right and the value is converted last. pool.set is reached only when
	// all three pass, so a failed set leaves the pool unchanged; element then need not be
	// initialized.
	if (!_integer_of(p_index, i) || !_resolve(i, r_pool.size(), pos) || !_element_of(p_value, element)) {
		return false;
	}
	r_pool.set(pos, element);
	return true;
}

bool _get_dictionary(const Dictionary &p_dictionary, const Variant &p_key, Variant &r_ret) {
	// getptr looks the key up without adding it. A missing key is a failure, while a key that
	// holds nil succeeds with nil; callers tell the two apart by the valid flag.
	const Variant *value = p_dictionary.getptr(p_key);
	if (!value) {
		return false;
	}
	r_ret = *value;
	return true;
}

bool _get_property(Object *p_object, const StringName &p_name, Variant &r_ret) {
	// The pointer comes from Variant::get_object() and may be null, for instance for an empty
	// object value.
	if (!p_object) {
		return false;
	}
	bool valid = false;
	Variant value = p_object->get(p_name, &valid);
	// r_ret is written only for a known property, in line with the other getters.
	if (valid) {
		r_ret = value;
	}
	return valid;
}

bool _set_property(Object *p_object, const StringName &p_name, const Variant &p_value) {
	if (!p_object) {
		return false;
	}
	bool valid = false;
	p_object->set(p_name, p_value, &valid);
	return valid;
}

// Named member of a math value.
bool _get_named_member(const Variant &p_self, const StringName &p_name, Variant &r_ret) {
	// Overloads of _get_member are chosen by the payload's C++ type, so a new math type needs a
	// case here and in the three switches that follow. Types without named members end in false.
	switch (p_self.get_type()) {
		case Variant::VECTOR2:
			return _get_member(_get<VECTOR2>(p_self), p_name, r_ret);
		case Variant::RECT2:
			return _get_member(_get<RECT2>(p_self), p_name, r_ret);
		case Variant::VECTOR3:
			return _get_member(_get<VECTOR3>(p_self), p_name, r_ret);
		case Variant::TRANSFORM2D:
			return _get_member(_get<TRANSFORM2D>(p_self), p_name, r_ret);
		case Variant::PLANE:
			return _get_member(_get<PLANE>(p_self), p_name, r_ret);
		case Variant::QUAT:
			return _get_member(_get<QUAT>(p_self), p_name, r_ret);
		case Variant::AABB:
			return _get_member(_get<AABB>(p_self), p_name, r_ret);
		case Variant::BASIS:
			return _get_member(_get<BASIS>(p_self), p_name, r_ret);
		case Variant::TRANSFORM:
			return _get_member(_get<TRANSFORM>(p_self), p_name, r_ret);
		case Variant::COLOR:
			return _get_member(_get<COLOR>(p_self), p_name, r_ret);
		default:
			return false;
	}
}

bool _set_named_member(Variant &r_self, const StringName &p_name, const Variant &p_value) {
	switch (r_self.get_type()) {
		case Variant::VECTOR2:
			return _set_member(_get_mut<VECTOR2>(r_self), p_name, p_value);
		case Variant::RECT2:
			return _set_member(_get_mut<RECT2>(r_self), p_name, p_value);
		case Variant::VECTOR3:
			return _set_member(_get_mut<VECTOR3>(r_self), p_name, p_value);
		case Variant::TRANSFORM2D:
			return _set_member(_get_mut<TRANSFORM2D>(r_self), p_name, p_value);
		case Variant::PLANE:
			return _set_member(_get_mut<PLANE>(r_self), p_name, p_value);
		case Variant::QUAT:
			return _set_member(_get_mut<QUAT>(r_self), p_name, p_value);
		case Variant::AABB:
			return _set_member(_get_mut<AABB>(r_self), p_name, p_value);
		case Variant::BASIS:
			return _set_member(_get_mut<BASIS>(r_self), p_name, p_value);
		case Variant::TRANSFORM:
			return _set_member(_get_mut<TRANSFORM>(r_self), p_name, p_value);
		case Variant::COLOR:
			return _set_member(_get_mut<COLOR>(r_self), p_name, p_value);
		default:
			return false;
	}
}

// The read side of value[index]. Each case hands the payload to the helper for its kind; they
// write r_ret just on success, so Variant::get returns nil after a failure.
bool _get_indexed(const Variant &p_self, const Variant &p_index, Variant &r_ret) {
	switch (p_self.get_type()) {
		case Variant::VECTOR2:
			return _get_math<VECTOR2>(p_self, p_index, r_ret);
		case Variant::RECT2:
			return _get_math<RECT2>(p_self, p_index, r_ret);
		case Variant::VECTOR3:
			return _get_math<VECTOR3>(p_self, p_index, r_ret);
		case Variant::TRANSFORM2D:
			return _get_math<TRANSFORM2D>(p_self, p_index, r_ret);
		case Variant::PLANE:
			return _get_math<PLANE>(p_self, p_index, r_ret);
		case Variant::QUAT:
			return _get_math<QUAT>(p_self, p_index, r_ret);
		case Variant::AABB:
			return _get_math<AABB>(p_self, p_index, r_ret);
		case Variant::BASIS:
			return _get_math<BASIS>(p_self, p_index, r_ret);
		case Variant::TRANSFORM:
			return _get_math<TRANSFORM>(p_self, p_index, r_ret);
		case Variant::COLOR:
			return _get_math<COLOR>(p_self, p_index, r_ret);
		case Variant::STRING:
			return _get_char(_get<STRING>(p_self), p_index, r_ret);
		case Variant::OBJECT:
			// Objects answer to String indices alone, as property names. A number fails before the
			// object is touched.
			return p_index.get_type() == Variant::STRING && _get_property(p_self.get_object(), StringName(_get<STRING>(p_index)), r_ret);
		case Variant::DICTIONARY:
			return _get_dictionary(_get<DICTIONARY>(p_self), p_index, r_ret);
		case Variant::ARRAY:
			return _get_array(_get<ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_BYTE_ARRAY:
			return _get_pool(_get<POOL_BYTE_ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_INT_ARRAY:
			return _get_pool(_get<POOL_INT_ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_REAL_ARRAY:
			return _get_pool(_get<POOL_REAL_ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_STRING_ARRAY:
			return _get_pool(_get<POOL_STRING_ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_VECTOR2_ARRAY:
			return _get_pool(_get<POOL_VECTOR2_ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_VECTOR3_ARRAY:
			return _get_pool(_get<POOL_VECTOR3_ARRAY>(p_self), p_index, r_ret);
		case Variant::POOL_COLOR_ARRAY:
			return _get_pool(_get<POOL_COLOR_ARRAY>(p_self), p_index, r_ret);
		default:
			return false;
	}
}

bool _set_indexed(Variant &r_self, const Variant &p_index, const Variant &p_value) {
	switch (r_self.get_type()) {
		case Variant::VECTOR2:
			return _set_math<VECTOR2>(r_self, p_index, p_value);
		case Variant::RECT2:
			return _set_math<RECT2>(r_self, p_index, p_value);
		case Variant::VECTOR3:
			return _set_math<VECTOR3>(r_self, p_index, p_value);
		case Variant::TRANSFORM2D:
			return _set_math<TRANSFORM2D>(r_self, p_index, p_value);
		case Variant::PLANE:
			return _set_math<PLANE>(r_self, p_index, p_value);
		case Variant::QUAT:
			return _set_math<QUAT>(r_self, p_index, p_value);
		case Variant::AABB:
			return _set_math<AABB>(r_self, p_index, p_value);
		case Variant::BASIS:
			return _set_math<BASIS>(r_self, p_index, p_value);
		case Variant::TRANSFORM:
			return _set_math<TRANSFORM>(r_self, p_index, p_value);
		case Variant::COLOR:
			return _set_math<COLOR>(r_self, p_index, p_value);
		case Variant::STRING:
			return _set_char(_get_mut<STRING>(r_self), p_index, p_value);
		case Variant::OBJECT:
			return p_index.get_type() == Variant::STRING && _set_property(r_self.get_object(), StringName(_get<STRING>(p_index)), p_value);
		case Variant::DICTIONARY: {
			Variant value = p_value; // p_value may live inside the dictionary
			// A missing key is added, so setting on a dictionary does not fail, unlike the arrays.
			// The insertion may move the stored pairs, which is why the value was copied first.
			_get_mut<DICTIONARY>(r_self)[p_index] = value;
			return true;
		}
		case Variant::ARRAY:
			return _set_array(_get_mut<ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_BYTE_ARRAY:
			return _set_pool(_get_mut<POOL_BYTE_ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_INT_ARRAY:
			return _set_pool(_get_mut<POOL_INT_ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_REAL_ARRAY:
			return _set_pool(_get_mut<POOL_REAL_ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_STRING_ARRAY:
			return _set_pool(_get_mut<POOL_STRING_ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_VECTOR2_ARRAY:
			return _set_pool(_get_mut<POOL_VECTOR2_ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_VECTOR3_ARRAY:
			return _set_pool(_get_mut<POOL_VECTOR3_ARRAY>(r_self), p_index, p_value);
		case Variant::POOL_COLOR_ARRAY:
			return _set_pool(_get_mut<POOL_COLOR_ARRAY>(r_self), p_index, p_value);
		default:
			return false;
	}
}

} // namespace

Variant Variant::get(const Variant &p_index, bool *r_valid) const {
	// Starts as nil, which is what the caller sees when the index is not valid.
	Variant ret;
	bool valid = _get_indexed(*this, p_index, ret);
	if (r_valid) {
		*r_valid = valid;
	}
	return ret;
}

void Variant::set(const Variant &p_index, const Variant &p_value, bool *r_valid) {
	bool valid = _set_indexed(*this, p_index, p_value);
	if (r_valid) {
		*r_valid = valid;
	}
}

// By name: members of the math types, properties of objects, and the
// String keys of dictionaries.
Variant Variant::get_named(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	bool valid;
	switch (type) {
		case OBJECT:
			valid = _get_property(get_object(), p_name, ret);
			break;
		case DICTIONARY:
			// The name becomes a String key, so dict.name and dict["name"] reach the same pair.
			valid = _get_dictionary(_get<DICTIONARY>(*this), Variant(p_name), ret);
			break;
		default:
			// The remaining types are math values or have no members at all, and then valid is
			// false.
			valid = _get_named_member(*this, p_name, ret);
			break;
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return ret;
}

void Variant::set_named(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	// The dictionary case keeps this true, because it adds a missing key instead of refusing.
	bool valid = true;
	switch (type) {
		case OBJECT:
			valid = _set_property(get_object(), p_name, p_value);
			break;
		case DICTIONARY: {
			Variant value = p_value; // p_value may live inside the dictionary
			_get_mut<DICTIONARY>(*this)[Variant(p_name)] = value;
		} break;
		default:
			valid = _set_named_member(*this, p_name, p_value);
			break;
	}
	if (r_valid) {
		*r_valid = valid;
	}
}

// ---------------------------------------------------------------------------
// Property lists: what get_named offers on a value.

namespace {

// One named member and the type get_named gives for it.
struct MemberInfo {
	StringName MemberNames::*name; // its name
	Variant::Type type; // the type of its value
};

// These lists must stay in step with the _get_member overloads: a name missing here still works
// but is not offered, and a wrong type misleads whoever reads the list. Plane lists the three
// components it borrows from its normal.
const MemberInfo VECTOR2_LIST[] = { { &MemberNames::x, REAL }, { &MemberNames::y, REAL } };
const MemberInfo RECT2_LIST[] = { { &MemberNames::position, VECTOR2 }, { &MemberNames::size, VECTOR2 }, { &MemberNames::end, VECTOR2 } };
const MemberInfo VECTOR3_LIST[] = { { &MemberNames::x, REAL }, { &MemberNames::y, REAL }, { &MemberNames::z, REAL } };
const MemberInfo TRANSFORM2D_LIST[] = { { &MemberNames::x, VECTOR2 }, { &MemberNames::y, VECTOR2 }, { &MemberNames::origin, VECTOR2 } };
const MemberInfo PLANE_LIST[] = { { &MemberNames::x, REAL }, { &MemberNames::y, REAL }, { &MemberNames::z, REAL }, { &MemberNames::d, REAL }, { &MemberNames::normal, VECTOR3 } };
const MemberInfo QUAT_LIST[] = { { &MemberNames::x, REAL }, { &MemberNames::y, REAL }, { &MemberNames::z, REAL }, { &MemberNames::w, REAL } };
const MemberInfo AABB_LIST[] = { { &MemberNames::position, VECTOR3 }, { &MemberNames::size, VECTOR3 }, { &MemberNames::end, VECTOR3 } };
const MemberInfo BASIS_LIST[] = { { &MemberNames::x, VECTOR3 }, { &MemberNames::y, VECTOR3 }, { &MemberNames::z, VECTOR3 } };
const MemberInfo TRANSFORM_LIST[] = { { &MemberNames::basis, BASIS }, { &MemberNames::origin, VECTOR3 } };
// The r8 to a8 entries are INT because _get_member returns them through _to_int; the others are
// reals.
const MemberInfo COLOR_LIST[] = {
	{ &MemberNames::r, REAL }, { &MemberNames::g, REAL }, { &MemberNames::b, REAL }, { &MemberNames::a, REAL },
	{ &MemberNames::h, REAL }, { &MemberNames::s, REAL }, { &MemberNames::v, REAL },
	{ &MemberNames::r8, INT }, { &MemberNames::g8, INT }, { &MemberNames::b8, INT }, { &MemberNames::a8, INT }
};

template <size_t N>
void _list_members(const MemberInfo (&p_members)[N], Vector<PropertyInfo> *r_list) {
	// The name is looked up through the member pointer when the list is asked for, so the constant
	// lists hold no StringName that would need the name table at startup.
	for (const MemberInfo &m : p_members) {
		r_list->push_back(PropertyInfo(m.type, _names().*m.name));
	}
}

// A dictionary offers its String keys, typed by their values.
void _list_keys(const Dictionary &p_dictionary, Vector<PropertyInfo> *r_list) {
	for (int i = 0; i < p_dictionary.size(); i++) {
		Variant key = p_dictionary.get_key_at_index(i);
		// Other keys are left out, since get_named could not reach them.
		if (key.get_type() == Variant::STRING) {
			r_list->push_back(PropertyInfo(p_dictionary.get_value_at_index(i).get_type(), key));
		}
	}
}

} // namespace

// Appends to r_list without clearing it. A null object and types without members add nothing.
void Variant::get_property_list(Vector<PropertyInfo> *r_list) const {
	switch (type) {
		case OBJECT:
			if (const Object *obj = get_object()) {
				obj->get_property_list(r_list);
			}
			break;
		case VECTOR2:
			_list_members(VECTOR2_LIST, r_list);
			break;
		case RECT2:
			_list_members(RECT2_LIST, r_list);
			break;
		case VECTOR3:
			_list_members(VECTOR3_LIST, r_list);
			break;
		case TRANSFORM2D:
			_list_members(TRANSFORM2D_LIST, r_list);
			break;
		case PLANE:
			_list_members(PLANE_LIST, r_list);
			break;
		case QUAT:
			_list_members(QUAT_LIST, r_list);
			break;
		case AABB:
			_list_members(AABB_LIST, r_list);
			break;
		case BASIS:
			_list_members(BASIS_LIST, r_list);
			break;
		case TRANSFORM:
			_list_members(TRANSFORM_LIST, r_list);
			break;
		case COLOR:
			_list_members(COLOR_LIST, r_list);
			break;
		case DICTIONARY:
			_list_keys(_get<DICTIONARY>(*this), r_list);
			break;
		default:
			break;
	}
}

// ---------------------------------------------------------------------------
// Iteration, as the script language's for loop drives it.

namespace {

// Integers from `from` by `step` while short of `to`.
struct IntRange {
	int64_t from; // first value
	int64_t to; // first value not reached
	int64_t step; // never 0 for a non-empty range

	// The direction follows the sign of the step, and `to` itself is excluded either way. A step
	// of 0 has to be ruled out by the caller before this is asked.
	bool contains(int64_t p_value) const { return step > 0 ? p_value < to : p_value > to; }
};

// The integer range a number or vector stands for; false for other types.
bool _range_of(const Variant &p_self, IntRange &r_range) {
	switch (p_self.get_type()) {
		case Variant::INT:
			// 3 yields 0, 1, 2; zero and negative numbers give an empty range.
			r_range = { 0, _get<INT>(p_self), 1 };
			return true;
		case Variant::REAL:
			// An integer is below r exactly when it is below r rounded up.
			r_range = { 0, _to_int(std::ceil(_get<REAL>(p_self))), 1 };
			return true;
		case Variant::VECTOR2: {
			const Vector2 &v = _get<VECTOR2>(p_self);
			// (from, to): Vector2(1, 4) yields 1, 2, 3. The components truncate, so 2.5 as the end
			// stops after 1.
			r_range = { _to_int(v.x), _to_int(v.y), 1 };
			return true;
		}
		case Variant::VECTOR3: {
			// A step of 0 would never arrive: such a range is empty.
			const Vector3 &v = _get<VECTOR3>(p_self);
			// (from, to, step): Vector3(5, 0, -2) yields 5, 3, 1. A step of 0.5 truncates to 0 and
			// so gives an empty range.
			r_range = { _to_int(v.x), _to_int(v.y), _to_int(v.z) };
			return true;
		}
		default:
			return false;
	}
}

// Elements of strings, arrays and pool arrays; -1 for other types.
int _sequence_size(const Variant &p_self) {
	switch (p_self.get_type()) {
		case Variant::STRING:
			return _get<STRING>(p_self).length();
		case Variant::ARRAY:
			return _get<ARRAY>(p_self).size();
		case Variant::POOL_BYTE_ARRAY:
			return _get<POOL_BYTE_ARRAY>(p_self).size();
		case Variant::POOL_INT_ARRAY:
			return _get<POOL_INT_ARRAY>(p_self).size();
		case Variant::POOL_REAL_ARRAY:
			return _get<POOL_REAL_ARRAY>(p_self).size();
		case Variant::POOL_STRING_ARRAY:
			return _get<POOL_STRING_ARRAY>(p_self).size();
		case Variant::POOL_VECTOR2_ARRAY:
			return _get<POOL_VECTOR2_ARRAY>(p_self).size();
		case Variant::POOL_VECTOR3_ARRAY:
			return _get<POOL_VECTOR3_ARRAY>(p_self).size();
		case Variant::POOL_COLOR_ARRAY:
			return _get<POOL_COLOR_ARRAY>(p_self).size();
		default:
			// -1 rather than 0, because an empty array must end a loop quietly while a type that
			// cannot be iterated must report invalid.
			return -1;
	}
}

// The names of an object's iteration methods, interned on first use.
struct IterNames {
	StringName init = SNAME("_iter_init"); // (iterator holder) -> go on
	StringName next = SNAME("_iter_next"); // (iterator holder) -> go on
	StringName get = SNAME("_iter_get"); // (iterator) -> value
};

const IterNames &_iter_names() {
	static const IterNames names;
	return names;
}

// Calls _iter_init or _iter_next with a one-element array holding the
// iterator, which the method may replace.
bool _object_iter_step(const Variant &p_self, const StringName &p_method, Variant &r_iter, bool &r_valid) {
	Object *object = p_self.get_object();
	// A loop over a null object is invalid, not empty.
	if (!object) {
		r_valid = false;
		return false;
	}
	// The array gives the method a place to write to: it receives the array, may set element 0,
	// and the new iterator is read back from there.
	Array holder;
	holder.push_back(r_iter);
	Variant arg = holder;
	const Variant *args[1] = { &arg };
	Variant::CallError error;
	Variant go_on = object->call(p_method, args, 1, error);
	// A method that changed the holder's size has broken the agreement, and reading element 0
	// might then fail, so this counts as invalid like a failed call.
	if (error.error != Variant::CallError::CALL_OK || holder.size() != 1) {
		r_valid = false;
		return false;
	}
	// Taken over even when the method says to stop, since the answer to "go on" is a separate
	// value.
	r_iter = holder[0];
	return go_on.booleanize();
}

bool _range_start(const IntRange &p_range, Variant &r_iter) {
	// The step is tested first because contains() has no meaning for 0. An empty range returns
	// false and leaves r_iter alone.
	if (p_range.step == 0 || !p_range.contains(p_range.from)) {
		return false;
	}
	r_iter = p_range.from;
	return true;
}

bool _range_next(const IntRange &p_range, Variant &r_iter, bool &r_valid) {
	// The iterator travels through the caller's variable, so its type is checked again before the
	// payload is read.
	if (r_iter.get_type() != Variant::INT) {
		r_valid = false;
		return false;
	}
	int64_t next;
	// The overflow test is needed near the int64 limits: with an end of INT64_MAX and a step of 2
	// the sum could wrap to a negative number, which would pass contains() and loop without end.
	// An overflow ends the range instead.
	if (__builtin_add_overflow(_get<INT>(r_iter), p_range.step, &next) || !p_range.contains(next)) {
		return false;
	}
	r_iter = next;
	return true;
}

bool _sequence_next(int p_size, Variant &r_iter, bool &r_valid) {
	if (r_iter.get_type() != Variant::INT) {
		r_valid = false;
		return false;
	}
	int64_t at = _get<INT>(r_iter);
	// p_size is the size at this moment, so a loop whose body shortens the array ends early, and
	// appended elements are visited.
	if (at < 0 || at + 1 >= p_size) {
		return false;
	}
	r_iter = at + 1;
	return true;
}

} // namespace

// The calls go iter_init, then iter_get and iter_next in turn until one of the first two says
// false. r_iter holds the whole state of the loop. A false result with r_valid true means nothing
// to visit; with r_valid false the type cannot be iterated or the object failed.
bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	IntRange range;
	if (_range_of(*this, range)) {
		return _range_start(range, r_iter);
	}
	int size = _sequence_size(*this);
	if (size >= 0) {
		if (size == 0) {
			return false;
		}
		// Sequences use the position as their iterator, starting at 0.
		r_iter = 0;
		return true;
	}
	switch (type) {
		case DICTIONARY: {
			// next(nullptr) gives the first key, and that key itself becomes the iterator.
			const Variant *first = _get<DICTIONARY>(*this).next(nullptr);
			if (!first) {
				return false;
			}
			r_iter = *first;
			return true;
		}
		case OBJECT:
			return _object_iter_step(*this, _iter_names().init, r_iter, r_valid);
		default:
			r_valid = false;
			return false;
	}
}

bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	IntRange range;
	if (_range_of(*this, range)) {
		// The range is rebuilt from the value at every step instead of being stored. The step test
		// repeats the one in _range_start, since this call may not rely on it.
		return range.step != 0 && _range_next(range, r_iter, r_valid);
	}
	int size = _sequence_size(*this);
	if (size >= 0) {
		return _sequence_next(size, r_iter, r_valid);
	}
	switch (type) {
		case DICTIONARY: {
			// The iterator is the current key, looked up again at each step:
			// the loop body may change the dictionary, and a held position
			// would not survive the erasure of its pair. A loop whose current
			// key was erased ends; keys added meanwhile are visited.
			const Variant *next = _get<DICTIONARY>(*this).next(&r_iter);
			if (!next) {
				return false;
			}
			r_iter = *next;
			return true;
		}
		case OBJECT:
			return _object_iter_step(*this, _iter_names().next, r_iter, r_valid);
		default:
			r_valid = false;
			return false;
	}
}

Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
	r_valid = true;
	IntRange range;
	// For ranges and dictionaries the iterator already is the loop value, so a dictionary yields
	// its keys. The range is filled but not used; the call serves as a type test.
	if (_range_of(*this, range) || type == DICTIONARY) {
		return r_iter;
	}
	if (_sequence_size(*this) >= 0) {
		Variant element;
		// Reads through the same path as value[index]. If the loop body has shortened the sequence
		// past the position, the result is nil and invalid.
		r_valid = _get_indexed(*this, r_iter, element);
		return element;
	}
	if (type == OBJECT) {
		Object *object = get_object();
		if (!object) {
			r_valid = false;
			return Variant();
		}
		// _iter_get receives the iterator itself, not the one-element array that the other two
		// methods get.
		const Variant *args[1] = { &r_iter };
		CallError error;
		Variant value = object->call(_iter_names().get, args, 1, error);
		r_valid = error.error == CallError::CALL_OK;
		return value;
	}
	r_valid = false;
	return Variant();
}

// ---------------------------------------------------------------------------
// Interpolation and blending, for animation.

namespace {

int64_t _lerp(int64_t p_a, int64_t p_b, float p_t) {
	// Computed in double and rounded, not truncated, so the steps fall evenly: 0 to 5 at 0.5 is
	// 2.5 and gives 3. _to_int keeps an extrapolated result inside the int64 range.
	return _to_int(std::round(double(p_a) + (double(p_b) - double(p_a)) * p_t));
}

int _lerp(int p_a, int p_b, float p_t) {
	// For int pool elements. Widening to int64_t first reuses the rounding above.
	return int(_lerp(int64_t(p_a), int64_t(p_b), p_t));
}

double _lerp(double p_a, double p_b, float p_t) {
	return p_a + (p_b - p_a) * p_t;
}

// Kept beside the double version so that pool elements and plane distances stay in real_t. The
// double overload serves REAL values.
real_t _lerp(real_t p_a, real_t p_b, float p_t) {
	return p_a + (p_b - p_a) * p_t;
}

Vector2 _lerp(const Vector2 &p_a, const Vector2 &p_b, float p_t) {
	return p_a.linear_interpolate(p_b, p_t);
}

Vector3 _lerp(const Vector3 &p_a, const Vector3 &p_b, float p_t) {
	return p_a.linear_interpolate(p_b, p_t);
}

Color _lerp(const Color &p_a, const Color &p_b, float p_t) {
	return p_a.linear_interpolate(p_b, p_t);
}

Rect2 _lerp(const Rect2 &p_a, const Rect2 &p_b, float p_t) {
	// Position and size are mixed, not the two corners.
	return Rect2(_lerp(p_a.position, p_b.position, p_t), _lerp(p_a.size, p_b.size, p_t));
}

::AABB _lerp(const ::AABB &p_a, const ::AABB &p_b, float p_t) {
	return ::AABB(_lerp(p_a.position, p_b.position, p_t), _lerp(p_a.size, p_b.size, p_t));
}

Plane _lerp(const Plane &p_a, const Plane &p_b, float p_t) {
	// The normal is mixed as an ordinary vector and the distance as a number, each on its own.
	return Plane(_lerp(p_a.normal, p_b.normal, p_t), _lerp(p_a.d, p_b.d, p_t));
}

Quat _lerp(const Quat &p_a, const Quat &p_b, float p_t) {
	// Quaternions, and bases below, use slerp, which follows the arc between two rotations instead
	// of the straight line between components.
	return p_a.slerp(p_b, p_t);
}

Basis _lerp(const Basis &p_a, const Basis &p_b, float p_t) {
	return p_a.slerp(p_b, p_t);
}

Transform2D _lerp(const Transform2D &p_a, const Transform2D &p_b, float p_t) {
	return p_a.interpolate_with(p_b, p_t);
}

Transform _lerp(const Transform &p_a, const Transform &p_b, float p_t) {
	return p_a.interpolate_with(p_b, p_t);
}

template <Variant::Type T>
void _interpolate(const Variant &p_a, const Variant &p_b, float p_t, Variant &r_dst) {
	// The overload is picked by the payload type. The mix is finished before the assignment, so
	// r_dst may be the same Variant as p_a or p_b.
	r_dst = _lerp(_get<T>(p_a), _get<T>(p_b), p_t);
}

// Pools of numbers and vectors mix element by element when the sizes agree;
// otherwise the first value stands.
template <Variant::Type T>
void _interpolate_pool(const Variant &p_a, const Variant &p_b, float p_t, Variant &r_dst) {
	const VariantType<T> &a = _get<T>(p_a);
	const VariantType<T> &b = _get<T>(p_b);
	int n = a.size();
	// Pools of different length have no matching elements, so there is no partial mix.
	if (n != b.size()) {
		r_dst = p_a;
		return;
	}
	VariantType<T> mixed;
	mixed.resize(n);
	{
		// The inner block releases the read and write access before the pool is stored in r_dst.
		typename VariantType<T>::Read ra = a.read();
		typename VariantType<T>::Read rb = b.read();
		typename VariantType<T>::Write w = mixed.write();
		for (int i = 0; i < n; i++) {
			w[i] = _lerp(ra[i], rb[i], p_t);
		}
	}
	r_dst = mixed;
}

// a + b * c on values of a linear space.
int64_t _add_scaled(int64_t p_a, int64_t p_b, float p_c) {
	// Rounded like the interpolation of ints: 10 + 3 * 0.5 is 11.5 and gives 12.
	return _to_int(std::round(double(p_a) + double(p_b) * p_c));
}

double _add_scaled(double p_a, double p_b, float p_c) {
	return p_a + p_b * p_c;
}

// Serves Vector2, Vector3 and Color, which have + and a product with a number. Rectangles and
// boxes get overloads that treat position and size in turn.
template <class V>
V _add_scaled(const V &p_a, const V &p_b, float p_c) {
	return p_a + p_b * p_c;
}

Rect2 _add_scaled(const Rect2 &p_a, const Rect2 &p_b, float p_c) {
	return Rect2(_add_scaled(p_a.position, p_b.position, p_c), _add_scaled(p_a.size, p_b.size, p_c));
}

::AABB _add_scaled(const ::AABB &p_a, const ::AABB &p_b, float p_c) {
	return ::AABB(_add_scaled(p_a.position, p_b.position, p_c), _add_scaled(p_a.size, p_b.size, p_c));
}

template <Variant::Type T>
void _blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	// Both values must carry the tag T; Variant::blend checks that before it gets here.
	r_dst = _add_scaled(_get<T>(p_a), _get<T>(p_b), p_c);
}

} // namespace

// A mix of a and b at p_c (0 gives a, 1 gives b). Values of different types,
// and of types with no meaningful mix (booleans, strings, paths, objects,
// containers...), give a.
void Variant::interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	// This check makes the unchecked reads of p_b below correct, because the switch looks at p_a's
	// type alone. It also means that an int and a real are not mixed.
	if (p_a.type != p_b.type) {
		r_dst = p_a;
		return;
	}
	switch (p_a.type) {
		case INT:
			_interpolate<INT>(p_a, p_b, p_c, r_dst);
			break;
		case REAL:
			_interpolate<REAL>(p_a, p_b, p_c, r_dst);
			break;
		case VECTOR2:
			_interpolate<VECTOR2>(p_a, p_b, p_c, r_dst);
			break;
		case RECT2:
			_interpolate<RECT2>(p_a, p_b, p_c, r_dst);
			break;
		case VECTOR3:
			_interpolate<VECTOR3>(p_a, p_b, p_c, r_dst);
			break;
		case TRANSFORM2D:
			_interpolate<TRANSFORM2D>(p_a, p_b, p_c, r_dst);
			break;
		case PLANE:
			_interpolate<PLANE>(p_a, p_b, p_c, r_dst);
			break;
		case QUAT:
			_interpolate<QUAT>(p_a, p_b, p_c, r_dst);
			break;
		case AABB:
			_interpolate<AABB>(p_a, p_b, p_c, r_dst);
			break;
		case BASIS:
			_interpolate<BASIS>(p_a, p_b, p_c, r_dst);
			break;
		case TRANSFORM:
			_interpolate<TRANSFORM>(p_a, p_b, p_c, r_dst);
			break;
		case COLOR:
			_interpolate<COLOR>(p_a, p_b, p_c, r_dst);
			break;
		case POOL_INT_ARRAY:
			_interpolate_pool<POOL_INT_ARRAY>(p_a, p_b, p_c, r_dst);
			break;
		case POOL_REAL_ARRAY:
			_interpolate_pool<POOL_REAL_ARRAY>(p_a, p_b, p_c, r_dst);
			break;
		case POOL_VECTOR2_ARRAY:
			_interpolate_pool<POOL_VECTOR2_ARRAY>(p_a, p_b, p_c, r_dst);
			break;
		case POOL_VECTOR3_ARRAY:
			_interpolate_pool<POOL_VECTOR3_ARRAY>(p_a, p_b, p_c, r_dst);
			break;
		case POOL_COLOR_ARRAY:
			_interpolate_pool<POOL_COLOR_ARRAY>(p_a, p_b, p_c, r_dst);
			break;
		// Byte and string pools land here too, so they keep the first value although the other
		// pools are mixed.
		default:
			r_dst = p_a;
			break;
	}
}

// a + b * p_c, component-wise, for numbers, vectors, rectangles, boxes and
// colours of one type; anything else gives a.
void Variant::blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	// As in interpolate, one switch on p_a's type is enough once both types are known to agree.
	if (p_a.type != p_b.type) {
		r_dst = p_a;
		return;
	}
	switch (p_a.type) {
		case INT:
			_blend<INT>(p_a, p_b, p_c, r_dst);
			break;
		// Adds a weighted share of b instead of moving towards it: 1.0 and 4.0 at 0.25 give 2.0,
		// where interpolate would give 1.75. At 0 the result is a.
		case REAL:
			_blend<REAL>(p_a, p_b, p_c, r_dst);
			break;
		case VECTOR2:
			_blend<VECTOR2>(p_a, p_b, p_c, r_dst);
			break;
		case RECT2:
			_blend<RECT2>(p_a, p_b, p_c, r_dst);
			break;
		case VECTOR3:
			_blend<VECTOR3>(p_a, p_b, p_c, r_dst);
			break;
		case AABB:
			_blend<AABB>(p_a, p_b, p_c, r_dst);
			break;
		case COLOR:
			_blend<COLOR>(p_a, p_b, p_c, r_dst);
			break;
		// Planes, rotations, transforms and pools have no case here, although interpolate handles
		// them; they give a unchanged.
		default:
			r_dst = p_a;
			break;
	}
}
