#pragma once

// The ten math types as flat lists of 32-bit floats, in the order both value
// encodings use: Vector2 x, y; Rect2 position then size; Vector3 x, y, z;
// Transform2D the x column, the y column, the origin; Plane normal then
// distance; Quat x, y, z, w; AABB position then size; Basis the rows; Transform
// the basis rows then the origin; Color r, g, b, a.

#include "core/variant.h"

// Largest number of floats in a math type (Transform).
constexpr int VARIANT_MATH_MAX_FLOATS = 12;

// Number of floats of a math type; 0 for every other type.
int variant_math_float_count(Variant::Type p_type);
// Writes the floats of a math value into r_floats (room for
// VARIANT_MATH_MAX_FLOATS).
void variant_math_to_floats(const Variant &p_value, float *r_floats);
// The math value of type p_type made from its floats.
Variant variant_math_from_floats(Variant::Type p_type, const float *p_floats);
