// An object with a script: the instance made by set_script answers first,
// script signals, the placeholder rules and the language bindings.

#include "script_test_util.h"

#include "core/class_db.h"

namespace {

// A class with a native property and method of the same names the test
// script uses, so the tests see who answered.
class Probe : public Reference {
	OXCLASS(Probe, Reference);

	int speed = 0; // the native "speed"

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("set_speed", "speed"), &Probe::set_speed);
		ClassDB::bind_method(D_METHOD("get_speed"), &Probe::get_speed);
		ClassDB::bind_method(D_METHOD("add", "value"), &Probe::add);
		ADD_PROPERTY(PropertyInfo(Variant::INT, "speed"), "set_speed", "get_speed");
	}
	void _notification(int p_what) { script_log().push_back("native notification " + std::to_string(p_what)); }

public:
	void set_speed(int p_speed) {
		// The setter logs itself, so a write that reaches the native property is visible in the
		// log.
		script_log().push_back("native set speed");
		speed = p_speed;
	}
	int get_speed() const { return speed; }
	// Adding 100 marks the native answer: add(1) gives 101 here and 2 from the test script.
	int add(int p_value) { return p_value + 100; }
};

class ObjectScriptTest : public ScriptTest {
protected:
	void SetUp() override {
		ScriptTest::SetUp();
		// Registration makes the bound methods and the property reachable by name, which the set,
		// call and connect calls in the tests depend on.
		ClassDB::register_class<Probe>();
	}
};

// Follows properties, calls and notifications through an object whose script and class share
// names, then replaces and removes the script to see when the instance is kept and when it is
// destroyed.
TEST_F(ObjectScriptTest, InstanceAnswersBeforeTheClass) {
	Ref<Probe> probe;
	probe.instance();
	Ref<TestScript> script = make_script();
	script->methods["tell"] = [](Object *p_owner, const Variant **, int) -> Variant { return p_owner->get_class(); };
	probe->set_script(script.get_ref_ptr());
	ASSERT_NE(probe->get_script_instance(), nullptr);
	EXPECT_TRUE(script->instance_has(probe.ptr()));
	EXPECT_EQ(probe->get_script_instance()->get_owner(), probe.ptr());

	// Drops the entries made while the script was attached, so the exact comparison below covers
	// only what follows.
	script_log().clear();
	probe->set("speed", 5);
	EXPECT_EQ(int(probe->get("speed")), 5);
	EXPECT_EQ(probe->get_speed(), 0) << "the native property was not touched";
	EXPECT_EQ(int(probe->call("add", 1)), 2);
	EXPECT_EQ(String(probe->call("tell")), "Probe");
	// What the script lacks still reaches the class.
	EXPECT_EQ(String(probe->call("get_class")), "Probe");
	EXPECT_TRUE(probe->has_method("tell"));
	probe->notification(42, true);
	// No "native set speed" appears, so the write stopped at the script instance. The call to
	// get_class leaves no entry, and the native notification comes before the script's.
	EXPECT_EQ(script_log(), (std::vector<std::string>{ "set speed", "call add/1", "call tell/0", "native notification 42", "notification 42" }));

	// The same script again keeps the instance; another one replaces it.
	ScriptInstance *first = probe->get_script_instance();
	probe->set_script(script.get_ref_ptr());
	EXPECT_EQ(probe->get_script_instance(), first);
	probe->set_script(make_script().get_ref_ptr());
	// Replacing the script destroyed the old instance, which brings the first script's live count
	// back to 0.
	EXPECT_EQ(script->instances, 0);
	probe->set_script(RefPtr());
	EXPECT_EQ(probe->get_script_instance(), nullptr);
	EXPECT_EQ(take_errors(), "");
}

// The class Probe has no on_changed, so both the connection and the delivery have to find the
// method through the listener's script.
TEST_F(ObjectScriptTest, SetScriptEmitsScriptChangedToAScriptMethod) {
	Ref<Probe> listener;
	listener.instance();
	Ref<TestScript> listener_script = make_script();
	listener_script->methods["on_changed"] = [](Object *, const Variant **, int) -> Variant { return Variant(); };
	listener->set_script(listener_script.get_ref_ptr());
	Ref<Probe> probe;
	probe.instance();
	ASSERT_EQ(probe->connect("script_changed", listener.ptr(), "on_changed"), OK);
	// Attaching the listener's own script has already logged an instance_create, which must not be
	// mixed up with the one expected below.
	script_log().clear();
	probe->set_script(make_script().get_ref_ptr());
	// The new instance is created before the signal goes out, and the signal carries no arguments.
	EXPECT_EQ(script_log(), (std::vector<std::string>{ "instance_create Probe", "call on_changed/0" }));
}

TEST_F(ObjectScriptTest, ScriptSignals) {
	Ref<Probe> probe, target;
	probe.instance();
	target.instance();
	probe->set_script(make_script().get_ref_ptr());

	// Declared by the script: unconnected is simply false, and it connects.
	EXPECT_FALSE(probe->is_connected("hit", target.ptr(), "add"));
	EXPECT_EQ(take_errors(), "");
	// Probe declares no signal "hit" itself; the connection is accepted because the attached
	// script declares it.
	ASSERT_EQ(probe->connect("hit", target.ptr(), "add"), OK);
	EXPECT_TRUE(probe->is_connected("hit", target.ptr(), "add"));
	EXPECT_EQ(probe->emit_signal("hit", 1), OK);

	// Neither the class nor the script declares "miss", so connecting to it is an error, unlike
	// the plain false given for a declared but unconnected signal.
	EXPECT_EQ(probe->connect("miss", target.ptr(), "add"), ERR_INVALID_PARAMETER);
	EXPECT_NE(take_errors().find("Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos);

	Vector<MethodInfo> signals;
	probe->get_signal_list(&signals);
	bool listed = false;
	for (const MethodInfo &info : signals) {
		listed = listed || info.name == "hit";
	}
	EXPECT_TRUE(listed);
}

TEST_F(ObjectScriptTest, AScriptThatCannotInstanceGetsItsPlaceholderOrNothing) {
	Ref<Probe> probe;
	probe.instance();
	Ref<TestScript> script = make_script();
	script->instanceable = false;
	probe->set_script(script.get_ref_ptr());
	// With placeholders off as well, there is no instance at all, yet the object still remembers
	// its script.
	EXPECT_EQ(probe->get_script_instance(), nullptr);
	EXPECT_EQ(probe->get_script(), script.get_ref_ptr());

	// The script is detached first because setting the one already in place keeps the current
	// state, and the changed flag would have no effect.
	probe->set_script(RefPtr());
	script->makes_placeholders = true;
	probe->set_script(script.get_ref_ptr());
	ScriptInstance *placeholder = probe->get_script_instance();
	ASSERT_NE(placeholder, nullptr);
	EXPECT_TRUE(placeholder->is_placeholder());
	// Calls and notifications pass the placeholder by; properties do not.
	script_log().clear();
	// The result 101 is 1 + 100, so the native method ran.
	EXPECT_EQ(int(probe->call("add", 1)), 101);
	probe->notification(7);
	EXPECT_EQ(script_log(), (std::vector<std::string>{ "native notification 7" }));
	probe->set("speed", 9);
	EXPECT_EQ(int(probe->get("speed")), 9);
	// The placeholder holds the 9, which differs from the default of 1, and the native field keeps
	// its initial 0.
	EXPECT_EQ(probe->get_speed(), 0);
	probe->set_script(RefPtr());
	EXPECT_EQ(script_log().back(), "placeholder erased");
	// Placeholders are included in this count, so 0 confirms that removing the script released
	// this one.
	EXPECT_EQ(script->instances, 0);
}

TEST_F(ObjectScriptTest, APlaceholderOfABrokenScriptKeepsUnknownProperties) {
	Ref<Probe> probe;
	probe.instance();
	Ref<TestScript> script = make_script();
	script->instanceable = false;
	script->makes_placeholders = true;
	script->placeholder_build_failed = true;
	probe->set_script(script.get_ref_ptr());
	bool valid = true;
	// Neither Probe nor the script has a property "colour", so the write ends in the placeholder's
	// fallback. That stores "red" and sets valid to false, while the later read finds the value
	// and sets valid to true.
	probe->set("colour", "red", &valid);
	EXPECT_FALSE(valid) << "the fallback keeps the value but reports the write invalid";
	EXPECT_EQ(String(probe->get("colour", &valid)), "red");
	EXPECT_TRUE(valid);
	probe->get("shade", &valid);
	EXPECT_FALSE(valid);
}

// TestScript binds nothing of its own, so these calls by name go through what its base classes
// bind.
TEST_F(ObjectScriptTest, ScriptMethodsAreBoundForScripts) {
	Ref<TestScript> script = make_script();
	script->base_type = "Probe";
	Ref<Probe> probe;
	probe.instance();
	probe->set_script(script.get_ref_ptr());
	EXPECT_EQ(bool(script->call("can_instance")), true);
	EXPECT_EQ(bool(script->call("instance_has", probe.ptr())), true);
	EXPECT_EQ(bool(script->call("has_script_signal", "hit")), true);
	EXPECT_EQ(StringName(script->call("get_instance_base_type")), StringName("Probe"));
	EXPECT_EQ(int(script->call("reload")), int(OK));
	EXPECT_EQ(take_errors(), "");

	bool listed = false;
	Vector<PropertyInfo> properties;
	script->get_property_list(&properties);
	for (const PropertyInfo &info : properties) {
		if (info.name == "source_code") {
			listed = true;
			EXPECT_EQ(info.usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
		}
		EXPECT_NE(info.name, "script") << "a script has no script property";
	}
	EXPECT_TRUE(listed);
}

TEST_F(ObjectScriptTest, SetScriptAndInstanceChecks) {
	Ref<TestScript> script = make_script();
	Object *obj = memnew(Object);
	// This instance is created but not attached, so the test owns it until the delete near the
	// end.
	ScriptInstance *refused = script->instance_create(obj);
	obj->set_script_and_instance(RefPtr(), refused);
	EXPECT_NE(take_errors().find("Condition ' p_script.is_null() ' is true."), std::string::npos);
	obj->set_script_and_instance(script.get_ref_ptr(), nullptr);
	EXPECT_NE(take_errors().find("Condition ' !p_instance ' is true."), std::string::npos);
	// Both half-empty requests were turned down and left the object without an instance.
	EXPECT_EQ(obj->get_script_instance(), nullptr);

	ScriptInstance *instance = script->instance_create(obj);
	obj->set_script_and_instance(script.get_ref_ptr(), instance);
	EXPECT_EQ(obj->get_script_instance(), instance);
	EXPECT_EQ(take_errors(), "");
	// The object already has a script and an instance, so even a complete pair is refused and the
	// present instance stays.
	obj->set_script_and_instance(script.get_ref_ptr(), refused);
	EXPECT_NE(take_errors().find("Condition ' script_instance != __null || !script.is_null() ' is true."), std::string::npos);
	EXPECT_EQ(obj->get_script_instance(), instance);
	// No call took this instance over, so it is freed by hand. The attached one goes with the
	// object, and the two together bring the count to 0.
	delete refused;
	memdelete(obj);
	EXPECT_EQ(script->instances, 0);
}

TEST_F(ObjectScriptTest, LanguageBindings) {
	Object *obj = memnew(Object);
	void *binding = obj->get_script_instance_binding(0);
	ASSERT_NE(binding, nullptr);
	// The second request returns the pointer made by the first, and the log at the end accordingly
	// shows a single allocation.
	EXPECT_EQ(obj->get_script_instance_binding(0), binding);
	// Valid indices run from 0 to 7, so the maximum itself is the first one out of range.
	EXPECT_EQ(obj->get_script_instance_binding(Object::MAX_SCRIPT_INSTANCE_BINDINGS), nullptr);
	EXPECT_NE(take_errors().find("Index p_script_instance_binding=8 out of size (MAX_SCRIPT_INSTANCE_BINDINGS=8)"), std::string::npos);
	// Index 1 is within the slot range, but only the fixture's language is registered, so the
	// language lookup is what fails.
	EXPECT_EQ(obj->get_script_instance_binding(1), nullptr) << "no language at index 1";
	EXPECT_NE(take_errors().find("Index p_idx=1 out of size (_language_count=1)"), std::string::npos);
	memdelete(obj);
	// Destroying the object hands the binding data back to the language; the 7 is the value
	// allocated for it.
	EXPECT_EQ(script_log(), (std::vector<std::string>{ "alloc binding Object", "free binding 7" }));
}

TEST_F(ObjectScriptTest, ABindingMayKeepAReferenceAlive) {
	Probe *probe = memnew(Probe);
	// No Ref holds this object, so its first reference is taken by hand.
	ASSERT_TRUE(probe->init_ref());
	// The binding has to exist before the count drops, since it is through the binding that the
	// language gets a say.
	probe->get_script_instance_binding(0);
	language.keep_bound_alive = true;
	EXPECT_FALSE(probe->unreference()) << "the binding keeps it";
	language.keep_bound_alive = false;
	// The refused unreference left the object alive with no owner, so the test destroys it.
	memdelete(probe);
}

} // namespace
