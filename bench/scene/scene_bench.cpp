// Scene tree benchmarks; there is no peer, so each is reported alone:
// - one frame (a physics step and an idle step) with 10,000 nodes that each
//   process natively;
// - the same frame with 10,000 plain nodes that each run a script _process
//   (one compiled script shared by all of them);
// - adding 10,000 siblings under a node in the tree and freeing them with
//   their parent;
// - the same siblings freed one by one with queue_free, first to last (each
//   removal tells every later sibling that it moved, so this one grows with
//   the square of the count);
// - call_group over 10,000 nodes with flags 0 (deferred, flush included)
//   and 2 (at once).

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/variant.h"
#include "modules/oxscript/oxscript.h"
#include "bench/script_module.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

#include <benchmark/benchmark.h>

namespace {

const int NODE_COUNT = 10000;

// A node whose native process callback and bound method count calls.
class BenchNode : public Node {
	OXCLASS(BenchNode, Node);

public:
	int64_t calls = 0; // process notifications and "poke" calls received

	void poke() { calls++; }

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS || p_what == NOTIFICATION_PHYSICS_PROCESS) {
			calls++;
		}
	}
	static void _bind_methods() { ClassDB::bind_method(D_METHOD("poke"), &BenchNode::poke); }
};

// The settings, the deferred-call queue and a running tree for one benchmark.
class SceneFixture {
	ProjectSettings *settings; // the settings singleton
	MessageQueue *queue; // the deferred-call queue

public:
	SceneTree *tree; // initialised, with only its root

	SceneFixture() {
		settings = memnew(ProjectSettings);
		register_scene_types();
		ClassDB::register_class<BenchNode>();
		queue = new MessageQueue;
		tree = memnew(SceneTree);
		tree->init();
	}
	~SceneFixture() {
		tree->finish();
		memdelete(tree);
		queue->flush();
		delete queue;
		unregister_scene_types();
		memdelete(settings);
	}
	// Adds p_count BenchNodes under p_parent.
	static void add_nodes(Node *p_parent, int p_count, bool p_process, const StringName &p_group = StringName()) {
		for (int i = 0; i < p_count; i++) {
			BenchNode *n = memnew(BenchNode);
			n->set_process(p_process);
			n->set_physics_process(p_process);
			if (p_group != StringName()) {
				n->add_to_group(p_group);
			}
			p_parent->add_child(n);
		}
	}
};

void BM_ProcessFrame(benchmark::State &p_state) {
	SceneFixture fixture;
	SceneFixture::add_nodes(fixture.tree->get_root(), NODE_COUNT, true);
	fixture.tree->idle(1.0 / 60);
	for (auto _ : p_state) {
		fixture.tree->iteration(1.0 / 60);
		MessageQueue::get_singleton()->flush();
		fixture.tree->idle(1.0 / 60);
		MessageQueue::get_singleton()->flush();
	}
}

// The script each node of the scripted frame runs: it counts its frames.
const char *const PROCESS_SCRIPT = "extends Node\n"
				   "var frames = 0\n"
				   "func _process(delta):\n"
				   "\tframes += 1\n";

// PROCESS_SCRIPT compiled, as the loader does it (which also readies the
// script to be instanced); null when it fails to compile.
Ref<OXScript> compile_process_script() {
	Ref<OXScript> script(memnew(OXScript));
	script->set_source_code(String::utf8(PROCESS_SCRIPT));
	return script->reload() == OK ? script : Ref<OXScript>();
}

void BM_ScriptProcessFrame(benchmark::State &p_state) {
	ScriptModule module;
	SceneFixture fixture;
	Ref<OXScript> script = compile_process_script();
	if (script.is_null()) {
		p_state.SkipWithError("the script failed to compile");
		return;
	}
	Node *first = nullptr;
	for (int i = 0; i < NODE_COUNT; i++) {
		Node *n = memnew(Node);
		n->set_script(script.get_ref_ptr());
		fixture.tree->get_root()->add_child(n);
		first = first ? first : n;
	}
	fixture.tree->idle(1.0 / 60);
	int64_t frames = 1;
	for (auto _ : p_state) {
		fixture.tree->iteration(1.0 / 60);
		MessageQueue::get_singleton()->flush();
		fixture.tree->idle(1.0 / 60);
		MessageQueue::get_singleton()->flush();
		frames++;
	}
	if (int64_t(first->get("frames")) != frames) {
		p_state.SkipWithError("the script _process did not run once a frame");
	}
}

void BM_AddAndFreeSiblings(benchmark::State &p_state) {
	SceneFixture fixture;
	for (auto _ : p_state) {
		Node *parent = memnew(Node);
		fixture.tree->get_root()->add_child(parent);
		SceneFixture::add_nodes(parent, NODE_COUNT, true);
		memdelete(parent);
	}
}

void BM_QueueFreeSiblingsInOrder(benchmark::State &p_state) {
	SceneFixture fixture;
	Node *parent = memnew(Node);
	fixture.tree->get_root()->add_child(parent);
	for (auto _ : p_state) {
		SceneFixture::add_nodes(parent, NODE_COUNT, true);
		for (int i = 0; i < NODE_COUNT; i++) {
			parent->get_child(i)->queue_delete();
		}
		fixture.tree->idle(1.0 / 60);
	}
}

void BM_CallGroup(benchmark::State &p_state) {
	SceneFixture fixture;
	const StringName group = "bench";
	const StringName method = "poke";
	SceneFixture::add_nodes(fixture.tree->get_root(), NODE_COUNT, false, group);
	const uint32_t flags = uint32_t(p_state.range(0));
	for (auto _ : p_state) {
		fixture.tree->call_group_flags(flags, group, method);
		MessageQueue::get_singleton()->flush();
	}
}

BENCHMARK(BM_ProcessFrame)->Name("process_frame_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptProcessFrame)->Name("script_process_frame_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddAndFreeSiblings)->Name("add_free_siblings_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueFreeSiblingsInOrder)->Name("queue_free_siblings_in_order_10000/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CallGroup)->Name("call_group_10000/ours")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
