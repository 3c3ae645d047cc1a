// The loader: the cache, the three remapping layers, import redirection,
// interactive loading, cyclic loads, paths that leave the project, and the
// loader registry.

#include "resources_test_util.h"

#include "core/io/resource_importer.h"

namespace {

// A resource file holding value p_value.
std::string tres(int p_value) {
	// The value is the one property written, so a test can tell from the number alone which file a
	// load really read.
	return "[ox_resource type=\"TestResource\" format=2]\n\n[resource]\nvalue = " + std::to_string(p_value) + "\n";
}

// A null resource gives -1, a value no file in these tests holds, so a failed load shows up as a
// plain mismatch instead of a null dereference.
int value_of(const Ref<TestResource> &p_res) {
	return p_res.is_valid() ? p_res->get_value() : -1;
}

using LoaderTest = ResourcesTest;

TEST_F(LoaderTest, CacheReturnsTheLiveObjectAndForgetsItWhenDropped) {
	write("a.tres", tres(1));
	Ref<TestResource> first = load("a.tres");
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(str(first->get_path()), "res://a.tres");
	// Verbose output is on for this one load because the "(cached)" line is looked for in the
	// captured output afterwards.
	os.set_stdout_verbose(true);
	EXPECT_EQ(load("res://a.tres"), first);
	os.set_stdout_verbose(false);
	EXPECT_NE(capture->out.find("Loading resource: res://a.tres (cached)\n"), std::string::npos) << capture->out;
	EXPECT_TRUE(ResourceCache::has("res://a.tres"));
	EXPECT_TRUE(ResourceLoader::exists("a.tres"));
	EXPECT_FALSE(ResourceLoader::exists("res://b.tres"));

	Error err = FAILED;
	// Passing true bypasses the cache in both directions: a second object is built, and the cache
	// entry still points to the first one.
	Ref<TestResource> fresh = load("res://a.tres", &err, true);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(fresh.is_valid());
	EXPECT_NE(fresh, first);
	EXPECT_EQ(ResourceCache::get("res://a.tres"), Ref<Resource>(first));

	// The id has to be read before the reference is dropped. Ids are compared rather than pointers
	// because a new object may be given the address of the freed one.
	ObjectID old_id = first->get_instance_id();
	first.unref();
	EXPECT_FALSE(ResourceCache::has("res://a.tres"));
	// The new contents prove that the next load reads the file again, since a stale object would
	// still give 1.
	write("a.tres", tres(2));
	Ref<TestResource> again = load("res://a.tres");
	EXPECT_NE(again->get_instance_id(), old_id);
	EXPECT_EQ(again->get_value(), 2);
}

TEST_F(LoaderTest, MissingFileAndUnknownExtension) {
	Error err = OK;
	EXPECT_TRUE(load("res://none.tres", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	// This file exists, so the failure comes from its extension, which no loader claims; the error
	// code is the same as for a missing file.
	write("a.xyz", "data");
	EXPECT_TRUE(load("res://a.xyz", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_NE(take_errors().find("Method/Function Failed, returning: RES()"), std::string::npos);
}

TEST_F(LoaderTest, TranslationRemapChosenByLocale) {
	write("a.tres", tres(0));
	write("a_es.tres", tres(1));
	write("a_de.tres", tres(2));
	write("a_x.tres", tres(3));
	Dictionary remaps;
	PoolStringArray entries;
	// Entries have the form path:locale. The two for a_x.tres carry no usable locale, so value 3
	// must never turn up below, while the blanks around "de" in the last entry are tolerated.
	entries.push_back("res://a_x.tres");
	entries.push_back("res://a_x.tres: ");
	entries.push_back("res://a_es.tres:es_AR");
	entries.push_back("res://a_de.tres: de ");
	remaps["res://a.tres"] = entries;
	settings->set_setting("locale/translation_remaps", remaps);
	ResourceLoader::load_translation_remaps();

	struct Case {
		const char *locale; // current locale
		int value; // the file that must be read
	};
	// "es" has no entry of its own and is served by the es_AR one, giving 1. "fr" matches nothing
	// and falls back to a.tres itself, giving 0.
	const Case cases[] = { { "de", 2 }, { "es", 1 }, { "es_AR", 1 }, { "fr", 0 } };
	for (const Case &c : cases) {
		translation->set_locale(c.locale);
		Ref<TestResource> res = load("res://a.tres", nullptr, true);
		EXPECT_EQ(value_of(res), c.value) << c.locale;
		ASSERT_TRUE(res.is_valid());
		// The flag is expected for "fr" too: it marks a path that has translation entries, not one
		// whose file was replaced.
		EXPECT_TRUE(res->is_translation_remapped()) << c.locale;
	}

	// Changing the locale reloads what was loaded through the remap.
	translation->set_locale("de");
	Ref<TestResource> cached = load("res://a.tres");
	EXPECT_EQ(cached->get_value(), 2);
	EXPECT_EQ(str(cached->get_path()), "res://a.tres");
	translation->set_locale("es");
	// No load is called between the two checks, so the object already held must have been refilled
	// in place, from 2 to 1.
	EXPECT_EQ(cached->get_value(), 1);
}

TEST_F(LoaderTest, PathRemapsComeInPairs) {
	write("a.tres", tres(0));
	write("b.tres", tres(5));
	PoolStringArray pairs;
	pairs.push_back("res://a.tres");
	pairs.push_back("res://b.tres");
	settings->set_setting("path_remap/remapped_paths", pairs);
	ResourceLoader::load_path_remaps();
	EXPECT_EQ(str(ResourceLoader::path_remap("res://a.tres")), "res://b.tres");
	Ref<TestResource> res = load("res://a.tres");
	EXPECT_EQ(value_of(res), 5);
	// The contents come from b.tres, but the resource keeps the path it was asked for, so the
	// cache and later references go by the original name.
	EXPECT_EQ(str(res->get_path()), "res://a.tres");

	// The earlier mapping is dropped first, so the final check sees just what the odd list brings.
	// With three strings rc & 1 is 1, the list is refused, and a.tres maps to itself.
	ResourceLoader::clear_path_remaps();
	pairs.push_back("res://c.tres");
	settings->set_setting("path_remap/remapped_paths", pairs);
	ResourceLoader::load_path_remaps();
	EXPECT_NE(take_errors().find("Condition ' rc & 1 ' is true."), std::string::npos);
	EXPECT_EQ(str(ResourceLoader::path_remap("res://a.tres")), "res://a.tres");
}

TEST_F(LoaderTest, RemapFiles) {
	write("s.tres", tres(0));
	write("s2.tres", tres(7));
	// s.tres exists with value 0, so getting 7 shows that the remap file takes precedence over the
	// file it sits beside.
	write("s.tres.remap", "[remap]\n\npath=\"res://s2.tres\"\n");
	EXPECT_EQ(value_of(load("res://s.tres")), 7);

	// A configured path remap wins, and the remap file is not read.
	write("t.tres", tres(9));
	PoolStringArray pairs;
	pairs.push_back("res://s.tres");
	pairs.push_back("res://t.tres");
	settings->set_setting("path_remap/remapped_paths", pairs);
	ResourceLoader::load_path_remaps();
	EXPECT_EQ(str(ResourceLoader::path_remap("res://s.tres")), "res://t.tres");

	// The quote is never closed, so parsing fails, the error names the remap file, and the path
	// comes back unchanged.
	write("u.tres.remap", "[remap]\npath=\"res://x\n");
	EXPECT_EQ(str(ResourceLoader::path_remap("res://u.tres")), "res://u.tres");
	EXPECT_NE(take_errors().find("Parse error: res://u.tres.remap:"), std::string::npos);

	// An assignment outside the "remap" section ends the reading.
	write("v.tres.remap", "[other]\npath=\"res://s2.tres\"\n");
	EXPECT_EQ(str(ResourceLoader::path_remap("res://v.tres")), "res://v.tres");
}

TEST_F(LoaderTest, ImportFilesWithFeatureTaggedPaths) {
	write("imported/plain.tres", tres(1));
	write("imported/tagged.tres", tres(2));
	write("pic.png", "not read");
	// Tagged paths are tried in file order. The unknown feature is skipped, path.64 is taken, and
	// path.pc after it doesn't replace it. The test therefore needs a platform that has the
	// feature "64".
	write("pic.png.import", "[remap]\n\nimporter=\"test\"\ntype=\"TestResource\"\npath.no_such_feature=\"res://imported/none.tres\"\npath.64=\"res://imported/tagged.tres\"\npath.pc=\"res://imported/none.tres\"\n\n[deps]\nsource_file=\"res://pic.png\"\n");
	Ref<TestResource> res = load("res://pic.png");
	EXPECT_EQ(value_of(res), 2);
	EXPECT_EQ(str(res->get_path()), "res://pic.png");
	EXPECT_EQ(str(ResourceLoader::get_resource_type("res://pic.png")), "TestResource");
	EXPECT_EQ(str(ResourceLoader::import_remap("res://pic.png")), "res://imported/tagged.tres");

	// The untagged path serves when no tagged one matches. valid=false is reported by
	// is_import_valid but doesn't stop the load, and pic2.png itself need not exist.
	write("pic2.png.import", "[remap]\ntype=\"TestResource\"\npath.no_such_feature=\"res://imported/none.tres\"\npath=\"res://imported/plain.tres\"\nvalid=false\n");
	EXPECT_EQ(value_of(load("res://pic2.png")), 1);
	EXPECT_FALSE(ResourceLoader::is_import_valid("res://pic2.png"));
	EXPECT_TRUE(ResourceLoader::is_import_valid("res://pic.png"));

	Error err = OK;
	// A path without a type is not enough to load an import.
	write("pic3.png.import", "[remap]\npath=\"res://imported/plain.tres\"\n");
	EXPECT_TRUE(load("res://pic3.png", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);

	write("pic4.png.import", "[remap]\npath=\"res://x\"\ntype=\n");
	EXPECT_TRUE(load("res://pic4.png", &err).is_null());
	EXPECT_NE(take_errors().find("ResourceFormatImporter::load - res://pic4.png.import:"), std::string::npos);

	// The base path joins the file name with the MD5 of the full source path, so files of the same
	// name in different folders get different import targets.
	EXPECT_EQ(str(ResourceFormatImporter::get_singleton()->get_import_base_path("res://pic.png")), "res://.import/pic.png-" + str(String("res://pic.png").md5_text()));
}

TEST_F(LoaderTest, TargetsOutsideTheProjectAreRefused) {
	TempDir outside;
	// The outside file is real and loadable, so a load that got through would give 66 instead of
	// failing for want of a file.
	write_file(outside.path / "evil.tres", tres(66));
	std::string abs = (outside.path / "evil.tres").string();
	write("a.tres", tres(1));
	write("a.tres.remap", "[remap]\npath=\"" + abs + "\"\n");
	write("b.tres", tres(2));
	write("b.tres.remap", "[remap]\npath=\"res://../../b2.tres\"\n");
	write("c.png.import", "[remap]\ntype=\"TestResource\"\npath=\"" + abs + "\"\n");
	write("d.tres", "[ox_resource type=\"TestResource\" format=2]\n[ext_resource path=\"" + abs + "\" type=\"TestResource\" id=1]\n[resource]\nchild = ExtResource( 1 )\n");
	write("e.tres", "[ox_resource type=\"TestResource\" format=2]\n[ext_resource path=\"../../../x.tres\" type=\"TestResource\" id=1]\n[resource]\n");
	write("f.tres", "[ox_resource type=\"TestResource\" format=2]\n[resource]\nchild = Resource( \"" + abs + "\" )\n");

	// A refused remap falls back to the requested file, hence 1 and 2 here. The import below has
	// no such fallback and fails as corrupt.
	EXPECT_EQ(value_of(load("res://a.tres")), 1);
	EXPECT_EQ(value_of(load("res://b.tres")), 2);
	EXPECT_NE(take_errors().find("Remap target outside the project refused: res://../../b2.tres"), std::string::npos);
	Error err = OK;
	EXPECT_TRUE(load("res://c.png", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	EXPECT_TRUE(load("res://d.tres", &err).is_null());
	EXPECT_NE(take_errors().find("[ext_resource] path outside the project: " + abs), std::string::npos);
	EXPECT_TRUE(load("res://e.tres", &err).is_null());
	EXPECT_TRUE(load("res://f.tres", &err).is_null());
	EXPECT_NE(take_errors().find("Can't load resource at path: '" + abs + "'."), std::string::npos);
	EXPECT_FALSE(ResourceLoader::is_contained_path("user://a/../../b", true));
	EXPECT_TRUE(ResourceLoader::is_contained_path("user://a/../b", true));
	EXPECT_FALSE(ResourceLoader::is_contained_path("user://a", false));
}

TEST_F(LoaderTest, CyclicLoadsFail) {
	const std::string head = "[ox_resource type=\"TestResource\" format=2]\n";
	write("a.tres", head + "[ext_resource path=\"res://b.tres\" type=\"TestResource\" id=1]\n[resource]\nchild = ExtResource( 1 )\n");
	// The link back is written as a relative path, so the cycle is found only if paths are
	// resolved before they are compared.
	write("b.tres", head + "[ext_resource path=\"a.tres\" type=\"TestResource\" id=1]\n[resource]\nchild = ExtResource( 1 )\n");
	write("self.tres", head + "[resource]\nchild = Resource( \"res://self.tres\" )\n");
	write("loop.png", "");
	// The import names its own source as the target, a loop made by redirection alone, without any
	// reference inside a resource.
	write("loop.png.import", "[remap]\ntype=\"TestResource\"\npath=\"res://loop.png\"\n");
	const char *paths[] = { "res://a.tres", "res://self.tres", "res://loop.png" };
	for (const char *path : paths) {
		Error err = OK;
		EXPECT_TRUE(load(path, &err).is_null()) << path;
		EXPECT_EQ(err, ERR_CYCLIC_LINK) << path;
		EXPECT_NE(take_errors().find("Cyclic resource load: "), std::string::npos) << path;
	}
}

TEST_F(LoaderTest, InteractiveLoadingStepByStep) {
	write("dep.tres", tres(3));
	write("multi.tres", "[ox_resource type=\"TestResource\" load_steps=4 format=2]\n\n"
	                    "[ext_resource path=\"res://dep.tres\" type=\"TestResource\" id=1]\n\n"
	                    "[sub_resource type=\"TestResource\" id=1]\nvalue = 10\n\n"
	                    "[sub_resource type=\"TestResource\" id=2]\nchild = SubResource( 1 )\n\n"
	                    "[resource]\nchild = SubResource( 2 )\nunshared = ExtResource( 1 )\n");
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://multi.tres");
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->get_stage_count(), 4);
	// The four stages are one external resource, two sub-resources and the main one. The first
	// three polls return OK; the fourth finishes the load and reports ERR_FILE_EOF, which here
	// means done, not failed.
	for (int stage = 0; stage < 3; stage++) {
		EXPECT_EQ(ril->get_stage(), stage);
		EXPECT_EQ(ril->poll(), OK);
	}
	EXPECT_TRUE(ril->get_resource().is_null());
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 4);
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	Ref<TestResource> res = ril->get_resource();
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(str(res->get_path()), "res://multi.tres");
	Ref<TestResource> middle = res->get_child();
	ASSERT_TRUE(middle.is_valid());
	// A sub-resource's path is the file's path, "::" and its id.
	EXPECT_EQ(str(middle->get_path()), "res://multi.tres::2");
	EXPECT_EQ(value_of(middle->get_child()), 10);
	EXPECT_EQ(value_of(res->get_unshared()), 3);

	// A cached resource comes back at once.
	Ref<ResourceInteractiveLoader> cached = ResourceLoader::load_interactive("res://multi.tres");
	// res still holds the resource, so it is in the cache and the loader has a single stage that
	// ends on the first poll.
	ASSERT_TRUE(cached.is_valid());
	EXPECT_EQ(cached->poll(), ERR_FILE_EOF);
	EXPECT_EQ(cached->get_stage_count(), 1);
	EXPECT_EQ(cached->get_resource(), Ref<Resource>(res));
}

// Recognises ".tres" and counts its loads; answers nothing.
class CountingLoader : public ResourceFormatLoader {
public:
	int loads = 0; // load calls seen

	// Returning null with an error makes the registry go on to the next loader that recognises the
	// extension.
	Ref<Resource> load(const String &, const String &, Error *r_error) override {
		loads++;
		*r_error = ERR_FILE_CORRUPT;
		return RES();
	}
	void get_recognized_extensions(Vector<String> *p_extensions) const override { p_extensions->push_back("tres"); }
};

TEST_F(LoaderTest, RegistryOrderAndLimit) {
	write("a.tres", tres(4));
	Ref<CountingLoader> front = memnew(CountingLoader);
	Ref<CountingLoader> back = memnew(CountingLoader);
	ResourceLoader::add_resource_format_loader(front, true);
	ResourceLoader::add_resource_format_loader(back);
	Error err = OK;
	// front is asked first and fails, the text loader then answers with 4, and back is never
	// reached. The error left by front doesn't spoil the result.
	EXPECT_EQ(value_of(load("res://a.tres", &err)), 4);
	EXPECT_EQ(front->loads, 1);
	EXPECT_EQ(back->loads, 0);
	ResourceLoader::remove_resource_format_loader(front);
	// The second removal finds nothing: the search runs up to loader_count and logs the error.
	ResourceLoader::remove_resource_format_loader(front);
	EXPECT_NE(take_errors().find("Condition ' i >= loader_count ' is true."), std::string::npos);

	std::vector<Ref<ResourceFormatLoader>> added;
	std::string errors;
	// The loop ends on the first refused registration. That loader is pushed before the errors are
	// read, so added ends up one longer than what was registered: 3 + 61 fill 64 places and the
	// 62nd is refused.
	while (errors.empty()) {
		Ref<ResourceFormatLoader> l = memnew(CountingLoader);
		ResourceLoader::add_resource_format_loader(l);
		added.push_back(l);
		errors = take_errors();
		// This bound keeps the loop from running forever should the limit not be enforced.
		ASSERT_LT(added.size(), 70u);
	}
	EXPECT_NE(errors.find("Condition ' loader_count >= MAX_LOADERS ' is true."), std::string::npos);
	// Three loaders were there: the importer, the text loader and back.
	EXPECT_EQ(added.size(), 62u);
	ResourceLoader::add_resource_format_loader(Ref<ResourceFormatLoader>());
	EXPECT_NE(take_errors().find("Condition ' p_format_loader.is_null() ' is true."), std::string::npos);
	// The last loader was never registered, and removing it would log an error and break the final
	// check for no errors.
	added.pop_back();
	for (const Ref<ResourceFormatLoader> &l : added) {
		ResourceLoader::remove_resource_format_loader(l);
	}
	ResourceLoader::remove_resource_format_loader(back);
	EXPECT_EQ(take_errors(), "");
}

} // namespace
