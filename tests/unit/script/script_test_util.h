#pragma once

// A tiny script language for the framework tests: TestScript declares its
// members (with defaults), methods and signals in C++, and its instances
// write what reaches them into a shared log. A fixture gives a headless OS,
// a project directory as res:// and the logged error text.

#include "core/io/resource_loader.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "tests/unit/os/os_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What reached the test instances and languages, in order.
std::vector<std::string> &script_log();

inline std::string u8(const String &p_text) {
	return p_text.utf8().get_data();
}

class TestLanguage : public ScriptLanguage {
public:
	String name = "TestLang"; // get_name
	bool keep_bound_alive = false; // refcount_decremented_instance_binding answers the opposite

	String get_name() const override { return name; }
	void init() override { script_log().push_back("init " + u8(name)); }
	String get_type() const override { return name; }
	String get_extension() const override { return "tsc"; }
	Error execute_file(const String &) override { return ERR_UNAVAILABLE; }
	void finish() override { script_log().push_back("finish " + u8(name)); }
	void get_reserved_words(Vector<String> *) const override {}
	void get_comment_delimiters(Vector<String> *) const override {}
	void get_string_delimiters(Vector<String> *) const override {}
	Ref<Script> get_template(const String &, const String &) const override { return Ref<Script>(); }
	bool validate(const String &, int &, int &, String &, const String &, Vector<String> *, Vector<Warning> *, std::set<int> *) const override { return true; }
	Script *create_script() const override { return nullptr; }
	bool has_named_classes() const override { return false; }
	bool supports_builtin_mode() const override { return false; }
	int find_function(const String &, const String &) const override { return -1; }
	String make_function(const String &, const String &, const PoolStringArray &) const override { return String(); }
	void auto_indent_code(String &, int, int) const override {}
	void add_global_constant(const StringName &, const Variant &) override {}
	void thread_enter() override { script_log().push_back("thread_enter " + u8(name)); }
	String debug_get_error() const override { return String(); }
	int debug_get_stack_level_count() const override { return 0; }
	int debug_get_stack_level_line(int) const override { return 0; }
	String debug_get_stack_level_function(int) const override { return String(); }
	String debug_get_stack_level_source(int) const override { return String(); }
	void debug_get_stack_level_locals(int, Vector<String> *, Vector<Variant> *, int, int) override {}
	void debug_get_stack_level_members(int, Vector<String> *, Vector<Variant> *, int, int) override {}
	void debug_get_globals(Vector<String> *, Vector<Variant> *, int, int) override {}
	String debug_parse_stack_level_expression(int, const String &, int, int) override { return String(); }
	void reload_all_scripts() override {}
	void reload_tool_script(const Ref<Script> &, bool) override {}
	void get_recognized_extensions(Vector<String> *p_extensions) const override { p_extensions->push_back("tsc"); }
	void get_public_functions(Vector<MethodInfo> *) const override {}
	void get_public_constants(Vector<std::pair<String, Variant>> *) const override {}
	void profiling_start() override {}
	void profiling_stop() override {}
	int profiling_get_accumulated_data(ProfilingInfo *, int) override { return 0; }
	int profiling_get_frame_data(ProfilingInfo *, int) override { return 0; }

	void *alloc_instance_binding_data(Object *p_object) override {
		script_log().push_back("alloc binding " + u8(p_object->get_class()));
		return new int(7);
	}
	void free_instance_binding_data(void *p_data) override {
		script_log().push_back("free binding " + std::to_string(*static_cast<int *>(p_data)));
		delete static_cast<int *>(p_data);
	}
	bool refcount_decremented_instance_binding(Object *) override { return !keep_bound_alive; }
};

// A method of a test script: gets the instance's owner and the arguments.
using TestMethod = std::function<Variant(Object *, const Variant **, int)>;

class TestScript : public Script {
	OXCLASS(TestScript, Script);

protected:
	static void _bind_methods() {}

public:
	TestLanguage *language = nullptr; // get_language
	bool instanceable = true; // can_instance
	bool makes_placeholders = false; // placeholder_instance_create gives one
	bool placeholder_build_failed = false; // its placeholders act as if the build failed
	StringName base_type = "Object"; // get_instance_base_type
	std::map<StringName, Variant> defaults; // the members and their defaults
	std::map<StringName, TestMethod> methods; // callable by name
	Vector<MethodInfo> signals; // declared signals
	int instances = 0; // live instances (placeholders included)

	bool can_instance() const override { return instanceable; }
	Ref<Script> get_base_script() const override { return Ref<Script>(); }
	StringName get_instance_base_type() const override { return base_type; }
	ScriptInstance *instance_create(Object *p_this) override;
	PlaceHolderScriptInstance *placeholder_instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return String(); }
	void set_source_code(const String &) override {}
	Error reload(bool) override { return OK; }
	bool has_method(const StringName &p_method) const override { return methods.count(p_method) != 0; }
	MethodInfo get_method_info(const StringName &p_method) const override { return MethodInfo(p_method); }
	bool is_tool() const override { return false; }
	bool is_valid() const override { return true; }
	ScriptLanguage *get_language() const override { return language; }
	bool has_script_signal(const StringName &p_signal) const override;
	void get_script_signal_list(Vector<MethodInfo> *r_signals) const override;
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	void get_script_method_list(Vector<MethodInfo> *) const override {}
	void get_script_property_list(Vector<PropertyInfo> *p_list) const override;

protected:
	void _placeholder_erased(PlaceHolderScriptInstance *) override;
};

// An instance of a TestScript: members start at the script's defaults.
class TestInstance : public ScriptInstance {
public:
	Object *owner = nullptr; // the object it belongs to
	Ref<TestScript> script; // its script
	std::map<StringName, Variant> members; // current member values

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(Vector<PropertyInfo> *p_properties) const override { script->get_script_property_list(p_properties); }
	bool has_method(const StringName &p_method) const override { return script->has_method(p_method); }
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void notification(int p_notification) override { script_log().push_back("notification " + std::to_string(p_notification)); }
	RefPtr get_script() const override { return script.get_ref_ptr(); }
	Object *get_owner() override { return owner; }
	ScriptLanguage *get_language() override { return script->language; }
	~TestInstance() override;
};

class ScriptTest : public testing::Test {
protected:
	TempDir project; // res://
	TempDir data_home; // XDG_DATA_HOME
	ScopedEnv env{ "XDG_DATA_HOME", data_home.str().c_str() };
	OS_Server os; // the singleton while this lives
	CaptureLogger *capture = new CaptureLogger; // owned by the OS
	std::unique_ptr<ProjectSettings> settings; // res:// is the project directory
	TestLanguage language; // registered for the test

	void SetUp() override;
	void TearDown() override;

	// A fresh registry read from the project directory again.
	void reload_settings();
	// Error text logged since the last call.
	std::string take_errors() {
		std::string text = capture->err;
		capture->err.clear();
		return text;
	}
	// A script of the test language with one member "speed" (default 1),
	// the method "add" (first argument + 1) and the signal "hit".
	Ref<TestScript> make_script();
};

// Scripts published to the test loader by path, so ResourceLoader::load can
// find them ("res://NAME.tsc").
std::map<String, Ref<TestScript>> &published_scripts();
