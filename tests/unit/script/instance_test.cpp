// The placeholder instance's value rules and the defaults every instance
// inherits from ScriptInstance.

#include "script_test_util.h"

namespace {

using InstanceTest = ScriptTest;

// The default of "speed" starts at 1 in make_script. The test moves that default between writes,
// because only then can a stored value be told apart from a default that happens to be equal.
TEST_F(InstanceTest, PlaceholderKeepsOnlyValuesThatDifferFromTheDefaults) {
	Ref<TestScript> script = make_script();
	Object *owner = memnew(Object);
	PlaceHolderScriptInstance placeholder(&language, script, owner);
	Variant value;

	// Unknown names are refused; a default is answered without storing it.
	EXPECT_FALSE(placeholder.set("unknown", 3));
	EXPECT_FALSE(placeholder.get("unknown", value));
	EXPECT_TRUE(placeholder.set("speed", 1));
	ASSERT_TRUE(placeholder.get("speed", value));
	EXPECT_EQ(int(value), 1);
	EXPECT_TRUE(placeholder.set("speed", 4));
	// The stored value is 4 and the default is now 2, so the read shows which of them wins.
	script->defaults["speed"] = 2;
	ASSERT_TRUE(placeholder.get("speed", value));
	EXPECT_EQ(int(value), 4) << "a stored value wins over the default";
	// Back at the default, the stored value goes, and the default shows.
	EXPECT_TRUE(placeholder.set("speed", 2));
	// Had the write of 2 been stored, the next read would give 2. It gives 3, so the placeholder
	// is following the script's default again.
	script->defaults["speed"] = 3;
	ASSERT_TRUE(placeholder.get("speed", value));
	EXPECT_EQ(int(value), 3);

	Variant::CallError error;
	placeholder.call("add", nullptr, 0, error);
	// A placeholder reports the script's methods through has_method but runs none of them.
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_TRUE(placeholder.has_method("add"));
	EXPECT_EQ(placeholder.get_rpc_mode("add"), ScriptInstance::RPC_MODE_DISABLED);
	bool valid = true;
	placeholder.property_set_fallback("speed", 8, &valid);
	EXPECT_FALSE(valid);
	ASSERT_TRUE(placeholder.get("speed", value));
	EXPECT_EQ(int(value), 3) << "the fallback stores nothing while the build is fine";
	memdelete(owner);
}

TEST_F(InstanceTest, PlaceholderOfAFailedBuildKeepsWhateverIsSet) {
	Ref<TestScript> script = make_script();
	PlaceHolderScriptInstance placeholder(&language, script, nullptr);
	// The flag is set on the placeholder alone. The script still has its default for "speed" and
	// its method "add", so the refusals below come from the flag.
	placeholder.set_build_failed(true);
	Variant value;
	EXPECT_FALSE(placeholder.set("speed", 4));
	EXPECT_FALSE(placeholder.get("speed", value)) << "no defaults once the build failed";
	EXPECT_FALSE(placeholder.has_method("add"));

	bool valid = true;
	placeholder.property_set_fallback("colour", "red", &valid);
	EXPECT_FALSE(valid);
	// A second write under the same name replaces the first, which is why the property list
	// further down has a single entry.
	placeholder.property_set_fallback("colour", "blue", &valid);
	EXPECT_EQ(String(placeholder.property_get_fallback("colour", &valid)), "blue");
	EXPECT_TRUE(valid);
	placeholder.property_get_fallback("speed", &valid);
	EXPECT_FALSE(valid);

	Vector<PropertyInfo> list;
	placeholder.get_property_list(&list);
	ASSERT_EQ(list.size(), 1);
	EXPECT_EQ(list[0].name, "colour");
	// The type is taken from the stored value, here the text "blue".
	EXPECT_EQ(list[0].type, Variant::STRING);
	EXPECT_EQ(list[0].usage, uint32_t(PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_SCRIPT_VARIABLE));
	EXPECT_EQ(placeholder.get_property_type("colour"), Variant::STRING);
}

// An instance that only implements what ScriptInstance leaves abstract.
class BareInstance : public ScriptInstance {
public:
	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &p_name, Variant &r_ret) const override {
		// The result is filled in even for "missing", so a caller has to check the returned bool
		// and not the value.
		r_ret = String(p_name) + "!";
		return p_name != StringName("missing");
	}
	void get_property_list(Vector<PropertyInfo> *p_properties) const override {
		p_properties->push_back(PropertyInfo(Variant::STRING, "stored", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_properties->push_back(PropertyInfo(Variant::STRING, "shown", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_properties->push_back(PropertyInfo(Variant::STRING, "missing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT));
	}
	bool has_method(const StringName &) const override { return true; }
	Variant call(const StringName &p_method, const Variant **, int p_argcount, Variant::CallError &r_error) override {
		script_log().push_back(u8(p_method) + "/" + std::to_string(p_argcount));
		r_error.error = Variant::CallError::CALL_OK;
		return p_argcount;
	}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

TEST_F(InstanceTest, DefaultsOfTheInterface) {
	BareInstance bare;
	// The call override in BareInstance hides the base overloads of that name, so the form taking
	// plain values is reached through a base reference.
	ScriptInstance &instance = bare;
	// Value forms count up to the first Nil.
	EXPECT_EQ(int(instance.call("f", 1, 2, Variant(), 4)), 2);
	instance.call_multilevel("g", 1);
	const Variant arg = 5;
	const Variant *args[] = { &arg };
	instance.call_multilevel_reversed("h", args, 1);
	EXPECT_EQ(script_log(), (std::vector<std::string>{ "f/2", "g/1", "h/1" }));

	Vector<std::pair<StringName, Variant>> state;
	instance.get_property_state(state);
	// "shown" lacks the storage flag and get returns false for "missing", which leaves only
	// "stored" in the state.
	ASSERT_EQ(state.size(), 1);
	EXPECT_EQ(state[0].first, StringName("stored"));
	EXPECT_EQ(String(state[0].second), "stored!");

	bool valid = true;
	EXPECT_EQ(instance.property_get_fallback("x", &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(instance.refcount_decremented());
	EXPECT_FALSE(instance.is_placeholder());
}

} // namespace
