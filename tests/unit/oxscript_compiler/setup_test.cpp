// The compiler tests run without an OS object; values need the name table
// and the built-in methods, objects the class registry with the core types,
// the module's classes and its language object.

#include "core/register_core_types.h"
#include "core/string_name.h"
#include "drivers/unix/mutex_posix.h"
#include "modules/oxscript/register_types.h"
#include "compiler_test_util.h"

namespace {
class CompilerEnvironment : public testing::Environment {
public:
	void SetUp() override {
		StringName::setup();
		register_variant_methods();
		MutexPosix::make_default();
		ClassDB::init();
		register_core_types();
		register_oxscript_types();
		ClassDB::register_class<Emitter>();
		OXScriptLanguage::get_singleton()->add_native_class_globals();
	}
	void TearDown() override {
		unregister_oxscript_types();
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
const testing::Environment *const compiler_environment = testing::AddGlobalTestEnvironment(new CompilerEnvironment);
} // namespace
