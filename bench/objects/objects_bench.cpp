// Object model benchmarks, each beside a plain C++ virtual call doing the
// same work (adding its arguments to a counter):
// - Object::call by name of a bound method with 0 and with 3 arguments;
// - MethodBind::ptrcall of the same methods;
// - emit_signal of a one-argument signal connected to 1 and to 10 targets,
//   against a loop of virtual calls over as many targets;
// - pushing 100000 deferred calls and flushing the queue, against 100000
//   std::function calls stored in a std::vector and run in turn.

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/object.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Prices each engine dispatch path against a bare virtual call by putting identical additions
// behind both. BenchTarget exposes its methods and signal under string names, which the benchmarks
// reach by name, through a binder, through a signal or through the queue; PeerTarget does the same
// sums behind PeerBase. Targets, names and binders are set up before the timed loop, so mostly
// dispatch is measured. The two sides of a comparison are tied together only by the registered
// names at the end, which share the part before the slash.
const int QUEUE_CALLS = 100000;
// Room for QUEUE_CALLS one-argument calls.
const int QUEUE_SIZE_KB = 8 * 1024;

class BenchTarget : public Object {
	OXCLASS(BenchTarget, Object);

public:
	// One BM_Queue_ours iteration alone adds 0 + 1 + ... + 99999 = 4999950000, more than a 32-bit
	// counter can hold.
	int64_t total = 0; // sum of everything added

	void tick() { total++; }
	void add(int p_value) { total += p_value; }
	void add3(int p_a, int p_b, int p_c) { total += p_a + p_b + p_c; }

protected:
	// The strings bound here are the ones the benchmarks pass to call, get_method, connect and
	// emit_signal, so a rename must be made in both places. "fired" carries a single integer to
	// match the one parameter of add, its receiver.
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("tick"), &BenchTarget::tick);
		ClassDB::bind_method(D_METHOD("add", "value"), &BenchTarget::add);
		ClassDB::bind_method(D_METHOD("add3", "a", "b", "c"), &BenchTarget::add3);
		ADD_SIGNAL(MethodInfo("fired", PropertyInfo(Variant::INT, "value")));
	}
};

// The peer: the same work behind a plain virtual interface.
class PeerBase {
public:
	virtual void tick() = 0;
	virtual void add(int p_value) = 0;
	virtual void add3(int p_a, int p_b, int p_c) = 0;
	// Virtual because peers are owned, and so deleted, through a PeerBase pointer.
	virtual ~PeerBase() {}
};

// The bodies must stay the same as in BenchTarget, or the comparison would measure different work
// as well as dispatch.
class PeerTarget : public PeerBase {
public:
	int64_t total = 0; // sum of everything added

	void tick() override { total++; }
	void add(int p_value) override { total += p_value; }
	void add3(int p_a, int p_b, int p_c) override { total += p_a + p_b + p_c; }
};

// Hides the dynamic type, so every call stays a virtual call.
std::unique_ptr<PeerBase> make_peer() {
	PeerBase *peer = new PeerTarget;
	benchmark::DoNotOptimize(peer);
	return std::unique_ptr<PeerBase>(peer);
}

// Objects made with memnew have to be released with memdelete, so unique_ptr's default delete does
// not fit here.
struct ObjectDelete {
	void operator()(Object *p_object) const { memdelete(p_object); }
};
using TargetPtr = std::unique_ptr<BenchTarget, ObjectDelete>;

TargetPtr make_target() {
	return TargetPtr(memnew(BenchTarget));
}

// --- Calls by name ---

void BM_Call0_ours(benchmark::State &p_state) {
	TargetPtr target = make_target();
	const StringName method("tick");
	for (auto _ : p_state) {
		Variant::CallError error;
		Variant result = target->call(method, nullptr, 0, error);
		benchmark::DoNotOptimize(result);
	}
	benchmark::DoNotOptimize(target->total);
}

void BM_Call0_virtual(benchmark::State &p_state) {
	std::unique_ptr<PeerBase> peer = make_peer();
	for (auto _ : p_state) {
		peer->tick();
		// Makes the compiler treat memory as observed, so the counter must really be written in
		// every iteration.
		benchmark::ClobberMemory();
	}
}

void BM_Call3_ours(benchmark::State &p_state) {
	TargetPtr target = make_target();
	const StringName method("add3");
	// The arguments are wrapped in Variants once, outside the loop, so building them is not part
	// of the measured call.
	const Variant a(1), b(2), c(3);
	const Variant *args[] = { &a, &b, &c };
	for (auto _ : p_state) {
		Variant::CallError error;
		Variant result = target->call(method, args, 3, error);
		benchmark::DoNotOptimize(result);
	}
	benchmark::DoNotOptimize(target->total);
}

void BM_Call3_virtual(benchmark::State &p_state) {
	std::unique_ptr<PeerBase> peer = make_peer();
	int a = 1, b = 2, c = 3;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		peer->add3(a, b, c);
		benchmark::ClobberMemory();
	}
}

// --- Raw-pointer calls of a known binder ---

void BM_Ptrcall0_ours(benchmark::State &p_state) {
	TargetPtr target = make_target();
	// Looking the binder up here keeps the search by name out of the timing, unlike in
	// BM_Call0_ours.
	MethodBind *bind = ClassDB::get_method(target->get_class_name(), "tick");
	for (auto _ : p_state) {
		bind->ptrcall(target.get(), nullptr, nullptr);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(target->total);
}

void BM_Ptrcall3_ours(benchmark::State &p_state) {
	TargetPtr target = make_target();
	MethodBind *bind = ClassDB::get_method(target->get_class_name(), "add3");
	int a = 1, b = 2, c = 3;
	// ptrcall is given the addresses of plain ints, not Variants; the null third argument fits a
	// method that returns nothing.
	const void *args[] = { &a, &b, &c };
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		bind->ptrcall(target.get(), args, nullptr);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(target->total);
}

// --- Signals ---

void BM_Emit_ours(benchmark::State &p_state) {
	TargetPtr source = make_target();
	std::vector<TargetPtr> targets;
	for (int i = 0; i < p_state.range(0); i++) {
		targets.push_back(make_target());
		source->connect("fired", targets.back().get(), "add");
	}
	const StringName signal("fired");
	const Variant value(1);
	const Variant *args[] = { &value };
	for (auto _ : p_state) {
		Error result = source->emit_signal(signal, args, 1);
		benchmark::DoNotOptimize(result);
	}
	// Counts deliveries rather than emissions: 1000 iterations with 10 targets report 10000 items.
	p_state.SetItemsProcessed(p_state.iterations() * p_state.range(0));
}

void BM_Emit_virtual(benchmark::State &p_state) {
	std::vector<std::unique_ptr<PeerBase>> targets;
	for (int i = 0; i < p_state.range(0); i++) {
		targets.push_back(make_peer());
	}
	int value = 1;
	for (auto _ : p_state) {
		// Makes the compiler assume that value may have changed, so the argument cannot be folded
		// into a constant.
		benchmark::DoNotOptimize(value);
		for (const std::unique_ptr<PeerBase> &target : targets) {
			target->add(value);
		}
		benchmark::ClobberMemory();
	}
	p_state.SetItemsProcessed(p_state.iterations() * p_state.range(0));
}

// --- The deferred-call queue ---

void BM_Queue_ours(benchmark::State &p_state) {
	// A private queue of 8 * 1024 KB leaves about 83 bytes for each of the 100000 calls, so
	// raising QUEUE_CALLS may need a larger QUEUE_SIZE_KB.
	MessageQueue queue(QUEUE_SIZE_KB);
	TargetPtr target = make_target();
	const ObjectID id = target->get_instance_id();
	const StringName method("add");
	for (auto _ : p_state) {
		for (int i = 0; i < QUEUE_CALLS; i++) {
			const Variant value(i);
			const Variant *args[] = { &value };
			queue.push_call(id, method, args, 1);
		}
		// Flushing belongs to the timed work and to the loop: without it, the calls of successive
		// iterations would pile up in a queue sized for one batch.
		queue.flush();
	}
	benchmark::DoNotOptimize(target->total);
	p_state.SetItemsProcessed(p_state.iterations() * QUEUE_CALLS);
}

void BM_Queue_virtual(benchmark::State &p_state) {
	std::unique_ptr<PeerBase> peer = make_peer();
	std::vector<std::function<void()>> calls;
	calls.reserve(QUEUE_CALLS);
	for (auto _ : p_state) {
		for (int i = 0; i < QUEUE_CALLS; i++) {
			PeerBase *target = peer.get();
			// Captures a raw pointer, which stays valid because peer outlives calls.
			calls.push_back([target, i] { target->add(i); });
		}
		for (const std::function<void()> &call : calls) {
			call();
		}
		// clear keeps the capacity reserved above, so no iteration pays for growing the vector.
		calls.clear();
	}
	benchmark::ClobberMemory();
	p_state.SetItemsProcessed(p_state.iterations() * QUEUE_CALLS);
}

} // namespace

BENCHMARK(BM_Call0_ours)->Name("BM_ObjectCall0/ours");
BENCHMARK(BM_Call0_virtual)->Name("BM_ObjectCall0/virtual");
BENCHMARK(BM_Call3_ours)->Name("BM_ObjectCall3/ours");
BENCHMARK(BM_Call3_virtual)->Name("BM_ObjectCall3/virtual");
BENCHMARK(BM_Ptrcall0_ours)->Name("BM_Ptrcall0/ours");
// The virtual benchmarks are registered again under the ptrcall names, giving that group its own
// baseline.
BENCHMARK(BM_Call0_virtual)->Name("BM_Ptrcall0/virtual");
BENCHMARK(BM_Ptrcall3_ours)->Name("BM_Ptrcall3/ours");
BENCHMARK(BM_Call3_virtual)->Name("BM_Ptrcall3/virtual");
// Each Arg is a separate run, read as range(0): the number of connected targets.
BENCHMARK(BM_Emit_ours)->Name("BM_EmitSignal/ours")->Arg(1)->Arg(10);
BENCHMARK(BM_Emit_virtual)->Name("BM_EmitSignal/virtual")->Arg(1)->Arg(10);
BENCHMARK(BM_Queue_ours)->Name("BM_MessageQueue100k/ours");
BENCHMARK(BM_Queue_virtual)->Name("BM_MessageQueue100k/virtual");
