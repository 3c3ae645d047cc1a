#pragma once

// STAND-IN: the names of the built-in functions, in index order, until the
// built-in function table (OXScriptFunctions) lands. Then the tokenizer asks
// OXScriptFunctions::get_func_name instead and this file goes away.

namespace oxscript_stand_in {

// The script-visible names, indices 0 to 81.
inline constexpr const char *BUILT_IN_FUNC_NAMES[] = {
	"sin", "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2",
	"sqrt", "fmod", "fposmod", "floor", "ceil", "round", "abs", "sign", "pow", "log",
	"exp", "is_nan", "is_inf", "ease", "decimals", "stepify", "lerp", "inverse_lerp", "range_lerp", "dectime",
	"randomize", "randi", "randf", "rand_range", "seed", "rand_seed", "deg2rad", "rad2deg", "linear2db", "db2linear",
	"polar2cartesian", "cartesian2polar", "wrapi", "wrapf", "max", "min", "clamp", "nearest_po2", "weakref", "funcref",
	"convert", "typeof", "type_exists", "char", "str", "print", "printt", "prints", "printerr", "printraw",
	"print_debug", "push_error", "push_warning", "var2str", "str2var", "var2bytes", "bytes2var", "range", "load", "inst2dict",
	"dict2inst", "validate_json", "parse_json", "to_json", "hash", "Color8", "ColorN", "print_stack", "get_stack", "instance_from_id",
	"len", "is_instance_valid"
};

} // namespace oxscript_stand_in
