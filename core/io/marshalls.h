#pragma once

// The binary value encoding: every Variant as a little-endian byte string
// and back. Used on the network, by the debugger link, in files and by the
// base64 helpers that scripts see.
//
// Every value starts with a 32-bit header: the type number in bits 0-7 and
// one flag in bit 16 (64-bit payload for int and float, instance id for
// objects). Every encoded value is a multiple of 4 bytes long.

#include "core/object.h"
#include "core/reference.h"
#include "core/variant.h"

#include <cstring>

// --- Little-endian scalars. Each encoder returns the number of bytes written.

inline unsigned int encode_uint16(uint16_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 2; i++) {
		p_arr[i] = uint8_t(p_uint >> (8 * i));
	}
	return sizeof(uint16_t);
}

inline unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 4; i++) {
		p_arr[i] = uint8_t(p_uint >> (8 * i));
	}
	return sizeof(uint32_t);
}

inline unsigned int encode_uint64(uint64_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 8; i++) {
		p_arr[i] = uint8_t(p_uint >> (8 * i));
	}
	return sizeof(uint64_t);
}

inline unsigned int encode_float(float p_float, uint8_t *p_arr) {
	uint32_t bits;
	std::memcpy(&bits, &p_float, sizeof(bits));
	return encode_uint32(bits, p_arr);
}

inline unsigned int encode_double(double p_double, uint8_t *p_arr) {
	uint64_t bits;
	std::memcpy(&bits, &p_double, sizeof(bits));
	return encode_uint64(bits, p_arr);
}

inline uint16_t decode_uint16(const uint8_t *p_arr) {
	return uint16_t(p_arr[0] | (p_arr[1] << 8));
}

inline uint32_t decode_uint32(const uint8_t *p_arr) {
	uint32_t u = 0;
	for (int i = 3; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
}

inline uint64_t decode_uint64(const uint8_t *p_arr) {
	uint64_t u = 0;
	for (int i = 7; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
}

inline float decode_float(const uint8_t *p_arr) {
	uint32_t bits = decode_uint32(p_arr);
	float f;
	std::memcpy(&f, &bits, sizeof(f));
	return f;
}

inline double decode_double(const uint8_t *p_arr) {
	uint64_t bits = decode_uint64(p_arr);
	double d;
	std::memcpy(&d, &bits, sizeof(d));
	return d;
}

// What an object sent as its instance id decodes to: a reference that holds
// the id, for the receiver to look up.
class EncodedObjectAsID : public Reference {
	OXCLASS(EncodedObjectAsID, Reference);

	ObjectID id = 0; // instance id of the object on the sending side

protected:
	static void _bind_methods();

public:
	void set_object_id(ObjectID p_id) { id = p_id; }
	ObjectID get_object_id() const { return id; }
};

// Nesting of arrays, dictionaries and objects allowed in either direction.
constexpr int ENCODED_VARIANT_MAX_DEPTH = 256;

// Decodes one value from p_len bytes. On success sets r_variant and, when
// r_len is given, the number of bytes used. On failure r_variant is left
// unchanged and every object made for the full object form is released.
// p_allow_objects permits the full object form (objects rebuilt by class
// name); it is meant for the engine's own files only. Code that decodes
// bytes from outside must pass false.
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len = nullptr, bool p_allow_objects = true);

// Appends the encoding of p_variant to r_out in one pass. p_object_as_id
// sends every object (at any depth of arrays and dictionaries) as its
// instance id; otherwise objects are written in full. Values nested deeper
// than ENCODED_VARIANT_MAX_DEPTH (a container that holds itself, say) fail
// with ERR_INVALID_DATA; on failure r_out keeps its earlier content.
Error encode_variant(const Variant &p_variant, Vector<uint8_t> &r_out, bool p_object_as_id = false);

// The two-call form. With a null r_buffer only the length is computed into
// r_len. With a buffer, r_len must hold its capacity on entry (the length
// the sizing call returned); the encoding is written only if it fits, and
// r_len receives its length. A value that no longer fits (it changed since
// the sizing call) gives ERR_INVALID_PARAMETER and writes nothing.
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len, bool p_object_as_id = false);

// --- Base64 (standard alphabet with "+" and "/", "=" padding) over the
// value encoding or over raw bytes.

// Encodes with objects in full; "" on failure.
String variant_to_base64(const Variant &p_var);
// Nil on failure. p_allow_objects permits the full object form; base64
// text comes from outside, so it is off unless the caller asks for it.
Variant base64_to_variant(const String &p_str, bool p_allow_objects = false);
String raw_to_base64(const PoolByteArray &p_arr);
// Empty on malformed text.
PoolByteArray base64_to_raw(const String &p_str);
String utf8_to_base64(const String &p_str);
// "" on malformed text.
String base64_to_utf8(const String &p_str);
