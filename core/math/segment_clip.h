#pragma once

// Segment against an axis-aligned box, shared by Rect2 and AABB.

#include "core/math/math_defs.h"

// Clips the segment's parameter range [0, 1] against each pair of sides of
// the box in turn (faces included). On a hit r_enter is the parameter where
// the segment enters, r_axis the axis of the side entered and r_sign its
// outward direction along that axis (0 when the segment starts inside).
template <int N, typename V>
bool clip_segment_to_box(const V &p_from, const V &p_to, const V &p_position, const V &p_size, real_t &r_enter, int &r_axis, real_t &r_sign) {
	real_t min = 0;
	real_t max = 1;
	r_axis = 0;
	r_sign = 0;
	for (int i = 0; i < N; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = p_position[i];
		real_t box_end = box_begin + p_size[i];
		real_t cmin;
		real_t cmax;
		real_t csign;
		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = seg_from < box_begin ? (box_begin - seg_from) / length : 0;
			cmax = seg_to > box_end ? (box_end - seg_from) / length : 1;
			csign = -1;
		} else {
			// Also the case of no movement along this axis: no division then.
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = seg_from > box_end ? (box_end - seg_from) / length : 0;
			cmax = seg_to < box_begin ? (box_begin - seg_from) / length : 1;
			csign = 1;
		}
		if (cmin > min) {
			min = cmin;
			r_axis = i;
			r_sign = csign;
		}
		if (cmax < max) {
			max = cmax;
		}
		if (max < min) {
			return false;
		}
	}
	r_enter = min;
	return true;
}
