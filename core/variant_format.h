#pragma once

// The bridge from dynamic values to the string formatters: `String % values`
// and String::format take their values in the formatters' own shapes.

#include "core/variant.h"

// The values of `text % p_values`: the elements of an Array, or the one value.
Vector<FormatArg> variant_format_args(const Variant &p_values);

// The replacements of String::format from an Array (plain values stand for
// their index, [key, value] pairs for their key) or a Dictionary (its pairs in
// order). An inner array that is not a pair is reported and skipped; any
// other kind of value is reported and gives false.
bool variant_format_pairs(const Variant &p_values, Vector<FormatPair> &r_pairs);

// String::format over dynamic values; the text comes back unchanged when the
// values are neither an Array nor a Dictionary.
String variant_format(const String &p_text, const Variant &p_values, const String &p_placeholder = "{_}");
