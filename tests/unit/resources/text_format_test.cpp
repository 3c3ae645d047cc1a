// The text resource format: every load error of a broken file, save then
// load round trips, the written form, dependencies and their renaming.

#include "resources_test_util.h"

namespace {

using TextFormatTest = ResourcesTest;

const std::string HEAD = "[ox_resource type=\"TestResource\" format=2]\n\n";

TEST_F(TextFormatTest, EveryLoadErrorOfABrokenFile) {
	// This dependency exists, so the cases that leave out a field of its tag fail for that field
	// and not for a missing file.
	write("dep.tres", HEAD + "[resource]\n");
	struct Case {
		std::string text; // the file
		Error error; // the load's error
		std::string message; // expected after "res://bad.tres:<line> - Parse Error: "
		int line; // the reported line
	};
	const Case cases[] = {
		{ "", ERR_PARSE_ERROR, "Expected '['", 1 },
		{ "[ox_resource type=\"TestResource\" format=3]\n[resource]\n", ERR_FILE_UNRECOGNIZED, "Saved with newer format version", 1 },
		{ "[ox_resource format=2]\n[resource]\n", ERR_FILE_CORRUPT, "Missing 'type' field in 'ox_resource' tag", 1 },
		{ "[ox_thing format=2]\n", ERR_FILE_UNRECOGNIZED, "Unrecognized file type: ox_thing", 1 },
		{ HEAD, ERR_FILE_CORRUPT, "Unexpected end of file", 3 },
		{ HEAD + "[ext_resource type=\"TestResource\" id=1]\n", ERR_FILE_CORRUPT, "Missing 'path' in external resource tag", 3 },
		{ HEAD + "[ext_resource path=\"dep.tres\" id=1]\n", ERR_FILE_CORRUPT, "Missing 'type' in external resource tag", 3 },
		{ HEAD + "[ext_resource path=\"dep.tres\" type=\"TestResource\"]\n", ERR_FILE_CORRUPT, "Missing 'id' in external resource tag", 3 },
		{ HEAD + "[ext_resource path=\"gone.tres\" type=\"TestResource\" id=1]\n[resource]\n", ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: res://gone.tres", 3 },
		{ HEAD + "[sub_resource id=1]\n", ERR_FILE_CORRUPT, "Missing 'type' in external resource tag", 3 },
		{ HEAD + "[sub_resource type=\"TestResource\"]\n", ERR_FILE_CORRUPT, "Missing 'index' in external resource tag", 3 },
		{ HEAD + "[sub_resource type=\"NoSuchClass\" id=1]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type: NoSuchClass", 3 },
		{ HEAD + "[sub_resource type=\"ConfigFile\" id=1]\n", ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: ConfigFile", 3 },
		{ HEAD + "[sub_resource type=\"TestResource\" id=1]\nvalue = 1\n", ERR_FILE_CORRUPT, "Premature end of file while parsing [sub_resource]", 5 },
		{ HEAD + "[resource]\nchild = SubResource( 2 )\n[sub_resource type=\"TestResource\" id=2]\n", ERR_PARSE_ERROR, "Can't load cached sub-resource: res://bad.tres::2", 4 },
		{ HEAD + "[sub_resource type=\"TestResource\" id=1]\nchild = SubResource( 1 )\n", ERR_PARSE_ERROR, "Sub-resource refers to itself: res://bad.tres::1", 4 },
		{ HEAD + "[resource]\nchild = ExtResource( 4 )\n", ERR_PARSE_ERROR, "Can't load cached ext-resource #4", 4 },
		{ HEAD + "[resource]\nchild = ExtResource( \"a\" )\n", ERR_PARSE_ERROR, "Expected number (sub-resource index)", 4 },
		{ HEAD + "[sub_resource type=\"TestResource\" id=1]\n[resource]\nchild = SubResource( 1 ]\n", ERR_PARSE_ERROR, "Expected ')'", 5 },
		{ HEAD + "[resource]\nvalue = 1\n[resource]\n", ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file", 5 },
		{ HEAD + "[thing]\n", ERR_FILE_CORRUPT, "Unknown tag in file: thing", 3 },
		{ HEAD + "[node name=\"A\"]\n", ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!", 3 },
		{ "[ox_scene format=2]\n\n[resource]\n", ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!", 3 },
		{ "[ox_scene format=2]\n[node name=\"A\" instance_placeholder=\"res://p.tscn\"]\n", ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.", 2 },
		{ "[ox_scene format=2]\n[node name=\"A\"]\n[connection from=\".\" signal=\"s\" method=\"m\"]\n", ERR_FILE_CORRUPT, "missing 'to' field from connection tag", 3 },
		{ "[ox_scene format=2]\n[node name=\"A\"]\n[connection to=\".\" from=\".\" method=\"m\"]\n", ERR_FILE_CORRUPT, "missing 'signal' field from connection tag", 3 },
		{ "[ox_scene format=2]\n[node name=\"A\"]\n[editable]\n", ERR_FILE_CORRUPT, "missing 'path' field from connection tag", 3 },
	};
	for (const Case &c : cases) {
		// Each case overwrites the same file, so a failed load must leave nothing in the cache
		// that the next round could be given instead.
		write("bad.tres", c.text);
		Error err = OK;
		EXPECT_TRUE(load("res://bad.tres", &err).is_null()) << c.message;
		EXPECT_EQ(err, c.error) << c.message;
		std::string expected = "res://bad.tres:" + std::to_string(c.line) + " - Parse Error: " + c.message;
		// Taking the text in each round also clears it, so a message from an earlier case can't
		// satisfy a later one.
		std::string errors = take_errors();
		// The message is searched for, not compared whole, because a failed load logs other errors
		// as well.
		EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n"
		                                                    << errors;
		EXPECT_EQ(ResourceCache::get_cached_resource_count(), 0) << c.message;
	}
}

TEST_F(TextFormatTest, MissingDependencyGoesOnWhenNotAborting) {
	write("a.tres", HEAD + "[ext_resource path=\"gone.tres\" type=\"TestResource\" id=1]\n\n[resource]\nvalue = 4\nchild = ExtResource( 1 )\n");
	ResourceLoader::set_abort_on_missing_resources(false);
	Ref<TestResource> res = load("res://a.tres");
	// The setting is global, so it is put back before the first ASSERT, which could leave the test
	// early and pass the changed setting on to later tests.
	ResourceLoader::set_abort_on_missing_resources(true);
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->get_value(), 4);
	// The reference to the missing file reads as null and the rest of the file is still used.
	EXPECT_TRUE(res->get_child().is_null());
	EXPECT_NE(take_errors().find("Couldn't load external resource: res://gone.tres"), std::string::npos);
}

TEST_F(TextFormatTest, RelativeDependencyPathsFollowTheFile) {
	write("scenes/icon.tres", HEAD + "[resource]\nvalue = 8\n");
	write("scenes/a.tres", HEAD + "[ext_resource path=\"icon.tres\" type=\"TestResource\" id=1]\n\n[resource]\nchild = ExtResource( 1 )\n");
	Ref<TestResource> res = load("res://scenes/a.tres");
	ASSERT_TRUE(res.is_valid());
	Ref<TestResource> icon = res->get_child();
	ASSERT_TRUE(icon.is_valid());
	EXPECT_EQ(str(icon->get_path()), "res://scenes/icon.tres");

	Vector<String> deps;
	// The last argument asks for the type to be added after "::". The path comes back resolved,
	// though the file has it relative.
	ResourceLoader::get_dependencies("res://scenes/a.tres", &deps, true);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(str(deps[0]), "res://scenes/icon.tres::TestResource");
}

// A resource with two sub-resources (one used twice), an external one
// and values of several kinds.
Ref<TestResource> make_tree() {
	// The caller must have written ext.tres already, or ext is null and the tree lacks its
	// external part.
	Ref<TestResource> ext = ResourceLoader::load("res://ext.tres");
	Ref<TestResource> leaf = memnew(TestResource);
	leaf->set_value(3);
	// Quotes and a line break make the writer escape the string and the parser undo it.
	leaf->set_label("leaf \"quoted\"\nline");
	Ref<TestResource> mid = memnew(TestResource);
	mid->set_child(leaf);
	// ext is reached from here and from the root's items, as leaf is from mid's child and the
	// items. Each must be written once and come back as one object.
	mid->set_unshared(ext);
	Ref<TestResource> root = memnew(TestResource);
	root->set_value(-12);
	root->set_child(mid);
	Array items;
	items.push_back(leaf);
	items.push_back(ext);
	items.push_back(1.5);
	items.push_back(Vector2(1, 2));
	root->set_items(items);
	root->set_name("tree");
	return root;
}

TEST_F(TextFormatTest, SaveThenLoadRoundTrip) {
	write("ext.tres", HEAD + "[resource]\nvalue = 77\n");
	Ref<TestResource> root = make_tree();
	// The saver doesn't create folders, so the first save fails until out exists.
	ASSERT_EQ(ResourceSaver::save("res://out/tree.tres", root), ERR_CANT_OPEN);
	std::filesystem::create_directories(project.path / "out");
	ASSERT_EQ(ResourceSaver::save("res://out/tree.tres", root), OK);
	// Saving without FLAG_CHANGE_PATH doesn't give the resource the path it was saved to.
	EXPECT_EQ(str(root->get_path()), "");

	std::string text = read("out/tree.tres");
	// The four load steps are one external resource, two sub-resources and the main one. External
	// and sub-resource ids are numbered apart, so both start at 1. rfind() with position 0 can
	// match only at the start of the text, which makes this a prefix check.
	EXPECT_EQ(text.rfind("[ox_resource type=\"TestResource\" load_steps=4 format=2]\n\n[ext_resource path=\"res://ext.tres\" type=\"TestResource\" id=1]\n\n[sub_resource type=\"TestResource\" id=1]\n", 0), 0u) << text;
	// A property still at its default value is left out of the file.
	EXPECT_EQ(text.find("resource_local_to_scene"), std::string::npos) << text;
	EXPECT_NE(text.find("resource_name = \"tree\"\n"), std::string::npos) << text;

	Ref<TestResource> back = load("res://out/tree.tres");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_value(), -12);
	EXPECT_EQ(str(back->get_name()), "tree");
	Ref<TestResource> mid = back->get_child();
	ASSERT_TRUE(mid.is_valid());
	Ref<TestResource> leaf = mid->get_child();
	ASSERT_TRUE(leaf.is_valid());
	EXPECT_EQ(str(leaf->get_label()), "leaf \"quoted\"\nline");
	Array items = back->get_items();
	ASSERT_EQ(items.size(), 4);
	// Equal references, not just equal values: the sub-resource used twice is one object again
	// after loading.
	EXPECT_EQ(Ref<TestResource>(items[0]), leaf);
	Ref<TestResource> ext = items[1];
	// The same holds for the external resource, which also keeps its own file path and isn't
	// copied into the tree.
	EXPECT_EQ(ext, Ref<TestResource>(mid->get_unshared()));
	EXPECT_EQ(ext->get_value(), 77);
	EXPECT_EQ(str(ext->get_path()), "res://ext.tres");
	EXPECT_EQ(double(items[2]), 1.5);

	// Saving again gives the same text.
	ASSERT_EQ(ResourceSaver::save("res://out/again.tres", back), OK);
	// The match is exact, so ids, section order and property order must all survive a load and a
	// save unchanged.
	EXPECT_EQ(read("out/again.tres"), text);
}

TEST_F(TextFormatTest, WrittenForms) {
	Ref<TestResource> single = memnew(TestResource);
	ASSERT_EQ(ResourceSaver::save("res://single.tres", single), OK);
	// With all properties at their defaults the section is empty, and load_steps is left out when
	// there is only the main resource.
	EXPECT_EQ(read("single.tres"), "[ox_resource type=\"TestResource\" format=2]\n\n[resource]\n");

	// Sub-indices given are kept when unique; a clash gets a new id.
	Ref<TestResource> a = memnew(TestResource);
	a->set_subindex(5);
	Ref<TestResource> b = memnew(TestResource);
	b->set_subindex(5);
	// The value marks b in the text, so the check below can tell that b, not a, was given the new
	// id.
	b->set_value(1);
	Ref<TestResource> root = memnew(TestResource);
	root->set_child(a);
	root->set_unshared(b);
	// Both sub-resources ask for 5. The one in child is met first and keeps it, and the one in
	// unshared moves on to 6.
	ASSERT_EQ(ResourceSaver::save("res://ids.tres", root), OK);
	std::string text = read("ids.tres");
	EXPECT_NE(text.find("[sub_resource type=\"TestResource\" id=5]\n"), std::string::npos) << text;
	EXPECT_NE(text.find("[sub_resource type=\"TestResource\" id=6]\nvalue = 1\n"), std::string::npos) << text;
	EXPECT_NE(text.find("child = SubResource( 5 )\nunshared = SubResource( 6 )\n"), std::string::npos) << text;

	// A cycle is walked once.
	Ref<TestResource> ring_a = memnew(TestResource);
	Ref<TestResource> ring_b = memnew(TestResource);
	ring_a->set_child(ring_b);
	// The holder leads to ring_a, then ring_b, then back to ring_a; the save ends only if
	// resources already visited are skipped.
	ring_b->set_child(ring_a);
	Ref<TestResource> holder = memnew(TestResource);
	holder->set_child(ring_a);
	ASSERT_EQ(ResourceSaver::save("res://ring.tres", holder), OK);
	// The two hold references to each other, so without breaking the ring neither count would
	// reach zero and both would leak.
	ring_b->set_child(Ref<Resource>());
	text = read("ring.tres");
	size_t subs = 0;
	// Starting again at at + 1 steps past the match just found, so each section is counted once.
	for (size_t at = text.find("[sub_resource"); at != std::string::npos; at = text.find("[sub_resource", at + 1)) {
		subs++;
	}
	EXPECT_EQ(subs, 2u) << text;
	// Two sub-resources and the holder itself make three steps.
	EXPECT_NE(text.find("load_steps=3"), std::string::npos) << text;

	// Without an encoder a resource with a file path is written by path.
	Ref<TestResource> by_path = memnew(TestResource);
	by_path->set_path("res://by/path.tres");
	// The form has a space after the opening parenthesis and none before the closing one.
	EXPECT_EQ(str(Variant(by_path).get_construct_string()), "Resource( \"res://by/path.tres\")");

	struct NameCase {
		const char *name; // property name
		const char *written; // how it is written
	};
	// Letters, digits, slashes and underscores can stand bare. A space, an equals sign, a quote or
	// a non-ASCII letter puts the whole name in quotes, and a quote inside it is escaped with a
	// backslash.
	const NameCase names[] = { { "plain/name_1", "plain/name_1" }, { "with space", "\"with space\"" }, { "a=b", "\"a=b\"" }, { "q\"t", "\"q\\\"t\"" }, { "é", "\"é\"" } };
	for (const NameCase &c : names) {
		EXPECT_EQ(str(resource_text_property_name(String::utf8(c.name))), c.written);
	}
}

TEST_F(TextFormatTest, QuotedPropertyNamesReadBack) {
	// The quoted key must reach the same property as a bare one, so the resource's name is set by
	// it.
	write("names.tres", HEAD + "[resource]\n\"resource_name\" = \"x\"\n");
	Ref<TestResource> res = load("res://names.tres");
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(str(res->get_name()), "x");
}

TEST_F(TextFormatTest, SaveFlagsAndFailures) {
	Ref<TestResource> res = memnew(TestResource);
	res->set_path("res://before.tres");
	ASSERT_EQ(ResourceSaver::save("res://after.tres", res, ResourceSaver::FLAG_CHANGE_PATH), OK);
	// Even with FLAG_CHANGE_PATH the resource is back under its former path once the save is over.
	EXPECT_EQ(str(res->get_path()), "res://before.tres");
	// No saver takes this extension, so the save fails before any file is made.
	EXPECT_EQ(ResourceSaver::save("res://a.unknown", res), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(exists("a.unknown"));

	Vector<String> extensions;
	ResourceSaver::get_recognized_extensions(res, &extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(str(extensions[0]), "tres");

	// The target is replaced whole, and no temporary file stays behind.
	write("kept.tres", "old");
	ASSERT_EQ(ResourceSaver::save("res://kept.tres", res), OK);
	// res has a path of its own, yet as the resource being saved it is written out in full and not
	// as a reference to that path. Nothing of the old text is left.
	EXPECT_EQ(read("kept.tres"), "[ox_resource type=\"TestResource\" format=2]\n\n[resource]\n");
	size_t files = 0;
	for (const auto &entry : std::filesystem::directory_iterator(project.path)) {
		// The comparison adds 1 for a match and 0 otherwise. The iterator doesn't enter
		// subfolders, which is enough here since the saves went to the project's top folder.
		files += entry.path().filename().string().find(".tmp") != std::string::npos;
	}
	EXPECT_EQ(files, 0u);
}

TEST_F(TextFormatTest, RenameDependencies) {
	write("dir/old.tres", HEAD + "[resource]\n");
	write("dir/new.tres", HEAD + "[resource]\nvalue = 2\n");
	const std::string body = "[resource]\nchild = ExtResource( 1 )\nunshared = ExtResource( 2 )\n";
	// The same dependency is named twice, once relative to the file and once in full, as the
	// rename must recognise both.
	write("dir/a.tres", "[ox_resource type=\"TestResource\" load_steps=3 format=2]\n\n[ext_resource path=\"old.tres\" type=\"TestResource\" id=1]\n[ext_resource path=\"res://dir/old.tres\" type=\"TestResource\" id=2]\n\n" + body);
	std::unordered_map<String, String, StringHasher> renames;
	renames["res://dir/old.tres"] = "res://dir/new.tres";
	ASSERT_EQ(ResourceLoader::rename_dependencies("res://dir/a.tres", renames), OK);
	// Only the paths change. The ids stay as they were, so the ExtResource() references in the
	// body still fit.
	EXPECT_EQ(read("dir/a.tres"), "[ox_resource type=\"TestResource\" load_steps=3 format=2]\n\n[ext_resource path=\"new.tres\" type=\"TestResource\" id=1]\n[ext_resource path=\"res://dir/new.tres\" type=\"TestResource\" id=2]\n\n" + body);
	Ref<TestResource> res = load("res://dir/a.tres");
	ASSERT_TRUE(res.is_valid());
	// Only new.tres sets the value to 2, so this shows which of the two files was loaded.
	EXPECT_EQ(Ref<TestResource>(res->get_child())->get_value(), 2);
}

TEST_F(TextFormatTest, SceneFilesAreReadIntoSceneText) {
	// The groups list runs over several lines inside the tag, so a node tag needn't end on the
	// line where it starts.
	write("s.tscn", "[ox_scene load_steps=2 format=2]\n\n[sub_resource type=\"TestResource\" id=1]\nvalue = 1\n\n"
	                "[node name=\"Root\" type=\"Node\"]\n\n[node name=\"Child\" type=\"Node\" parent=\".\" groups=[\n\"g\",\n]]\nres = SubResource( 1 )\n\n"
	                "[connection signal=\"ready\" from=\"Child\" to=\".\" method=\"_on_ready\" flags=3]\n\n[editable path=\"Child\"]\n");
	Error err = OK;
	EXPECT_EQ(str(ResourceLoader::get_resource_type("res://s.tscn")), "PackedScene");
	// There is no such file, so no type is found.
	EXPECT_EQ(str(ResourceLoader::get_resource_type("res://s.tres")), "");

	// Being static, it can be filled by the lambda below without a capture.
	static SceneText seen;
	ResourceInteractiveLoaderText::SceneBuilder builder = ResourceInteractiveLoaderText::scene_builder;
	ResourceInteractiveLoaderText::scene_builder = [](const SceneText &p_scene, const String &, String &) -> Ref<Resource> {
		seen = p_scene;
		return Ref<Resource>(memnew(TestResource));
	};
	Ref<Resource> scene = ResourceLoader::load("res://s.tscn", "", false, &err);
	// The builder is shared by all loads, so the former one is put back before any ASSERT can end
	// the test early.
	ResourceInteractiveLoaderText::scene_builder = builder;
	ASSERT_TRUE(scene.is_valid());
	// The loader gives the scene's path to whatever resource the builder returned.
	EXPECT_EQ(str(scene->get_path()), "res://s.tscn");
	ASSERT_EQ(seen.nodes.size(), 2);
	EXPECT_EQ(str(seen.nodes[0].name), "Root");
	// A node tag without a parent field is the scene's root; the child names the root as ".".
	EXPECT_FALSE(seen.nodes[0].has_parent);
	const SceneText::NodeRecord &child = seen.nodes[1];
	EXPECT_EQ(str(String(child.parent)), ".");
	ASSERT_EQ(child.groups.size(), 1);
	EXPECT_EQ(str(child.groups[0]), "g");
	ASSERT_EQ(child.properties.size(), 1);
	// SubResource( 1 ) has already been turned into the loaded object by the time the builder sees
	// the node's properties.
	EXPECT_EQ(Ref<TestResource>(child.properties[0].second)->get_value(), 1);
	ASSERT_EQ(seen.connections.size(), 1);
	EXPECT_EQ(seen.connections[0].flags, 3);
	EXPECT_EQ(str(String(seen.connections[0].from)), "Child");
	ASSERT_EQ(seen.editable_instances.size(), 1);
	// The static outlives the test, and its child node's properties hold a reference to the
	// sub-resource. Emptying it lets that go before the fixture is torn down, so it can't linger
	// into the cache counts of later tests.
	seen = SceneText();
}

} // namespace
