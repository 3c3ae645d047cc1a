// Equality, order and hashing of values.

#include "core/variant.h"

#include "core/nesting_guard.h"
#include "core/object.h"

#include <bit>
#include <functional>

namespace {

// The walks of this file, one stack each.
thread_local VisitStack visiting_hash;
// The stacks are separate so that one kind of walk can run inside another: an array id entered by
// an equality walk must not make a hash of the same array look like a cycle. Because they are
// thread-local, two threads walking the same array do not stop each other.
thread_local VisitStack visiting_equal;
thread_local VisitStack visiting_less;
thread_local VisitStack visiting_hash_compare;

constexpr uint32_t HASH_SEED = 5381; // start of the plain chains
// With its own start, a pool holding one Vector2 hashes apart from that Vector2 alone, although
// both then feed the same x and y.
constexpr uint32_t BLOCK_HASH_SEED = 5831; // start of the matrix-like and pool-array chains

// The integer step: p * 33 + n.
_FORCE_INLINE_ uint32_t hash_int(uint32_t p_n, uint32_t p_prev = HASH_SEED) {
	// Unsigned arithmetic wraps modulo 2^32, so long chains cannot overflow into undefined
	// behaviour. From the default start, hash_int(1) is 5381 * 33 + 1 = 177574.
	return p_prev * 33 + p_n;
}

// The 64-bit integer mix; its low 32 bits feed the float step.
_FORCE_INLINE_ uint64_t mix64(uint64_t v) {
	// The mix has to carry high bits down, because hash_real keeps only the low 32 bits of the
	// result. The doubles 1.0 and 2.0 differ only in their top 12 bits, so without these steps
	// they would hash alike. The final - 1 turns an input of 0 into all ones here.
	v = (v << 18) - v - 1;
	v ^= v >> 31;
	v *= 21;
	v ^= v >> 11;
	v += v << 6;
	v ^= v >> 22;
	return v;
}

// The float step: both zeros and NaN hash as +0.0.
_FORCE_INLINE_ uint32_t hash_real(double p_x, uint32_t p_prev = HASH_SEED) {
	// -0.0 has its sign bit set, so its raw bits would hash apart from 0.0 although the two
	// compare equal. NaN fails both tests and takes the same 0.
	uint64_t bits = (p_x < 0.0 || p_x > 0.0) ? std::bit_cast<uint64_t>(p_x) : 0;
	return p_prev * 33 + uint32_t(mix64(bits));
}

// The innermost call runs first, so the chain goes x, then y, and (1, 2) hashes apart from (2, 1).
// The overloads below follow the same pattern.
uint32_t hash_of(const Vector2 &p_v, uint32_t p_h) {
	return hash_real(p_v.y, hash_real(p_v.x, p_h));
}

uint32_t hash_of(const Vector3 &p_v, uint32_t p_h) {
	return hash_real(p_v.z, hash_real(p_v.y, hash_real(p_v.x, p_h)));
}

uint32_t hash_of(const Color &p_c, uint32_t p_h) {
	return hash_real(p_c.a, hash_real(p_c.b, hash_real(p_c.g, hash_real(p_c.r, p_h))));
}

uint32_t hash_of(const Basis &p_b, uint32_t p_h) {
	for (int i = 0; i < 3; i++) {
		p_h = hash_of(p_b.elements[i], p_h);
	}
	return p_h;
}

// djb2 over the raw little-endian bytes of the elements.
template <class T>
uint32_t hash_raw_bytes(const PoolVector<T> &p_pool) {
	typename PoolVector<T>::Read r = p_pool.read();
	uint32_t h = HASH_SEED;
	for (int i = 0; i < r.size(); i++) {
		// The element is first brought to 32 unsigned bits: a byte widens, anything else is
		// reinterpreted, which compiles only for four-byte element types.
		uint32_t bits;
		if constexpr (sizeof(T) == 1) {
			bits = r[i];
		} else {
			bits = std::bit_cast<uint32_t>(r[i]);
		}
		// Shifting yields the low byte first on every machine. The byte pool [1] gives 5381 * 33 +
		// 1 = 177574, while the int pool [1] also feeds three zero bytes and ends at 2086509542.
		for (size_t b = 0; b < sizeof(T); b++) {
			h = h * 33 + ((bits >> (8 * b)) & 0xff);
		}
	}
	return h;
}

// Chains the components of the elements through the hash_of overload for T. Nothing marks where an
// element ends, so three Vector2 and two Vector3 with the same six floats hash alike; the type
// check in hash_compare tells them apart.
template <class T>
uint32_t hash_pool_components(const PoolVector<T> &p_pool) {
	typename PoolVector<T>::Read r = p_pool.read();
	uint32_t h = BLOCK_HASH_SEED;
	for (int i = 0; i < r.size(); i++) {
		h = hash_of(r[i], h);
	}
	return h;
}

uint32_t hash_array(const Array &p_array) {
	// An empty array keeps this start, 5381 * 33 + 0 = 177573.
	uint32_t h = hash_int(0);
	// The guard has to outlive the loop, since the elements' hash() can come back here. An array
	// met again inside itself, or nested too deep, contributes just the start value, which ends
	// the recursion.
	NestingGuard guard(visiting_hash, p_array.id());
	if (!guard.ok()) {
		return h;
	}
	for (int i = 0; i < p_array.size(); i++) {
		h = hash_int(p_array[i].hash(), h);
	}
	return h;
}

uint32_t hash_dictionary(const Dictionary &p_dict) {
	uint32_t h = hash_int(Variant::DICTIONARY);
	// Dictionaries share the stack with arrays, so a cycle that passes through both kinds is still
	// noticed.
	NestingGuard guard(visiting_hash, p_dict.id());
	if (!guard.ok()) {
		return h;
	}
	const Array keys = p_dict.keys();
	const Array values = p_dict.values();
	// Key and value hashes alternate in the order of keys(), so the same pairs in another order
	// give another hash.
	for (int i = 0; i < keys.size(); i++) {
		h = hash_int(keys[i].hash(), h);
		h = hash_int(values[i].hash(), h);
	}
	return h;
}

// Reals that match for hashing: neither is below or above the other, so
// both zeros match and NaN matches any number.
_FORCE_INLINE_ bool real_match(double p_a, double p_b) {
	return !(p_a < p_b) && !(p_a > p_b);
}

bool match_of(const Vector2 &p_a, const Vector2 &p_b) {
	return real_match(p_a.x, p_b.x) && real_match(p_a.y, p_b.y);
}

bool match_of(const Vector3 &p_a, const Vector3 &p_b) {
	return real_match(p_a.x, p_b.x) && real_match(p_a.y, p_b.y) && real_match(p_a.z, p_b.z);
}

bool match_of(const Basis &p_a, const Basis &p_b) {
	return match_of(p_a.elements[0], p_b.elements[0]) && match_of(p_a.elements[1], p_b.elements[1]) && match_of(p_a.elements[2], p_b.elements[2]);
}

// Shortlex order: a shorter sequence first, equal lengths element by
// element. A strict weak order whenever the element order is one, and it
// never reads past either sequence.
template <class Seq, class Less>
bool shortlex_less(const Seq &p_a, const Seq &p_b, int p_size_a, int p_size_b, Less p_less) {
	// Size decides before content: [9] comes before [1, 1].
	if (p_size_a != p_size_b) {
		return p_size_a < p_size_b;
	}
	// Both directions are asked because only a "less" is available. When neither holds, the
	// elements count as equivalent and the next pair decides; equal sequences run off the end and
	// give false.
	for (int i = 0; i < p_size_a; i++) {
		if (p_less(p_a[i], p_b[i])) {
			return true;
		}
		if (p_less(p_b[i], p_a[i])) {
			return false;
		}
	}
	return false;
}

template <class T>
bool pool_less(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	return shortlex_less(ra, rb, ra.size(), rb.size(), [](const T &a, const T &b) { return a < b; });
}

// Colors have no order of their own; pool arrays of them compare r, g, b, a.
bool color_less(const Color &p_a, const Color &p_b) {
	if (p_a.r != p_b.r) {
		return p_a.r < p_b.r;
	}
	if (p_a.g != p_b.g) {
		return p_a.g < p_b.g;
	}
	if (p_a.b != p_b.b) {
		return p_a.b < p_b.b;
	}
	return p_a.a < p_b.a;
}

} // namespace

// The type is not mixed in for the simplest values: nil, false and the integer 0 all give 0, while
// true and 1 both give 1. Telling them apart is left to hash_compare, which checks the type first.
uint32_t Variant::hash() const {
	switch (type) {
		case NIL:
			return 0;
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			// Keeps the low 32 bits, so 4294967297 hashes like 1.
			return uint32_t(_data._int);
		case REAL:
			return hash_real(_data._real);
		case STRING:
			return _inline<String>()->hash();
		case VECTOR2:
			return hash_of(*_inline<Vector2>(), HASH_SEED);
		case RECT2: {
			const Rect2 &r = *_inline<Rect2>();
			return hash_of(r.size, hash_of(r.position, HASH_SEED));
		}
		case VECTOR3:
			return hash_of(*_inline<Vector3>(), HASH_SEED);
		case TRANSFORM2D: {
			uint32_t h = BLOCK_HASH_SEED;
			for (int i = 0; i < 3; i++) {
				h = hash_of(_data._transform2d->elements[i], h);
			}
			return h;
		}
		case PLANE: {
			const Plane &p = *_inline<Plane>();
			return hash_real(p.d, hash_of(p.normal, HASH_SEED));
		}
		case QUAT: {
			const Quat &q = *_inline<Quat>();
			return hash_real(q.w, hash_real(q.z, hash_real(q.y, hash_real(q.x))));
		}
		case AABB:
			return hash_of(_data._aabb->size, hash_of(_data._aabb->position, BLOCK_HASH_SEED));
		case BASIS:
			return hash_of(*_data._basis, BLOCK_HASH_SEED);
		case TRANSFORM:
			return hash_of(_data._transform->origin, hash_of(_data._transform->basis, BLOCK_HASH_SEED));
		case COLOR:
			return hash_of(*_inline<Color>(), HASH_SEED);
		case NODE_PATH:
			return _inline<NodePath>()->hash();
		case _RID:
			return hash_int(_inline<RID>()->get_id());
		case OBJECT:
			// Hashes the address, not the properties, matching the comparison by identity in
			// operator==.
			return hash_int(uint32_t(reinterpret_cast<uintptr_t>(_inline<ObjData>()->obj)));
		case DICTIONARY:
			return hash_dictionary(*_inline<Dictionary>());
		case ARRAY:
			return hash_array(*_inline<Array>());
		case POOL_BYTE_ARRAY:
			return hash_raw_bytes(*_inline<PoolByteArray>());
		case POOL_INT_ARRAY:
			return hash_raw_bytes(*_inline<PoolIntArray>());
		case POOL_REAL_ARRAY:
			return hash_raw_bytes(*_inline<PoolRealArray>());
		case POOL_STRING_ARRAY: {
			PoolStringArray::Read r = _inline<PoolStringArray>()->read();
			uint32_t h = BLOCK_HASH_SEED;
			for (int i = 0; i < r.size(); i++) {
				h = hash_int(r[i].hash(), h);
			}
			return h;
		}
		case POOL_VECTOR2_ARRAY:
			return hash_pool_components(*_inline<PoolVector2Array>());
		case POOL_VECTOR3_ARRAY:
			return hash_pool_components(*_inline<PoolVector3Array>());
		case POOL_COLOR_ARRAY:
			return hash_pool_components(*_inline<PoolColorArray>());
		default:
			return 0;
	}
}

// The comparison that goes with hash(). Floats go through real_match, so a NaN matches itself
// here, which == would deny; without that, a value holding NaN could not be found again by its
// hash. Types not listed in the switch fall back to ==.
bool Variant::hash_compare(const Variant &p_variant) const {
	if (type != p_variant.type) {
		return false;
	}
	const Variant &o = p_variant;
	switch (type) {
		case REAL:
			return real_match(_data._real, o._data._real);
		case VECTOR2:
			return match_of(*_inline<Vector2>(), *o._inline<Vector2>());
		case RECT2:
			return match_of(_inline<Rect2>()->position, o._inline<Rect2>()->position) && match_of(_inline<Rect2>()->size, o._inline<Rect2>()->size);
		case VECTOR3:
			return match_of(*_inline<Vector3>(), *o._inline<Vector3>());
		case TRANSFORM2D: {
			const Transform2D &a = *_data._transform2d;
			const Transform2D &b = *o._data._transform2d;
			return match_of(a.elements[0], b.elements[0]) && match_of(a.elements[1], b.elements[1]) && match_of(a.elements[2], b.elements[2]);
		}
		case PLANE:
			return match_of(_inline<Plane>()->normal, o._inline<Plane>()->normal) && real_match(_inline<Plane>()->d, o._inline<Plane>()->d);
		case QUAT: {
			const Quat &a = *_inline<Quat>();
			const Quat &b = *o._inline<Quat>();
			return real_match(a.x, b.x) && real_match(a.y, b.y) && real_match(a.z, b.z) && real_match(a.w, b.w);
		}
		case AABB:
			return match_of(_data._aabb->position, o._data._aabb->position) && match_of(_data._aabb->size, o._data._aabb->size);
		case BASIS:
			return match_of(*_data._basis, *o._data._basis);
		case TRANSFORM:
			return match_of(_data._transform->basis, o._data._transform->basis) && match_of(_data._transform->origin, o._data._transform->origin);
		case COLOR: {
			const Color &a = *_inline<Color>();
			const Color &b = *o._inline<Color>();
			return real_match(a.r, b.r) && real_match(a.g, b.g) && real_match(a.b, b.b) && real_match(a.a, b.a);
		}
		case ARRAY: {
			const Array &a = *_inline<Array>();
			const Array &b = *o._inline<Array>();
			// Only the left array is entered. If it turns up again inside itself the answer is
			// false, even when both sides are the same array.
			NestingGuard guard(visiting_hash_compare, a.id());
			if (!guard.ok() || a.size() != b.size()) {
				return false;
			}
			for (int i = 0; i < a.size(); i++) {
				if (!a[i].hash_compare(b[i])) {
					return false;
				}
			}
			return true;
		}
		default:
			return *this == p_variant;
	}
}

// Takes untyped storage, so T must be the element type that belongs to the value's tag; the switch
// in operator== pairs them.
template <class T>
static bool pool_equal(const void *p_a, const void *p_b) {
	return *static_cast<const PoolVector<T> *>(p_a) == *static_cast<const PoolVector<T> *>(p_b);
}

// Values of different types are never equal; the same type compares by
// value (Objects and Dictionaries by identity, Arrays element by element).
bool Variant::operator==(const Variant &p_variant) const {
	// Strict on type: the integer 1 and the real 1.0 differ here, whereas the script operator
	// built in variant_op.cpp finds them equal.
	if (type != p_variant.type) {
		return false;
	}
	const Variant &o = p_variant;
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return _data._bool == o._data._bool;
		case INT:
			return _data._int == o._data._int;
		case REAL:
			return _data._real == o._data._real;
		case STRING:
			return *_inline<String>() == *o._inline<String>();
		case VECTOR2:
			return *_inline<Vector2>() == *o._inline<Vector2>();
		case RECT2:
			return *_inline<Rect2>() == *o._inline<Rect2>();
		case VECTOR3:
			return *_inline<Vector3>() == *o._inline<Vector3>();
		case TRANSFORM2D:
			return *_data._transform2d == *o._data._transform2d;
		case PLANE:
			return *_inline<Plane>() == *o._inline<Plane>();
		case QUAT:
			return *_inline<Quat>() == *o._inline<Quat>();
		case AABB:
			return *_data._aabb == *o._data._aabb;
		case BASIS:
			return *_data._basis == *o._data._basis;
		case TRANSFORM:
			return *_data._transform == *o._data._transform;
		case COLOR:
			return *_inline<Color>() == *o._inline<Color>();
		case NODE_PATH:
			return *_inline<NodePath>() == *o._inline<NodePath>();
		case _RID:
			return *_inline<RID>() == *o._inline<RID>();
		case OBJECT:
			return _inline<ObjData>()->obj == o._inline<ObjData>()->obj;
		case DICTIONARY:
			return *_inline<Dictionary>() == *o._inline<Dictionary>();
		case ARRAY: {
			const Array &a = *_inline<Array>();
			const Array &b = *o._inline<Array>();
			NestingGuard guard(visiting_equal, a.id());
			if (!guard.ok() || a.size() != b.size()) {
				return false;
			}
			// Elements use this same strict operator, so [1] and [1.0] are unequal.
			for (int i = 0; i < a.size(); i++) {
				if (!(a[i] == b[i])) {
					return false;
				}
			}
			return true;
		}
		case POOL_BYTE_ARRAY:
			return pool_equal<uint8_t>(_data._mem, o._data._mem);
		case POOL_INT_ARRAY:
			return pool_equal<int>(_data._mem, o._data._mem);
		case POOL_REAL_ARRAY:
			return pool_equal<real_t>(_data._mem, o._data._mem);
		case POOL_STRING_ARRAY:
			return pool_equal<String>(_data._mem, o._data._mem);
		case POOL_VECTOR2_ARRAY:
			return pool_equal<Vector2>(_data._mem, o._data._mem);
		case POOL_VECTOR3_ARRAY:
			return pool_equal<Vector3>(_data._mem, o._data._mem);
		case POOL_COLOR_ARRAY:
			return pool_equal<Color>(_data._mem, o._data._mem);
		default:
			return false;
	}
}

bool Variant::operator!=(const Variant &p_variant) const {
	return !(*this == p_variant);
}

// Values of different types order by type number. Within a type: numbers,
// bools (false first), strings, vectors (x, then y, then z), RIDs and
// objects (by address), and arrays and pool arrays (shortlex); any other
// type has no order and compares false.
bool Variant::operator<(const Variant &p_variant) const {
	// Values of two types are not compared at all: an int and a real order by their tags, whatever
	// their numbers. This gives a mixed array a consistent sort order.
	if (type != p_variant.type) {
		return type < p_variant.type;
	}
	const Variant &o = p_variant;
	switch (type) {
		case BOOL:
			return !_data._bool && o._data._bool;
		case INT:
			return _data._int < o._data._int;
		case REAL:
			return _data._real < o._data._real;
		case STRING:
			return *_inline<String>() < *o._inline<String>();
		case VECTOR2:
			return *_inline<Vector2>() < *o._inline<Vector2>();
		case VECTOR3:
			return *_inline<Vector3>() < *o._inline<Vector3>();
		case _RID:
			return *_inline<RID>() < *o._inline<RID>();
		case OBJECT:
			// The built-in < on pointers to unrelated objects has an unspecified result; std::less
			// guarantees a total order.
			return std::less<const Object *>()(_inline<ObjData>()->obj, o._inline<ObjData>()->obj);
		case ARRAY: {
			const Array &a = *_inline<Array>();
			const Array &b = *o._inline<Array>();
			NestingGuard guard(visiting_less, a.id());
			if (!guard.ok()) {
				return false;
			}
			return shortlex_less(a, b, a.size(), b.size(), [](const Variant &x, const Variant &y) { return x < y; });
		}
		case POOL_BYTE_ARRAY:
			return pool_less(*_inline<PoolByteArray>(), *o._inline<PoolByteArray>());
		case POOL_INT_ARRAY:
			return pool_less(*_inline<PoolIntArray>(), *o._inline<PoolIntArray>());
		case POOL_REAL_ARRAY:
			return pool_less(*_inline<PoolRealArray>(), *o._inline<PoolRealArray>());
		case POOL_STRING_ARRAY:
			return pool_less(*_inline<PoolStringArray>(), *o._inline<PoolStringArray>());
		case POOL_VECTOR2_ARRAY:
			return pool_less(*_inline<PoolVector2Array>(), *o._inline<PoolVector2Array>());
		case POOL_VECTOR3_ARRAY:
			return pool_less(*_inline<PoolVector3Array>(), *o._inline<PoolVector3Array>());
		case POOL_COLOR_ARRAY: {
			PoolColorArray::Read ra = _inline<PoolColorArray>()->read();
			PoolColorArray::Read rb = o._inline<PoolColorArray>()->read();
			return shortlex_less(ra, rb, ra.size(), rb.size(), color_less);
		}
		// Two dictionaries, for example, are not less either way round, so a sort treats them as
		// equivalent.
		default:
			return false;
	}
}
