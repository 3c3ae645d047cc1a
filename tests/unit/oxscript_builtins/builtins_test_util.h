#pragma once

// Calling a built-in with a list of arguments, and comparing results by type
// and value.

#include "modules/oxscript/oxscript_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

typedef OXScriptFunctions F;
typedef Variant::CallError CE;

// What one call gave.
struct Outcome {
	Variant ret; // the result
	CE error; // the call error
};

inline Outcome call_builtin(F::Function p_func, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	Outcome out;
	OXScriptFunctions::call(p_func, ptrs.data(), int(ptrs.size()), out.ret, out.error);
	return out;
}

inline std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Same type and equal (reals compare exactly).
inline testing::AssertionResult same(const Variant &p_got, const Variant &p_want) {
	if (p_got.get_type() == p_want.get_type() && p_got == p_want) {
		return testing::AssertionSuccess();
	}
	return testing::AssertionFailure() << "got " << text(Variant::get_type_name(p_got.get_type())) << " " << text(p_got)
									   << ", want " << text(Variant::get_type_name(p_want.get_type())) << " " << text(p_want);
}
