// The script tests need the name table and the class registry with the core
// types for the whole run; the test language, its script and instance and a
// loader for its scripts live here.

#include "script_test_util.h"

#include "core/class_db.h"
#include "core/io/resource_saver.h"
#include "core/register_core_types.h"

// Supplies a small scripting language for the script tests: a TestScript holds default values,
// callable methods and signals as plain data, and a TestInstance starts from those defaults and
// answers set, get and call. What instances do is recorded in one shared log, and the loader finds
// scripts by path in one shared map. Both are function-local statics, created on first use, so the
// fixture has to empty them between tests. ScriptTest rebuilds the OS, settings, language and
// loader around each test, while the environment at the end sets up names and classes once for the
// run.
std::vector<std::string> &script_log() {
	static std::vector<std::string> log;
	return log;
}

std::map<String, Ref<TestScript>> &published_scripts() {
	static std::map<String, Ref<TestScript>> scripts;
	return scripts;
}

// --- TestScript

ScriptInstance *TestScript::instance_create(Object *p_this) {
	TestInstance *instance = new TestInstance;
	instance->owner = p_this;
	// The instance holds a reference to its script, so the script is still there when the
	// destructor lowers its count.
	instance->script = Ref<TestScript>(this);
	// Later writes go to the instance's members, so the script keeps reporting its original
	// defaults.
	instance->members = defaults;
	instances++;
	script_log().push_back("instance_create " + u8(p_this->get_class()));
	return instance;
}

PlaceHolderScriptInstance *TestScript::placeholder_instance_create(Object *p_this) {
	// Returning null lets a test act out a script without placeholders; nothing is counted in that
	// case.
	if (!makes_placeholders) {
		return nullptr;
	}
	PlaceHolderScriptInstance *placeholder = new PlaceHolderScriptInstance(language, Ref<Script>(this), p_this);
	placeholder->set_build_failed(placeholder_build_failed);
	Vector<PropertyInfo> properties;
	get_script_property_list(&properties);
	placeholder->update(properties);
	instances++;
	return placeholder;
}

void TestScript::_placeholder_erased(PlaceHolderScriptInstance *) {
	script_log().push_back("placeholder erased");
	// Balances the increment in placeholder_instance_create; for real instances the TestInstance
	// destructor does this.
	instances--;
}

bool TestScript::instance_has(const Object *p_this) const {
	ScriptInstance *instance = p_this->get_script_instance();
	// Compares identity, so another script with the same contents does not match, and an object
	// without an instance gives false.
	return instance && Ref<Script>(instance->get_script()).ptr() == this;
}

bool TestScript::has_script_signal(const StringName &p_signal) const {
	for (const MethodInfo &info : signals) {
		if (info.name == p_signal) {
			return true;
		}
	}
	return false;
}

void TestScript::get_script_signal_list(Vector<MethodInfo> *r_signals) const {
	for (const MethodInfo &info : signals) {
		r_signals->push_back(info);
	}
}

// When the script has no such property, r_value is left untouched.
bool TestScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
	auto E = defaults.find(p_property);
	if (E == defaults.end()) {
		return false;
	}
	r_value = E->second;
	return true;
}

void TestScript::get_script_property_list(Vector<PropertyInfo> *p_list) const {
	for (const auto &E : defaults) {
		// The type is taken from the default value: "speed" with default 1 is listed as an integer
		// property.
		p_list->push_back(PropertyInfo(E.second.get_type(), E.first, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SCRIPT_VARIABLE));
	}
}

// --- TestInstance

bool TestInstance::set(const StringName &p_name, const Variant &p_value) {
	auto E = members.find(p_name);
	// An unknown name is refused rather than added, and it leaves no line in the log.
	if (E == members.end()) {
		return false;
	}
	script_log().push_back("set " + u8(p_name));
	E->second = p_value;
	return true;
}

bool TestInstance::get(const StringName &p_name, Variant &r_ret) const {
	auto E = members.find(p_name);
	if (E == members.end()) {
		return false;
	}
	r_ret = E->second;
	return true;
}

Variant TestInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	auto E = script->methods.find(p_method);
	if (E == script->methods.end()) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	// Calling "add" with one argument logs "call add/1"; a missing method has already returned
	// without a line.
	script_log().push_back("call " + u8(p_method) + "/" + std::to_string(p_argcount));
	r_error.error = Variant::CallError::CALL_OK;
	return E->second(owner, p_args, p_argcount);
}

TestInstance::~TestInstance() {
	script_log().push_back("instance gone");
	script->instances--;
}

// --- The loader of published test scripts

class TestScriptLoader : public ResourceFormatLoader {
	OXCLASS(TestScriptLoader, ResourceFormatLoader);

protected:
	static void _bind_methods() {}

public:
	Ref<Resource> load(const String &p_path, const String &, Error *r_error) override {
		auto E = published_scripts().find(p_path);
		if (r_error) {
			*r_error = E == published_scripts().end() ? ERR_FILE_NOT_FOUND : OK;
		}
		// Hands out the published script itself, not a copy, so each load of a path shares one
		// object.
		return E == published_scripts().end() ? Ref<Resource>() : Ref<Resource>(E->second);
	}
	void get_recognized_extensions(Vector<String> *p_extensions) const override { p_extensions->push_back("tsc"); }
	bool handles_type(const String &p_type) const override { return p_type == "Script"; }
	String get_resource_type(const String &p_path) const override { return p_path.get_extension() == "tsc" ? "Script" : ""; }
};

static Ref<TestScriptLoader> test_script_loader; // registered for each test

// --- The fixture

void ScriptTest::SetUp() {
	os.initialize_core();
	os.add_logger(capture);
	ResourceCache::setup();
	// Without a project file in the directory, setup would report that none was found and the
	// assertion below would fail.
	write_file(project.path / "project.oxbow", "[application]\nconfig/name=\"script\"\n");
	settings = std::make_unique<ProjectSettings>();
	ASSERT_EQ(settings->setup(String::utf8(project.str().c_str()), ""), OK);
	script_log().clear();
	ScriptServer::register_language(&language);
	test_script_loader.instance();
	ResourceLoader::add_resource_format_loader(test_script_loader);
}

void ScriptTest::TearDown() {
	ResourceLoader::remove_custom_loaders();
	ResourceSaver::remove_custom_savers();
	ResourceLoader::remove_resource_format_loader(test_script_loader);
	test_script_loader.unref();
	// The map is static and would keep its scripts alive past this test, so they are released
	// while the language they point at is still registered.
	published_scripts().clear();
	ScriptServer::finish_languages();
	ScriptServer::unregister_language(&language);
	settings.reset();
	os.finalize_core();
}

void ScriptTest::reload_settings() {
	// Resetting first destroys the old registry before the new one is constructed; a plain
	// assignment would have both alive at once.
	settings.reset();
	settings = std::make_unique<ProjectSettings>();
	ASSERT_EQ(settings->setup(String::utf8(project.str().c_str()), ""), OK);
}

Ref<TestScript> ScriptTest::make_script() {
	Ref<TestScript> script;
	script.instance();
	script->language = &language;
	script->defaults["speed"] = 1;
	// Returns its first argument plus one, so 4 gives 5, and null when called without arguments.
	script->methods["add"] = [](Object *, const Variant **p_args, int p_argcount) -> Variant {
		return p_argcount > 0 ? Variant(int(*p_args[0]) + 1) : Variant();
	};
	script->signals.push_back(MethodInfo("hit"));
	return script;
}

namespace {
class ScriptEnvironment : public testing::Environment {
public:
	void SetUp() override {
		// Names come first because the registrations after it create them; TearDown runs in the
		// reverse order for the same reason.
		StringName::setup();
		register_variant_methods();
		ClassDB::init();
		register_core_types();
		// The test classes derive from core classes, so they are registered after the core types.
		ClassDB::register_class<TestScript>();
		ClassDB::register_class<TestScriptLoader>();
	}
	void TearDown() override {
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
// Runs during static initialization, before the tests start; the test framework takes ownership of
// the environment and deletes it.
const testing::Environment *const script_environment = testing::AddGlobalTestEnvironment(new ScriptEnvironment);
} // namespace
