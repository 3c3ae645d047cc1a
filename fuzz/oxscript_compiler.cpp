// Script text from arbitrary bytes, parsed and, when it parses, compiled.
// Compiling either succeeds or reports an error with a message; the code it
// makes always passes the machine's checks (a refused function would be a
// fault of the compiler). Nothing is run.

#include "core/class_db.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "drivers/unix/mutex_posix.h"
#include "modules/oxscript/oxscript_compiler.h"
#include "modules/oxscript/register_types.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool ready = [] {
		StringName::setup();
		register_variant_methods();
		MutexPosix::make_default();
		ClassDB::init();
		register_core_types();
		register_oxscript_types();
		_print_error_enabled = false;
		atexit([] {
			unregister_oxscript_types();
			unregister_core_types();
			unregister_variant_methods();
			StringName::cleanup();
		});
		return true;
	}();
	(void)ready;
	if (size > (1 << 16)) {
		return 0;
	}
	String code;
	code.resize(int(size) + 1);
	CharType *w = code.ptrw();
	for (size_t i = 0; i < size; i++) {
		w[i] = CharType(data[i]);
	}
	w[size] = 0;
	OXScriptParser parser;
	if (parser.parse(code) != OK) {
		return 0;
	}
	Ref<OXScript> script(memnew(OXScript));
	OXScriptCompiler compiler;
	Error err = compiler.compile(&parser, script.ptr());
	if (err != OK && (compiler.get_error().empty() || compiler.get_error().begins_with("Compiler bug: invalid code"))) {
		abort();
	}
	return 0;
}
