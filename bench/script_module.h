#pragma once

// The values' built-in methods and the script module, registered for the
// lifetime of one object, for benchmarks that compile and run scripts.

#include "core/variant.h"
#include "modules/oxscript/register_types.h"

struct ScriptModule {
	ScriptModule() {
		register_variant_methods();
		register_oxscript_types();
	}
	~ScriptModule() {
		unregister_oxscript_types();
		unregister_variant_methods();
	}
};
