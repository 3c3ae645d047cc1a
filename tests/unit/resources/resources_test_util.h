#pragma once

// What the resource tests share: a resource class with plain, resource,
// array and unshared properties, and a fixture with a headless OS, a
// project directory set up as res:// and a logger that keeps error text.

#include "core/bind/core_bind_resource.h"
#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/translation.h"
#include "scene/resources/resource_format_text.h"
#include "tests/unit/os/os_test_util.h"

#include <gtest/gtest.h>

// A resource with one property of each kind the formats treat apart.
class TestResource : public Resource {
	OXCLASS(TestResource, Resource);

	int value = 0; // "value"
	String label; // "label"
	Ref<Resource> child; // "child", shared on duplicate
	Array items; // "items"
	Ref<Resource> unshared; // "unshared", copied on duplicate

protected:
	static void _bind_methods();

public:
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	void set_child(const Ref<Resource> &p_child) { child = p_child; }
	Ref<Resource> get_child() const { return child; }
	void set_items(const Array &p_items) { items = p_items; }
	Array get_items() const { return items; }
	void set_unshared(const Ref<Resource> &p_res) { unshared = p_res; }
	Ref<Resource> get_unshared() const { return unshared; }
};

class ResourcesTest : public testing::Test {
protected:
	TempDir project; // res://
	TempDir data_home; // XDG_DATA_HOME
	ScopedEnv env{ "XDG_DATA_HOME", data_home.str().c_str() };
	OS_Server os; // the singleton while this lives
	CaptureLogger *capture = new CaptureLogger; // owned by the OS
	std::unique_ptr<ProjectSettings> settings; // res:// is the project directory
	TranslationServer *translation = nullptr; // the locale

	void SetUp() override {
		os.initialize_core();
		os.add_logger(capture);
		// The cache lock needs the platform, which the environment lacks.
		ResourceCache::setup();
		write("project.oxbow", "[application]\nconfig/name=\"resources\"\n");
		settings = std::make_unique<ProjectSettings>();
		ASSERT_EQ(settings->setup(String::utf8(project.str().c_str()), ""), OK);
		translation = memnew(TranslationServer);
		translation->set_locale("en");
	}
	void TearDown() override {
		ResourceLoader::clear_translation_remaps();
		ResourceLoader::clear_path_remaps();
		memdelete(translation);
		translation = nullptr;
		settings.reset();
		os.finalize_core();
	}

	// Writes p_text to res://p_rel, making folders as needed.
	void write(const std::string &p_rel, const std::string &p_text) {
		std::filesystem::path path = project.path / p_rel;
		std::filesystem::create_directories(path.parent_path());
		write_file(path, p_text);
	}
	std::string read(const std::string &p_rel) const { return read_file(project.path / p_rel); }
	bool exists(const std::string &p_rel) const { return std::filesystem::exists(project.path / p_rel); }

	// Error text logged since the last call.
	std::string take_errors() {
		std::string text = capture->err;
		capture->err.clear();
		return text;
	}

	Ref<TestResource> load(const String &p_path, Error *r_error = nullptr, bool p_no_cache = false) {
		return ResourceLoader::load(p_path, "", p_no_cache, r_error);
	}
};
