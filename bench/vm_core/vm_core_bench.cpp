// The virtual machine's core loop on hand-assembled functions laid out as
// the compiler lays them out, before the compiler exists:
// - fib(25) by recursive calls on self, about 243,000 script calls;
// - s += i over `for i in 10000000`, five instructions per step.
// Each reports the time per script call or per loop step (ns_per_op). The
// script programs of bench/vm measure the same against their peers once
// scripts run.

#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_function.h"
#include "modules/oxscript/register_types.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace OXScriptOpcodes;

int stack(int p_slot) {
	return int(make_address(ADDR_TYPE_STACK, uint32_t(p_slot)));
}

// The module's classes, registered once for every benchmark.
void ready_module() {
	static const bool ready = (register_oxscript_types(), true);
	(void)ready;
}

// fib(n): if n < 2: return n; return fib(n - 1) + fib(n - 2)
OXScriptFunction *fib_function() {
	OXScriptFunction::Code c;
	c.name = "fib";
	c.argument_count = 1;
	c.stack_size = 5;
	c.call_size = 1;
	c.constants = { 2, 1 };
	c.global_names = { "fib" };
	const int two = int(make_address(ADDR_TYPE_LOCAL_CONSTANT, 0));
	const int one = int(make_address(ADDR_TYPE_LOCAL_CONSTANT, 1));
	const int self = int(make_address(ADDR_TYPE_SELF, 0));
	c.code = {
		OPCODE_OPERATOR, Variant::OP_LESS, stack(0), two, stack(1),
		OPCODE_JUMP_IF_NOT, stack(1), 10,
		OPCODE_RETURN, stack(0),
		OPCODE_OPERATOR, Variant::OP_SUBTRACT, stack(0), one, stack(2), // 10
		OPCODE_CALL_RETURN, 1, self, 0, stack(2), stack(3),
		OPCODE_OPERATOR, Variant::OP_SUBTRACT, stack(0), two, stack(2),
		OPCODE_CALL_RETURN, 1, self, 0, stack(2), stack(4),
		OPCODE_OPERATOR, Variant::OP_ADD, stack(3), stack(4), stack(1),
		OPCODE_RETURN, stack(1),
		OPCODE_END
	};
	OXScriptFunction *f = new OXScriptFunction;
	f->setup(std::move(c));
	return f;
}

void fib_bench(benchmark::State &p_state) {
	ready_module();
	Ref<OXScript> script(memnew(OXScript));
	OXScriptFunction *fib = fib_function();
	script->add_function(fib);
	Object *owner = memnew(Object);
	OXScriptInstance *instance = script->instance_create(owner);
	Variant n = 25;
	const Variant *args[1] = { &n };
	for (auto _ : p_state) {
		Variant::CallError error;
		benchmark::DoNotOptimize(fib->call(instance, args, 1, error));
	}
	p_state.counters["ns_per_op"] = benchmark::Counter(242785.0 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	memdelete(owner);
}
BENCHMARK(fib_bench)->Name("fib25/ours")->Unit(benchmark::kMillisecond);

// s = 0; for i in 10000000: s += i; return s
OXScriptFunction *loop_function() {
	OXScriptFunction::Code c;
	c.name = "loop";
	c.is_static = true;
	c.stack_size = 5;
	c.constants = { 0, 10000000 };
	const int zero = int(make_address(ADDR_TYPE_LOCAL_CONSTANT, 0));
	const int count = int(make_address(ADDR_TYPE_LOCAL_CONSTANT, 1));
	// Slots: 0 s, 1 i, 2 counter, 3 container, 4 temporary.
	const int p = 6;
	c.code = {
		OPCODE_ASSIGN, stack(0), zero,
		OPCODE_ASSIGN, stack(3), count,
		OPCODE_ITERATE_BEGIN, stack(2), stack(3), p + 7, stack(1),
		OPCODE_JUMP, p + 14,
		OPCODE_JUMP, p + 24,
		OPCODE_ITERATE, stack(2), stack(3), p + 7, stack(1),
		OPCODE_OPERATOR, Variant::OP_ADD, stack(0), stack(1), stack(4), // p + 14
		OPCODE_ASSIGN, stack(0), stack(4),
		OPCODE_JUMP, p + 9,
		OPCODE_RETURN, stack(0), // p + 24
		OPCODE_END
	};
	OXScriptFunction *f = new OXScriptFunction;
	f->setup(std::move(c));
	return f;
}

void loop_bench(benchmark::State &p_state) {
	ready_module();
	std::unique_ptr<OXScriptFunction> loop(loop_function());
	for (auto _ : p_state) {
		Variant::CallError error;
		benchmark::DoNotOptimize(loop->call(nullptr, nullptr, 0, error));
	}
	p_state.counters["ns_per_op"] = benchmark::Counter(1e7 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(loop_bench)->Name("loop10m/ours")->Unit(benchmark::kMillisecond);

} // namespace
