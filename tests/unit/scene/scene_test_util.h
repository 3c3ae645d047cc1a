#pragma once

// Nodes that record what reaches them, and a tree driven by fixed steps.

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/script_instance.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline std::string u8(const String &p_str) {
	return p_str.utf8().get_data();
}

// Everything written to stderr while p_run runs.
template <class F>
std::string captured_errors(F p_run) {
	testing::internal::CaptureStderr();
	p_run();
	return testing::internal::GetCapturedStderr();
}

// The shared record of callbacks, in the order they happened.
inline std::vector<std::string> &events() {
	static std::vector<std::string> entries;
	return entries;
}

// A node that logs its notifications, its own signals and calls of "hit"
// as "<what> <name>". A hook may run on a chosen notification.
class Probe : public Node {
	OXCLASS(Probe, Node);

public:
	std::function<void(Probe *)> on_ready; // runs on NOTIFICATION_READY
	std::function<void(Probe *)> on_enter; // runs on NOTIFICATION_ENTER_TREE
	std::function<void(Probe *)> on_process; // runs on NOTIFICATION_PROCESS
	std::function<void(Probe *)> on_hit; // runs when "hit" is called
	bool log_moves = false; // log NOTIFICATION_MOVED_IN_PARENT
	bool log_structure = true; // log enter, ready, exit and the signals
	bool log_pause = false; // log NOTIFICATION_PAUSED and NOTIFICATION_UNPAUSED

	void record(const String &p_what) { events().push_back(u8(p_what) + " " + u8(get_name())); }
	void structure(const String &p_what) {
		if (log_structure) {
			record(p_what);
		}
	}
	void hit(const Variant &p_arg) {
		events().push_back("hit " + u8(get_name()) + (p_arg.get_type() == Variant::NIL ? "" : " " + u8(String(p_arg))));
		if (on_hit) {
			on_hit(this);
		}
	}
	void set_score(int p_score) { events().push_back("score " + u8(get_name()) + " " + std::to_string(p_score)); }
	int get_score() const { return 0; }

	explicit Probe(const String &p_name = String()) {
		if (!p_name.empty()) {
			set_name(p_name);
		}
		Vector<Variant> binds;
		binds.push_back("exiting");
		connect("tree_exiting", this, "structure", binds);
		binds.set(0, "exited");
		connect("tree_exited", this, "structure", binds);
	}

protected:
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_ENTER_TREE:
				if (log_structure) {
					record("enter");
				}
				if (on_enter) {
					on_enter(this);
				}
				break;
			case NOTIFICATION_READY:
				if (log_structure) {
					record("ready");
				}
				if (on_ready) {
					on_ready(this);
				}
				break;
			case NOTIFICATION_EXIT_TREE:
				if (log_structure) {
					record("exit");
				}
				break;
			case NOTIFICATION_PHYSICS_PROCESS:
				record("physics");
				break;
			case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
				record("internal_physics");
				break;
			case NOTIFICATION_PROCESS:
				record("process");
				if (on_process) {
					on_process(this);
				}
				break;
			case NOTIFICATION_MOVED_IN_PARENT:
				if (log_moves) {
					record("moved");
				}
				break;
			case NOTIFICATION_PAUSED:
			case NOTIFICATION_UNPAUSED:
				if (log_pause) {
					record(p_what == NOTIFICATION_PAUSED ? "paused" : "unpaused");
				}
				break;
			case NOTIFICATION_UNPARENTED:
				if (log_structure) {
					record("unparented");
				}
				break;
			default:
				break;
		}
	}
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("record", "what"), &Probe::record);
		ClassDB::bind_method(D_METHOD("structure", "what"), &Probe::structure);
		ClassDB::bind_method(D_METHOD("hit", "arg"), &Probe::hit, DEFVAL(Variant()));
		ClassDB::bind_method(D_METHOD("set_score", "score"), &Probe::set_score);
		ClassDB::bind_method(D_METHOD("get_score"), &Probe::get_score);
		ADD_PROPERTY(PropertyInfo(Variant::INT, "score"), "set_score", "get_score");
	}
};

// A script instance that logs which multilevel form each callback took.
class RecordingScript : public ScriptInstance {
public:
	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(Vector<PropertyInfo> *) const override {}
	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	void call_multilevel(const StringName &p_method, const Variant **, int) override { events().push_back("derived-first " + u8(p_method)); }
	void call_multilevel_reversed(const StringName &p_method, const Variant **, int) override { events().push_back("base-first " + u8(p_method)); }
	void notification(int) override {}
	bool has_method(const StringName &p_method) const override { return p_method == StringName("_process") || p_method == StringName("_physics_process"); }
	RefPtr get_script() const override { return RefPtr(); }
};

// A tree that has run init, deleted (after finish) at the end of the test.
class TreeTest : public testing::Test {
protected:
	SceneTree *tree = nullptr; // the tree under test
	Viewport *root = nullptr; // its root

	void SetUp() override {
		ClassDB::register_class<Probe>();
		events().clear();
		tree = memnew(SceneTree);
		tree->init();
		root = tree->get_root();
	}
	void TearDown() override {
		if (tree) {
			tree->finish();
			memdelete(tree);
		}
		MessageQueue::get_singleton()->flush();
		events().clear();
	}
	// One frame as Main runs it: p_steps physics steps, then the idle step,
	// each followed by a flush of the deferred calls.
	void frame(float p_idle = 1.0 / 60, int p_steps = 1, float p_physics = 1.0 / 60) {
		for (int i = 0; i < p_steps; i++) {
			tree->iteration(p_physics);
			MessageQueue::get_singleton()->flush();
		}
		tree->idle(p_idle);
		MessageQueue::get_singleton()->flush();
	}
	// The events since the last take, which empties the record.
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(events());
		return out;
	}
	// A probe that keeps quiet about entering and leaving.
	static Probe *quiet(const String &p_name) {
		Probe *p = memnew(Probe(p_name));
		p->log_structure = false;
		return p;
	}
};

using Events = std::vector<std::string>;
