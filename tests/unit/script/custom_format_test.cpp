// Global script classes extending ResourceFormatLoader or ResourceFormatSaver
// become loaders and savers.

#include "script_test_util.h"

#include "core/io/resource_saver.h"

namespace {

// Checks that script classes published in the global class table can serve as resource loaders and
// savers. Each test builds a TestScript whose lambdas stand for the script methods, publishes it,
// and then has ResourceLoader or ResourceSaver collect the custom classes. The script's instance
// count and the logged error text show whether a class was accepted, and the add and remove calls
// are paired so that no custom format outlives its test.
class CustomFormatTest : public ScriptTest {
protected:
	// Publishes p_script at res://p_name.tsc and names it p_name with p_base
	// in the global class table.
	void publish(const char *p_name, const char *p_base, const Ref<TestScript> &p_script) {
		const String path = String("res://") + p_name + ".tsc";
		published_scripts()[path] = p_script;
		ScriptServer::add_global_class(p_name, p_base, "TestLang", path);
	}

	static Variant strings(const char *p_text) {
		PoolStringArray list;
		list.push_back(p_text);
		return list;
	}
};

TEST_F(CustomFormatTest, LoaderFromAGlobalClass) {
	Ref<TestScript> loader = make_script();
	loader->base_type = "ResourceFormatLoader";
	loader->methods["get_recognized_extensions"] = [](Object *, const Variant **, int) { return strings("foo"); };
	loader->methods["handles_type"] = [](Object *, const Variant **, int) -> Variant { return true; };
	loader->methods["load"] = [](Object *, const Variant **p_args, int) -> Variant {
		Ref<Resource> res;
		res.instance();
		res->set_name("made from " + String(*p_args[0]));
		// Returning the reference lets the Variant keep the resource alive after the local Ref
		// goes out of scope.
		return res.get_ref_ptr();
	};
	publish("FooLoader", "ResourceFormatLoader", loader);
	// Only a direct ResourceFormatLoader base counts.
	Ref<TestScript> other = make_script();
	// The script itself reports a valid loader base, so only the base "FooLoader" given to the
	// class table can be what excludes it.
	other->base_type = "ResourceFormatLoader";
	other->methods["get_recognized_extensions"] = [](Object *, const Variant **, int) { return strings("foo"); };
	publish("Indirect", "FooLoader", other);

	ResourceLoader::add_custom_loaders();
	EXPECT_EQ(take_errors(), "");
	EXPECT_EQ(loader->instances, 1);
	EXPECT_EQ(other->instances, 0);
	Ref<Resource> res = ResourceLoader::load("res://thing.foo");
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->get_name(), "made from res://thing.foo");

	ResourceLoader::remove_custom_loaders();
	EXPECT_EQ(loader->instances, 0);
	// A path not loaded before is used, so the resource still held in res cannot answer from a
	// cache.
	EXPECT_TRUE(ResourceLoader::load("res://other.foo").is_null());
	take_errors();
}

TEST_F(CustomFormatTest, SaverFromAGlobalClass) {
	Ref<TestScript> saver = make_script();
	saver->base_type = "ResourceFormatSaver";
	saver->methods["recognize"] = [](Object *, const Variant **, int) -> Variant { return true; };
	saver->methods["get_recognized_extensions"] = [](Object *, const Variant **, int) { return strings("bar"); };
	saver->methods["save"] = [](Object *, const Variant **p_args, int) -> Variant {
		script_log().push_back("saved to " + u8(*p_args[0]));
		return int(OK);
	};
	publish("BarSaver", "ResourceFormatSaver", saver);

	ResourceSaver::add_custom_savers();
	Ref<Resource> res;
	res.instance();
	EXPECT_EQ(ResourceSaver::save("res://out.bar", res), OK);
	EXPECT_EQ(script_log().back(), "saved to res://out.bar");
	ResourceSaver::remove_custom_savers();
	// The same call succeeded above, so the error shows that the custom saver is gone.
	EXPECT_EQ(ResourceSaver::save("res://out.bar", res), ERR_FILE_UNRECOGNIZED);
}

TEST_F(CustomFormatTest, AScriptOfTheWrongBaseIsRefused) {
	Ref<TestScript> script = make_script();
	// The class table claims ResourceFormatLoader while the script reports Resource. The mismatch
	// is caught before an instance is made, hence the count of 0 below.
	script->base_type = "Resource";
	publish("NotALoader", "ResourceFormatLoader", script);
	ResourceLoader::add_custom_loaders();
	EXPECT_NE(take_errors().find("Condition ' !valid_type ' is true. returned: false"), std::string::npos);
	EXPECT_EQ(script->instances, 0);
}

} // namespace
