#include "core/io/fastlz.h"

#include <algorithm>
#include <cstring>

namespace fastlz {

namespace {

const int64_t MAX_LITERAL_RUN = 32; // bytes one literal instruction carries
const int64_t MIN_MATCH = 3; // shortest back reference
const int64_t MAX_L1_MATCH = 264; // longest level-1 back reference
const int64_t MAX_L1_DISTANCE = 8192; // farthest level-1 back reference
const int64_t MAX_L2_NEAR_DISTANCE = 8191; // level-2 distances past this use two extra bytes
const int HASH_LOG = 13; // bits of the match-finder hash
const int MISS_STEP_LOG = 7; // after each 2^this positions without a match, the search steps one byte further

uint32_t hash_at(const uint8_t *p_at) {
	uint32_t v = uint32_t(p_at[0]) | (uint32_t(p_at[1]) << 8) | (uint32_t(p_at[2]) << 16);
	return (v * 2654435761u) >> (32 - HASH_LOG);
}

// Emits the literal bytes [p_from, p_to) as runs of at most 32.
uint8_t *emit_literals(const uint8_t *p_from, const uint8_t *p_to, uint8_t *p_out) {
	while (p_from < p_to) {
		int64_t run = p_to - p_from;
		if (run > MAX_LITERAL_RUN) {
			run = MAX_LITERAL_RUN;
		}
		*p_out++ = uint8_t(run - 1);
		memcpy(p_out, p_from, size_t(run));
		p_out += run;
		p_from += run;
	}
	return p_out;
}

// Emits a level-1 back reference; p_length 3..264, p_distance 1..8192.
uint8_t *emit_match(int64_t p_length, int64_t p_distance, uint8_t *p_out) {
	int64_t len = p_length - 2;
	int64_t ofs = p_distance - 1;
	if (len < 7) {
		*p_out++ = uint8_t((len << 5) + (ofs >> 8));
	} else {
		*p_out++ = uint8_t((7 << 5) + (ofs >> 8));
		*p_out++ = uint8_t(len - 7);
	}
	*p_out++ = uint8_t(ofs & 255);
	return p_out;
}

int64_t match_length(const uint8_t *p_ref, const uint8_t *p_at, const uint8_t *p_end) {
	int64_t limit = std::min(p_end - p_at, MAX_L1_MATCH);
	int64_t len = 0;
	// Eight bytes at a time while they agree, then byte by byte.
	while (len + 8 <= limit) {
		uint64_t a;
		uint64_t b;
		memcpy(&a, p_ref + len, 8);
		memcpy(&b, p_at + len, 8);
		if (a != b) {
			break;
		}
		len += 8;
	}
	while (len < limit && p_ref[len] == p_at[len]) {
		len++;
	}
	return len;
}

// Copies p_length bytes from p_distance back, forward, so that a reference
// overlapping its own output repeats it. p_room is the destination left;
// when it has 8 bytes more than the copy, up to 7 bytes past the copy may
// be overwritten.
inline void copy_match(uint8_t *p_out, int64_t p_distance, int64_t p_length, int64_t p_room) {
	const uint8_t *from = p_out - p_distance;
	if (p_distance >= 8 && p_room >= p_length + 8) {
		// Each chunk reads only bytes written before it.
		uint8_t *end = p_out + p_length;
		do {
			memcpy(p_out, from, 8);
			p_out += 8;
			from += 8;
		} while (p_out < end);
	} else if (p_distance >= p_length) {
		memcpy(p_out, from, size_t(p_length));
	} else {
		for (int64_t i = 0; i < p_length; i++) {
			p_out[i] = from[i];
		}
	}
}

// Decodes level p_level data; every token is checked against the input
// left and the room left before anything is copied.
int64_t decode(const uint8_t *p_src, int64_t p_size, uint8_t *p_dst, int64_t p_capacity, int p_level) {
	const uint8_t *in = p_src;
	const uint8_t *in_end = p_src + p_size;
	uint8_t *out = p_dst;
	uint8_t *out_end = p_dst + p_capacity;
	uint32_t ctrl = *in++ & 31;
	while (true) {
		if (ctrl < 32) {
			int64_t run = int64_t(ctrl) + 1;
			if (run > in_end - in || run > out_end - out) {
				return -1;
			}
			if (in_end - in >= MAX_LITERAL_RUN && out_end - out >= MAX_LITERAL_RUN) {
				memcpy(out, in, size_t(MAX_LITERAL_RUN)); // one fixed-size move; the excess is overwritten later
			} else {
				memcpy(out, in, size_t(run));
			}
			in += run;
			out += run;
		} else {
			int64_t len = int64_t(ctrl >> 5) - 1;
			int64_t ofs = int64_t(ctrl & 31) << 8;
			uint32_t code = 0;
			if (len == 6) {
				do {
					if (in >= in_end) {
						return -1;
					}
					code = *in++;
					len += code;
				} while (p_level == 2 && code == 255);
			}
			if (in >= in_end) {
				return -1;
			}
			code = *in++;
			int64_t distance = ofs + code + 1;
			if (p_level == 2 && code == 255 && ofs == (31 << 8)) {
				if (in_end - in < 2) {
					return -1;
				}
				distance = (int64_t(in[0]) << 8) + in[1] + MAX_L2_NEAR_DISTANCE + 1;
				in += 2;
			}
			len += 3;
			if (distance > out - p_dst || len > out_end - out) {
				return -1;
			}
			copy_match(out, distance, len, out_end - out);
			out += len;
		}
		if (in >= in_end) {
			return out - p_dst;
		}
		ctrl = *in++;
	}
}

} // namespace

int64_t compress(const uint8_t *p_src, int64_t p_size, uint8_t *p_dst) {
	// Position + 1 of the last place each hash was seen, 0 for none; kept to
	// 32 bits (a wrapped entry only costs a match, the bytes are compared).
	uint32_t table[size_t(1) << HASH_LOG] = {};
	uint8_t *out = p_dst;
	const uint8_t *end = p_src + p_size;
	int64_t pos = 0;
	int64_t literal_start = 0;
	int64_t misses = 0; // positions tried since the last match
	while (pos + MIN_MATCH <= p_size) {
		uint32_t h = hash_at(p_src + pos);
		uint32_t seen = table[h];
		table[h] = uint32_t(pos + 1);
		int64_t distance = int64_t(uint32_t(pos + 1) - seen);
		int64_t candidate = pos - distance;
		int64_t len = 0;
		if (seen != 0 && distance > 0 && distance <= MAX_L1_DISTANCE) {
			len = match_length(p_src + candidate, p_src + pos, end);
		}
		if (len < MIN_MATCH) {
			// Data that does not compress is passed over ever faster.
			pos += 1 + (misses++ >> MISS_STEP_LOG);
			continue;
		}
		misses = 0;
		out = emit_literals(p_src + literal_start, p_src + pos, out);
		out = emit_match(len, pos - candidate, out);
		pos += len;
		literal_start = pos;
	}
	out = emit_literals(p_src + literal_start, end, out);
	return out - p_dst;
}

int64_t decompress(const uint8_t *p_src, int64_t p_size, uint8_t *p_dst, int64_t p_dst_capacity) {
	if (p_size <= 0 || p_dst_capacity < 0) {
		return -1;
	}
	int level = (p_src[0] >> 5) + 1;
	if (level != 1 && level != 2) {
		return -1;
	}
	return decode(p_src, p_size, p_dst, p_dst_capacity, level);
}

} // namespace fastlz
