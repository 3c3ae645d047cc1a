// Packing, saving, loading and instancing scenes.

#include "scenes_test_util.h"

#include "core/class_db.h"
#include "core/object_db.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"

namespace {

// The tree below p_node as "name(class)" lines, children indented.
std::string shape(Node *p_node, const std::string &p_indent = "") {
	std::string text = p_indent + u8(p_node->get_name()) + "(" + u8(p_node->get_class()) + ")\n";
	// Children are visited in tree order, each level two spaces deeper, so comparing two of these
	// texts also compares the order of siblings.
	for (int i = 0; i < p_node->get_child_count(); i++) {
		text += shape(p_node->get_child(i), p_indent + "  ");
	}
	return text;
}

// A tree built in code: a root, a timer with changed values and a group, a
// node whose name needs quoting, a grandchild, and persistent connections
// (one deferred, with a bind).
Node *make_tree() {
	// The caller owns the tree and frees it by deleting the root.
	Node *root = memnew(Node);
	root->set_name("Root");
	Timer *timer = memnew(Timer);
	timer->set_name("Clock");
	timer->set_wait_time(0.25);
	timer->set_one_shot(true);
	// The last argument makes the membership persistent. "clocks" has to reach the file and
	// "passing" must not.
	timer->add_to_group("clocks", true);
	timer->add_to_group("passing", false);
	root->add_child(timer);
	// The owner decides what pack() records. It is set after add_child, when the node already
	// hangs below the root, and it is the root even for Leaf, whose parent is odd.
	timer->set_owner(root);
	Node *odd = memnew(Node);
	odd->set_name("odd = name [x]");
	root->add_child(odd);
	odd->set_owner(root);
	Node *leaf = memnew(Node);
	leaf->set_name("Leaf");
	odd->add_child(leaf);
	leaf->set_owner(root);
	Node *stray = memnew(Node); // no owner: not part of the scene
	stray->set_name("Stray");
	root->add_child(stray);
	Vector<Variant> binds;
	binds.push_back(7);
	// CONNECT_PERSIST is what gets a connection saved; CONNECT_DEFERRED and the bind are there to
	// see that flags and arguments survive as well.
	timer->connect("timeout", leaf, "queue_free", binds, Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED);
	root->connect("ready", timer, "start", Vector<Variant>(), Object::CONNECT_PERSIST);
	leaf->connect("ready", root, "print_tree", Vector<Variant>()); // not persistent
	return root;
}

TEST_F(ScenesTest, PackedTreeRoundTripsThroughAScenefile) {
	Node *root = make_tree();
	Ref<PackedScene> packed;
	packed.instance();
	ASSERT_EQ(packed->pack(root), OK);
	// The tree is gone before saving, so the file can only be written from what pack() stored.
	memdelete(root);
	ASSERT_EQ(ResourceSaver::save("res://round.tscn", packed), OK);
	std::string text = read("round.tscn");
	// Only changed values are written; names are quoted and escaped.
	EXPECT_NE(text.find("[ox_scene format=2]\n\n[node name=\"Root\" type=\"Node\"]\n"), std::string::npos) << text;
	EXPECT_NE(text.find("[node name=\"Clock\" type=\"Timer\" parent=\".\" groups=[\n\"clocks\",\n]]\nwait_time = 0.25\none_shot = true\n"), std::string::npos) << text;
	EXPECT_NE(text.find("[node name=\"odd = name [x]\" type=\"Node\" parent=\".\"]"), std::string::npos) << text;
	EXPECT_NE(text.find("[node name=\"Leaf\" type=\"Node\" parent=\"odd = name [x]\"]"), std::string::npos) << text;
	// flags=3 is persist and deferred together. The target is given by its path from the root,
	// through the node whose name holds spaces and brackets.
	EXPECT_NE(text.find("[connection signal=\"timeout\" from=\"Clock\" to=\"odd = name [x]/Leaf\" method=\"queue_free\" flags=3 binds= [ 7 ]]\n"), std::string::npos) << text;
	// With CONNECT_PERSIST alone no flags field is written, and with no binds that field is left
	// out too.
	EXPECT_NE(text.find("[connection signal=\"ready\" from=\".\" to=\"Clock\" method=\"start\"]\n"), std::string::npos) << text;
	// The node without an owner, the group that is not persistent and the connection without
	// CONNECT_PERSIST must leave no trace in the file.
	EXPECT_EQ(text.find("Stray"), std::string::npos);
	EXPECT_EQ(text.find("passing"), std::string::npos);
	EXPECT_EQ(text.find("print_tree"), std::string::npos);

	Ref<PackedScene> loaded = load_scene("res://round.tscn");
	ASSERT_TRUE(loaded.is_valid()) << take_errors();
	Node *copy = loaded->instance();
	ASSERT_TRUE(copy);
	EXPECT_EQ(shape(copy), "Root(Node)\n  Clock(Timer)\n  odd = name [x](Node)\n    Leaf(Node)\n");
	// An instance remembers the file it came from, which the tree built in code did not have.
	EXPECT_EQ(u8(copy->get_filename()), "res://round.tscn");
	Timer *timer = Object::cast_to<Timer>(copy->get_node(NodePath("Clock")));
	ASSERT_TRUE(timer);
	EXPECT_DOUBLE_EQ(timer->get_wait_time(), 0.25);
	EXPECT_TRUE(timer->is_one_shot());
	EXPECT_TRUE(timer->is_in_group("clocks"));
	Node *leaf = copy->get_node(NodePath("odd = name [x]/Leaf"));
	// The owner is the root of the new instance, not the parent, just as make_tree() set it.
	EXPECT_EQ(leaf->get_owner(), copy);
	Vector<Connection> conns;
	timer->get_signal_connection_list("timeout", &conns);
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(conns[0].target, leaf);
	EXPECT_EQ(conns[0].flags, uint32_t(Object::CONNECT_PERSIST | Object::CONNECT_DEFERRED));
	ASSERT_EQ(conns[0].binds.size(), 1);
	EXPECT_EQ(int(conns[0].binds[0]), 7);

	// The bundle gives the same scene again, and saving it again gives the same text.
	Ref<PackedScene> rebundled;
	rebundled.instance();
	// This goes through the Dictionary form instead of a file, so both ways of storing a scene are
	// held to the same result.
	ASSERT_EQ(rebundled->get_state()->set_bundled_scene(loaded->get_state()->get_bundled_scene()), OK);
	Node *third = rebundled->instance();
	EXPECT_EQ(shape(third), shape(copy));
	ASSERT_EQ(ResourceSaver::save("res://round2.tscn", rebundled), OK);
	// The whole text is compared, so the order of nodes, properties and connections has to be
	// stable as well as their values.
	EXPECT_EQ(read("round2.tscn"), text);
	memdelete(third);
	memdelete(copy);
	EXPECT_EQ(take_errors(), "");
}

// Three timers with the same class, property and value show the sharing. Stored once per use,
// there would be 2 names for the root and 3 for each timer, 11 in all, and three values.
TEST_F(ScenesTest, PackingDeduplicatesNamesAndValues) {
	Node *root = memnew(Node);
	root->set_name("R");
	for (int i = 0; i < 3; i++) {
		Timer *t = memnew(Timer);
		t->set_name("T" + itos(i));
		t->set_wait_time(2.5);
		root->add_child(t);
		// Without an owner the timers would be left out of the pack and the counts below would be
		// too small.
		t->set_owner(root);
	}
	Ref<PackedScene> packed;
	packed.instance();
	ASSERT_EQ(packed->pack(root), OK);
	Dictionary bundle = packed->get_state()->get_bundled_scene();
	PoolStringArray names = bundle["names"];
	Array values = bundle["variants"];
	// R, Node, T0, Timer, wait_time, T1, T2; one 2.5.
	EXPECT_EQ(names.size(), 7);
	EXPECT_EQ(values.size(), 1);
	EXPECT_EQ(int(bundle["version"]), 2);
	memdelete(root);
}

TEST_F(ScenesTest, InheritedSceneIsPatchedAndPacksOnlyItsChanges) {
	write("inh/base.tscn", "[ox_scene format=2]\n\n"
	                       "[node name=\"Base\" type=\"Node\"]\n\n"
	                       "[node name=\"Clock\" type=\"Timer\" parent=\".\"]\nwait_time = 3.0\n\n"
	                       "[node name=\"Keep\" type=\"Timer\" parent=\".\"]\nwait_time = 4.0\n\n"
	                       "[connection signal=\"timeout\" from=\"Clock\" to=\"Keep\" method=\"start\"]\n");
	// A root with an instance and no type inherits from that scene. Clock has no type either, so
	// it patches the node the base already made, while Extra has a type and is added below it. The
	// relative path is resolved against the folder of the file, as the saved text further down
	// shows.
	write("inh/derived.tscn", "[ox_scene load_steps=2 format=2]\n\n"
	                          "[ext_resource path=\"base.tscn\" type=\"PackedScene\" id=1]\n\n"
	                          "[node name=\"Derived\" instance=ExtResource( 1 )]\n\n"
	                          "[node name=\"Clock\" parent=\".\" index=\"0\"]\nwait_time = 9.0\n\n"
	                          "[node name=\"Extra\" type=\"Node\" parent=\"Clock\"]\n");
	Ref<PackedScene> derived = load_scene("res://inh/derived.tscn");
	ASSERT_TRUE(derived.is_valid()) << take_errors();
	Node *node = derived->instance();
	ASSERT_TRUE(node);
	// Clock and Keep come from the base and keep their order; the root takes the name given in the
	// derived file.
	EXPECT_EQ(shape(node), "Derived(Node)\n  Clock(Timer)\n    Extra(Node)\n  Keep(Timer)\n");
	Timer *clock = Object::cast_to<Timer>(node->get_node(NodePath("Clock")));
	EXPECT_DOUBLE_EQ(clock->get_wait_time(), 9.0);
	EXPECT_DOUBLE_EQ(Object::cast_to<Timer>(node->get_node(NodePath("Keep")))->get_wait_time(), 4.0);
	// The connection is declared only in the base, and here it joins the nodes of this instance.
	EXPECT_TRUE(clock->is_connected("timeout", node->get_node(NodePath("Keep")), "start"));
	EXPECT_EQ(u8(node->get_filename()), "res://inh/derived.tscn");

	// Packing the instance again keeps the base and records only the differences.
	Ref<PackedScene> repacked;
	repacked.instance();
	// Clock differs from the base by 9.0 against 3.0, so it is recorded without a type, as a
	// patch. Keep still has the 4.0 of the base and is not recorded, and neither is the connection
	// the base already makes.
	ASSERT_EQ(repacked->pack(node), OK);
	memdelete(node);
	ASSERT_EQ(ResourceSaver::save("res://inh/again.tscn", repacked), OK);
	std::string text = read("inh/again.tscn");
	EXPECT_NE(text.find("[ext_resource path=\"res://inh/base.tscn\" type=\"PackedScene\" id=1]"), std::string::npos) << text;
	EXPECT_NE(text.find("[node name=\"Derived\" instance=ExtResource( 1 )]"), std::string::npos) << text;
	EXPECT_NE(text.find("[node name=\"Clock\" parent=\".\" index=\"0\"]\nwait_time = 9.0\n"), std::string::npos) << text;
	EXPECT_NE(text.find("[node name=\"Extra\" type=\"Node\" parent=\"Clock\" index=\"0\"]"), std::string::npos) << text;
	EXPECT_EQ(text.find("Keep"), std::string::npos) << text;
	EXPECT_EQ(text.find("[connection"), std::string::npos) << text;
	EXPECT_EQ(take_errors(), "");
}

TEST_F(ScenesTest, SubScenesPlaceholdersAndIndices) {
	write("sub/part.tscn", "[ox_scene format=2]\n\n[node name=\"Part\" type=\"Timer\"]\nwait_time = 2.0\n\n[node name=\"In\" type=\"Node\" parent=\".\"]\n");
	// First stands last in the file but has index 0, so it has to end up before A. P overrides the
	// wait time of its sub-scene, 5.0 in place of 2.0, and Later only names the scene it stands
	// for.
	write("sub/main.tscn", "[ox_scene load_steps=2 format=2]\n\n"
	                       "[ext_resource path=\"part.tscn\" type=\"PackedScene\" id=1]\n\n"
	                       "[node name=\"Main\" type=\"Node\"]\n\n"
	                       "[node name=\"A\" type=\"Node\" parent=\".\"]\n\n"
	                       "[node name=\"P\" parent=\".\" instance=ExtResource( 1 )]\nwait_time = 5.0\n\n"
	                       "[node name=\"Later\" parent=\".\" instance_placeholder=\"res://sub/part.tscn\"]\n\n"
	                       "[node name=\"First\" type=\"Node\" parent=\".\" index=\"0\"]\n");
	Ref<PackedScene> scene = load_scene("res://sub/main.tscn");
	ASSERT_TRUE(scene.is_valid()) << take_errors();
	Node *node = scene->instance();
	ASSERT_TRUE(node);
	EXPECT_EQ(shape(node), "Main(Node)\n  First(Node)\n  A(Node)\n  P(Timer)\n    In(Node)\n  Later(InstancePlaceholder)\n");
	Node *part = node->get_node(NodePath("P"));
	EXPECT_DOUBLE_EQ(Object::cast_to<Timer>(part)->get_wait_time(), 5.0);
	EXPECT_EQ(u8(part->get_filename()), "res://sub/part.tscn");
	// The root of the sub-scene belongs to the outer scene, while the nodes inside it belong to
	// that root.
	EXPECT_EQ(part->get_owner(), node);
	EXPECT_EQ(node->get_node(NodePath("P/In"))->get_owner(), part); // keeps its own owner
	InstancePlaceholder *later = Object::cast_to<InstancePlaceholder>(node->get_node(NodePath("Later")));
	ASSERT_TRUE(later);
	EXPECT_EQ(u8(later->get_instance_path()), "res://sub/part.tscn");

	// Packed again: the sub-scene is an instance with only its changed value.
	Ref<PackedScene> repacked;
	repacked.instance();
	ASSERT_EQ(repacked->pack(node), OK);
	Ref<SceneState> state = repacked->get_state();
	int p = state->find_node_by_path(NodePath("P"));
	ASSERT_GE(p, 0);
	EXPECT_TRUE(state->get_node_instance(p).is_valid());
	// The 5.0 differs from the sub-scene's 2.0, so it is the one property stored for P.
	ASSERT_EQ(state->get_node_property_count(p), 1);
	EXPECT_EQ(u8(state->get_node_property_name(p, 0)), "wait_time");
	int later_idx = state->find_node_by_path(NodePath("Later"));
	EXPECT_TRUE(state->is_node_instance_placeholder(later_idx));
	// The node inside the sub-scene comes back with its instance, so it has no record of its own;
	// -1 means not found.
	EXPECT_EQ(state->find_node_by_path(NodePath("P/In")), -1);

	// With placeholders disabled the scene is loaded at once.
	SceneState::set_disable_placeholders(true);
	Node *eager = scene->instance();
	// The switch is static and so holds for every scene in the process. It is put back right after
	// the one call that needs it, before any check can fail.
	SceneState::set_disable_placeholders(false);
	EXPECT_EQ(u8(eager->get_node(NodePath("Later"))->get_class()), "Timer");
	// The node is now a real Timer, the root class of part.tscn, but it still carries the mark
	// that the scene file asked for a placeholder.
	EXPECT_TRUE(eager->get_node(NodePath("Later"))->get_scene_instance_load_placeholder());
	memdelete(eager);
	memdelete(node);
	EXPECT_EQ(take_errors(), "");
}

// Resource 1 is marked local to its scene and resource 2 is not. Both nodes use both, to tell
// sharing inside one instance from sharing between instances.
TEST_F(ScenesTest, LocalToSceneResourcesAreCopiedOncePerInstance) {
	write("local.tscn", "[ox_scene load_steps=2 format=2]\n\n"
	                    "[sub_resource type=\"Resource\" id=1]\nresource_local_to_scene = true\nresource_name = \"mine\"\n\n"
	                    "[sub_resource type=\"Resource\" id=2]\nresource_name = \"shared\"\n\n"
	                    "[node name=\"R\" type=\"Holder\"]\nres = SubResource( 1 )\nother = SubResource( 2 )\n\n"
	                    "[node name=\"B\" type=\"Holder\" parent=\".\"]\nres = SubResource( 1 )\nother = SubResource( 2 )\n");
	Ref<PackedScene> scene = load_scene("res://local.tscn");
	ASSERT_TRUE(scene.is_valid()) << take_errors();
	Holder *first = Object::cast_to<Holder>(scene->instance());
	Holder *second = Object::cast_to<Holder>(scene->instance());
	Holder *first_b = Object::cast_to<Holder>(first->get_node(NodePath("B")));
	// Within one instance both nodes get the same copy, and a second instance gets another one. A
	// copy made per node would fail the first check, and no copy at all would fail the second.
	EXPECT_EQ(first->get_res(), first_b->get_res());
	EXPECT_NE(first->get_res(), second->get_res());
	EXPECT_EQ(u8(first->get_res()->get_name()), "mine");
	EXPECT_EQ(first->get_res()->get_local_scene(), first);
	EXPECT_EQ(first->get_other(), second->get_other()); // not local: shared

	// Paths through resources.
	Ref<Resource> res;
	Vector<StringName> leftover;
	// The path is used up in steps: B is the node, res leads to a resource, and resource_name is
	// not a resource, so it is left over for the caller as a property name.
	Node *found = first->get_node_and_resource(NodePath("B:res:resource_name"), res, leftover);
	EXPECT_EQ(found, first_b);
	EXPECT_EQ(res, first_b->get_res());
	ASSERT_EQ(leftover.size(), 1);
	EXPECT_EQ(u8(leftover[0]), "resource_name");
	EXPECT_TRUE(first->has_node_and_resource(NodePath("B:res")));
	EXPECT_FALSE(first->has_node_and_resource(NodePath("Missing:res")));
	memdelete(first);
	memdelete(second);
}

TEST_F(ScenesTest, DuplicateWithInstancingRemakesTheSceneAndKeepsItsValues) {
	write("dup/part.tscn", "[ox_scene format=2]\n\n[node name=\"Part\" type=\"Node\"]\n\n[node name=\"Inner\" type=\"Timer\" parent=\".\"]\n");
	Ref<PackedScene> scene = load_scene("res://dup/part.tscn");
	ASSERT_TRUE(scene.is_valid());
	Node *part = scene->instance();
	// The wait time is changed on the live node and differs from the file, so a duplicate made
	// from the file alone would lose it.
	Object::cast_to<Timer>(part->get_node(NodePath("Inner")))->set_wait_time(6.0);
	Node *added = memnew(Node);
	added->set_name("Added");
	// Added is in neither the scene file nor owned by anyone, yet the duplicate has to contain it.
	part->add_child(added);
	Node *copy = part->duplicate();
	EXPECT_EQ(shape(copy), "Part(Node)\n  Inner(Timer)\n  Added(Node)\n");
	EXPECT_DOUBLE_EQ(Object::cast_to<Timer>(copy->get_node(NodePath("Inner")))->get_wait_time(), 6.0);
	// The owner must be the copy's own root; an owner still pointing at part would tie the copy to
	// a tree that is deleted separately.
	EXPECT_EQ(copy->get_node(NodePath("Inner"))->get_owner(), copy);
	EXPECT_EQ(u8(copy->get_filename()), "res://dup/part.tscn");
	memdelete(copy);
	memdelete(part);
}

} // namespace

namespace {

TEST_F(ScenesTest, ChangeSceneAndReloadGoThroughTheLoader) {
	write("cs/a.tscn", "[ox_scene format=2]\n\n[node name=\"A\" type=\"Node\"]\n\n[node name=\"Kid\" type=\"Node\" parent=\".\"]\n");
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	EXPECT_EQ(tree->change_scene("res://cs/a.tscn"), OK);
	// The scene is swapped through the message queue, so the new current scene is looked up only
	// after a flush. The reload below needs the same.
	MessageQueue::get_singleton()->flush();
	Node *first = tree->get_current_scene();
	ASSERT_TRUE(first);
	EXPECT_EQ(u8(first->get_name()), "A");
	EXPECT_EQ(u8(first->get_filename()), "res://cs/a.tscn");
	// The id is kept because reloading frees this node. Looking the id up afterwards shows that it
	// is gone without touching the old pointer.
	const ObjectID first_id = first->get_instance_id();
	EXPECT_EQ(tree->reload_current_scene(), OK);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);
	ASSERT_TRUE(tree->get_current_scene());
	EXPECT_TRUE(tree->get_current_scene()->has_node(NodePath("Kid")));
	// A file that cannot be opened is reported by the call itself, with no flush needed; the
	// errors it logs are expected and dropped.
	EXPECT_EQ(tree->change_scene("res://cs/none.tscn"), ERR_CANT_OPEN);
	take_errors();
	// The tree made by this test is closed with finish() before it is deleted, the counterpart of
	// init() above.
	tree->finish();
	memdelete(tree);
}

} // namespace
