#pragma once

// The script language's built-in functions: the free functions a script
// calls by name without a receiver (sin, print, range, load...). The table
// holds no state; the random functions use the process-wide generator.

#include "core/method_info.h"
#include "core/variant.h"

class OXScriptFunctions {
public:
	// Function indices. Compiled scripts store them, so the order is fixed.
	enum Function {
		FUNC_SIN,
		FUNC_COS,
		FUNC_TAN,
		FUNC_SINH,
		FUNC_COSH,
		FUNC_TANH,
		FUNC_ASIN,
		FUNC_ACOS,
		FUNC_ATAN,
		FUNC_ATAN2,
		FUNC_SQRT, // 10
		FUNC_FMOD,
		FUNC_FPOSMOD,
		FUNC_FLOOR,
		FUNC_CEIL,
		FUNC_ROUND,
		FUNC_ABS,
		FUNC_SIGN,
		FUNC_POW,
		FUNC_LOG,
		FUNC_EXP, // 20
		FUNC_IS_NAN,
		FUNC_IS_INF,
		FUNC_EASE,
		FUNC_DECIMALS,
		FUNC_STEPIFY,
		FUNC_LERP,
		FUNC_INVERSE_LERP,
		FUNC_RANGE_LERP,
		FUNC_DECTIME,
		FUNC_RANDOMIZE, // 30
		FUNC_RANDI,
		FUNC_RANDF,
		FUNC_RAND_RANGE,
		FUNC_SEED,
		FUNC_RAND_SEED,
		FUNC_DEG2RAD,
		FUNC_RAD2DEG,
		FUNC_LINEAR2DB,
		FUNC_DB2LINEAR,
		FUNC_POLAR2CARTESIAN, // 40
		FUNC_CARTESIAN2POLAR,
		FUNC_WRAPI,
		FUNC_WRAPF,
		FUNC_MAXIMUM,
		FUNC_MINIMUM,
		FUNC_CLAMP,
		FUNC_NEAREST_PO2,
		FUNC_WEAKREF,
		FUNC_FUNCREF,
		FUNC_CONVERT, // 50
		FUNC_TYPEOF,
		FUNC_TYPE_EXISTS,
		FUNC_CHAR,
		FUNC_STR,
		FUNC_PRINT,
		FUNC_PRINTT,
		FUNC_PRINTS,
		FUNC_PRINTERR,
		FUNC_PRINTRAW,
		FUNC_PRINT_DEBUG, // 60
		FUNC_PUSH_ERROR,
		FUNC_PUSH_WARNING,
		FUNC_VAR2STR,
		FUNC_STR2VAR,
		FUNC_VAR2BYTES,
		FUNC_BYTES2VAR,
		FUNC_RANGE,
		FUNC_LOAD,
		FUNC_INST2DICT,
		FUNC_DICT2INST, // 70
		FUNC_VALIDATE_JSON,
		FUNC_PARSE_JSON,
		FUNC_TO_JSON,
		FUNC_HASH,
		FUNC_COLOR8,
		FUNC_COLORN,
		FUNC_PRINT_STACK,
		FUNC_GET_STACK,
		FUNC_INSTANCE_FROM_ID,
		FUNC_LEN, // 80
		FUNC_IS_INSTANCE_VALID,
		FUNC_MAX, // the count; also stands for no function
	};

	OXScriptFunctions() = delete;

	// The script-visible name; "" (after an index report) outside the table.
	static const char *get_func_name(Function p_func);
	// Whether the result depends only on the arguments, so that a call on
	// constants may be evaluated once when the script is parsed.
	static bool is_deterministic(Function p_func);
	// Argument names, types and defaults and the result type, for the
	// parser's type reduction. A NIL type stands for any value; variadic
	// functions list no arguments.
	static MethodInfo get_info(Function p_func);
	// Runs the function. r_error starts as CALL_OK; a rejected input sets it
	// and leaves nil or a message text in r_ret.
	static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error);
};
