/*
 * Provides wrapping, easing, stepping and table-sizing helpers as functions that keep no state
 * between calls. The wrapping functions correct the C++ remainder, which follows the sign of the
 * dividend, and answer a zero range or divisor before dividing.
 */
#include "core/math/math_funcs.h"

#include "core/error_macros.h"

int64_t Math::posmod(int64_t p_x, int64_t p_y) {
	ERR_FAIL_COND_V(p_y == 0, 0);
	if (p_y == -1) {
		// Every integer is a multiple of -1; this also keeps INT64_MIN % -1 away.
		return 0;
	}
	int64_t value = p_x % p_y;
	// Gives the result the sign of the divisor: -1 mod 3 becomes 2, and 1 mod -3 becomes -2.
	if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
		value += p_y;
	}
	return value;
}

double Math::ease(double p_x, double p_curve) {
	if (p_x < 0) {
		p_x = 0;
	} else if (p_x > 1.0) {
		p_x = 1.0;
	}
	if (p_curve > 0) {
		if (p_curve < 1.0) {
			return 1.0 - std::pow(1.0 - p_x, 1.0 / p_curve);
		}
		return std::pow(p_x, p_curve);
	}
	// Negative curves join two mirrored halves at 0.5: with -2, an input of 0.25 gives 0.5² * 0.5
	// = 0.125. A curve of 0 yields 0.
	if (p_curve < 0) {
		if (p_x < 0.5) {
			return std::pow(p_x * 2.0, -p_curve) * 0.5;
		}
		return (2.0 - std::pow(2.0 - p_x * 2.0, -p_curve)) * 0.5;
	}
	return 0;
}

int Math::step_decimals(double p_step) {
	static const double thresholds[] = {
		0.9999,
		0.09999,
		0.009999,
		0.0009999,
		0.00009999,
		0.000009999,
		0.0000009999,
		0.00000009999,
		0.000000009999,
		0.0000000009999,
	};
	double magnitude = std::fabs(p_step);
	// std::trunc instead of an integer cast: a huge step has no fraction, and
	// the cast would be undefined for it.
	double fraction = magnitude - std::trunc(magnitude);
	for (int i = 0; i < int(sizeof(thresholds) / sizeof(thresholds[0])); i++) {
		// The thresholds sit just under powers of ten to absorb rounding: 0.01 first reaches
		// 0.009999, at index 2.
		if (fraction >= thresholds[i]) {
			return i;
		}
	}
	return 0;
}

double Math::dectime(double p_value, double p_amount, double p_step) {
	double direction = std::copysign(1.0, p_value);
	// Working on the magnitude stops the value at zero instead of crossing it.
	double value = std::fabs(p_value) - p_amount * p_step;
	if (value < 0) {
		value = 0;
	}
	return value * direction;
}

int32_t Math::wrapi(int32_t p_value, int32_t p_min, int32_t p_max) {
	// 64-bit arithmetic: the differences of two 32-bit values always fit.
	int64_t range = int64_t(p_max) - int64_t(p_min);
	if (range == 0) {
		return p_min;
	}
	// The first remainder may be negative; adding range and reducing again fixes that. In [0, 3),
	// -1 becomes 2.
	int64_t offset = ((int64_t(p_value) - p_min) % range + range) % range;
	return int32_t(p_min + offset);
}

double Math::wrapf(double p_value, double p_min, double p_max) {
	double range = p_max - p_min;
	if (range == 0) {
		return p_min;
	}
	return p_value - range * std::floor((p_value - p_min) / range);
}

float Math::wrapf(float p_value, float p_min, float p_max) {
	float range = p_max - p_min;
	if (range == 0) {
		return p_min;
	}
	return p_value - range * std::floor((p_value - p_min) / range);
}

uint32_t Math::nearest_po2(uint32_t p_x) {
	// Subtracting first keeps a power of two unchanged; 5 becomes 4, fills to 7 and returns 8.
	// Zero wraps around and returns 0.
	p_x--;
	p_x |= p_x >> 1;
	p_x |= p_x >> 2;
	p_x |= p_x >> 4;
	p_x |= p_x >> 8;
	p_x |= p_x >> 16;
	return p_x + 1;
}

uint32_t Math::larger_prime(uint32_t p_n) {
	static const uint32_t primes[] = {
		5,
		13,
		23,
		47,
		97,
		193,
		389,
		769,
		1543,
		3079,
		6151,
		12289,
		24593,
		49157,
		98317,
		196613,
		393241,
		786433,
		1572869,
		3145739,
		6291469,
		12582917,
		25165843,
		50331653,
		100663319,
		201326611,
		402653189,
		805306457,
		1610612741,
		0,
	};
	int idx = 0;
	while (true) {
		ERR_FAIL_COND_V(primes[idx] == 0, 0);
		// Strictly greater, so 5 gives 13; the closing 0 stops the search.
		if (primes[idx] > p_n) {
			return primes[idx];
		}
		idx++;
	}
}
