#include "core/io/marshalls.h"

#include "core/class_db.h"
#include "core/io/created_objects.h"
#include "core/variant_math_floats.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Bits of the header word.
constexpr uint32_t ENCODE_MASK = 0xFF; // the type number
constexpr uint32_t ENCODE_FLAG_64 = 1 << 16; // int and float: 64-bit payload
constexpr uint32_t ENCODE_FLAG_OBJECT_AS_ID = 1 << 16; // object: instance id only

} // namespace

// Fails when m_a + m_b would leave the int32 range (or either is negative).
#define DECODE_FAIL_ADD_OF(m_a, m_b, m_err) \
	ERR_FAIL_COND_V(((int32_t)m_b) < 0 || ((int32_t)m_a) < 0 || ((int32_t)m_a) > 0x7fffffff - ((int32_t)m_b), m_err)

// Fails when m_a * m_b would leave the int32 range (or m_a is negative).
#define DECODE_FAIL_MUL_OF(m_a, m_b, m_err) \
	ERR_FAIL_COND_V(((int32_t)m_a) < 0 || ((int32_t)m_b) <= 0 || ((int32_t)m_a) > 0x7fffffff / ((int32_t)m_b), m_err)

// The element count of a pool array against overflow and the bytes left.
#define DECODE_POOL_COUNT(m_elem_size)                                \
	DECODE_FAIL_MUL_OF(count, m_elem_size, ERR_INVALID_DATA);         \
	ERR_FAIL_COND_V(count < 0 || count * m_elem_size > len, ERR_INVALID_DATA)

// Reports the failed check with the expression alone, then returns.
#define MARSHALLS_FAIL_COND_V(m_cond, m_retval)                                                          \
	do {                                                                                                \
		if (unlikely(m_cond)) {                                                                         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true."); \
			return m_retval;                                                                            \
		}                                                                                               \
	} while (0)

// ---------------------------------------------------------------------------
void EncodedObjectAsID::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_object_id", "id"), &EncodedObjectAsID::set_object_id);
	ClassDB::bind_method(D_METHOD("get_object_id"), &EncodedObjectAsID::get_object_id);
}

// ---------------------------------------------------------------------------
// Decoding. Every reader takes the bytes left (p_buf, p_len), checks each
// size against them before reading or allocating, and reports how many it
// used through r_used. Nothing is returned through the outputs on failure.

static Error decode_value(Variant &r_variant, const uint8_t *p_buffer, int p_len, int &r_used, bool p_allow_objects, int p_depth, CreatedObjects &r_objects);

// A string payload: byte length, UTF-8 bytes, zero padding to 4. The text
// ends early at a zero byte inside the counted bytes.
static Error decode_string(const uint8_t *p_buf, int p_len, String &r_string, int &r_used) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	int32_t strlen = int32_t(decode_uint32(buf));
	int32_t pad = int32_t((4 - (uint32_t(strlen) & 3)) & 3);
	buf += 4;
	len -= 4;
	DECODE_FAIL_ADD_OF(strlen, pad, ERR_FILE_EOF);
	ERR_FAIL_COND_V(strlen < 0 || strlen + pad > len, ERR_FILE_EOF);
	String str;
	ERR_FAIL_COND_V(str.parse_utf8((const char *)buf, strlen), ERR_INVALID_DATA);
	r_string = str;
	r_used = 4 + strlen + pad;
	return OK;
}

static Error decode_math(Variant::Type p_type, const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used) {
	int len = p_len;
	switch (p_type) {
		case Variant::VECTOR2:
			ERR_FAIL_COND_V(len < 4 * 2, ERR_INVALID_DATA);
			break;
		case Variant::RECT2:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::COLOR:
			ERR_FAIL_COND_V(len < 4 * 4, ERR_INVALID_DATA);
			break;
		case Variant::VECTOR3:
			ERR_FAIL_COND_V(len < 4 * 3, ERR_INVALID_DATA);
			break;
		case Variant::TRANSFORM2D:
		case Variant::AABB:
			ERR_FAIL_COND_V(len < 4 * 6, ERR_INVALID_DATA);
			break;
		case Variant::BASIS:
			ERR_FAIL_COND_V(len < 4 * 9, ERR_INVALID_DATA);
			break;
		case Variant::TRANSFORM:
			ERR_FAIL_COND_V(len < 4 * 12, ERR_INVALID_DATA);
			break;
		default:
			ERR_FAIL_V(ERR_BUG);
	}
	float f[VARIANT_MATH_MAX_FLOATS];
	int count = variant_math_float_count(p_type);
	for (int i = 0; i < count; i++) {
		f[i] = decode_float(p_buf + 4 * i);
	}
	r_value = variant_math_from_floats(p_type, f);
	r_used = 4 * count;
	return OK;
}

static Error decode_scalar(Variant::Type p_type, uint32_t p_header, const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	bool wide = p_header & ENCODE_FLAG_64;
	if (p_type == Variant::BOOL || !wide) {
		ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
		r_used = 4;
	} else {
		ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
		r_used = 8;
	}
	if (p_type == Variant::BOOL) {
		r_value = decode_uint32(buf) != 0;
	} else if (p_type == Variant::INT) {
		r_value = wide ? int64_t(decode_uint64(buf)) : int64_t(int32_t(decode_uint32(buf)));
	} else {
		r_value = wide ? decode_double(buf) : double(decode_float(buf));
	}
	return OK;
}

// The node path payload: name count with bit 31 set, sub-name count, flags
// (bit 0 absolute; bit 1 an older layout with one extra sub-name), then the
// names and sub-names as string payloads.
static Error decode_node_path(const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint32_t strlen = decode_uint32(buf);
	ERR_FAIL_COND_V(!(strlen & 0x80000000), ERR_INVALID_DATA);
	ERR_FAIL_COND_V(len < 12, ERR_INVALID_DATA);
	uint32_t namecount = strlen & 0x7FFFFFFF;
	uint32_t subnamecount = decode_uint32(buf + 4);
	uint32_t flags = decode_uint32(buf + 8);
	buf += 12;
	len -= 12;
	int64_t total = int64_t(namecount) + subnamecount + ((flags & 2) ? 1 : 0);
	// Every string takes at least its 4-byte length.
	ERR_FAIL_COND_V(total * 4 > len, ERR_INVALID_DATA);
	Vector<StringName> names;
	Vector<StringName> subnames;
	for (int64_t i = 0; i < total; i++) {
		String str;
		int used = 0;
		Error err = decode_string(buf, len, str, used);
		if (err != OK) {
			return err;
		}
		buf += used;
		len -= used;
		(i < namecount ? names : subnames).push_back(StringName(str));
	}
	r_value = NodePath(names, subnames, flags & 1);
	r_used = int(buf - p_buf);
	return OK;
}

// The object payload: an instance id, or the class name and the stored
// properties, each a name and a fully encoded value.
static Error decode_object(uint32_t p_header, const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used, bool p_allow_objects, int p_depth, CreatedObjects &r_objects) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	if (p_header & ENCODE_FLAG_OBJECT_AS_ID) {
		ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
		ObjectID id = decode_uint64(buf);
		r_used = 8;
		if (id == 0) {
			r_value = static_cast<const Object *>(nullptr);
			return OK;
		}
		EncodedObjectAsID *encoded = memnew(EncodedObjectAsID);
		encoded->set_object_id(id);
		r_value = r_objects.hold(encoded);
		return OK;
	}
	ERR_FAIL_COND_V(!p_allow_objects, ERR_UNAUTHORIZED);
	ERR_FAIL_COND_V(p_depth >= ENCODED_VARIANT_MAX_DEPTH, ERR_INVALID_DATA);
	String str;
	int used = 0;
	Error err = decode_string(buf, len, str, used);
	if (err != OK) {
		return err;
	}
	buf += used;
	len -= used;
	if (str.empty()) {
		r_value = static_cast<const Object *>(nullptr);
		r_used = used;
		return OK;
	}
	Object *obj = ClassDB::instance(str);
	ERR_FAIL_COND_V(!obj, ERR_UNAVAILABLE);
	Variant held = r_objects.hold(obj);
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint32_t count = decode_uint32(buf);
	buf += 4;
	len -= 4;
	// Every property takes at least a name length and a value header.
	ERR_FAIL_COND_V(int64_t(count) * 8 > len, ERR_INVALID_DATA);
	for (uint32_t i = 0; i < count; i++) {
		err = decode_string(buf, len, str, used);
		if (err != OK) {
			return err;
		}
		buf += used;
		len -= used;
		Variant value;
		err = decode_value(value, buf, len, used, p_allow_objects, p_depth + 1, r_objects);
		ERR_FAIL_COND_V(err, err);
		buf += used;
		len -= used;
		bool valid = false;
		obj->set(StringName(str), value, &valid);
		if (valid) {
			r_objects.keep(value);
		}
	}
	r_value = held;
	r_used = int(buf - p_buf);
	return OK;
}

// The count word of a dictionary or an array (bit 31 ignored), checked
// against the bytes left: every entry takes at least p_least bytes.
static Error decode_count(const uint8_t *p_buf, int p_len, int64_t p_least, uint32_t &r_count) {
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint32_t count = decode_uint32(p_buf) & 0x7FFFFFFF;
	len -= 4;
	ERR_FAIL_COND_V(int64_t(count) * p_least > len, ERR_INVALID_DATA);
	r_count = count;
	return OK;
}

// Reads the values of a dictionary or an array one after another.
class NestedReader {
	const uint8_t *buf; // next unread byte
	int len; // bytes left
	bool allow_objects; // the full object form may be read
	int depth; // nesting of the values read
	CreatedObjects &objects; // plain objects made so far

public:
	NestedReader(const uint8_t *p_buf, int p_len, bool p_allow_objects, int p_depth, CreatedObjects &r_objects) :
			buf(p_buf), len(p_len), allow_objects(p_allow_objects), depth(p_depth), objects(r_objects) {}

	Error next(Variant &r_value) {
		int used = 0;
		Error err = decode_value(r_value, buf, len, used, allow_objects, depth, objects);
		ERR_FAIL_COND_V(err, err);
		buf += used;
		len -= used;
		return OK;
	}
	const uint8_t *position() const { return buf; }
};

static Error decode_dictionary(const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used, bool p_allow_objects, int p_depth, CreatedObjects &r_objects) {
	ERR_FAIL_COND_V(p_depth >= ENCODED_VARIANT_MAX_DEPTH, ERR_INVALID_DATA);
	uint32_t count = 0;
	Error err = decode_count(p_buf, p_len, 8, count);
	if (err != OK) {
		return err;
	}
	NestedReader reader(p_buf + 4, p_len - 4, p_allow_objects, p_depth + 1, r_objects);
	Dictionary dict;
	for (uint32_t i = 0; i < count; i++) {
		Variant key;
		Variant value;
		err = reader.next(key);
		if (err == OK) {
			err = reader.next(value);
		}
		if (err != OK) {
			return err;
		}
		dict[key] = value; // a repeated key keeps the last value
	}
	r_value = dict;
	r_used = int(reader.position() - p_buf);
	return OK;
}

static Error decode_array(const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used, bool p_allow_objects, int p_depth, CreatedObjects &r_objects) {
	ERR_FAIL_COND_V(p_depth >= ENCODED_VARIANT_MAX_DEPTH, ERR_INVALID_DATA);
	uint32_t count = 0;
	Error err = decode_count(p_buf, p_len, 4, count);
	if (err != OK) {
		return err;
	}
	NestedReader reader(p_buf + 4, p_len - 4, p_allow_objects, p_depth + 1, r_objects);
	// The count is already bounded by the bytes left, so the array is sized once.
	Array arr;
	arr.resize(int(count));
	for (uint32_t i = 0; i < count; i++) {
		err = reader.next(arr[int(i)]);
		if (err != OK) {
			return err;
		}
	}
	r_value = arr;
	r_used = int(reader.position() - p_buf);
	return OK;
}

// Reads count elements of p_stride bytes each into a pool array.
template <class T, class ReadElement>
static Error read_pool(const uint8_t *p_buf, int32_t p_count, int p_stride, ReadElement p_read, Variant &r_value) {
	PoolVector<T> pool;
	Error err = pool.resize(p_count);
	ERR_FAIL_COND_V(err, err);
	if (p_count > 0) {
		typename PoolVector<T>::Write w = pool.write();
		for (int32_t i = 0; i < p_count; i++) {
			w[i] = p_read(p_buf + i * p_stride);
		}
	}
	r_value = pool;
	return OK;
}

static Error decode_byte_array(const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	int32_t count = int32_t(decode_uint32(buf));
	buf += 4;
	len -= 4;
	ERR_FAIL_COND_V(count < 0 || count > len, ERR_INVALID_DATA);
	int32_t pad = (4 - (count & 3)) & 3;
	ERR_FAIL_COND_V(count + pad > len, ERR_INVALID_DATA);
	Error err = read_pool<uint8_t>(buf, count, 1, [](const uint8_t *p) { return *p; }, r_value);
	if (err != OK) {
		return err;
	}
	r_used = 4 + count + pad;
	return OK;
}

static Error decode_string_array(const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	int32_t count = int32_t(decode_uint32(buf));
	buf += 4;
	len -= 4;
	// Every string takes at least its 4-byte length.
	ERR_FAIL_COND_V(count < 0 || count > len / 4, ERR_INVALID_DATA);
	PoolStringArray strings;
	Error err = strings.resize(count);
	ERR_FAIL_COND_V(err, err);
	if (count > 0) {
		PoolStringArray::Write w = strings.write();
		for (int32_t i = 0; i < count; i++) {
			int used = 0;
			err = decode_string(buf, len, w[i], used);
			if (err != OK) {
				return err;
			}
			buf += used;
			len -= used;
		}
	}
	r_value = strings;
	r_used = int(buf - p_buf);
	return OK;
}

// The pool arrays of 32-bit numbers and of vectors and colours.
static Error decode_number_array(Variant::Type p_type, const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used) {
	const uint8_t *buf = p_buf;
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	int32_t count = int32_t(decode_uint32(buf));
	buf += 4;
	len -= 4;
	int stride = 4;
	Error err = OK;
	switch (p_type) {
		case Variant::POOL_INT_ARRAY:
			DECODE_POOL_COUNT(4);
			err = read_pool<int>(buf, count, stride, [](const uint8_t *p) { return int(decode_uint32(p)); }, r_value);
			break;
		case Variant::POOL_REAL_ARRAY:
			DECODE_POOL_COUNT(4);
			err = read_pool<real_t>(buf, count, stride, [](const uint8_t *p) { return real_t(decode_float(p)); }, r_value);
			break;
		case Variant::POOL_VECTOR2_ARRAY:
			DECODE_POOL_COUNT(4 * 2);
			stride = 4 * 2;
			err = read_pool<Vector2>(buf, count, stride, [](const uint8_t *p) { return Vector2(decode_float(p), decode_float(p + 4)); }, r_value);
			break;
		case Variant::POOL_VECTOR3_ARRAY:
			DECODE_POOL_COUNT(4 * 3);
			stride = 4 * 3;
			err = read_pool<Vector3>(buf, count, stride, [](const uint8_t *p) { return Vector3(decode_float(p), decode_float(p + 4), decode_float(p + 8)); }, r_value);
			break;
		case Variant::POOL_COLOR_ARRAY:
			DECODE_POOL_COUNT(4 * 4);
			stride = 4 * 4;
			err = read_pool<Color>(buf, count, stride, [](const uint8_t *p) { return Color(decode_float(p), decode_float(p + 4), decode_float(p + 8), decode_float(p + 12)); }, r_value);
			break;
		default:
			ERR_FAIL_V(ERR_BUG);
	}
	if (err != OK) {
		return err;
	}
	r_used = 4 + count * stride;
	return OK;
}

static Error decode_payload(Variant::Type p_type, uint32_t p_header, const uint8_t *p_buf, int p_len, Variant &r_value, int &r_used, bool p_allow_objects, int p_depth, CreatedObjects &r_objects) {
	switch (p_type) {
		case Variant::NIL:
			r_used = 0;
			return OK;
		case Variant::_RID: // an id means nothing to another process
			r_value = RID();
			r_used = 0;
			return OK;
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			return decode_scalar(p_type, p_header, p_buf, p_len, r_value, r_used);
		case Variant::STRING: {
			String str;
			Error err = decode_string(p_buf, p_len, str, r_used);
			if (err == OK) {
				r_value = str;
			}
			return err;
		}
		case Variant::NODE_PATH:
			return decode_node_path(p_buf, p_len, r_value, r_used);
		case Variant::OBJECT:
			return decode_object(p_header, p_buf, p_len, r_value, r_used, p_allow_objects, p_depth, r_objects);
		case Variant::DICTIONARY:
			return decode_dictionary(p_buf, p_len, r_value, r_used, p_allow_objects, p_depth, r_objects);
		case Variant::ARRAY:
			return decode_array(p_buf, p_len, r_value, r_used, p_allow_objects, p_depth, r_objects);
		case Variant::POOL_BYTE_ARRAY:
			return decode_byte_array(p_buf, p_len, r_value, r_used);
		case Variant::POOL_STRING_ARRAY:
			return decode_string_array(p_buf, p_len, r_value, r_used);
		case Variant::POOL_INT_ARRAY:
		case Variant::POOL_REAL_ARRAY:
		case Variant::POOL_VECTOR2_ARRAY:
		case Variant::POOL_VECTOR3_ARRAY:
		case Variant::POOL_COLOR_ARRAY:
			return decode_number_array(p_type, p_buf, p_len, r_value, r_used);
		default:
			return decode_math(p_type, p_buf, p_len, r_value, r_used);
	}
}

static Error decode_value(Variant &r_variant, const uint8_t *p_buffer, int p_len, int &r_used, bool p_allow_objects, int p_depth, CreatedObjects &r_objects) {
	const uint8_t *buf = p_buffer;
	int len = p_len;
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint32_t type = decode_uint32(buf);
	ERR_FAIL_COND_V((type & 0xFF) >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
	buf += 4;
	len -= 4;
	Variant value;
	int used = 0;
	Error err = decode_payload(Variant::Type(type & ENCODE_MASK), type, buf, len, value, used, p_allow_objects, p_depth, r_objects);
	if (err != OK) {
		return err;
	}
	r_variant = value;
	r_used = 4 + used;
	return OK;
}

Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects) {
	ERR_FAIL_COND_V(p_len > 0 && !p_buffer, ERR_INVALID_PARAMETER);
	CreatedObjects objects;
	Variant value;
	int used = 0;
	Error err = decode_value(value, p_buffer, p_len, used, p_allow_objects, 0, objects);
	if (err != OK) {
		objects.release_all();
		return err;
	}
	objects.keep(value);
	objects.release_unreachable();
	r_variant = value;
	if (r_len) {
		*r_len = used;
	}
	return OK;
}

// ---------------------------------------------------------------------------
// Encoding: one pass that appends to a growing vector, writes into a fixed
// buffer or only counts.

namespace {

class EncodeSink {
	Vector<uint8_t> *vector = nullptr; // grows with the encoding, or null
	uint8_t *data = nullptr; // where this encoding's bytes go, or null when only counting
	int64_t room = 0; // bytes available at data
	int64_t start = 0; // size of vector before this encoding
	int64_t length = 0; // bytes encoded, counted on past the room
	Error error = OK; // first failure of the sink itself

	// Grows the vector geometrically, so that appending stays cheap.
	bool grow(int64_t p_needed) {
		int64_t size = std::max(start + p_needed, std::max(int64_t(64), 2 * int64_t(vector->size())));
		size = std::min(size, int64_t(0x7fffffff));
		if (vector->resize(int(size)) != OK) {
			return false;
		}
		data = vector->ptrw() + start;
		room = size - start;
		return true;
	}

public:
	static EncodeSink counter() { return EncodeSink(); }
	static EncodeSink into_buffer(uint8_t *p_buffer, int p_capacity) {
		EncodeSink sink;
		sink.data = p_buffer;
		sink.room = p_capacity;
		return sink;
	}
	static EncodeSink into_vector(Vector<uint8_t> &r_vector) {
		EncodeSink sink;
		sink.vector = &r_vector;
		sink.start = r_vector.size();
		return sink;
	}

	int64_t get_length() const { return length; }
	Error get_error() const { return error; }
	// True when going on is pointless: the length left the int range or
	// memory ran out. A full buffer still lets the length be counted.
	bool is_fatal() const { return error == ERR_OUT_OF_MEMORY; }

	// Room for the next p_bytes, or null when they are only counted (no
	// storage, no more room, or an earlier failure).
	uint8_t *reserve(int64_t p_bytes) {
		int64_t at = length;
		length += p_bytes;
		if (start + length > 0x7fffffff) {
			error = ERR_OUT_OF_MEMORY; // wins over a full buffer: the length is unusable
			return nullptr;
		}
		if (error != OK) {
			return nullptr;
		}
		if (length > room) {
			if (!vector) {
				error = data ? ERR_INVALID_PARAMETER : OK;
				return nullptr;
			}
			if (!grow(length)) {
				error = ERR_OUT_OF_MEMORY;
				return nullptr;
			}
		}
		return data + at;
	}
	// Leaves the vector holding exactly what was there and, on success,
	// the encoding.
	void finish(bool p_success) {
		if (vector) {
			vector->resize(int(p_success ? start + length : start));
		}
	}
	void put_u32(uint32_t p_value) {
		if (uint8_t *w = reserve(4)) {
			encode_uint32(p_value, w);
		}
	}
	void put_u64(uint64_t p_value) {
		if (uint8_t *w = reserve(8)) {
			encode_uint64(p_value, w);
		}
	}
	void put_float(float p_value) {
		if (uint8_t *w = reserve(4)) {
			encode_float(p_value, w);
		}
	}
	void put_double(double p_value) {
		if (uint8_t *w = reserve(8)) {
			encode_double(p_value, w);
		}
	}
	// p_len bytes, then zeros up to p_len + p_extra rounded up to 4.
	void put_padded(const uint8_t *p_data, int p_len, int p_extra = 0) {
		int total = p_len + p_extra;
		int padded = total + ((4 - (total & 3)) & 3);
		if (uint8_t *w = reserve(padded)) {
			if (p_len > 0) {
				std::memcpy(w, p_data, size_t(p_len));
			}
			std::memset(w + p_len, 0, size_t(padded - p_len));
		}
	}
	// A string payload: byte length, UTF-8 bytes, padding.
	void put_string(const String &p_string) {
		CharString utf8 = p_string.utf8();
		put_u32(uint32_t(utf8.length()));
		put_padded(reinterpret_cast<const uint8_t *>(utf8.get_data()), utf8.length());
	}
};

} // namespace

// True when the double survives the trip through a 32-bit float.
static bool fits_float(double p_value) {
	if (std::isfinite(p_value) && std::fabs(p_value) > double(FLT_MAX)) {
		return false;
	}
	return double(float(p_value)) == p_value;
}

static uint32_t header_flags(const Variant &p_variant, bool p_object_as_id) {
	switch (p_variant.get_type()) {
		case Variant::INT: {
			int64_t v = p_variant;
			return (v < INT32_MIN || v > INT32_MAX) ? ENCODE_FLAG_64 : 0;
		}
		case Variant::REAL:
			return fits_float(p_variant) ? 0 : ENCODE_FLAG_64;
		case Variant::OBJECT:
			return p_object_as_id ? ENCODE_FLAG_OBJECT_AS_ID : 0;
		default:
			return 0;
	}
}

namespace {

// Writes one value and everything in it into a sink.
class Encoder {
	EncodeSink &sink; // where the bytes go
	bool object_as_id; // objects as instance ids rather than in full
	std::vector<const void *> open_containers; // arrays, dictionaries and objects being written, outermost first

	Error nested(const Variant &p_variant);
	Error object(const Variant &p_variant);
	Error enter(const void *p_container);
	Error array(const Array &p_array);
	Error dictionary(const Dictionary &p_dictionary);
	template <class T, class WriteElement>
	void pool_of(const Variant &p_variant, int p_stride, WriteElement p_write);
	void pool(const Variant &p_variant);
	void node_path(const NodePath &p_path);
	void math(const Variant &p_variant);

public:
	Encoder(EncodeSink &r_sink, bool p_object_as_id) :
			sink(r_sink), object_as_id(p_object_as_id) {}
	Error value(const Variant &p_variant);
};

// Encodes one nested value and checks that it kept the 4-byte alignment.
Error Encoder::nested(const Variant &p_variant) {
	int64_t before = sink.get_length();
	Error err = value(p_variant);
	if (err != OK) {
		return err;
	}
	int64_t len = sink.get_length() - before;
	ERR_FAIL_COND_V(len % 4, ERR_BUG);
	return sink.is_fatal() ? sink.get_error() : OK;
}

// An object as its instance id, or in full: the class name and the
// properties whose usage includes storage, each a name and a value.
Error Encoder::object(const Variant &p_variant) {
	Object *obj = p_variant.get_object();
	if (object_as_id) {
		sink.put_u64(obj ? obj->get_instance_id() : 0);
		return OK;
	}
	if (!obj) {
		sink.put_u32(0); // the empty class name
		return OK;
	}
	Error err = enter(obj);
	if (err != OK) {
		return err;
	}
	sink.put_string(obj->get_class());
	Vector<PropertyInfo> props;
	obj->get_property_list(&props);
	uint32_t stored = 0;
	for (const PropertyInfo &prop : props) {
		stored += (prop.usage & PROPERTY_USAGE_STORAGE) ? 1 : 0;
	}
	sink.put_u32(stored);
	for (int i = 0; i < props.size() && err == OK; i++) {
		if (props[i].usage & PROPERTY_USAGE_STORAGE) {
			sink.put_string(props[i].name);
			err = nested(obj->get(props[i].name));
		}
	}
	open_containers.pop_back();
	return err;
}

// Arrays, dictionaries and objects written in full. One that contains
// itself would never end, so a container met again inside itself is
// refused, as is nesting beyond the depth limit.
Error Encoder::enter(const void *p_container) {
	int depth = int(open_containers.size());
	ERR_FAIL_COND_V(depth >= ENCODED_VARIANT_MAX_DEPTH, ERR_INVALID_DATA);
	bool inside_itself = std::find(open_containers.begin(), open_containers.end(), p_container) != open_containers.end();
	ERR_FAIL_COND_V(inside_itself, ERR_INVALID_DATA);
	open_containers.push_back(p_container);
	return OK;
}

Error Encoder::array(const Array &p_array) {
	Error err = enter(p_array.id());
	if (err != OK) {
		return err;
	}
	sink.put_u32(uint32_t(p_array.size()));
	for (int i = 0; i < p_array.size() && err == OK; i++) {
		err = nested(p_array[i]);
	}
	open_containers.pop_back();
	return err;
}

Error Encoder::dictionary(const Dictionary &p_dictionary) {
	Error err = enter(p_dictionary.id());
	if (err != OK) {
		return err;
	}
	// Keys and values side by side in key order; looking each value up
	// would hash its key again.
	const Array keys = p_dictionary.keys();
	const Array values = p_dictionary.values();
	sink.put_u32(uint32_t(keys.size()));
	for (int i = 0; i < keys.size() && err == OK; i++) {
		err = nested(keys[i]);
		if (err == OK) {
			err = nested(values[i]);
		}
	}
	open_containers.pop_back();
	return err;
}

// A count, then the elements written p_stride bytes each by p_write.
template <class T, class WriteElement>
void Encoder::pool_of(const Variant &p_variant, int p_stride, WriteElement p_write) {
	PoolVector<T> pool = p_variant;
	sink.put_u32(uint32_t(pool.size()));
	uint8_t *w = sink.reserve(int64_t(pool.size()) * p_stride);
	if (!w) {
		return;
	}
	typename PoolVector<T>::Read r = pool.read();
	for (int i = 0; i < pool.size(); i++) {
		p_write(r[i], w + int64_t(i) * p_stride);
	}
}

void Encoder::pool(const Variant &p_variant) {
	switch (p_variant.get_type()) {
		case Variant::POOL_BYTE_ARRAY: {
			PoolByteArray bytes = p_variant;
			sink.put_u32(uint32_t(bytes.size()));
			sink.put_padded(bytes.read().ptr(), bytes.size());
		} break;
		case Variant::POOL_STRING_ARRAY: {
			PoolStringArray strings = p_variant;
			PoolStringArray::Read r = strings.read();
			sink.put_u32(uint32_t(strings.size()));
			for (int i = 0; i < strings.size(); i++) {
				// Each entry counts and carries its terminating zero.
				CharString utf8 = r[i].utf8();
				sink.put_u32(uint32_t(utf8.length() + 1));
				sink.put_padded(reinterpret_cast<const uint8_t *>(utf8.get_data()), utf8.length(), 1);
			}
		} break;
		case Variant::POOL_INT_ARRAY:
			pool_of<int>(p_variant, 4, [](int p_v, uint8_t *w) { encode_uint32(uint32_t(p_v), w); });
			break;
		case Variant::POOL_REAL_ARRAY:
			pool_of<real_t>(p_variant, 4, [](real_t p_v, uint8_t *w) { encode_float(p_v, w); });
			break;
		case Variant::POOL_VECTOR2_ARRAY:
			pool_of<Vector2>(p_variant, 4 * 2, [](const Vector2 &p_v, uint8_t *w) {
				encode_float(p_v.x, w);
				encode_float(p_v.y, w + 4);
			});
			break;
		case Variant::POOL_VECTOR3_ARRAY:
			pool_of<Vector3>(p_variant, 4 * 3, [](const Vector3 &p_v, uint8_t *w) {
				encode_float(p_v.x, w);
				encode_float(p_v.y, w + 4);
				encode_float(p_v.z, w + 8);
			});
			break;
		case Variant::POOL_COLOR_ARRAY:
			pool_of<Color>(p_variant, 4 * 4, [](const Color &p_v, uint8_t *w) {
				encode_float(p_v.r, w);
				encode_float(p_v.g, w + 4);
				encode_float(p_v.b, w + 8);
				encode_float(p_v.a, w + 12);
			});
			break;
		default:
			break;
	}
}

void Encoder::node_path(const NodePath &p_path) {
	sink.put_u32(uint32_t(p_path.get_name_count()) | 0x80000000);
	sink.put_u32(uint32_t(p_path.get_subname_count()));
	sink.put_u32(p_path.is_absolute() ? 1 : 0);
	for (int i = 0; i < p_path.get_name_count(); i++) {
		sink.put_string(p_path.get_name(i));
	}
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		sink.put_string(p_path.get_subname(i));
	}
}

void Encoder::math(const Variant &p_variant) {
	float f[VARIANT_MATH_MAX_FLOATS];
	variant_math_to_floats(p_variant, f);
	int count = variant_math_float_count(p_variant.get_type());
	for (int i = 0; i < count; i++) {
		sink.put_float(f[i]);
	}
}

Error Encoder::value(const Variant &p_variant) {
	Variant::Type type = p_variant.get_type();
	uint32_t flags = header_flags(p_variant, object_as_id);
	sink.put_u32(uint32_t(type) | flags);
	switch (type) {
		case Variant::NIL:
		case Variant::_RID:
			return OK;
		case Variant::BOOL:
			sink.put_u32(bool(p_variant) ? 1 : 0);
			return OK;
		case Variant::INT:
			if (flags & ENCODE_FLAG_64) {
				sink.put_u64(uint64_t(int64_t(p_variant)));
			} else {
				sink.put_u32(uint32_t(int32_t(int64_t(p_variant))));
			}
			return OK;
		case Variant::REAL:
			if (flags & ENCODE_FLAG_64) {
				sink.put_double(p_variant);
			} else {
				sink.put_float(float(double(p_variant)));
			}
			return OK;
		case Variant::STRING:
			sink.put_string(p_variant);
			return OK;
		case Variant::NODE_PATH:
			node_path(p_variant);
			return OK;
		case Variant::OBJECT:
			return object(p_variant);
		case Variant::DICTIONARY:
			return dictionary(p_variant);
		case Variant::ARRAY:
			return array(p_variant);
		case Variant::POOL_BYTE_ARRAY:
		case Variant::POOL_INT_ARRAY:
		case Variant::POOL_REAL_ARRAY:
		case Variant::POOL_STRING_ARRAY:
		case Variant::POOL_VECTOR2_ARRAY:
		case Variant::POOL_VECTOR3_ARRAY:
		case Variant::POOL_COLOR_ARRAY:
			pool(p_variant);
			return OK;
		default:
			break;
	}
	if (variant_math_float_count(type) == 0) {
		ERR_FAIL_V(ERR_BUG);
	}
	math(p_variant);
	return OK;
}

} // namespace

// Runs the encoder and then reports a failure of the sink itself.
static Error encode_with(const Variant &p_variant, EncodeSink &r_sink, bool p_object_as_id) {
	Encoder encoder(r_sink, p_object_as_id);
	Error err = encoder.value(p_variant);
	if (err != OK) {
		return err;
	}
	return r_sink.get_error();
}

Error encode_variant(const Variant &p_variant, Vector<uint8_t> &r_out, bool p_object_as_id) {
	EncodeSink sink = EncodeSink::into_vector(r_out);
	Error err = encode_with(p_variant, sink, p_object_as_id);
	sink.finish(err == OK);
	return err;
}

Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len, bool p_object_as_id) {
	ERR_FAIL_COND_V(r_buffer && r_len < 0, ERR_INVALID_PARAMETER);
	EncodeSink sink = r_buffer ? EncodeSink::into_buffer(r_buffer, r_len) : EncodeSink::counter();
	Error err = encode_with(p_variant, sink, p_object_as_id);
	if (err == OK || err == ERR_INVALID_PARAMETER) {
		r_len = int(sink.get_length());
	} else {
		r_len = 0;
	}
	return err;
}

// ---------------------------------------------------------------------------
// Base64

static const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static String base64_encode(const uint8_t *p_data, int p_len) {
	String text;
	if (p_len <= 0) {
		return text;
	}
	int64_t out_len = int64_t((p_len + 2) / 3) * 4;
	ERR_FAIL_COND_V(out_len > 0x7ffffff0, String());
	text.resize(int(out_len) + 1);
	CharType *w = text.ptrw();
	int at = 0;
	for (int i = 0; i < p_len; i += 3) {
		uint32_t group = uint32_t(p_data[i]) << 16;
		int n = p_len - i < 3 ? p_len - i : 3;
		if (n > 1) {
			group |= uint32_t(p_data[i + 1]) << 8;
		}
		if (n > 2) {
			group |= p_data[i + 2];
		}
		for (int k = 0; k < 4; k++) {
			w[at++] = k <= n ? BASE64_ALPHABET[(group >> (18 - 6 * k)) & 0x3F] : '=';
		}
	}
	w[at] = 0;
	return text;
}

// Value of a base64 character, or -1.
static int base64_value(CharType p_char) {
	if (p_char >= 'A' && p_char <= 'Z') {
		return int(p_char - 'A');
	}
	if (p_char >= 'a' && p_char <= 'z') {
		return int(p_char - 'a') + 26;
	}
	if (p_char >= '0' && p_char <= '9') {
		return int(p_char - '0') + 52;
	}
	if (p_char == '+') {
		return 62;
	}
	if (p_char == '/') {
		return 63;
	}
	return -1;
}

// Strict decoding: groups of four characters, "=" only as the padding of
// the last group.
static Error base64_decode(const String &p_text, PoolByteArray &r_bytes) {
	int len = p_text.length();
	if (len % 4 != 0) {
		return ERR_INVALID_DATA;
	}
	int padding = 0;
	while (padding < 2 && padding < len && p_text[len - 1 - padding] == '=') {
		padding++;
	}
	PoolByteArray bytes;
	Error err = bytes.resize(len / 4 * 3 - padding);
	if (err != OK) {
		return err;
	}
	if (bytes.size() == 0) {
		r_bytes = bytes;
		return OK;
	}
	{
		PoolByteArray::Write w = bytes.write();
		int at = 0;
		for (int i = 0; i < len; i += 4) {
			uint32_t group = 0;
			for (int k = 0; k < 4; k++) {
				bool pad = i + k >= len - padding;
				int v = pad ? 0 : base64_value(p_text[i + k]);
				if (v < 0) {
					return ERR_INVALID_DATA;
				}
				group = (group << 6) | uint32_t(v);
			}
			for (int k = 0; k < 3 && at < bytes.size(); k++) {
				w[at++] = uint8_t(group >> (16 - 8 * k));
			}
		}
	}
	r_bytes = bytes;
	return OK;
}

String variant_to_base64(const Variant &p_var) {
	Vector<uint8_t> bytes;
	Error err = encode_variant(p_var, bytes, false);
	MARSHALLS_FAIL_COND_V(err != OK, String());
	return base64_encode(bytes.ptr(), bytes.size());
}

Variant base64_to_variant(const String &p_str, bool p_allow_objects) {
	PoolByteArray bytes;
	Error err = base64_decode(p_str, bytes);
	MARSHALLS_FAIL_COND_V(err != OK, Variant());
	Variant value;
	err = decode_variant(value, bytes.read().ptr(), bytes.size(), nullptr, p_allow_objects);
	MARSHALLS_FAIL_COND_V(err != OK, Variant());
	return value;
}

String raw_to_base64(const PoolByteArray &p_arr) {
	return base64_encode(p_arr.read().ptr(), p_arr.size());
}

PoolByteArray base64_to_raw(const String &p_str) {
	PoolByteArray bytes;
	Error err = base64_decode(p_str, bytes);
	MARSHALLS_FAIL_COND_V(err != OK, PoolByteArray());
	return bytes;
}

String utf8_to_base64(const String &p_str) {
	CharString utf8 = p_str.utf8();
	return base64_encode(reinterpret_cast<const uint8_t *>(utf8.get_data()), utf8.length());
}

String base64_to_utf8(const String &p_str) {
	PoolByteArray bytes;
	Error err = base64_decode(p_str, bytes);
	MARSHALLS_FAIL_COND_V(err != OK, String());
	return String::utf8(reinterpret_cast<const char *>(bytes.read().ptr()), bytes.size());
}
