#include "core/io/fastlz.h"

#include <cstring>
#include <vector>

namespace fastlz {

namespace {

const int64_t MAX_LITERAL_RUN = 32; // bytes one literal instruction carries
const int64_t MIN_MATCH = 3; // shortest back reference
const int64_t MAX_L1_MATCH = 264; // longest level-1 back reference
const int64_t MAX_L1_DISTANCE = 8192; // farthest level-1 back reference
const int64_t MAX_L2_NEAR_DISTANCE = 8191; // level-2 distances past this use two extra bytes
const int HASH_LOG = 13; // bits of the match-finder hash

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
	int64_t len = 0;
	while (p_at + len < p_end && len < MAX_L1_MATCH && p_ref[len] == p_at[len]) {
		len++;
	}
	return len;
}

// Cursor over the compressed input and the output window, with every
// access checked against what is left.
struct Decoder {
	const uint8_t *in; // compressed data
	int64_t in_size; // bytes of compressed data
	int64_t in_pos = 0; // next byte to read
	uint8_t *out; // destination
	int64_t out_capacity; // bytes the destination holds
	int64_t out_pos = 0; // next byte to write

	bool read(uint32_t &r_byte) {
		if (in_pos >= in_size) {
			return false;
		}
		r_byte = in[in_pos++];
		return true;
	}

	bool literals(int64_t p_count) {
		if (p_count > in_size - in_pos || p_count > out_capacity - out_pos) {
			return false;
		}
		memcpy(out + out_pos, in + in_pos, size_t(p_count));
		in_pos += p_count;
		out_pos += p_count;
		return true;
	}

	// Copies byte by byte so that a reference overlapping its own output repeats.
	bool copy_back(int64_t p_distance, int64_t p_length) {
		if (p_distance > out_pos || p_length > out_capacity - out_pos) {
			return false;
		}
		for (int64_t i = 0; i < p_length; i++) {
			out[out_pos] = out[out_pos - p_distance];
			out_pos++;
		}
		return true;
	}

	// Decodes the back reference starting with p_ctrl (32 or more).
	bool match(uint32_t p_ctrl, int p_level) {
		int64_t len = int64_t(p_ctrl >> 5) - 1;
		int64_t ofs = int64_t(p_ctrl & 31) << 8;
		uint32_t code = 0;
		if (len == 6) {
			do {
				if (!read(code)) {
					return false;
				}
				len += code;
			} while (p_level == 2 && code == 255);
		}
		if (!read(code)) {
			return false;
		}
		int64_t distance = ofs + code + 1;
		if (p_level == 2 && code == 255 && ofs == (31 << 8)) {
			uint32_t high = 0;
			uint32_t low = 0;
			if (!read(high) || !read(low)) {
				return false;
			}
			distance = (int64_t(high) << 8) + low + MAX_L2_NEAR_DISTANCE + 1;
		}
		return copy_back(distance, len + 3);
	}

	bool run(int p_level) {
		uint32_t ctrl = 0;
		if (!read(ctrl)) {
			return false;
		}
		ctrl &= 31;
		while (true) {
			bool ok = ctrl >= 32 ? match(ctrl, p_level) : literals(int64_t(ctrl) + 1);
			if (!ok) {
				return false;
			}
			if (in_pos >= in_size) {
				return true;
			}
			read(ctrl);
		}
	}
};

} // namespace

int64_t compress(const uint8_t *p_src, int64_t p_size, uint8_t *p_dst) {
	std::vector<int64_t> table(size_t(1) << HASH_LOG, -1);
	uint8_t *out = p_dst;
	const uint8_t *end = p_src + p_size;
	int64_t pos = 0;
	int64_t literal_start = 0;
	while (pos + MIN_MATCH <= p_size) {
		uint32_t h = hash_at(p_src + pos);
		int64_t candidate = table[h];
		table[h] = pos;
		int64_t len = 0;
		if (candidate >= 0 && pos - candidate <= MAX_L1_DISTANCE) {
			len = match_length(p_src + candidate, p_src + pos, end);
		}
		if (len < MIN_MATCH) {
			pos++;
			continue;
		}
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
	Decoder decoder{ p_src, p_size, 0, p_dst, p_dst_capacity, 0 };
	if (!decoder.run(level)) {
		return -1;
	}
	return decoder.out_pos;
}

} // namespace fastlz
