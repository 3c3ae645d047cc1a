// Broken bundles and scene files: each is refused with its message, and
// nothing half-made is left behind.

#include "scenes_test_util.h"

#include "core/dictionary.h"
#include "core/variant_parser.h"

namespace {

// A good bundle: a root Node "R" with a child Timer "T" (wait_time 2.0, in
// group "g") and a connection T.timeout -> R.queue_free with one bind.
Dictionary good_bundle() {
	// Records refer to these tables by index, so the push order fixes the numbers used further
	// down: name 1 is the class Node, 3 the class Timer, 5 the group, and value 0 is the 2.0.
	Dictionary d;
	PoolStringArray names;
	for (const char *name : { "R", "Node", "T", "Timer", "wait_time", "g", "timeout", "queue_free" }) {
		names.push_back(name);
	}
	d["names"] = names;
	Array values;
	values.push_back(2.0);
	values.push_back(5);
	d["variants"] = values;
	d["node_count"] = 2;
	PoolIntArray nodes;
	// A node record is parent, owner, type, name, instance, property count, that many name and
	// value pairs, group count and the groups; -1 stands for none. The root takes words 0 to 6 and
	// T words 7 to 16. In T, the words 1, 4, 0 are one property, wait_time (name 4) = 2.0 (value
	// 0), and 1, 5 are one group, g (name 5). The broken cases patch words by these positions, so
	// adding or removing a word here moves their targets.
	for (int word : { -1, -1, 1, 0, -1, 0, 0, /* T */ 0, 0, 3, 2, -1, 1, 4, 0, 1, 5 }) {
		nodes.push_back(word);
	}
	d["nodes"] = nodes;
	d["conn_count"] = 1;
	PoolIntArray conns;
	// A connection record is source node, target node, signal, method, flags, bind count and
	// binds: node 1 (T) to node 0 (R), names 6 and 7, flags 2, and one bind, value 1, which is the
	// 5.
	for (int word : { 1, 0, 6, 7, 2, 1, 1 }) {
		conns.push_back(word);
	}
	d["conns"] = conns;
	d["version"] = 2;
	return d;
}

// p_bundle with word p_index of its p_key list set to p_value.
Dictionary with_word(Dictionary p_bundle, const char *p_key, int p_index, int p_value) {
	PoolIntArray words = p_bundle[p_key];
	// The list is rebuilt with one word replaced and keeps its length, so a refusal can only come
	// from that word. An index outside the list would change nothing, and the bundle would then be
	// accepted like the good one.
	PoolIntArray changed;
	for (int i = 0; i < words.size(); i++) {
		changed.push_back(i == p_index ? p_value : words.read()[i]);
	}
	p_bundle[p_key] = changed;
	return p_bundle;
}

// Takes away a whole entry, where with_word spoils one word inside a list.
Dictionary without(Dictionary p_bundle, const char *p_key) {
	p_bundle.erase(p_key);
	return p_bundle;
}

// Replaces an entry or adds one: "version" is already in the good bundle, "base_scene" is not.
Dictionary with(Dictionary p_bundle, const char *p_key, const Variant &p_value) {
	p_bundle[p_key] = p_value;
	return p_bundle;
}

// The control for the refusals that follow: each broken bundle is good_bundle() with one change,
// so the unchanged one has to be accepted and give the nodes its indexes describe.
TEST_F(ScenesTest, GoodBundleInstances) {
	Ref<SceneState> state;
	state.instance();
	ASSERT_EQ(state->set_bundled_scene(good_bundle()), OK);
	Node *root = state->instance(SceneState::GEN_EDIT_STATE_DISABLED);
	ASSERT_TRUE(root);
	Node *t = root->get_node(NodePath("T"));
	EXPECT_EQ(u8(t->get_class()), "Timer");
	EXPECT_DOUBLE_EQ(double(t->get("wait_time")), 2.0);
	EXPECT_TRUE(t->is_in_group("g"));
	EXPECT_TRUE(t->is_connected("timeout", root, "queue_free"));
	memdelete(root);
	// SetUp emptied the log, so this covers loading, instancing and deleting together.
	EXPECT_EQ(take_errors(), "");
}

// The message is checked as well as the result, because a bundle could also be turned down for
// another reason than the one its row is about.
TEST_F(ScenesTest, BrokenBundlesAreRefusedAndLeaveTheStateAlone) {
	struct Case {
		const char *what; // the fault
		Dictionary bundle; // the bundle
		const char *message; // text expected among the errors
	};
	// Several rows use the first index past a table: there are 8 names (0 to 7), so group 8 is
	// refused, and 2 values (0 and 1), so value 2 is refused both as a property and as a bind.
	// Word 7 set to 1 makes T its own parent, while a parent has to come earlier in the list than
	// its child. Each row calls good_bundle() again, so no change reaches another row.
	const Case cases[] = {
		{ "no conns", without(good_bundle(), "conns"), "Condition ' !p_dictionary.has(\"conns\") ' is true." },
		{ "no names", without(good_bundle(), "names"), "Condition ' !p_dictionary.has(\"names\") ' is true." },
		{ "newer version", with(good_bundle(), "version", 3), "Method/Function Failed." },
		{ "node count past the records", with(good_bundle(), "node_count", 3), "the node count does not fit the node records" },
		{ "negative node count", with(good_bundle(), "node_count", -1), "the node count does not fit the node records" },
		{ "connection count past the records", with(good_bundle(), "conn_count", 2), "the connection count does not fit the connection records" },
		{ "property count past the end", with_word(good_bundle(), "nodes", 12, 1000), "a record runs past the end of its list" },
		{ "parent after the child", with_word(good_bundle(), "nodes", 7, 1), "Node 1: invalid parent 1" },
		{ "root with a parent", with_word(good_bundle(), "nodes", 0, 0), "Node 0: invalid parent 0" },
		{ "parent path out of range", with_word(good_bundle(), "nodes", 7, SceneState::FLAG_ID_IS_PATH | 4), "Node 1: invalid parent" },
		{ "owner out of range", with_word(good_bundle(), "nodes", 8, 9), "Node 1: invalid owner 9" },
		{ "type out of range", with_word(good_bundle(), "nodes", 9, 99), "Node 1: invalid type 99" },
		{ "name out of range", with_word(good_bundle(), "nodes", 10, 99), "Node 1: invalid name 99" },
		{ "instance out of range", with_word(good_bundle(), "nodes", 11, 7), "Node 1: invalid instance 7" },
		{ "placeholder out of range", with_word(good_bundle(), "nodes", 11, SceneState::FLAG_INSTANCE_IS_PLACEHOLDER | 7), "Node 1: invalid instance" },
		{ "property value out of range", with_word(good_bundle(), "nodes", 14, 2), "Node 1: invalid property 4 = 2" },
		{ "group out of range", with_word(good_bundle(), "nodes", 16, 8), "Node 1: invalid group 8" },
		{ "connection end out of range", with_word(good_bundle(), "conns", 0, 5), "Connection 0: invalid index" },
		{ "bind out of range", with_word(good_bundle(), "conns", 6, 2), "Connection 0: invalid index" },
		{ "base scene out of range", with(good_bundle(), "base_scene", 9), "Invalid base scene index" },
	};
	for (const Case &c : cases) {
		// With a new state for each bundle, a node count of 0 afterwards means that nothing of
		// this bundle was kept.
		Ref<SceneState> state;
		state.instance();
		EXPECT_NE(state->set_bundled_scene(c.bundle), OK) << c.what;
		std::string errors = take_errors();
		EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
		EXPECT_EQ(state->get_node_count(), 0) << c.what;
		EXPECT_EQ(state->instance(SceneState::GEN_EDIT_STATE_DISABLED), nullptr) << c.what;
		// Instancing a state without nodes logs an error too; it is dropped here so that the next
		// case sees only its own text.
		take_errors();
	}
}

TEST_F(ScenesTest, BundleFromAResourceFileIsChecked) {
	// A packed scene stored as a resource keeps its tables in "_bundled".
	String bundle_text;
	// The writer gives the same text form that a resource file uses for property values, so the
	// bundle can be pasted in after "_bundled = ".
	ASSERT_EQ(VariantWriter::write_to_string(good_bundle(), bundle_text), OK);
	write("bundled.tres", "[ox_resource type=\"PackedScene\" format=2]\n\n[resource]\n_bundled = " + u8(bundle_text) + "\n");
	Ref<PackedScene> loaded = load_scene("res://bundled.tres");
	ASSERT_TRUE(loaded.is_valid()) << take_errors();
	Node *root = loaded->instance();
	ASSERT_TRUE(root);
	EXPECT_EQ(root->get_child_count(), 1);
	memdelete(root);

	std::string text = read("bundled.tres");
	// This run is the start of T's record: parent 0, owner 0, type 3, name 2, no instance.
	// Replacing its first 4 characters, "0, 0", with "5, 0" changes the parent to 5 and leaves the
	// rest of the file as it was.
	size_t at = text.find("0, 0, 3, 2, -1");
	ASSERT_NE(at, std::string::npos) << text;
	text.replace(at, 4, "5, 0");
	write("bundled_bad.tres", text);
	Ref<PackedScene> bad = load_scene("res://bundled_bad.tres");
	// The load still gives a PackedScene when its bundle is refused. The fault shows in the log
	// and in a scene that cannot be instanced, so a valid reference alone does not prove that
	// there are nodes to make.
	ASSERT_TRUE(bad.is_valid());
	EXPECT_NE(take_errors().find("Bundled scene: Node 1: invalid parent 5"), std::string::npos);
	EXPECT_FALSE(bad->can_instance());
	EXPECT_EQ(bad->instance(), nullptr);
}

TEST_F(ScenesTest, BrokenSceneFilesFailWithTheirMessages) {
	struct Case {
		const char *what; // the fault
		const char *text; // the file after the header line
		const char *message; // expected among the errors
	};
	const Case cases[] = {
		{ "node without a name", "[node type=\"Node\"]\n", "res://broken.tscn:4 - Parse Error: missing 'name' field from node tag" },
		{ "root with a parent", "[node name=\"A\" type=\"Node\" parent=\".\"]\n", "the first node tag is the root and cannot have a 'parent' field" },
		{ "second root", "[node name=\"A\" type=\"Node\"]\n\n[node name=\"B\" type=\"Node\"]\n", "missing 'parent' field from node tag" },
		{ "connection without from", "[node name=\"A\" type=\"Node\"]\n\n[connection signal=\"s\" to=\".\" method=\"m\"]\n", "missing 'from' field from connection tag" },
		{ "connection without method", "[node name=\"A\" type=\"Node\"]\n\n[connection signal=\"s\" from=\".\" to=\".\"]\n", "missing 'method' field from connection tag" },
		{ "editable without path", "[node name=\"A\" type=\"Node\"]\n\n[editable]\n", "missing 'path' field from connection tag" },
		{ "placeholder root", "[node name=\"A\" instance_placeholder=\"res://x.tscn\"]\n", "Instance Placeholder can't be used for inheritance." },
		{ "resource tag in a scene", "[resource]\n", "found the 'resource' tag on a scene file!" },
		{ "unknown tag", "[node name=\"A\" type=\"Node\"]\n\n[gadget]\n", "Unknown tag in file: gadget" },
		{ "bad value", "[node name=\"A\" type=\"Node\"]\nx = Vector2( 1, \n", "res://broken.tscn:" },
	};
	for (const Case &c : cases) {
		write("broken.tscn", std::string("[ox_scene format=2]\n\n") + c.text);
		Error err = OK;
		// Both ways of reporting failure are checked, the null reference and the code written
		// through r_error.
		EXPECT_TRUE(load_scene("res://broken.tscn", &err).is_null()) << c.what;
		EXPECT_NE(err, OK) << c.what;
		std::string errors = take_errors();
		EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
	}
}

TEST_F(ScenesTest, ScenesThatLoadButCannotBeMadeWhole) {
	struct Case {
		const char *what; // the fault
		const char *text; // the file after the header line
		const char *message; // expected among the errors or warnings
		const char *shape; // child names of the root that are made
	};
	// These faults come out only when the nodes are made. B is dropped with its missing parent but
	// its sibling C is still made. Ghost has neither a type nor an instance, so it stands for a
	// node that a base scene should have supplied, and none is made. For a class that is unknown
	// or cannot be created, a plain Node takes the place and keeps the name.
	const Case cases[] = {
		{ "missing parent", "[node name=\"A\" type=\"Node\"]\n\n[node name=\"B\" type=\"Node\" parent=\"Nowhere\"]\n\n[node name=\"C\" type=\"Node\" parent=\".\"]\n",
		    "Parent of node B not found; the node is dropped", "C" },
		{ "instanced child missing", "[node name=\"A\" type=\"Node\"]\n\n[node name=\"Ghost\" parent=\".\"]\nwait_time = 1.0\n",
		    "Node not found in the instanced scene: ./Ghost", "" },
		{ "unknown class", "[node name=\"A\" type=\"Node\"]\n\n[node name=\"Odd\" type=\"NoSuchClass\" parent=\".\"]\n",
		    "Warning node of type NoSuchClass does not exist.", "Odd" },
		{ "abstract class", "[node name=\"A\" type=\"Node\"]\n\n[node name=\"Res\" type=\"Resource\" parent=\".\"]\n",
		    "Warning node of type Resource does not exist.", "Res" },
	};
	for (const Case &c : cases) {
		write("partial.tscn", std::string("[ox_scene format=2]\n\n") + c.text);
		Ref<PackedScene> scene = load_scene("res://partial.tscn");
		ASSERT_TRUE(scene.is_valid()) << c.what << take_errors();
		Node *root = scene->instance();
		ASSERT_TRUE(root) << c.what;
		// Taken after instance(), so the text holds the messages of both the load and the
		// instancing.
		std::string errors = take_errors();
		EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
		std::string children;
		for (int i = 0; i < root->get_child_count(); i++) {
			children += (i ? " " : "") + u8(root->get_child(i)->get_name());
			EXPECT_EQ(u8(root->get_child(i)->get_class()), "Node") << c.what;
		}
		EXPECT_EQ(children, c.shape) << c.what;
		memdelete(root);
	}
}

TEST_F(ScenesTest, OnlyTheDisabledEditStateInstances) {
	Ref<PackedScene> scene;
	scene.instance();
	ASSERT_EQ(scene->get_state()->set_bundled_scene(good_bundle()), OK);
	EXPECT_EQ(scene->instance(PackedScene::GEN_EDIT_STATE_MAIN), nullptr);
	// The expected text ends in __null because that is what NULL expands to in GCC and Clang, and
	// the message quotes the return value as written.
	EXPECT_NE(take_errors().find("Condition ' p_edit_state != GEN_EDIT_STATE_DISABLED ' is true. returned: __null"), std::string::npos);
	// A scene that was never packed or loaded has no nodes, so even the permitted edit state gives
	// null.
	Ref<PackedScene> empty;
	empty.instance();
	EXPECT_EQ(empty->instance(), nullptr);
	EXPECT_NE(take_errors().find("Condition ' nc == 0 ' is true. returned: __null"), std::string::npos);
}

} // namespace
