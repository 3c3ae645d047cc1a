// The scene tree: deletion, pausing, process order, group calls, one-shot
// timers, scene switching and counters.

#include "scene_test_util.h"

#include "core/object_db.h"
#include "platform/headless/os_server.h"
#include "scene/resources/packed_scene.h"

#include <thread>

namespace {

// Gives these tests a suite of their own on the shared fixture, which supplies a fresh tree and an
// empty record each time. Time passes only when a test steps the tree or flushes the message
// queue, so where a check stands among those calls is part of what it tests.
class SceneTreeTest : public TreeTest {};

TEST_F(SceneTreeTest, QueueFreeRunsAtTheEndOfTheFrame) {
	Probe *n = quiet("N");
	n->set_process(true);
	root->add_child(n);
	// The pointer is useless once the node is deleted, so the test keeps the id and asks the
	// object database whether it still resolves.
	const ObjectID id = n->get_instance_id();
	bool alive_after_process = false;
	// The node queues itself twice from its own callback. It has to outlive that callback, and the
	// second request must cause neither another deletion nor an error.
	n->on_process = [&](Probe *p_self) {
		p_self->queue_delete();
		p_self->queue_delete();
		alive_after_process = ObjectDB::get_instance(id) != nullptr;
	};
	std::string errors = captured_errors([&] { frame(); });
	EXPECT_TRUE(alive_after_process);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_EQ(errors, "");

	// An object freed before the flush is passed over.
	Node *gone = memnew(Node);
	root->add_child(gone);
	tree->queue_delete(gone);
	EXPECT_TRUE(gone->is_queued_for_deletion());
	memdelete(gone);
	frame();
	// Only the root is left, so both nodes are really gone.
	EXPECT_EQ(tree->get_node_count(), 1);
	errors = captured_errors([&] { tree->queue_delete(nullptr); });
	EXPECT_NE(errors.find("Parameter ' p_object ' is null."), std::string::npos);
}

// A destructor that waits for another thread to queue a deletion: the flush
// must not hold the queue's lock while it deletes.
class ThreadedQueuer : public Object {
	OXCLASS(ThreadedQueuer, Object);

public:
	Object *other = nullptr; // queued from another thread during deletion

protected:
	void _notification(int p_what) {
		// This arrives while the object is being deleted by the flush. The join holds the deletion
		// up until the other thread has got through queue_delete; if the flush still held the
		// queue's lock, both threads would wait forever.
		if (p_what == NOTIFICATION_PREDELETE && other) {
			std::thread([this] { SceneTree::get_singleton()->queue_delete(other); }).join();
		}
	}
};

TEST_F(SceneTreeTest, DeleteQueueUnlockedDuringDestructors) {
	ThreadedQueuer *first = memnew(ThreadedQueuer);
	Object *second = memnew(Object);
	first->other = second;
	const ObjectID second_id = second->get_instance_id();
	tree->queue_delete(first);
	frame();
	// The second object joined the queue while the first was being deleted, and the same frame has
	// to get rid of it too.
	EXPECT_EQ(ObjectDB::get_instance(second_id), nullptr);
}

TEST_F(SceneTreeTest, PauseModes) {
	Probe *stop = quiet("Stop");
	Probe *process = quiet("Process");
	Probe *inherit_process = quiet("InheritProcess");
	// The two inheriting probes keep the default mode: one takes it from Process above it, the
	// other finds nothing but the root.
	Probe *inherit_root = quiet("InheritRoot");
	stop->set_pause_mode(Node::PAUSE_MODE_STOP);
	process->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	process->add_child(inherit_process);
	for (Probe *p : { stop, process, inherit_process, inherit_root }) {
		p->set_process(true);
	}
	root->add_child(stop);
	root->add_child(process);
	root->add_child(inherit_root);
	Probe *watcher = quiet("Watcher");
	root->add_child(watcher);
	// A signal of the tree itself, which still has to come when the tree is paused. The watcher's
	// name ends the entry.
	tree->connect("idle_frame", watcher, "record", Vector<Variant>{ "idle" });

	tree->set_pause(true);
	tree->set_pause(true);
	frame();
	EXPECT_EQ(take(), (Events{ "idle Watcher", "process Process", "process InheritProcess" }));
	EXPECT_TRUE(process->can_process());
	EXPECT_FALSE(inherit_root->can_process());
	// An inheriting node switched to process mode takes its subtree along.
	inherit_root->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	// Process now inherits from the root and stops, and InheritProcess stops with it, although its
	// own setting did not change.
	process->set_pause_mode(Node::PAUSE_MODE_INHERIT);
	frame();
	EXPECT_EQ(take(), (Events{ "idle Watcher", "process InheritRoot" }));
	tree->set_pause(false);
	frame();
	// One idle signal and four processing probes make five entries.
	EXPECT_EQ(take().size(), 5u);
}

TEST_F(SceneTreeTest, PausedIsSentOnce) {
	Probe *n = quiet("N");
	n->log_pause = true;
	root->add_child(n);
	tree->set_pause(true);
	// Pausing a paused tree changes nothing, so no second notification goes out.
	tree->set_pause(true);
	tree->set_pause(false);
	EXPECT_EQ(take(), (Events{ "paused N", "unpaused N" }));
}

TEST_F(SceneTreeTest, ProcessPriorityThenTreeOrder) {
	// Lower numbers run first, which gives N1, N3, N2, N0. N1 and N3 share -1 and fall back on
	// tree order.
	const int priorities[] = { 5, -1, 0, -1 };
	Probe *nodes[4];
	for (int i = 0; i < 4; i++) {
		nodes[i] = quiet("N" + itos(i));
		nodes[i]->set_physics_process(true);
		nodes[i]->set_physics_process_internal(true);
		nodes[i]->set_process_priority(priorities[i]);
		root->add_child(nodes[i]);
	}
	tree->iteration(1.0 / 60);
	// The internal round goes through all the nodes before the ordinary round starts, so priority
	// sorts within a round and not across the two.
	EXPECT_EQ(take(), (Events{ "internal_physics N1", "internal_physics N3", "internal_physics N2", "internal_physics N0", "physics N1", "physics N3", "physics N2", "physics N0" }));
	// The nodes have already been sorted once, so a change of priority has to make the tree sort
	// them again.
	nodes[0]->set_process_priority(-5);
	tree->iteration(1.0 / 60);
	Events after = take();
	ASSERT_EQ(after.size(), 8u);
	// Entries 0 to 3 are the internal round, which makes index 4 the first of the ordinary one.
	EXPECT_EQ(after[4], "physics N0");
}

class GroupCallTest : public TreeTest {
protected:
	Probe *n[3] = {}; // members of "g" in tree order, joined in another order

	// The base version has to run first, because it makes the root that the probes are added to.
	void SetUp() override {
		TreeTest::SetUp();
		for (int i = 0; i < 3; i++) {
			n[i] = quiet("N" + itos(i));
			root->add_child(n[i]);
		}
		// Joining as N2, N0, N1 keeps apart the two possible orders: calls made in joining order
		// would not match the tree order expected below.
		n[2]->add_to_group("g");
		n[0]->add_to_group("g");
		n[1]->add_to_group("g");
	}
};

TEST_F(GroupCallTest, EveryFlag) {
	struct Case {
		uint32_t flags; // the call's flags
		Events at_once; // what the call itself runs
		Events at_flush; // what runs at the next message-queue flush
	};
	// Calls wait for the flush unless the realtime flag is set. Unique has nothing to merge in a
	// realtime call, and multilevel makes no difference to probes without a script.
	const Case cases[] = {
		{ SceneTree::GROUP_CALL_DEFAULT, {}, { "hit N0 1", "hit N1 1", "hit N2 1" } },
		{ SceneTree::GROUP_CALL_REVERSE, {}, { "hit N2 1", "hit N1 1", "hit N0 1" } },
		{ SceneTree::GROUP_CALL_REALTIME, { "hit N0 1", "hit N1 1", "hit N2 1" }, {} },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, { "hit N2 1", "hit N1 1", "hit N0 1" }, {} },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_UNIQUE, { "hit N0 1", "hit N1 1", "hit N2 1" }, {} },
		{ SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL, { "hit N0 1", "hit N1 1", "hit N2 1" }, {} },
	};
	for (const Case &k : cases) {
		// The record is checked once before the flush and once after it, so a call that runs at
		// the wrong moment, or at both, fails. The 1 is passed on to the probes and ends each
		// entry.
		tree->call_group_flags(k.flags, "g", "hit", 1);
		EXPECT_EQ(take(), k.at_once) << k.flags;
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(take(), k.at_flush) << k.flags;
	}
	// A group that nobody has joined is no error; the call simply has no one to reach.
	tree->call_group_flags(0, "nobody", "hit");
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take(), Events{});
}

TEST_F(GroupCallTest, UniqueCallsMergeToTheEndOfTheFrame) {
	n[0]->set_process(true);
	n[0]->on_process = [this](Probe *) {
		// The three calls differ only in their argument. They merge into one round that keeps the
		// arguments of the first, so each member logs 1 and never 2 or 3, and nothing runs before
		// "asked".
		for (int arg : { 1, 2, 3 }) {
			tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "hit", arg);
		}
		events().push_back("asked");
	};
	frame();
	EXPECT_EQ(take(), (Events{ "process N0", "asked", "hit N0 1", "hit N1 1", "hit N2 1" }));
}

TEST_F(GroupCallTest, NotifyAndSetGroups) {
	tree->set_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", "score", 7);
	EXPECT_EQ(take(), (Events{ "score N2 7", "score N1 7", "score N0 7" }));
	// Without flags, setting a property waits for the flush just as a call does.
	tree->set_group("g", "score", 8);
	EXPECT_EQ(take(), Events{});
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(take(), (Events{ "score N0 8", "score N1 8", "score N2 8" }));

	n[1]->set_process(true);
	// Only N1 has processing switched on, yet all three are told, because a group notification
	// goes by membership alone.
	tree->notify_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", Node::NOTIFICATION_PROCESS);
	EXPECT_EQ(take(), (Events{ "process N0", "process N1", "process N2" }));
}

TEST_F(GroupCallTest, MembersFreedDuringACallAreSkipped) {
	// N2 is still ahead in the running call when N0 deletes it, so the call has to notice that
	// before reaching it.
	n[0]->on_hit = [this](Probe *) { memdelete(n[2]); };
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "hit");
	EXPECT_EQ(take(), (Events{ "hit N0", "hit N1" }));
	Vector<Node *> members;
	tree->get_nodes_in_group("g", &members);
	EXPECT_EQ(members.size(), 2);
	n[0]->remove_from_group("g");
	n[1]->remove_from_group("g");
	// A group goes away together with its last member.
	EXPECT_FALSE(tree->has_group("g"));
}

TEST_F(GroupCallTest, NestedGroupCalls) {
	Probe *other = quiet("Other");
	root->add_child(other);
	other->add_to_group("h");
	// The inner call is realtime too, so it finishes in the middle of the outer one, which then
	// goes on with N1 and N2.
	n[0]->on_hit = [this](Probe *) { tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "h", "hit", 2); };
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "hit", 1);
	EXPECT_EQ(take(), (Events{ "hit N0 1", "hit Other 2", "hit N1 1", "hit N2 1" }));
}

TEST_F(GroupCallTest, ScriptFormsCheckTheirArguments) {
	Variant::CallError error;
	Variant flags = 2;
	Variant group = "g";
	Variant method = "hit";
	Variant number = 4;
	// The order is flags, group, method, and whatever follows is handed to the method. These flags
	// make the call realtime, since the events are there without a flush.
	const Variant *good[] = { &flags, &group, &method, &number };
	tree->call("call_group_flags", good, 4, error);
	EXPECT_EQ(take(), (Events{ "hit N0 4", "hit N1 4", "hit N2 4" }));
	// A group name stands where the number for the flags belongs.
	const Variant *bad[] = { &group, &group, &method };
	std::string errors = captured_errors([&] { tree->call("call_group_flags", bad, 3, error); });
	EXPECT_NE(errors.find("Condition ' !p_args[0]->is_num() ' is true. returned: Variant()"), std::string::npos);
	// The count of 1 is what matters here: the array holds more, but a group without a method is
	// not enough.
	errors = captured_errors([&] { tree->call("call_group", good, 1, error); });
	EXPECT_NE(errors.find("Condition ' p_argcount < 2 ' is true. returned: Variant()"), std::string::npos);
	EXPECT_EQ(take(), Events{});
}

TEST_F(SceneTreeTest, CreateTimerFiresOnceAfterItsTime) {
	Probe *watcher = quiet("W");
	root->add_child(watcher);
	Ref<SceneTreeTimer> plain = tree->create_timer(1.0);
	// The false lets a pause hold this timer up; the other one keeps counting through it.
	Ref<SceneTreeTimer> stopped_by_pause = tree->create_timer(1.0, false);
	plain->connect("timeout", watcher, "record", Vector<Variant>{ "plain" });
	stopped_by_pause->connect("timeout", watcher, "record", Vector<Variant>{ "pausable" });
	Events fired;
	for (int i = 1; i <= 12; i++) {
		// Frames 2 and 3 run paused. The pausable timer counts frames 1, 4, 5 and 6, which makes
		// 1.0 exactly, and so fires on frame 7, two frames after the plain one.
		if (i == 2) {
			tree->set_pause(true);
		}
		if (i == 4) {
			tree->set_pause(false);
		}
		frame(0.25);
		for (const std::string &e : take()) {
			fired.push_back(std::to_string(i) + " " + e);
		}
	}
	// Sums of 0.25 reach 1.0 exactly at frame 4, which is not past it.
	EXPECT_EQ(fired, (Events{ "5 plain W", "7 pausable W" }));
}

TEST_F(SceneTreeTest, FrameAndNodeCounts) {
	EXPECT_EQ(tree->get_node_count(), 1);
	Node *a = memnew(Node);
	a->add_child(memnew(Node));
	a->add_child(memnew(Node));
	root->add_child(a);
	EXPECT_EQ(tree->get_node_count(), 4);
	frame(1.0 / 60, 3);
	frame(1.0 / 60, 0);
	// The counter follows physics steps and not calls of frame(): three steps and then none make
	// 3.
	EXPECT_EQ(tree->get_frame(), 3);
	root->remove_child(a);
	// Removing one node takes its whole subtree out of the count.
	EXPECT_EQ(tree->get_node_count(), 1);
	memdelete(a);
}

// A scene that instances one named probe, or nothing.
class TestScene : public PackedScene {
	OXCLASS(TestScene, PackedScene);

public:
	bool broken = false; // instance gives null

	Node *instance(GenEditState) const override { return broken ? nullptr : memnew(Probe("Level")); }
};

TEST_F(SceneTreeTest, ChangeSceneTo) {
	Probe *old_scene = quiet("Old");
	root->add_child(old_scene);
	tree->set_current_scene(old_scene);
	const ObjectID old_id = old_scene->get_instance_id();

	std::string errors = captured_errors([&] { EXPECT_EQ(tree->change_scene_to(Ref<PackedScene>()), ERR_INVALID_PARAMETER); });
	Ref<TestScene> broken = memnew(TestScene);
	broken->broken = true;
	errors += captured_errors([&] { EXPECT_EQ(tree->change_scene_to(broken), ERR_CANT_CREATE); });
	EXPECT_NE(errors.find("Condition ' !new_scene ' is true. returned: ERR_CANT_CREATE"), std::string::npos);
	// The flush shows that neither failed call left a deferred switch behind: the old scene is
	// still the current one.
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(tree->get_current_scene(), old_scene);

	Ref<TestScene> scene = memnew(TestScene);
	EXPECT_EQ(tree->change_scene_to(scene), OK);
	// Success only means that the switch is queued. The old scene lives until the flush, so code
	// running inside it can ask for the change and still return.
	EXPECT_NE(ObjectDB::get_instance(old_id), nullptr);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(ObjectDB::get_instance(old_id), nullptr);
	Node *current = tree->get_current_scene();
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(u8(current->get_name()), "Level");
	EXPECT_EQ(root->get_child(root->get_child_count() - 1), current);

	EXPECT_EQ(tree->change_scene("res://nowhere.tscn"), ERR_CANT_OPEN);
	// Taking the current scene out of the root also clears it as the current scene, so the reload
	// below has nothing to go by.
	root->remove_child(current);
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	errors = captured_errors([&] { EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED); });
	EXPECT_NE(errors.find("Condition ' !current_scene ' is true. returned: ERR_UNCONFIGURED"), std::string::npos);
	memdelete(current);
}

TEST_F(SceneTreeTest, QuitEndsTheStep) {
	EXPECT_FALSE(tree->iteration(0.1));
	tree->quit();
	// A step returns true when the main loop should end, and after quit both kinds of step have to
	// say so.
	EXPECT_TRUE(tree->iteration(0.1));
	EXPECT_TRUE(tree->idle(0.1));
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	EXPECT_TRUE(tree->is_quitting());
}

TEST_F(SceneTreeTest, QuitSetsTheExitCodeWhenGiven) {
	// The exit code is kept by the OS object, and the scene tests otherwise run without one. As a
	// local it is gone again before the fixture tears the tree down.
	OS_Server os;
	tree->quit();
	EXPECT_EQ(os.get_exit_code(), 0);
	tree->quit(3);
	EXPECT_EQ(os.get_exit_code(), 3);
}

TEST_F(SceneTreeTest, QuitRequestWithoutAutoAcceptKeepsRunning) {
	tree->set_auto_accept_quit(false);
	tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
	// With automatic acceptance off, the request alone does not end the loop; that would take a
	// call of quit.
	EXPECT_FALSE(tree->idle(0.1));
}

// Uses no fixture, since the tree's whole life, deletion included, has to happen inside the test.
TEST(SceneTreeLife, SingletonClearedWithItsTree) {
	SceneTree *tree = memnew(SceneTree);
	EXPECT_EQ(SceneTree::get_singleton(), tree);
	tree->init();
	tree->finish();
	memdelete(tree);
	EXPECT_EQ(SceneTree::get_singleton(), nullptr);
	Node *orphan = memnew(Node);
	// A node outside any tree turns to the singleton to be queued. That is null by now, so the
	// node is not queued and the test deletes it directly.
	std::string errors = captured_errors([&] { orphan->queue_delete(); });
	EXPECT_NE(errors.find("Parameter ' tree ' is null."), std::string::npos);
	memdelete(orphan);
}

} // namespace
