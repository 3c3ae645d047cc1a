// The resource tests need the name table, the class registry with the
// core types, the text format and the test resource class for the whole
// run.

#include "resources_test_util.h"

#include "core/class_db.h"
#include "core/register_core_types.h"

// The class is described to ClassDB here, and a global test environment then brings up the engine
// core once, ahead of every fixture. Methods are bound before the properties, which refer to their
// setters and getters by name. The text format tests rely on these properties, since they are what
// a saved file lists.
void TestResource::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_value", "value"), &TestResource::set_value);
	ClassDB::bind_method(D_METHOD("get_value"), &TestResource::get_value);
	ClassDB::bind_method(D_METHOD("set_label", "label"), &TestResource::set_label);
	ClassDB::bind_method(D_METHOD("get_label"), &TestResource::get_label);
	ClassDB::bind_method(D_METHOD("set_child", "child"), &TestResource::set_child);
	ClassDB::bind_method(D_METHOD("get_child"), &TestResource::get_child);
	ClassDB::bind_method(D_METHOD("set_items", "items"), &TestResource::set_items);
	ClassDB::bind_method(D_METHOD("get_items"), &TestResource::get_items);
	ClassDB::bind_method(D_METHOD("set_unshared", "res"), &TestResource::set_unshared);
	ClassDB::bind_method(D_METHOD("get_unshared"), &TestResource::get_unshared);
	ADD_PROPERTY(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "child", PROPERTY_HINT_RESOURCE_TYPE, "Resource"), "set_child", "get_child");
	ADD_PROPERTY(PropertyInfo(Variant::ARRAY, "items"), "set_items", "get_items");
	// PROPERTY_USAGE_DEFAULT is kept next to the extra flag, so the property is still saved like
	// the others and differs only when duplicated.
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "unshared", PROPERTY_HINT_RESOURCE_TYPE, "Resource", PROPERTY_USAGE_DEFAULT | Resource::USAGE_DO_NOT_SHARE_ON_DUPLICATE), "set_unshared", "get_unshared");
}

namespace {
class ResourcesEnvironment : public testing::Environment {
public:
	void SetUp() override {
		// The name table comes first because the registrations below create names in it.
		StringName::setup();
		register_variant_methods();
		ClassDB::init();
		register_core_types();
		ClassDB::register_class<TestResource>();
		register_text_resource_format();
	}
	void TearDown() override {
		// Undone in reverse, with the name table last, since the earlier steps still use names.
		unregister_text_resource_format();
		unregister_core_types();
		unregister_variant_methods();
		StringName::cleanup();
	}
};
// The initializer runs before main(), so the environment is known when the tests start. GoogleTest
// takes ownership and deletes it.
const testing::Environment *const resources_environment = testing::AddGlobalTestEnvironment(new ResourcesEnvironment);
} // namespace
