// Nodes: the order of callbacks, names, structure changes and paths.

#include "scene_test_util.h"

#include "core/project_settings.h"

#include <algorithm>

namespace {

// Adds one tree shape to the shared fixture. The probes all append to the one record behind
// events(), and take() hands that record over and empties it, so an expected list covers just what
// happened since the previous take.
class NodeTest : public TreeTest {
protected:
	// A(B(D), C), each processing in both modes.
	Probe *build_four() {
		Probe *a = memnew(Probe("A"));
		Probe *b = memnew(Probe("B"));
		Probe *c = memnew(Probe("C"));
		Probe *d = memnew(Probe("D"));
		for (Probe *p : { a, b, c, d }) {
			p->set_process(true);
			p->set_physics_process(true);
		}
		// Nothing is under the root yet, so linking the four logs no enter or ready. The caller
		// has to add the returned A to a tree or delete it.
		b->add_child(d);
		a->add_child(b);
		a->add_child(c);
		return a;
	}
};

TEST_F(NodeTest, FourNodeTreeOverTwoFramesAndExit) {
	Probe *a = build_four();
	root->add_child(a);
	// Entering goes parent first, but ready goes children first: D before B, and A last, once both
	// of its children are ready.
	EXPECT_EQ(take(), (Events{ "enter A", "enter B", "enter D", "enter C", "ready D", "ready B", "ready C", "ready A" }));
	frame();
	frame();
	// By default frame() does one physics step and then the idle step, so the physics round of the
	// whole tree comes first. Both rounds follow the order of entering: A, B, D, C.
	const Events one_frame{ "physics A", "physics B", "physics D", "physics C", "process A", "process B", "process D", "process C" };
	Events two_frames = one_frame;
	two_frames.insert(two_frames.end(), one_frame.begin(), one_frame.end());
	EXPECT_EQ(take(), two_frames);

	root->remove_child(a);
	// Leaving reverses the order of entering, and each node emits tree_exiting before it gets the
	// exit notification. The tree_exited signals wait until the whole subtree is out and A has
	// been told it is unparented, then run children first.
	EXPECT_EQ(take(), (Events{ "exiting C", "exit C", "exiting D", "exit D", "exiting B", "exit B", "exiting A", "exit A", "unparented A", "exited D", "exited B", "exited C", "exited A" }));
	frame();
	EXPECT_EQ(take(), Events{});
	// A removed node no longer belongs to the tree, so finishing the tree would not free it.
	memdelete(a);
}

TEST_F(NodeTest, ScriptCallbacksTakeTheSettledOrder) {
	Node *n = memnew(Node);
	// This script claims to have _process and _physics_process, which is enough to switch both on.
	// It claims no input methods, so the test turns those two on by hand below.
	n->set_script_instance(new RecordingScript);
	root->add_child(n);
	EXPECT_TRUE(n->is_processing());
	EXPECT_TRUE(n->is_physics_processing());
	frame();
	n->set_process_input(true);
	n->set_process_unhandled_input(true);
	tree->input_event(Variant(1));
	root->remove_child(n);
	// The prefix tells which of the two multilevel calls reached the script: the reversed one for
	// entering and ready, the plain one for the rest, leaving included.
	EXPECT_EQ(take(), (Events{ "base-first _enter_tree", "base-first _ready", "derived-first _physics_process", "derived-first _process", "derived-first _input", "derived-first _unhandled_input", "derived-first _exit_tree" }));
	// Nothing switched input off, so it is leaving the tree that has to take the node out of the
	// viewport's input group.
	EXPECT_FALSE(n->is_in_group(root->get_input_group()));
	memdelete(n);
}

TEST_F(NodeTest, GeneratedNames) {
	Node *parent = memnew(Node);
	root->add_child(parent);
	auto add = [&](const char *p_name, bool p_legible = false) {
		Node *n = memnew(Node);
		// With an empty argument the name stays unset, so that the tree has to make one up.
		if (*p_name) {
			n->set_name(p_name);
		}
		parent->add_child(n, p_legible);
		return u8(n->get_name());
	};
	// Fast names take the process-wide counter: read where it stands.
	std::string first = add("Sprite");
	// The first Sprite has no rival and keeps its name; the second clashes and gets the fast form
	// with a counter.
	std::string second = add("Sprite");
	ASSERT_EQ(first, "Sprite");
	ASSERT_EQ(second.rfind("@Sprite@", 0), 0u);
	// The prefix "@Sprite@" is 8 characters long, so "@Sprite@12" leaves 12, and the unnamed node
	// added next has to be "@@13".
	int counter = std::stoi(second.substr(8));
	EXPECT_EQ(add(""), "@@" + std::to_string(counter + 1));

	ProjectSettings::get_singleton()->set("node/name_num_separator", Node::NAME_NUM_SEPARATOR_UNDERSCORE);
	EXPECT_EQ(add("Enemy", true), "Enemy");
	EXPECT_EQ(add("Enemy", true), "Enemy_2");
	// A number already at the end is counted up instead of getting a second suffix: Enemy_2 is
	// taken, so the result is Enemy_3 and not Enemy_2_2.
	EXPECT_EQ(add("Enemy_2", true), "Enemy_3");
	// A legible name for an unnamed node starts from its class.
	EXPECT_EQ(add("", true), "Node");
	EXPECT_EQ(add("", true), "Node_2");
	ProjectSettings::get_singleton()->set("node/name_casing", Node::NAME_CASING_SNAKE_CASE);
	Node *timer_like = memnew(Viewport);
	parent->add_child(timer_like, true);
	EXPECT_EQ(u8(timer_like->get_name()), "viewport");
	// The settings object lives for the whole run, so values left behind would change the names
	// that later tests get.
	ProjectSettings::get_singleton()->set("node/name_num_separator", 0);
	ProjectSettings::get_singleton()->set("node/name_casing", 0);

	// Renaming onto a sibling's name makes the name unique again.
	Node *x = memnew(Node);
	x->set_name("X");
	parent->add_child(x);
	x->set_name("Enemy");
	// set_name has no legible form to ask for, so the clash with Enemy is settled with the
	// counter. The siblings keep their names.
	EXPECT_EQ(u8(x->get_name()).rfind("@Enemy@", 0), 0u);
	EXPECT_EQ(parent->get_node(NodePath("Enemy_2"))->get_name(), StringName("Enemy_2"));
}

TEST_F(NodeTest, SetNameStripsReservedCharacters) {
	Node *n = memnew(Node);
	n->set_name("a/b.c");
	EXPECT_EQ(u8(n->get_name()), "abc");
	// Stripping leaves nothing of "...", and an empty name is refused, so the earlier name has to
	// survive the call.
	std::string errors = captured_errors([&] { n->set_name("..."); });
	EXPECT_NE(errors.find("Condition ' name == \"\" ' is true."), std::string::npos);
	EXPECT_EQ(u8(n->get_name()), "abc");
	memdelete(n);
}

TEST_F(NodeTest, AddDuringAWalkIsRefusedButWorksDeferred) {
	Probe *parent = memnew(Probe("P"));
	Probe *first = memnew(Probe("First"));
	Node *late = memnew(Node);
	late->set_name("Late");
	parent->add_child(first);
	// This hook runs while the parent is still walking its children, when its child list is
	// blocked. The direct add reports an error and changes nothing; the deferred one waits in the
	// message queue.
	first->on_ready = [&](Probe *) {
		std::string errors = captured_errors([&] { parent->add_child(late); });
		EXPECT_NE(errors.find("Condition ' data.blocked > 0 ' is true."), std::string::npos);
		parent->call_deferred("add_child", late);
	};
	root->add_child(parent);
	// The walk is over by now, yet the node is still loose, because nothing has flushed the queue.
	EXPECT_EQ(late->get_parent(), nullptr);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(late->get_parent(), parent);
	EXPECT_TRUE(late->is_inside_tree());
}

TEST_F(NodeTest, ReadyOnceUnlessRequested) {
	Probe *n = memnew(Probe("N"));
	root->add_child(n);
	root->remove_child(n);
	take();
	root->add_child(n);
	// The node was ready on its first entry, so coming back brings only the enter event.
	EXPECT_EQ(take(), Events{ "enter N" });
	root->remove_child(n);
	// The request has to be made before the node enters again. The take after it drops the exit
	// events of the removal.
	n->request_ready();
	take();
	root->add_child(n);
	EXPECT_EQ(take(), (Events{ "enter N", "ready N" }));
}

TEST_F(NodeTest, PathsAndTheirErrors) {
	Probe *a = build_four();
	root->add_child(a);
	Node *b = a->get_child(0);
	Node *c = a->get_child(1);
	Node *d = b->get_child(0);
	struct Case {
		Node *from; // where the search starts
		const char *path; // what is looked up
		Node *expected; // the result
	};
	// Relative paths start at the given node, while a leading slash starts at the root wherever
	// the caller is. "B/.." goes down to B and back up, ending at A itself.
	const Case cases[] = {
		{ a, "B/D", d },
		{ a, "./B", b },
		{ b, "../C", c },
		{ d, "/root/A/C", c },
		{ d, "/root", root },
		{ a, "B/..", a },
	};
	for (const Case &k : cases) {
		EXPECT_EQ(k.from->get_node(NodePath(k.path)), k.expected) << k.path;
	}
	EXPECT_EQ(u8(String(d->get_path())), "/root/A/B/D");
	// From D it takes two steps up, through B to A, before going down to C. The way back needs
	// just one, since C sits directly under A.
	EXPECT_EQ(u8(String(d->get_path_to(c))), "../../C");
	EXPECT_EQ(u8(String(c->get_path_to(d))), "../B/D");
	EXPECT_EQ(u8(String(c->get_path_to(c))), ".");

	struct ErrorCase {
		std::function<void()> run; // the failing call
		const char *message; // what it reports
	};
	Node *outside = memnew(Node);
	// The first two fail inside the tree. The next three use a node that was never added, so it
	// has no root to start from, no path of its own and no ancestor in common with A.
	const ErrorCase errors[] = {
		{ [&] { EXPECT_EQ(root->get_node(NodePath("..")), nullptr); }, "Condition ' !node ' is true. returned: __null" },
		{ [&] { EXPECT_EQ(a->get_node(NodePath("Nope")), nullptr); }, "Condition ' !node ' is true. returned: __null" },
		{ [&] { EXPECT_EQ(outside->get_node(NodePath("/root")), nullptr); }, "Method/Function Failed, returning: __null" },
		{ [&] { EXPECT_TRUE(outside->get_path().is_empty()); }, "Condition ' !is_inside_tree() ' is true. returned: NodePath()" },
		{ [&] { EXPECT_TRUE(outside->get_path_to(a).is_empty()); }, "Condition ' !common_parent ' is true. returned: NodePath()" },
		{ [&] { a->get_path_to(nullptr); }, "Parameter ' p_node ' is null." },
	};
	for (const ErrorCase &k : errors) {
		std::string printed = captured_errors(k.run);
		EXPECT_NE(printed.find(k.message), std::string::npos) << k.message << "\n"
		                                                      << printed;
	}
	EXPECT_FALSE(root->has_node(NodePath("..")));
	memdelete(outside);
	// A rename drops the cached path.
	b->set_name("Bee");
	// D's path was already built above, so a stale copy would still say B here.
	EXPECT_EQ(u8(String(d->get_path())), "/root/A/Bee/D");
}

TEST_F(NodeTest, MoveChildNotifications) {
	Node *parent = memnew(Node);
	root->add_child(parent);
	Probe *kids[4];
	for (int i = 0; i < 4; i++) {
		kids[i] = quiet("K" + itos(i));
		kids[i]->log_moves = true;
		parent->add_child(kids[i]);
	}
	take();
	// K0 K1 K2 K3 becomes K0 K3 K1 K2. The nodes at positions 1 to 3 are told in their new order;
	// K0 did not move and hears nothing.
	parent->move_child(kids[3], 1);
	EXPECT_EQ(take(), (Events{ "moved K3", "moved K1", "moved K2" }));
	EXPECT_EQ(kids[2]->get_index(), 3);
	// K3 is already at position 1, so nobody is notified.
	parent->move_child(kids[3], 1);
	EXPECT_EQ(take(), Events{});
	// Four children allow position 4, which means behind the last one. K0 goes from first to last,
	// every index changes, and K0 ends up at 3 because its own removal closes the gap.
	parent->move_child(kids[0], 4);
	EXPECT_EQ(parent->get_child(3), kids[0]);
	EXPECT_EQ(take(), (Events{ "moved K3", "moved K1", "moved K2", "moved K0" }));
	std::string errors = captured_errors([&] { parent->move_child(kids[0], 5); });
	EXPECT_NE(errors.find("Index p_pos=5 out of size (int(data.children.size()) + 1=5)"), std::string::npos) << errors;
	// Removing a child renumbers the later ones.
	parent->remove_child(kids[3]);
	EXPECT_EQ(take(), (Events{ "moved K1", "moved K2", "moved K0" }));
	memdelete(kids[3]);
}

// Moving a node whose descendants process re-sorts them, even when the
// moved node itself is in no processing group.
TEST_F(NodeTest, MovingASubtreeResortsItsProcessing) {
	Node *parent = memnew(Node);
	Node *a = memnew(Node);
	Node *b = memnew(Node);
	Probe *a1 = quiet("A1");
	Probe *b1 = quiet("B1");
	a1->set_process(true);
	b1->set_process(true);
	a->add_child(a1);
	b->add_child(b1);
	parent->add_child(a);
	parent->add_child(b);
	root->add_child(parent);
	frame();
	EXPECT_EQ(take(), (Events{ "process A1", "process B1" }));
	// A1 and B1 keep their places under their own parents; only the order of those parents
	// changes, and the processing order has to follow.
	parent->move_child(b, 0);
	frame();
	EXPECT_EQ(take(), (Events{ "process B1", "process A1" }));
}

// Deleting a node while its parent walks the children removes it at once,
// and the walk neither skips a sibling nor reaches the freed node.
TEST_F(NodeTest, FreeingASiblingDuringAWalk) {
	Probe *parent = memnew(Probe("P"));
	Probe *k1 = memnew(Probe("K1"));
	Probe *k2 = memnew(Probe("K2"));
	Probe *k3 = memnew(Probe("K3"));
	parent->add_child(k1);
	parent->add_child(k2);
	parent->add_child(k3);
	// K2 has already entered the tree but is not ready yet when K1 deletes it. Its exit events
	// therefore fall between the ready of K1 and the ready of K3, and it never logs a ready.
	k1->on_ready = [&](Probe *) { memdelete(k2); };
	root->add_child(parent);
	EXPECT_EQ(take(), (Events{ "enter P", "enter K1", "enter K2", "enter K3", "ready K1", "exiting K2", "exit K2", "unparented K2", "exited K2", "ready K3", "ready P" }));
	EXPECT_EQ(parent->get_child_count(), 2);
	EXPECT_EQ(k3->get_index(), 1);

	// The same inside propagate_call, freeing the node being visited.
	k1->on_hit = [](Probe *p_self) { memdelete(p_self); };
	// P is called ahead of its children here. K1 deletes itself during its own call, and the walk
	// still has to arrive at K3.
	parent->propagate_call("hit", Array(), true);
	EXPECT_EQ(take(), (Events{ "hit P", "hit K1", "exiting K1", "exit K1", "unparented K1", "exited K1", "hit K3" }));
	EXPECT_EQ(parent->get_child_count(), 1);
}

TEST_F(NodeTest, TreeOrderAndOwnership) {
	Probe *a = build_four();
	root->add_child(a);
	Node *b = a->get_child(0);
	Node *c = a->get_child(1);
	Node *d = b->get_child(0);
	// The order compared is that of a walk through the tree, A, B, D, C, so depth does not count:
	// C comes after the deeper D.
	EXPECT_TRUE(c->is_greater_than(d));
	EXPECT_TRUE(d->is_greater_than(b));
	EXPECT_FALSE(b->is_greater_than(d));
	EXPECT_FALSE(a->is_greater_than(a));

	d->set_owner(a);
	c->set_owner(a);
	Vector<Node *> owned;
	a->get_owned_by(a, &owned);
	ASSERT_EQ(owned.size(), 2);
	EXPECT_EQ(owned[0], d);
	// An owner has to be an ancestor. D sits in another branch than C, so it is refused.
	std::string errors = captured_errors([&] { c->set_owner(d); });
	EXPECT_NE(errors.find("Condition ' !owner_valid ' is true."), std::string::npos);
	// Leaving the owner's subtree clears the owner.
	b->remove_child(d);
	EXPECT_EQ(d->get_owner(), nullptr);
	// The refused set_owner above has left C without an owner, and a plain search passes over such
	// nodes. Giving false as the third argument finds them too.
	EXPECT_EQ(a->find_node("C"), nullptr);
	EXPECT_EQ(a->find_node("C", true, false), c);
	EXPECT_EQ(c->find_parent("ro*"), root);
	memdelete(d);
}

TEST_F(NodeTest, DuplicateFollowsItsFlags) {
	Probe *a = build_four();
	a->add_to_group("team", true);
	a->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	// Both ends of this connection lie inside the subtree being copied. The record appends the
	// receiver's name to the bound text, which gives "saw B enter A".
	a->get_child(0)->connect("tree_entered", a, "record", Vector<Variant>{ "saw B enter" });
	Node *copy = a->duplicate();
	EXPECT_EQ(u8(copy->get_class()), "Probe");
	EXPECT_EQ(copy->get_child_count(), 2);
	EXPECT_EQ(u8(copy->get_child(0)->get_child(0)->get_name()), "D");
	EXPECT_TRUE(copy->is_in_group("team"));
	EXPECT_EQ(copy->get_pause_mode(), Node::PAUSE_MODE_PROCESS);
	// With no flags the children still come along, but groups and connections do not.
	Node *plain = a->duplicate(0);
	EXPECT_FALSE(plain->is_in_group("team"));
	// Connections inside the subtree are copied only with DUPLICATE_SIGNALS.
	auto saw_b = [this] {
		Events seen = take();
		return std::count(seen.begin(), seen.end(), "saw B enter A");
	};
	take();
	root->add_child(copy);
	EXPECT_EQ(saw_b(), 1);
	root->add_child(plain);
	EXPECT_EQ(saw_b(), 0);
	memdelete(copy);
	memdelete(plain);
	memdelete(a);
}

TEST_F(NodeTest, ReplaceByTakesThePlace) {
	Probe *a = build_four();
	root->add_child(a);
	Node *b = a->get_child(0);
	b->add_to_group("g");
	Node *n = memnew(Node);
	// The new node takes over B's index, name and child, and the true asks for its groups as well.
	// B ends up childless and outside the tree, so the test has to delete it.
	b->replace_by(n, true);
	EXPECT_EQ(a->get_child(0), n);
	EXPECT_EQ(u8(n->get_name()), "B");
	EXPECT_EQ(n->get_child_count(), 1);
	EXPECT_TRUE(n->is_in_group("g"));
	EXPECT_EQ(b->get_child_count(), 0);
	memdelete(b);
}

} // namespace
