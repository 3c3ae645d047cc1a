#pragma once

// Scalar helpers. Most come in a double form (what the scripting language
// computes in) and a float form (what the math types compute in); both
// follow the same rules.

#include "core/math/math_defs.h"
#include "core/typedefs.h"

#include <cmath>

class Math {
public:
	Math() = delete;

	static _FORCE_INLINE_ double sin(double p_x) { return std::sin(p_x); }
	static _FORCE_INLINE_ float sin(float p_x) { return std::sin(p_x); }
	static _FORCE_INLINE_ double cos(double p_x) { return std::cos(p_x); }
	static _FORCE_INLINE_ float cos(float p_x) { return std::cos(p_x); }
	static _FORCE_INLINE_ double tan(double p_x) { return std::tan(p_x); }
	static _FORCE_INLINE_ float tan(float p_x) { return std::tan(p_x); }
	static _FORCE_INLINE_ double sinh(double p_x) { return std::sinh(p_x); }
	static _FORCE_INLINE_ float sinh(float p_x) { return std::sinh(p_x); }
	static _FORCE_INLINE_ double cosh(double p_x) { return std::cosh(p_x); }
	static _FORCE_INLINE_ float cosh(float p_x) { return std::cosh(p_x); }
	static _FORCE_INLINE_ double tanh(double p_x) { return std::tanh(p_x); }
	static _FORCE_INLINE_ float tanh(float p_x) { return std::tanh(p_x); }
	static _FORCE_INLINE_ double asin(double p_x) { return std::asin(p_x); }
	static _FORCE_INLINE_ float asin(float p_x) { return std::asin(p_x); }
	static _FORCE_INLINE_ double acos(double p_x) { return std::acos(p_x); }
	static _FORCE_INLINE_ float acos(float p_x) { return std::acos(p_x); }
	static _FORCE_INLINE_ double atan(double p_x) { return std::atan(p_x); }
	static _FORCE_INLINE_ float atan(float p_x) { return std::atan(p_x); }
	static _FORCE_INLINE_ double atan2(double p_y, double p_x) { return std::atan2(p_y, p_x); }
	static _FORCE_INLINE_ float atan2(float p_y, float p_x) { return std::atan2(p_y, p_x); }
	static _FORCE_INLINE_ double sqrt(double p_x) { return std::sqrt(p_x); }
	static _FORCE_INLINE_ float sqrt(float p_x) { return std::sqrt(p_x); }
	static _FORCE_INLINE_ double pow(double p_base, double p_exp) { return std::pow(p_base, p_exp); }
	static _FORCE_INLINE_ float pow(float p_base, float p_exp) { return std::pow(p_base, p_exp); }
	static _FORCE_INLINE_ double log(double p_x) { return std::log(p_x); }
	static _FORCE_INLINE_ float log(float p_x) { return std::log(p_x); }
	static _FORCE_INLINE_ double exp(double p_x) { return std::exp(p_x); }
	static _FORCE_INLINE_ float exp(float p_x) { return std::exp(p_x); }
	static _FORCE_INLINE_ double floor(double p_x) { return std::floor(p_x); }
	static _FORCE_INLINE_ float floor(float p_x) { return std::floor(p_x); }
	static _FORCE_INLINE_ double ceil(double p_x) { return std::ceil(p_x); }
	static _FORCE_INLINE_ float ceil(float p_x) { return std::ceil(p_x); }

	// Halves round away from zero: round(2.5) is 3, round(-2.5) is -3.
	static _FORCE_INLINE_ double round(double p_x) { return std::round(p_x); }
	static _FORCE_INLINE_ float round(float p_x) { return std::round(p_x); }

	// The C remainder: the result has the sign of the dividend.
	static _FORCE_INLINE_ double fmod(double p_x, double p_y) { return std::fmod(p_x, p_y); }
	static _FORCE_INLINE_ float fmod(float p_x, float p_y) { return std::fmod(p_x, p_y); }

	// A remainder with the sign of the divisor.
	static _FORCE_INLINE_ double fposmod(double p_x, double p_y) {
		double value = std::fmod(p_x, p_y);
		if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
			value += p_y;
		}
		return value;
	}
	static _FORCE_INLINE_ float fposmod(float p_x, float p_y) {
		float value = std::fmod(p_x, p_y);
		if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
			value += p_y;
		}
		return value;
	}
	// Integer remainder with the sign of the divisor; a zero divisor reports and gives 0.
	static int64_t posmod(int64_t p_x, int64_t p_y);

	static _FORCE_INLINE_ double abs(double p_x) { return std::fabs(p_x); }
	static _FORCE_INLINE_ float abs(float p_x) { return std::fabs(p_x); }
	// The most negative integer has no positive twin and stays as it is.
	static _FORCE_INLINE_ int64_t abs(int64_t p_x) { return p_x < 0 ? int64_t(0 - uint64_t(p_x)) : p_x; }
	static _FORCE_INLINE_ int32_t abs(int32_t p_x) { return p_x < 0 ? int32_t(0 - uint32_t(p_x)) : p_x; }

	// -1, 0 or 1; NaN and both zeros give 0.
	static _FORCE_INLINE_ double sign(double p_x) { return p_x < 0 ? -1.0 : (p_x > 0 ? 1.0 : 0.0); }
	static _FORCE_INLINE_ float sign(float p_x) { return p_x < 0 ? -1.0f : (p_x > 0 ? 1.0f : 0.0f); }
	static _FORCE_INLINE_ int64_t sign(int64_t p_x) { return p_x < 0 ? -1 : (p_x > 0 ? 1 : 0); }
	static _FORCE_INLINE_ int32_t sign(int32_t p_x) { return p_x < 0 ? -1 : (p_x > 0 ? 1 : 0); }

	static _FORCE_INLINE_ bool is_nan(double p_x) { return std::isnan(p_x); }
	static _FORCE_INLINE_ bool is_nan(float p_x) { return std::isnan(p_x); }
	// True for either infinity.
	static _FORCE_INLINE_ bool is_inf(double p_x) { return std::isinf(p_x); }
	static _FORCE_INLINE_ bool is_inf(float p_x) { return std::isinf(p_x); }

	// Equal within CMP_EPSILON scaled by the size of p_a (never below CMP_EPSILON itself).
	static _FORCE_INLINE_ bool is_equal_approx(double p_a, double p_b) {
		if (p_a == p_b) {
			return true;
		}
		double tolerance = CMP_EPSILON * std::fabs(p_a);
		if (tolerance < CMP_EPSILON) {
			tolerance = CMP_EPSILON;
		}
		return std::fabs(p_a - p_b) < tolerance;
	}
	static _FORCE_INLINE_ bool is_equal_approx(float p_a, float p_b) {
		if (p_a == p_b) {
			return true;
		}
		float tolerance = float(CMP_EPSILON) * std::fabs(p_a);
		if (tolerance < float(CMP_EPSILON)) {
			tolerance = float(CMP_EPSILON);
		}
		return std::fabs(p_a - p_b) < tolerance;
	}
	// Equal within an absolute tolerance.
	static _FORCE_INLINE_ bool is_equal_approx(double p_a, double p_b, double p_tolerance) {
		return p_a == p_b || std::fabs(p_a - p_b) < p_tolerance;
	}
	static _FORCE_INLINE_ bool is_equal_approx(float p_a, float p_b, float p_tolerance) {
		return p_a == p_b || std::fabs(p_a - p_b) < p_tolerance;
	}
	static _FORCE_INLINE_ bool is_zero_approx(double p_x) { return std::fabs(p_x) < CMP_EPSILON; }
	static _FORCE_INLINE_ bool is_zero_approx(float p_x) { return std::fabs(p_x) < float(CMP_EPSILON); }

	// Easing curve over p_x clamped to [0, 1]: p_curve above 1 eases in, between
	// 0 and 1 eases out, below 0 eases in and out, and 0 gives 0.
	static double ease(double p_x, double p_curve);

	// Rounds p_value to a multiple of p_step (halves upwards); a zero step leaves it unchanged.
	static _FORCE_INLINE_ double stepify(double p_value, double p_step) {
		return p_step != 0 ? std::floor(p_value / p_step + 0.5) * p_step : p_value;
	}
	static _FORCE_INLINE_ float stepify(float p_value, float p_step) {
		return p_step != 0 ? std::floor(p_value / p_step + 0.5f) * p_step : p_value;
	}
	// How many decimals a step shows: the position of the first significant
	// decimal of its fractional part (0.25 gives 1, 0.001 gives 3, 1.0 gives 0).
	static int step_decimals(double p_step);

	static _FORCE_INLINE_ double lerp(double p_from, double p_to, double p_weight) { return p_from + (p_to - p_from) * p_weight; }
	static _FORCE_INLINE_ float lerp(float p_from, float p_to, float p_weight) { return p_from + (p_to - p_from) * p_weight; }
	static _FORCE_INLINE_ double inverse_lerp(double p_from, double p_to, double p_value) { return (p_value - p_from) / (p_to - p_from); }
	static _FORCE_INLINE_ float inverse_lerp(float p_from, float p_to, float p_value) { return (p_value - p_from) / (p_to - p_from); }
	// Maps p_value from [p_istart, p_istop] onto [p_ostart, p_ostop].
	static _FORCE_INLINE_ double range_lerp(double p_value, double p_istart, double p_istop, double p_ostart, double p_ostop) {
		return (p_value - p_istart) / (p_istop - p_istart) * (p_ostop - p_ostart) + p_ostart;
	}
	static _FORCE_INLINE_ float range_lerp(float p_value, float p_istart, float p_istop, float p_ostart, float p_ostop) {
		return (p_value - p_istart) / (p_istop - p_istart) * (p_ostop - p_ostart) + p_ostart;
	}
	// Moves p_value towards zero by p_amount * p_step, stopping at zero.
	static double dectime(double p_value, double p_amount, double p_step);

	static _FORCE_INLINE_ double linear2db(double p_linear) { return std::log(p_linear) * 8.685889638065037; }
	static _FORCE_INLINE_ float linear2db(float p_linear) { return std::log(p_linear) * 8.685889638065037f; }
	static _FORCE_INLINE_ double db2linear(double p_db) { return std::exp(p_db * 0.11512925464970228); }
	static _FORCE_INLINE_ float db2linear(float p_db) { return std::exp(p_db * 0.11512925464970228f); }
	static _FORCE_INLINE_ double deg2rad(double p_y) { return p_y * 0.017453292519943295; }
	static _FORCE_INLINE_ float deg2rad(float p_y) { return p_y * float(Math_PI / 180.0); }
	static _FORCE_INLINE_ double rad2deg(double p_y) { return p_y * 57.29577951308232; }
	static _FORCE_INLINE_ float rad2deg(float p_y) { return p_y * float(180.0 / Math_PI); }

	// Wraps p_value into [p_min, p_max); an empty range gives p_min.
	static int32_t wrapi(int32_t p_value, int32_t p_min, int32_t p_max);
	static double wrapf(double p_value, double p_min, double p_max);
	static float wrapf(float p_value, float p_min, float p_max);

	// p_min when p_value is below it, else the smaller of p_value and p_max
	// (so a reversed range gives p_max rather than failing).
	template <typename T>
	static _FORCE_INLINE_ T clamp(T p_value, T p_min, T p_max) {
		return p_value < p_min ? p_min : (p_value < p_max ? p_value : p_max);
	}

	// Smallest power of two at or above p_x in 32 bits (0 gives 0).
	static uint32_t nearest_po2(uint32_t p_x);
	// A prime bucket count above p_n from a fixed table; 0 past the table's end.
	static uint32_t larger_prime(uint32_t p_n);
};
