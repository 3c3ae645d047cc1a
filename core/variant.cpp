/*
 * Implements a tagged value: a type tag beside a 16-byte payload area. Small types are built in
 * place, the larger math types are kept as a pointer to a heap block the value owns, and objects
 * as a record of pointer, instance id and a flag telling whether a reference count is held.
 * Constructors and reference() fill an area that holds nothing yet, relocate_payload hands a
 * payload from one value to another, and _clear_internal gives it up, so tag and payload have to
 * change together. The conversion operators switch on the tag and return a default-built result
 * for types they do not handle, while can_convert and can_convert_strict describe the permitted
 * conversions in separate tables. Text forms and deep copies recurse through nested arrays and
 * dictionaries, and per-thread visit stacks end that recursion.
 */
#include "core/variant.h"

#include "core/error_macros.h"
#include "core/nesting_guard.h"
#include "core/object.h"
#include "core/object_db.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Every inline payload fits the 16-byte area.
template <class T>
constexpr bool fits_inline = sizeof(T) <= 16 && alignof(T) <= 8;
// These types are built with placement new inside the payload area, so one that outgrew it would
// write past its end. A type that fails the check has to move to a heap block, as the transforms
// do.
static_assert(fits_inline<String> && fits_inline<NodePath> && fits_inline<RID> && fits_inline<Dictionary> && fits_inline<Array>);
static_assert(fits_inline<Vector2> && fits_inline<Rect2> && fits_inline<Vector3> && fits_inline<Plane> && fits_inline<Quat> && fits_inline<Color>);
static_assert(fits_inline<PoolByteArray> && fits_inline<PoolStringArray> && fits_inline<PoolColorArray>);
// The types asserted here and in the next two lines are listed in PLAIN_TYPES, where a copy is a
// bare copy of the area and no destructor runs. Giving one of them an owning member has to stop
// the build.
static_assert(std::is_trivially_copyable_v<Vector2> && std::is_trivially_copyable_v<Rect2> && std::is_trivially_copyable_v<Vector3>);
static_assert(std::is_trivially_copyable_v<Plane> && std::is_trivially_copyable_v<Quat> && std::is_trivially_copyable_v<Color>);
static_assert(std::is_trivially_copyable_v<RID>);

namespace {

// One bit per type in a 32-bit mask, so a type's numeric value must stay below 32 for the shift to
// be defined.
constexpr uint32_t type_bit(Variant::Type p_type) {
	return 1u << p_type;
}

// Types whose payload is plain bytes: copying copies the 16 bytes and
// clearing does nothing.
constexpr uint32_t PLAIN_TYPES = type_bit(Variant::NIL) | type_bit(Variant::BOOL) | type_bit(Variant::INT) | type_bit(Variant::REAL) |
		type_bit(Variant::VECTOR2) | type_bit(Variant::RECT2) | type_bit(Variant::VECTOR3) | type_bit(Variant::PLANE) |
		type_bit(Variant::QUAT) | type_bit(Variant::COLOR) | type_bit(Variant::_RID);

// A single mask test replaces a switch on the hot paths of move construction and move assignment.
_FORCE_INLINE_ bool is_plain(Variant::Type p_type) {
	return PLAIN_TYPES & type_bit(p_type);
}

// Moves an inline payload of type T from one payload area to another.
template <class T>
void relocate(void *p_to, void *p_from) {
	// The destination must hold no live object, because it is constructed over without being
	// destroyed. The source object is destroyed here, so the caller has to retag the source value
	// as Nil or its payload would be destroyed twice.
	T *from = static_cast<T *>(p_from);
	new (p_to) T(std::move(*from));
	from->~T();
}

// Moves the payload of p_type between payload areas; afterwards the source
// area holds nothing that needs destroying.
void relocate_payload(Variant::Type p_type, void *p_to, void *p_from) {
	// Types that own something through a C++ object need a real move and get a case each. A new
	// type of that kind must be added here, in reference() and in _clear_internal, since the
	// default branches treat it as raw bytes.
	switch (p_type) {
		case Variant::STRING:
			relocate<String>(p_to, p_from);
			break;
		case Variant::NODE_PATH:
			relocate<NodePath>(p_to, p_from);
			break;
		case Variant::DICTIONARY:
			relocate<Dictionary>(p_to, p_from);
			break;
		case Variant::ARRAY:
			relocate<Array>(p_to, p_from);
			break;
		case Variant::POOL_BYTE_ARRAY:
			relocate<PoolByteArray>(p_to, p_from);
			break;
		case Variant::POOL_INT_ARRAY:
			relocate<PoolIntArray>(p_to, p_from);
			break;
		case Variant::POOL_REAL_ARRAY:
			relocate<PoolRealArray>(p_to, p_from);
			break;
		case Variant::POOL_STRING_ARRAY:
			relocate<PoolStringArray>(p_to, p_from);
			break;
		case Variant::POOL_VECTOR2_ARRAY:
			relocate<PoolVector2Array>(p_to, p_from);
			break;
		case Variant::POOL_VECTOR3_ARRAY:
			relocate<PoolVector3Array>(p_to, p_from);
			break;
		case Variant::POOL_COLOR_ARRAY:
			relocate<PoolColorArray>(p_to, p_from);
			break;
		default:
			// Plain bytes, a heap block pointer or an object record: the
			// bytes themselves carry the ownership.
			std::memcpy(p_to, p_from, 16);
			break;
	}
}

// The walks of this file: text forms and deep copies.
thread_local VisitStack visiting_text;
// Text and duplication have separate stacks, so being inside one kind of walk does not mark a
// container as visited for the other. Being thread_local, they also keep walks on different
// threads from counting against each other.
thread_local VisitStack visiting_duplicate;

// Float to integer: truncates toward zero, saturates at the 64-bit limits
// and gives 0 for NaN.
int64_t real_to_int64(double p_value) {
	// NaN compares false with everything, so it would pass both limit tests below and reach the
	// cast, which is undefined for it.
	if (std::isnan(p_value)) {
		return 0;
	}
	// The bound is 2^63, which a double holds exactly; the largest int64_t, 2^63 - 1, has no exact
	// double. Testing with >= keeps 2^63 itself away from the cast. So 1e30 gives
	// 9223372036854775807, while -2.7 passes both tests and is cut to -2.
	if (p_value >= 9223372036854775808.0) {
		return std::numeric_limits<int64_t>::max();
	}
	if (p_value <= -9223372036854775808.0) {
		return std::numeric_limits<int64_t>::min();
	}
	return int64_t(p_value);
}

} // namespace

// --- Construction ---

Variant::Variant(bool p_bool) {
	type = BOOL;
	_data._bool = p_bool;
}

Variant::Variant(signed int p_int) {
	type = INT;
	_data._int = p_int;
}

// Widening to 64 bits happens before the sign matters, so 4294967295 is stored as that positive
// number and not as -1.
Variant::Variant(unsigned int p_int) {
	type = INT;
	_data._int = p_int;
}

Variant::Variant(signed long p_int) {
	type = INT;
	_data._int = p_int;
}

Variant::Variant(unsigned long p_int) {
	type = INT;
	_data._int = int64_t(p_int);
}

Variant::Variant(signed long long p_int) {
	type = INT;
	_data._int = p_int;
}

// Values above the signed 64-bit maximum wrap: 18446744073709551615 is stored as -1. Converting
// back with operator uint64_t restores the original number, but comparisons and text see the
// negative one.
Variant::Variant(unsigned long long p_int) {
	type = INT;
	_data._int = int64_t(p_int);
}

Variant::Variant(signed short p_short) {
	type = INT;
	_data._int = p_short;
}

Variant::Variant(unsigned short p_short) {
	type = INT;
	_data._int = p_short;
}

Variant::Variant(signed char p_char) {
	type = INT;
	_data._int = p_char;
}

Variant::Variant(unsigned char p_char) {
	type = INT;
	_data._int = p_char;
}

// Reals are stored as double, so the float's own rounding becomes visible: 0.1f is kept as about
// 0.100000001490116, not as 0.1.
Variant::Variant(float p_float) {
	type = REAL;
	_data._real = p_float;
}

Variant::Variant(double p_double) {
	type = REAL;
	_data._real = p_double;
}

// The payload area is raw bytes with no String in it yet, so the object is created with placement
// new. An assignment would treat garbage bytes as a live String.
Variant::Variant(const String &p_string) {
	new (_data._mem) String(p_string);
	type = STRING;
}

// There is no separate tag for names: a StringName becomes a STRING value, and operator StringName
// builds a name again from the text.
Variant::Variant(const StringName &p_string) : Variant(String(p_string)) {}

Variant::Variant(const char *const p_cstring) : Variant(String(p_cstring)) {}

Variant::Variant(const CharType *p_wstring) : Variant(String(p_wstring)) {}

Variant::Variant(const Vector2 &p_vector2) {
	new (_data._mem) Vector2(p_vector2);
	type = VECTOR2;
}

Variant::Variant(const Rect2 &p_rect2) {
	new (_data._mem) Rect2(p_rect2);
	type = RECT2;
}

Variant::Variant(const Vector3 &p_vector3) {
	new (_data._mem) Vector3(p_vector3);
	type = VECTOR3;
}

Variant::Variant(const Plane &p_plane) {
	new (_data._mem) Plane(p_plane);
	type = PLANE;
}

// Inside the class AABB names the type tag, so the math type has to be written with a leading ::.
// The block allocated here belongs to this value alone and is deleted by _clear_internal.
Variant::Variant(const ::AABB &p_aabb) {
	_data._aabb = new ::AABB(p_aabb);
	type = AABB;
}

Variant::Variant(const Quat &p_quat) {
	new (_data._mem) Quat(p_quat);
	type = QUAT;
}

Variant::Variant(const Basis &p_basis) {
	_data._basis = new Basis(p_basis);
	type = BASIS;
}

Variant::Variant(const Transform2D &p_transform) {
	_data._transform2d = new Transform2D(p_transform);
	type = TRANSFORM2D;
}

Variant::Variant(const Transform &p_transform) {
	_data._transform = new Transform(p_transform);
	type = TRANSFORM;
}

Variant::Variant(const Color &p_color) {
	new (_data._mem) Color(p_color);
	type = COLOR;
}

Variant::Variant(const NodePath &p_node_path) {
	new (_data._mem) NodePath(p_node_path);
	type = NODE_PATH;
}

Variant::Variant(const RID &p_rid) {
	new (_data._mem) RID(p_rid);
	type = _RID;
}

// Takes a raw pointer, so the object's kind is found at run time. A reference-counted object is
// joined through init_ref and kept alive by this value; any other object is only recorded,
// together with its id, so that get_object can later tell whether it still exists.
Variant::Variant(const Object *p_object) {
	Object *obj = const_cast<Object *>(p_object);
	const bool counted = obj && obj->is_reference();
	// When init_ref refuses, no count was gained, so the pointer must not be kept. The value is
	// then still of type OBJECT but holds null, id 0 and a false counted flag, which means
	// _clear_internal has nothing to release.
	if (counted && !static_cast<Reference *>(obj)->init_ref()) {
		obj = nullptr;
	}
	new (_data._mem) ObjData{ obj, obj ? obj->get_instance_id() : 0, counted && obj };
	type = OBJECT;
}

// The source already manages a Reference, so no is_reference test is needed and an ordinary
// reference() call adds this value's share. A null or refused reference leaves an OBJECT value
// holding null, with nothing to release later.
Variant::Variant(const RefPtr &p_reference) {
	Reference *ref = p_reference.get_reference();
	if (ref && !ref->reference()) {
		ref = nullptr;
	}
	new (_data._mem) ObjData{ ref, ref ? ref->get_instance_id() : 0, ref != nullptr };
	type = OBJECT;
}

Variant::Variant(const Dictionary &p_dictionary) {
	new (_data._mem) Dictionary(p_dictionary);
	type = DICTIONARY;
}

Variant::Variant(const Array &p_array) {
	new (_data._mem) Array(p_array);
	type = ARRAY;
}

Variant::Variant(const PoolByteArray &p_raw_array) {
	new (_data._mem) PoolByteArray(p_raw_array);
	type = POOL_BYTE_ARRAY;
}

Variant::Variant(const PoolIntArray &p_int_array) {
	new (_data._mem) PoolIntArray(p_int_array);
	type = POOL_INT_ARRAY;
}

Variant::Variant(const PoolRealArray &p_real_array) {
	new (_data._mem) PoolRealArray(p_real_array);
	type = POOL_REAL_ARRAY;
}

Variant::Variant(const PoolStringArray &p_string_array) {
	new (_data._mem) PoolStringArray(p_string_array);
	type = POOL_STRING_ARRAY;
}

Variant::Variant(const PoolVector2Array &p_vector2_array) {
	new (_data._mem) PoolVector2Array(p_vector2_array);
	type = POOL_VECTOR2_ARRAY;
}

Variant::Variant(const PoolVector3Array &p_vector3_array) {
	new (_data._mem) PoolVector3Array(p_vector3_array);
	type = POOL_VECTOR3_ARRAY;
}

Variant::Variant(const PoolColorArray &p_color_array) {
	new (_data._mem) PoolColorArray(p_color_array);
	type = POOL_COLOR_ARRAY;
}

// A plain vector is first turned into the matching pool array, and the delegated constructor
// stores that. The value therefore reports a pool array type, and the Vector conversion operators
// come back by the same route.
Variant::Variant(const Vector<uint8_t> &p_array) : Variant(PoolByteArray(p_array)) {}

Variant::Variant(const Vector<int> &p_array) : Variant(PoolIntArray(p_array)) {}

Variant::Variant(const Vector<real_t> &p_array) : Variant(PoolRealArray(p_array)) {}

Variant::Variant(const Vector<String> &p_array) : Variant(PoolStringArray(p_array)) {}

Variant::Variant(const Vector<Vector2> &p_array) : Variant(PoolVector2Array(p_array)) {}

Variant::Variant(const Vector<Vector3> &p_array) : Variant(PoolVector3Array(p_array)) {}

Variant::Variant(const Vector<Color> &p_array) : Variant(PoolColorArray(p_array)) {}

// Names have no pool array of their own, so each is turned into its text and the list is stored as
// strings.
static Vector<String> names_to_strings(const Vector<StringName> &p_names) {
	Vector<String> out;
	out.resize(p_names.size());
	String *w = out.ptrw();
	for (int i = 0; i < p_names.size(); i++) {
		w[i] = p_names[i];
	}
	return out;
}

Variant::Variant(const Vector<StringName> &p_array) : Variant(PoolStringArray(names_to_strings(p_array))) {}

// An Array holding each element of p_items as a value.
template <class T>
static Array to_array(const Vector<T> &p_items) {
	// Serves element types without a pool array, such as RID and Plane. Each element becomes a
	// complete tagged value, so the result is an ordinary Array.
	Array out;
	out.resize(p_items.size());
	for (int i = 0; i < p_items.size(); i++) {
		out[i] = Variant(p_items[i]);
	}
	return out;
}

Variant::Variant(const Vector<Variant> &p_array) : Variant(to_array(p_array)) {}

Variant::Variant(const Vector<RID> &p_array) : Variant(to_array(p_array)) {}

Variant::Variant(const Vector<Plane> &p_array) : Variant(to_array(p_array)) {}

// --- Copy, move, clear ---

void Variant::reference(const Variant &p_variant) {
	// Builds a copy of the source's payload straight into this area without releasing what is
	// there. The value must therefore hold nothing that needs destroying on entry; otherwise the
	// old payload would leak.
	const void *src = p_variant._data._mem;
	switch (p_variant.type) {
		case STRING:
			new (_data._mem) String(*static_cast<const String *>(src));
			break;
		case TRANSFORM2D:
			// Each value owns its heap block, so the copy allocates a new one. Copying only the
			// pointer would make two values delete the same block.
			_data._transform2d = new Transform2D(*p_variant._data._transform2d);
			break;
		case AABB:
			_data._aabb = new ::AABB(*p_variant._data._aabb);
			break;
		case BASIS:
			_data._basis = new Basis(*p_variant._data._basis);
			break;
		case TRANSFORM:
			_data._transform = new Transform(*p_variant._data._transform);
			break;
		case NODE_PATH:
			new (_data._mem) NodePath(*static_cast<const NodePath *>(src));
			break;
		case OBJECT: {
			const ObjData *from = static_cast<const ObjData *>(src);
			new (_data._mem) ObjData(*from);
			// The record was copied with its counted flag, so this copy will also call
			// unreference() when cleared and needs a count of its own. The source's count keeps
			// the object alive during the call.
			if (from->counted) {
				static_cast<Reference *>(from->obj)->reference();
			}
		} break;
		case DICTIONARY:
			new (_data._mem) Dictionary(*static_cast<const Dictionary *>(src));
			break;
		case ARRAY:
			new (_data._mem) Array(*static_cast<const Array *>(src));
			break;
		case POOL_BYTE_ARRAY:
			new (_data._mem) PoolByteArray(*static_cast<const PoolByteArray *>(src));
			break;
		case POOL_INT_ARRAY:
			new (_data._mem) PoolIntArray(*static_cast<const PoolIntArray *>(src));
			break;
		case POOL_REAL_ARRAY:
			new (_data._mem) PoolRealArray(*static_cast<const PoolRealArray *>(src));
			break;
		case POOL_STRING_ARRAY:
			new (_data._mem) PoolStringArray(*static_cast<const PoolStringArray *>(src));
			break;
		case POOL_VECTOR2_ARRAY:
			new (_data._mem) PoolVector2Array(*static_cast<const PoolVector2Array *>(src));
			break;
		case POOL_VECTOR3_ARRAY:
			new (_data._mem) PoolVector3Array(*static_cast<const PoolVector3Array *>(src));
			break;
		case POOL_COLOR_ARRAY:
			new (_data._mem) PoolColorArray(*static_cast<const PoolColorArray *>(src));
			break;
		default:
			// Plain types need no constructor: copying the whole area copies whichever member is
			// in use.
			_data = p_variant._data;
			break;
	}
	// The tag is set for every branch only after the payload exists, so the two agree once the
	// function returns.
	type = p_variant.type;
}

// Destroys the payload. The value reads as Nil before any destructor runs,
// so code reached from a destructor never sees a half-destroyed payload.
void Variant::_clear_internal() {
	Type old = type;
	type = NIL;
	switch (old) {
		case STRING:
			_inline<String>()->~String();
			break;
		case TRANSFORM2D:
			delete _data._transform2d;
			break;
		case AABB:
			delete _data._aabb;
			break;
		case BASIS:
			delete _data._basis;
			break;
		case TRANSFORM:
			delete _data._transform;
			break;
		case NODE_PATH:
			_inline<NodePath>()->~NodePath();
			break;
		case OBJECT: {
			// The record is copied out first because deleting the object can run code that reaches
			// this value and writes a new payload over the area.
			ObjData od = *_inline<ObjData>();
			// unreference() reports true to the holder that gave up the last count, and only that
			// holder deletes the object. Uncounted objects are left alone, since this value never
			// owned them.
			if (od.counted && static_cast<Reference *>(od.obj)->unreference()) {
				memdelete(static_cast<Reference *>(od.obj));
			}
		} break;
		case DICTIONARY:
			_inline<Dictionary>()->~Dictionary();
			break;
		case ARRAY:
			_inline<Array>()->~Array();
			break;
		case POOL_BYTE_ARRAY:
			_inline<PoolByteArray>()->~PoolByteArray();
			break;
		case POOL_INT_ARRAY:
			_inline<PoolIntArray>()->~PoolIntArray();
			break;
		case POOL_REAL_ARRAY:
			_inline<PoolRealArray>()->~PoolRealArray();
			break;
		case POOL_STRING_ARRAY:
			_inline<PoolStringArray>()->~PoolStringArray();
			break;
		case POOL_VECTOR2_ARRAY:
			_inline<PoolVector2Array>()->~PoolVector2Array();
			break;
		case POOL_VECTOR3_ARRAY:
			_inline<PoolVector3Array>()->~PoolVector3Array();
			break;
		case POOL_COLOR_ARRAY:
			_inline<PoolColorArray>()->~PoolColorArray();
			break;
		default:
			break;
	}
}

// The new value has no payload yet, so nothing is released. The source is retagged as Nil
// afterwards because its bytes no longer own anything; leaving the old tag would have both values
// release the same payload.
Variant::Variant(Variant &&p_variant) noexcept {
	if (is_plain(p_variant.type)) {
		_data = p_variant._data;
	} else {
		relocate_payload(p_variant.type, _data._mem, p_variant._data._mem);
	}
	type = p_variant.type;
	p_variant.type = NIL;
}

void Variant::_assign(const Variant &p_variant) {
	// Assigning a value to itself changes nothing and returns before any payload is touched.
	if (this == &p_variant) {
		return;
	}
	if (type == p_variant.type) {
		// Same type: reuse the payload.
		switch (type) {
			// A String or a heap-held math type contains no other Variant, so the source cannot
			// lie inside the payload being overwritten. Assigning in place also saves the heap
			// types a delete and a new allocation.
			case STRING:
				*_inline<String>() = *p_variant._inline<String>();
				return;
			case TRANSFORM2D:
				*_data._transform2d = *p_variant._data._transform2d;
				return;
			case AABB:
				*_data._aabb = *p_variant._data._aabb;
				return;
			case BASIS:
				*_data._basis = *p_variant._data._basis;
				return;
			case TRANSFORM:
				*_data._transform = *p_variant._data._transform;
				return;
			// Containers and objects leave the shortcut even when the types match. For a = a[0]
			// with a nested array, both sides are ARRAY, yet releasing the outer array could
			// destroy the inner one, so the copy below is taken first.
			default:
				break;
		}
	}
	// The source may live inside what this value is about to release.
	Variant copy(p_variant);
	*this = std::move(copy);
}

Variant &Variant::operator=(Variant &&p_variant) noexcept {
	// Without this test a value moved onto itself would be retagged as Nil at the end and lose its
	// payload.
	if (this == &p_variant) {
		return *this;
	}
	// A plain target owns nothing, so there is nothing to release and the source cannot depend on
	// it. The payload can be moved straight in, without the temporary used below.
	if (is_plain(type)) {
		if (is_plain(p_variant.type)) {
			_data = p_variant._data;
		} else {
			relocate_payload(p_variant.type, _data._mem, p_variant._data._mem);
		}
		type = p_variant.type;
		p_variant.type = NIL;
		return *this;
	}
	// Take the source first: it may live inside what this value releases.
	Variant taken(std::move(p_variant));
	// The payload is already held by the temporary, so destroying an array that contains the
	// source element no longer matters. In v = std::move(v[0]) the element is left as Nil inside
	// the array and is then destroyed along with it.
	_clear_internal();
	// Clearing left the area without a live object, as relocate_payload requires. The temporary is
	// retagged as Nil below so that its destructor does not release what this value now owns.
	relocate_payload(taken.type, _data._mem, taken._data._mem);
	type = taken.type;
	taken.type = NIL;
	return *this;
}

// --- Truthiness ---

bool Variant::is_ref() const {
	return type == OBJECT && _inline<ObjData>()->counted;
}

// Answers from the tag alone: an OBJECT value counts as shared even when it holds null or an
// uncounted pointer, and pool arrays do not count.
bool Variant::is_shared() const {
	return type == OBJECT || type == ARRAY || type == DICTIONARY;
}

bool Variant::is_zero() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return !_data._bool;
		case INT:
			return _data._int == 0;
		case REAL:
			// Written as two negated comparisons so that NaN, which is neither below nor above
			// zero, counts as zero along with 0.0 and -0.0. A NaN value is therefore false in
			// booleanize and operator bool.
			return !(_data._real < 0.0) && !(_data._real > 0.0);
		case STRING:
			return _inline<String>()->empty();
		case VECTOR2:
			return *_inline<Vector2>() == Vector2();
		case RECT2:
			return *_inline<Rect2>() == Rect2();
		case VECTOR3:
			return *_inline<Vector3>() == Vector3();
		case TRANSFORM2D:
			return *_data._transform2d == Transform2D();
		case PLANE:
			return *_inline<Plane>() == Plane();
		case QUAT:
			// Zero here means the type's starting value, which for a rotation is the identity and
			// not four zeros. default_of uses the same constant, and the two have to stay in step.
			return *_inline<Quat>() == Quat(0, 0, 0, 1);
		case AABB:
			return *_data._aabb == ::AABB();
		case BASIS:
			return *_data._basis == Basis();
		case TRANSFORM:
			return *_data._transform == Transform();
		case COLOR:
			// Opaque black is the starting colour, so fully transparent black, (0, 0, 0, 0),
			// counts as non-zero.
			return *_inline<Color>() == Color(0, 0, 0, 1);
		case NODE_PATH:
			return _inline<NodePath>()->is_empty();
		case _RID:
			return !_inline<RID>()->is_valid();
		case OBJECT:
			return _inline<ObjData>()->obj == nullptr;
		case DICTIONARY:
			return _inline<Dictionary>()->empty();
		case ARRAY:
			return _inline<Array>()->empty();
		case POOL_BYTE_ARRAY:
			return _inline<PoolByteArray>()->empty();
		case POOL_INT_ARRAY:
			return _inline<PoolIntArray>()->empty();
		case POOL_REAL_ARRAY:
			return _inline<PoolRealArray>()->empty();
		case POOL_STRING_ARRAY:
			return _inline<PoolStringArray>()->empty();
		case POOL_VECTOR2_ARRAY:
			return _inline<PoolVector2Array>()->empty();
		case POOL_VECTOR3_ARRAY:
			return _inline<PoolVector3Array>()->empty();
		case POOL_COLOR_ARRAY:
			return _inline<PoolColorArray>()->empty();
		default:
			return true;
	}
}

bool Variant::is_one() const {
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return _data._bool;
		case INT:
			return _data._int == 1;
		case REAL:
			return _data._real == 1.0;
		case VECTOR2:
			return *_inline<Vector2>() == Vector2(1, 1);
		case VECTOR3:
			return *_inline<Vector3>() == Vector3(1, 1, 1);
		case RECT2:
			return *_inline<Rect2>() == Rect2(1, 1, 1, 1);
		case PLANE:
			return *_inline<Plane>() == Plane(1, 1, 1, 1);
		case COLOR:
			return *_inline<Color>() == Color(1, 1, 1, 1);
		default:
			// Types without a natural one, such as strings, transforms and containers, count as
			// one whenever they are not zero: any non-empty array qualifies.
			return !is_zero();
	}
}

bool Variant::booleanize() const {
	return !is_zero();
}

Variant::operator bool() const {
	return !is_zero();
}

// --- Conversion to numbers ---

// Integers: bool 0 or 1, reals truncated toward zero (saturated at the
// 64-bit limits, NaN 0), strings read by String::to_int64. Narrower widths
// keep the low bits of this 64-bit value.
Variant::operator int64_t() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return _data._int;
		case REAL:
			return real_to_int64(_data._real);
		case STRING:
			return _inline<String>()->to_int64();
		default:
			return 0;
	}
}

Variant::operator signed int() const {
	// Every narrower width goes through the 64-bit value first. The integer 4294967297 gives 1,
	// because only its low 32 bits are kept; the real 1e30 first saturates to 9223372036854775807,
	// whose low 32 bits are all ones, and so gives -1.
	return int(operator int64_t());
}

Variant::operator unsigned int() const {
	return (unsigned int)operator int64_t();
}

Variant::operator signed short() const {
	return (signed short)operator int64_t();
}

Variant::operator unsigned short() const {
	return (unsigned short)operator int64_t();
}

Variant::operator signed char() const {
	return (signed char)operator int64_t();
}

Variant::operator unsigned char() const {
	// Out-of-range numbers wrap modulo 256: 300 gives 44 and -1 gives 255. Array elements
	// converted to a byte array take this path too.
	return (unsigned char)operator int64_t();
}

Variant::operator uint64_t() const {
	return uint64_t(operator int64_t());
}

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0 : 0.0;
		case INT:
			// A double holds integers exactly only up to 2^53, so larger ones may be rounded:
			// 9007199254740993 comes back as 9007199254740992.
			return double(_data._int);
		case REAL:
			return _data._real;
		case STRING:
			return _inline<String>()->to_double();
		default:
			return 0.0;
	}
}

Variant::operator float() const {
	return float(operator double());
}

// --- Text ---

static String text_of(const Vector2 &p_v) {
	return "(" + rtos(p_v.x) + ", " + rtos(p_v.y) + ")";
}

static String text_of(const Vector3 &p_v) {
	return "(" + rtos(p_v.x) + ", " + rtos(p_v.y) + ", " + rtos(p_v.z) + ")";
}

static String text_of(const Basis &p_b) {
	String s = "(";
	for (int i = 0; i < 3; i++) {
		const Vector3 &row = p_b.elements[i];
		// Writes one bracketed group per row inside an outer pair, in the shape ((a, b, c), (d, e,
		// f), (g, h, i)). The separator is placed before every row but the first.
		s += String(i ? ", (" : "(") + rtos(row.x) + ", " + rtos(row.y) + ", " + rtos(row.z) + ")";
	}
	return s + ")";
}

// A freed plain object reads as "[Deleted Object]".
static String object_text(const Variant &p_value, bool p_held) {
	// get_object answers null both for an empty record and for a plain object that no longer
	// exists. p_held, which says whether the record has a pointer at all, tells the two apart.
	const Object *obj = p_value.get_object();
	if (!obj) {
		return p_held ? "[Deleted Object]" : "[Object:null]";
	}
	return "[" + obj->get_class() + ":" + itos(int64_t(obj->get_instance_id())) + "]";
}

// This overload and the int and float ones let list_text call one name for all its element types.
// They must stay above that template: for built-in types the compiler looks only at the overloads
// declared before it.
static String text_of(const String &p_s) {
	return p_s;
}

static String text_of(int p_i) {
	return itos(p_i);
}

static String text_of(float p_r) {
	return rtos(p_r);
}

// "[a, b, c]" from the texts of a pool array's elements.
template <class T>
static String list_text(const PoolVector<T> &p_items) {
	typename PoolVector<T>::Read r = p_items.read();
	String s = "[";
	for (int i = 0; i < r.size(); i++) {
		if (i) {
			s += ", ";
		}
		s += text_of(r[i]);
	}
	return s + "]";
}

static String array_text(const Array &p_array) {
	// operator String has no depth parameter, so the per-thread stack carries the state of the
	// walk between nested calls. For an array a = [1, a], the outer call is admitted, the inner
	// one is refused, and the text is "[1, [...]]".
	NestingGuard guard(visiting_text, p_array.id());
	if (!guard.ok()) {
		return "[...]";
	}
	String s = "[";
	for (int i = 0; i < p_array.size(); i++) {
		if (i) {
			s += ", ";
		}
		// String elements are inserted without quotes, so an array holding the number 1 and one
		// holding the string "1" have the same text.
		s += p_array[i].operator String();
	}
	return s + "]";
}

// "{k:v, ...}" with the pairs ordered by the text of their keys (pairs with
// equal key texts keep their insertion order).
static String dictionary_text(const Dictionary &p_dict) {
	NestingGuard guard(visiting_text, p_dict.id());
	if (!guard.ok()) {
		return "{...}";
	}
	// Keys and values are fetched as two arrays and paired by index, which relies on both listing
	// the entries in the same order.
	const Array keys = p_dict.keys();
	const Array values = p_dict.values();
	std::vector<std::pair<String, String>> pairs;
	pairs.reserve(keys.size());
	for (int i = 0; i < keys.size(); i++) {
		pairs.emplace_back(keys[i].operator String(), values[i].operator String());
	}
	// Key texts were computed once above, so the sort only compares finished strings. Entries
	// added as b:1 then a:2 read "{a:2, b:1}", the same as when added the other way round. The
	// keys 1 and "1" have equal texts, and for such keys the insertion order still shows.
	std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
	String s = "{";
	for (size_t i = 0; i < pairs.size(); i++) {
		if (i) {
			s += ", ";
		}
		s += pairs[i].first + ":" + pairs[i].second;
	}
	return s + "}";
}

Variant::operator String() const {
	switch (type) {
		case NIL:
			return "Null";
		case BOOL:
			return _data._bool ? "True" : "False";
		case INT:
			return itos(_data._int);
		case REAL:
			return rtos(_data._real);
		case STRING:
			return *_inline<String>();
		case VECTOR2:
			return text_of(*_inline<Vector2>());
		case RECT2: {
			const Rect2 &r = *_inline<Rect2>();
			return "(" + rtos(r.position.x) + ", " + rtos(r.position.y) + ", " + rtos(r.size.x) + ", " + rtos(r.size.y) + ")";
		}
		case VECTOR3:
			return text_of(*_inline<Vector3>());
		case TRANSFORM2D: {
			const Transform2D &t = *_data._transform2d;
			String s = "(";
			for (int i = 0; i < 3; i++) {
				// The three pairs are written as one flat list of six numbers, without a bracket
				// around each pair.
				s += String(i ? ", " : "") + rtos(t.elements[i].x) + ", " + rtos(t.elements[i].y);
			}
			return s + ")";
		}
		case PLANE: {
			const Plane &p = *_inline<Plane>();
			// Only the normal is bracketed, giving the shape "(x, y, z), d".
			return text_of(p.normal) + ", " + rtos(p.d);
		}
		case QUAT: {
			const Quat &q = *_inline<Quat>();
			return "(" + rtos(q.x) + ", " + rtos(q.y) + ", " + rtos(q.z) + ", " + rtos(q.w) + ")";
		}
		case AABB:
			return text_of(_data._aabb->position) + " - " + text_of(_data._aabb->size);
		case BASIS:
			return text_of(*_data._basis);
		case TRANSFORM:
			return text_of(_data._transform->basis) + " - " + text_of(_data._transform->origin);
		case COLOR: {
			const Color &c = *_inline<Color>();
			return rtos(c.r) + "," + rtos(c.g) + "," + rtos(c.b) + "," + rtos(c.a);
		}
		case NODE_PATH:
			return String(*_inline<NodePath>());
		case OBJECT:
			// Passes the raw pointer test along, because object_text itself sees only what
			// get_object returns.
			return object_text(*this, _inline<ObjData>()->obj != nullptr);
		case DICTIONARY:
			return dictionary_text(*_inline<Dictionary>());
		case ARRAY:
			return array_text(*_inline<Array>());
		case POOL_INT_ARRAY:
			return list_text(*_inline<PoolIntArray>());
		case POOL_REAL_ARRAY:
			return list_text(*_inline<PoolRealArray>());
		case POOL_STRING_ARRAY:
			return list_text(*_inline<PoolStringArray>());
		case POOL_VECTOR2_ARRAY:
			return list_text(*_inline<PoolVector2Array>());
		case POOL_VECTOR3_ARRAY:
			return list_text(*_inline<PoolVector3Array>());
		default:
			// Types without a text form of their own show just their name: a byte pool array reads
			// "[PoolByteArray]", a colour pool array "[PoolColorArray]" and an RID "[RID]".
			return "[" + get_type_name(type) + "]";
	}
}

// Names take the text form of any value.
Variant::operator StringName() const {
	return StringName(operator String());
}

// --- Conversion to the math types ---

Variant::operator Vector2() const {
	// Accepts the exact type only; any other value gives a default-built result and no error. The
	// other math conversions follow the same rule, apart from the extra source types they list.
	return type == VECTOR2 ? *_inline<Vector2>() : Vector2();
}

Variant::operator Rect2() const {
	return type == RECT2 ? *_inline<Rect2>() : Rect2();
}

Variant::operator Vector3() const {
	return type == VECTOR3 ? *_inline<Vector3>() : Vector3();
}

Variant::operator Plane() const {
	return type == PLANE ? *_inline<Plane>() : Plane();
}

Variant::operator ::AABB() const {
	return type == AABB ? *_data._aabb : ::AABB();
}

Variant::operator Quat() const {
	switch (type) {
		case QUAT:
			return *_inline<Quat>();
		case BASIS:
			return Quat(*_data._basis);
		default:
			return Quat();
	}
}

Variant::operator Basis() const {
	switch (type) {
		case BASIS:
			return *_data._basis;
		case QUAT:
			return Basis(*_inline<Quat>());
		case VECTOR3:
			return Basis(*_inline<Vector3>());
		default:
			return Basis();
	}
}

Variant::operator Transform() const {
	switch (type) {
		case TRANSFORM:
			return *_data._transform;
		case TRANSFORM2D:
			return Transform(*_data._transform2d);
		case QUAT:
			// Rotation-only sources become a transform with a zero origin.
			return Transform(Basis(*_inline<Quat>()), Vector3());
		case BASIS:
			return Transform(*_data._basis, Vector3());
		default:
			return Transform();
	}
}

Variant::operator Transform2D() const {
	switch (type) {
		case TRANSFORM2D:
			return *_data._transform2d;
		case TRANSFORM:
			return Transform2D(*_data._transform);
		default:
			return Transform2D();
	}
}

Variant::operator Color() const {
	switch (type) {
		case COLOR:
			return *_inline<Color>();
		case STRING:
			return Color::html(*_inline<String>());
		case INT:
			// Only the low 32 bits of the integer are passed on, so -1 is read as 4294967295.
			return Color::hex(uint32_t(_data._int));
		default:
			return Color();
	}
}

// --- Conversion to paths, handles and objects ---

Variant::operator NodePath() const {
	switch (type) {
		case NODE_PATH:
			return *_inline<NodePath>();
		case STRING:
			return NodePath(*_inline<String>());
		default:
			return NodePath();
	}
}

// An object converts to the RID its "get_rid" method returns.
Variant::operator RID() const {
	if (type == _RID) {
		return *_inline<RID>();
	}
	// For a value that is not an object, or whose plain object has been freed, this gives null, so
	// the call below always has a live object to work on.
	Object *obj = get_object();
	if (!obj) {
		return RID();
	}
	CallError err;
	Variant ret = obj->call(SNAME("get_rid"), nullptr, 0, err);
	// The result is used only if the call succeeded and really returned an RID. An object without
	// such a method, or one that returns something else, gives an empty RID, and the inline
	// payload is not read under a wrong tag.
	return err.error == CallError::CALL_OK && ret.type == _RID ? *ret._inline<RID>() : RID();
}

Variant::operator Object *() const {
	return get_object();
}

Variant::operator RefPtr() const {
	// The counted flag is what makes the cast to Reference valid. Plain objects, null records and
	// other types give an empty RefPtr.
	const ObjData *od = type == OBJECT ? _inline<ObjData>() : nullptr;
	return od && od->counted ? RefPtr(static_cast<Reference *>(od->obj)) : RefPtr();
}

Object *Variant::get_object() const {
	if (type != OBJECT) {
		return nullptr;
	}
	// For a counted object the count held by this value keeps it alive, so the stored pointer is
	// returned without a lookup. A plain object has no such hold and has to be looked up by id.
	const ObjData *od = _inline<ObjData>();
	if (od->counted || !od->obj) {
		return od->obj;
	}
	// A plain object may have been freed (and its address reused) meanwhile.
	return ObjectDB::get_instance(od->id) == od->obj ? od->obj : nullptr;
}

// operator Node * is defined with Node, in scene/main/node.cpp: the value
// layer cannot see the node class.

Variant::operator Control *() const {
	return nullptr;
}

// --- Conversion to containers ---

Variant::operator Dictionary() const {
	return type == DICTIONARY ? *_inline<Dictionary>() : Dictionary();
}

template <class T>
static Array pool_to_array(const PoolVector<T> &p_pool) {
	// Each element is stored through the matching constructor, so bytes and ints become INT values
	// and reals become REAL values.
	typename PoolVector<T>::Read r = p_pool.read();
	Array out;
	out.resize(r.size());
	for (int i = 0; i < r.size(); i++) {
		out[i] = Variant(r[i]);
	}
	return out;
}

Variant::operator Array() const {
	switch (type) {
		case ARRAY:
			return *_inline<Array>();
		case POOL_BYTE_ARRAY:
			return pool_to_array(*_inline<PoolByteArray>());
		case POOL_INT_ARRAY:
			return pool_to_array(*_inline<PoolIntArray>());
		case POOL_REAL_ARRAY:
			return pool_to_array(*_inline<PoolRealArray>());
		case POOL_STRING_ARRAY:
			return pool_to_array(*_inline<PoolStringArray>());
		case POOL_VECTOR2_ARRAY:
			return pool_to_array(*_inline<PoolVector2Array>());
		case POOL_VECTOR3_ARRAY:
			return pool_to_array(*_inline<PoolVector3Array>());
		case POOL_COLOR_ARRAY:
			return pool_to_array(*_inline<PoolColorArray>());
		default:
			return Array();
	}
}

// A pool array from an Array, converting each element.
template <class T>
static PoolVector<T> array_to_pool(const Array &p_array) {
	PoolVector<T> out;
	// A failed resize gives an empty pool array, never a partly filled one.
	if (out.resize(p_array.size()) != OK) {
		return PoolVector<T>();
	}
	typename PoolVector<T>::Write w = out.write();
	for (int i = 0; i < w.size(); i++) {
		// An element that does not convert is not an error: it takes the conversion's default. As
		// an int pool array, [1, "2", Nil] becomes 1, 2, 0, so the positions still match the
		// source.
		w[i] = p_array[i].operator T();
	}
	return out;
}

// The pool array of a value of type p_own, or one converted from an Array.
template <class T>
static PoolVector<T> pool_of(const Variant &p_value, Variant::Type p_own, const void *p_payload) {
	// p_payload must be the payload area of p_value itself, and T must be the element type that
	// p_own stands for. Only the tag test makes the casts below valid.
	if (p_value.get_type() == p_own) {
		return *static_cast<const PoolVector<T> *>(p_payload);
	}
	if (p_value.get_type() == Variant::ARRAY) {
		return array_to_pool<T>(*static_cast<const Array *>(p_payload));
	}
	return PoolVector<T>();
}

Variant::operator PoolByteArray() const {
	return pool_of<uint8_t>(*this, POOL_BYTE_ARRAY, _data._mem);
}

Variant::operator PoolIntArray() const {
	return pool_of<int>(*this, POOL_INT_ARRAY, _data._mem);
}

Variant::operator PoolRealArray() const {
	return pool_of<real_t>(*this, POOL_REAL_ARRAY, _data._mem);
}

Variant::operator PoolStringArray() const {
	return pool_of<String>(*this, POOL_STRING_ARRAY, _data._mem);
}

Variant::operator PoolVector2Array() const {
	return pool_of<Vector2>(*this, POOL_VECTOR2_ARRAY, _data._mem);
}

Variant::operator PoolVector3Array() const {
	return pool_of<Vector3>(*this, POOL_VECTOR3_ARRAY, _data._mem);
}

Variant::operator PoolColorArray() const {
	return pool_of<Color>(*this, POOL_COLOR_ARRAY, _data._mem);
}

Variant::operator Vector<uint8_t>() const {
	// Goes through the pool array conversion, so an Array is accepted here as well as the pool
	// type. The other vector conversions built on a pool array work alike.
	return operator PoolByteArray().to_vector();
}

Variant::operator Vector<int>() const {
	return operator PoolIntArray().to_vector();
}

Variant::operator Vector<real_t>() const {
	return operator PoolRealArray().to_vector();
}

Variant::operator Vector<String>() const {
	return operator PoolStringArray().to_vector();
}

Variant::operator Vector<StringName>() const {
	// Reuses the String conversion and then makes a name of each text, the reverse of
	// names_to_strings.
	Vector<String> texts = operator Vector<String>();
	Vector<StringName> out;
	out.resize(texts.size());
	StringName *w = out.ptrw();
	for (int i = 0; i < texts.size(); i++) {
		w[i] = StringName(texts[i]);
	}
	return out;
}

Variant::operator Vector<Vector2>() const {
	return operator PoolVector2Array().to_vector();
}

Variant::operator Vector<Vector3>() const {
	return operator PoolVector3Array().to_vector();
}

Variant::operator Vector<Color>() const {
	return operator PoolColorArray().to_vector();
}

// The elements of an Array (or of a value that converts to one), each
// converted to T.
template <class T>
static Vector<T> array_elements(const Array &p_array) {
	Vector<T> out;
	if (out.resize(p_array.size()) != OK) {
		return Vector<T>();
	}
	T *w = out.ptrw();
	for (int i = 0; i < p_array.size(); i++) {
		w[i] = p_array[i].operator T();
	}
	return out;
}

// The general template calls operator T on each element, and a Variant has no conversion to
// itself, so the elements are copied directly. The specialization must come before its first use
// in the operator below.
template <>
Vector<Variant> array_elements<Variant>(const Array &p_array) {
	Vector<Variant> out;
	if (out.resize(p_array.size()) != OK) {
		return Vector<Variant>();
	}
	Variant *w = out.ptrw();
	for (int i = 0; i < p_array.size(); i++) {
		w[i] = p_array[i];
	}
	return out;
}

Variant::operator Vector<Variant>() const {
	// Converting to Array first lets every pool array type through here. The RID and Plane
	// versions below have no pool type to accept and take only an Array.
	return array_elements<Variant>(operator Array());
}

Variant::operator Vector<RID>() const {
	return type == ARRAY ? array_elements<RID>(*_inline<Array>()) : Vector<RID>();
}

Variant::operator Vector<Plane>() const {
	return type == ARRAY ? array_elements<Plane>(*_inline<Array>()) : Vector<Plane>();
}

// --- Reset and copy ---

// The value a type starts from: the one that is_zero accepts.
static Variant default_of(Variant::Type p_type) {
	switch (p_type) {
		case Variant::BOOL:
			return false;
		case Variant::INT:
			return 0;
		case Variant::REAL:
			return 0.0;
		case Variant::STRING:
			return String();
		case Variant::VECTOR2:
			return Vector2();
		case Variant::RECT2:
			return Rect2();
		case Variant::VECTOR3:
			return Vector3();
		case Variant::TRANSFORM2D:
			return Transform2D();
		case Variant::PLANE:
			return Plane();
		case Variant::QUAT:
			return Quat(0, 0, 0, 1);
		case Variant::AABB:
			return ::AABB();
		case Variant::BASIS:
			return Basis();
		case Variant::TRANSFORM:
			return Transform();
		case Variant::COLOR:
			return Color(0, 0, 0, 1);
		case Variant::NODE_PATH:
			return NodePath();
		case Variant::_RID:
			return RID();
		case Variant::OBJECT:
			// The cast picks the Object constructor, since a bare null pointer would also match
			// the character pointer constructors. The result has type OBJECT and holds null; it is
			// not Nil.
			return static_cast<Object *>(nullptr);
		case Variant::DICTIONARY:
			return Dictionary();
		case Variant::ARRAY:
			return Array();
		case Variant::POOL_BYTE_ARRAY:
			return PoolByteArray();
		case Variant::POOL_INT_ARRAY:
			return PoolIntArray();
		case Variant::POOL_REAL_ARRAY:
			return PoolRealArray();
		case Variant::POOL_STRING_ARRAY:
			return PoolStringArray();
		case Variant::POOL_VECTOR2_ARRAY:
			return PoolVector2Array();
		case Variant::POOL_VECTOR3_ARRAY:
			return PoolVector3Array();
		case Variant::POOL_COLOR_ARRAY:
			return PoolColorArray();
		default:
			return Variant();
	}
}

// A container gets a new, empty one: the old contents stay with whoever
// else shares them.
void Variant::zero() {
	*this = default_of(type);
}

// Deep copy of arrays and dictionaries; a container that contains itself,
// or lies too deep, is shared instead of copied.
static Variant deep_copy(const Variant &p_value) {
	if (p_value.get_type() == Variant::ARRAY) {
		// The local handle gives the walk an id to register and a container to iterate over,
		// independent of how p_value is stored.
		const Array src = p_value;
		NestingGuard guard(visiting_duplicate, src.id());
		if (!guard.ok()) {
			// For a = [1, a], the copy is a new array whose first element is 1 and whose second is
			// still the original a, because the nested visit to a is refused.
			return p_value;
		}
		Array out;
		out.resize(src.size());
		for (int i = 0; i < src.size(); i++) {
			// No map from old to new containers is kept, so one array stored twice side by side
			// becomes two separate copies in the result.
			out[i] = deep_copy(src[i]);
		}
		return out;
	}
	if (p_value.get_type() == Variant::DICTIONARY) {
		const Dictionary src = p_value;
		NestingGuard guard(visiting_duplicate, src.id());
		if (!guard.ok()) {
			return p_value;
		}
		const Array keys = src.keys();
		const Array values = src.values();
		Dictionary out;
		for (int i = 0; i < keys.size(); i++) {
			// Keys are copied deeply too, so an array used as a key is not shared with the
			// original. Entries are added in the order of the source's key list.
			out[deep_copy(keys[i])] = deep_copy(values[i]);
		}
		return out;
	}
	// Objects, pool arrays and all other types are copied in the ordinary way; an object is not
	// cloned.
	return p_value;
}

Variant Variant::duplicate(bool p_deep) const {
	if (p_deep) {
		return deep_copy(*this);
	}
	// A shallow copy makes a new outer container, leaving its elements as they are. For every
	// other type a plain copy of the value is the duplicate.
	switch (type) {
		case ARRAY:
			return _inline<Array>()->duplicate(false);
		case DICTIONARY:
			return _inline<Dictionary>()->duplicate(false);
		default:
			return *this;
	}
}

// --- Names ---

String Variant::get_type_name(Type p_type) {
	// Indexed by the type's numeric value, so the order must follow the Type enum exactly. A type
	// inserted in the enum but not here would shift every later name.
	static const char *const names[VARIANT_MAX] = {
		"Nil",
		"bool",
		"int",
		"float",
		"String",
		"Vector2",
		"Rect2",
		"Vector3",
		"Transform2D",
		"Plane",
		"Quat",
		"AABB",
		"Basis",
		"Transform",
		"Color",
		"NodePath",
		"RID",
		"Object",
		"Dictionary",
		"Array",
		"PoolByteArray",
		"PoolIntArray",
		"PoolRealArray",
		"PoolStringArray",
		"PoolVector2Array",
		"PoolVector3Array",
		"PoolColorArray",
	};
	// Rejects values outside the enum before they index the table; the caller gets an empty
	// string.
	ERR_FAIL_INDEX_V(int(p_type), int(VARIANT_MAX), String());
	return names[p_type];
}

String Variant::get_operator_name(Operator p_op) {
	// Indexed by the Operator enum and bound to its order in the same way. The bracketed words
	// separate operators that share a symbol, such as subtraction and negation.
	static const char *const names[OP_MAX] = {
		"==",
		"!=",
		"<",
		"<=",
		">",
		">=",
		"+",
		"-",
		"*",
		"/",
		"- (negation)",
		"+ (positive)",
		"%",
		"+ (concatenation)",
		"<<",
		">>",
		"&",
		"|",
		"^",
		"~",
		"and",
		"or",
		"xor",
		"not",
		"in",
	};
	ERR_FAIL_INDEX_V(int(p_op), int(OP_MAX), "");
	return names[p_op];
}

// --- Convertibility ---

static bool valid_type(Variant::Type p_type) {
	// VARIANT_MAX is the count and not a type, so it is refused as well. Both convertibility
	// checks call this first, because the range and switch tests after it assume a real type.
	return p_type >= Variant::NIL && p_type < Variant::VARIANT_MAX;
}

static bool is_pool_array(Variant::Type p_type) {
	// A range test that relies on the pool array types being consecutive in the enum, with bytes
	// first and colours last. A pool type added outside that range would not be recognised.
	return p_type >= Variant::POOL_BYTE_ARRAY && p_type <= Variant::POOL_COLOR_ARRAY;
}

// The conversions that both the loose and the strict rule allow.
static bool can_convert_common(Variant::Type p_from, Variant::Type p_to) {
	// Mirrors the conversion operators above: each pair listed here has a matching case there, and
	// a change to one needs the other. Callers deal with equal types beforehand, so identity is
	// not listed.
	switch (p_to) {
		case Variant::TRANSFORM2D:
			return p_from == Variant::TRANSFORM;
		case Variant::QUAT:
			return p_from == Variant::BASIS;
		case Variant::BASIS:
			return p_from == Variant::QUAT || p_from == Variant::VECTOR3;
		case Variant::TRANSFORM:
			return p_from == Variant::TRANSFORM2D || p_from == Variant::QUAT || p_from == Variant::BASIS;
		case Variant::COLOR:
			return p_from == Variant::STRING || p_from == Variant::INT;
		case Variant::NODE_PATH:
			return p_from == Variant::STRING;
		case Variant::_RID:
			return p_from == Variant::OBJECT;
		case Variant::ARRAY:
			return is_pool_array(p_from);
		default:
			// Covers Array to any pool array. For remaining targets such as VECTOR2, OBJECT or
			// DICTIONARY the first test fails, so nothing converts to them here.
			return is_pool_array(p_to) && p_from == Variant::ARRAY;
	}
}

bool Variant::can_convert(Type p_from, Type p_to) {
	if (!valid_type(p_from) || !valid_type(p_to)) {
		return false;
	}
	// Nil as a target accepts every valid type, and Nil as a source is accepted for objects, where
	// it stands for null. These cases come before the switch, which lists only changes of type.
	if (p_from == p_to || p_to == NIL || (p_from == NIL && p_to == OBJECT)) {
		return true;
	}
	switch (p_to) {
		case BOOL:
			return p_from == INT || p_from == REAL || p_from == STRING;
		case INT:
			return p_from == BOOL || p_from == REAL || p_from == STRING;
		case REAL:
			return p_from == BOOL || p_from == INT || p_from == STRING;
		case STRING:
			// Everything except an object is accepted, although operator String can produce a text
			// for objects too. This table is therefore narrower than what the operators will do.
			return p_from != OBJECT;
		default:
			return can_convert_common(p_from, p_to);
	}
}

bool Variant::can_convert_strict(Type p_from, Type p_to) {
	if (!valid_type(p_from) || !valid_type(p_to)) {
		return false;
	}
	if (p_from == p_to || p_to == NIL || (p_from == NIL && p_to == OBJECT)) {
		return true;
	}
	// Strict drops the conversions that parse or print text for numbers and booleans. STRING to
	// INT and INT to STRING pass can_convert but fail here, while INT to REAL passes both.
	switch (p_to) {
		case BOOL:
			return p_from == INT || p_from == REAL;
		case INT:
			return p_from == BOOL || p_from == REAL;
		case REAL:
			return p_from == BOOL || p_from == INT;
		case STRING:
			// A node path is the only other type accepted as text. The reverse, STRING to
			// NODE_PATH, is allowed by the common table.
			return p_from == NODE_PATH;
		default:
			return can_convert_common(p_from, p_to);
	}
}
