// Every built-in on every argument count and on odd values: no crash, no
// undefined behaviour (the sanitizers watch), and a consistent outcome.

#include "builtins_test_util.h"

#include "core/print_string.h"

#include <cmath>

namespace {

std::vector<Variant> odd_values() {
	Array one;
	one.push_back(1);
	Dictionary script_path;
	script_path["@path"] = "res://missing.ox";
	script_path["@subpath"] = NodePath("Inner");
	PoolByteArray two_bytes;
	two_bytes.push_back(1);
	two_bytes.push_back(2);
	return {
		Variant(), true, 0, -1, int64_t(INT64_MIN), int64_t(INT64_MAX), int64_t(1) << 31, -0.0, 0.5, NAN, INFINITY, -INFINITY,
		1e300, 2e9, "", "x", "res://missing.ox", Vector2(1, 2), Color(), one, script_path, two_bytes,
		Variant(static_cast<Object *>(nullptr)), NodePath("a/b"),
	};
}

TEST(BuiltinOddValues, NoCallMisbehaves) {
	// The printers and reporters run too, silenced (printraw writes straight
	// through, so it is left out).
	_print_line_enabled = false;
	_print_error_enabled = false;
	std::vector<Variant> values = odd_values();
	for (int f = 0; f < F::FUNC_MAX; f++) {
		F::Function func = F::Function(f);
		if (func == F::FUNC_LOAD || func == F::FUNC_FUNCREF || func == F::FUNC_PRINTRAW) {
			continue; // these write past the silencing switches
		}
		for (size_t a = 0; a < values.size(); a++) {
			for (size_t b = 0; b < values.size(); b++) {
				for (int count = 0; count <= 5; count++) {
					std::vector<Variant> args(count, values[b]);
					if (count > 0) {
						args[0] = values[a];
					}
					Outcome out = call_builtin(func, args);
					if (out.error.error == CE::CALL_TOO_FEW_ARGUMENTS || out.error.error == CE::CALL_TOO_MANY_ARGUMENTS) {
						EXPECT_EQ(out.ret.get_type(), Variant::NIL) << OXScriptFunctions::get_func_name(func);
					}
				}
			}
		}
	}
	_print_line_enabled = true;
	_print_error_enabled = true;
}

} // namespace
