// Suspending with yield, resuming, chains of yields, the "completed"
// signal, yields on signals, and what a state keeps alive.

#include "core/object_db.h"
#include "vm_test_util.h"

namespace {

// The returned reference keeps the state alive once the temporary Outcome it came from is gone.
Ref<OXScriptFunctionState> state_of(const Variant &p_value) {
	return Ref<OXScriptFunctionState>(p_value);
}

// Records every "completed" of a state.
void watch(const Ref<OXScriptFunctionState> &p_state, Recorder *p_recorder) {
	// A fatal assertion returns from this helper only, so the calling test carries on after it.
	ASSERT_TRUE(p_state.is_valid());
	p_state->connect("completed", p_recorder, "record");
}

TEST(VMYield, ResumeContinuesWithTheValue) {
	// var x = 3; var r = yield(); return r * x
	Asm a;
	// Slot 1 is x, slot 0 receives the resume value and slot 2 the product.
	a.op(OPCODE_ASSIGN, { S(1), a.k(3) });
	// The call ends here and hands out the state as its result. A later resume continues at the
	// next instruction, whose operand names the slot for the value passed in.
	a.op(OPCODE_YIELD);
	a.op(OPCODE_YIELD_RESUME, { S(0) });
	a.op(OPCODE_OPERATOR, { Variant::OP_MULTIPLY, S(0), S(1), S(2) });
	a.op(OPCODE_RETURN, { S(2) });
	std::unique_ptr<OXScriptFunction> f(a.build());
	Recorder *recorder = memnew(Recorder);

	Ref<OXScriptFunctionState> state = state_of(run(f.get()).ret);
	watch(state, recorder);
	EXPECT_TRUE(state->is_valid());
	EXPECT_TRUE(state->is_valid(true));
	// 5 goes into slot 0 and 5 * 3 gives 15, which resume returns and the "completed" signal
	// carries as well.
	EXPECT_TRUE(same(state->resume(5), 15));
	EXPECT_FALSE(state->is_valid());
	EXPECT_TRUE(same(recorder->seen, arr({ 15 })));
	EXPECT_TRUE(same(state->resume(5), Variant())); // spent
	// Through the bound method, the default argument is nil.
	Ref<OXScriptFunctionState> again = state_of(run(f.get()).ret);
	// With no argument slot 0 gets nil. Nil times 3 has no result, so the function returns nil.
	EXPECT_TRUE(same(Variant(again).call("resume"), Variant()));
	memdelete(recorder);
}

TEST(VMYield, ChainsCompleteOnceOnTheFirstState) {
	// var a = yield(); var b = yield(); return a + b
	Asm a;
	a.op(OPCODE_YIELD);
	a.op(OPCODE_YIELD_RESUME, { S(0) });
	a.op(OPCODE_YIELD);
	a.op(OPCODE_YIELD_RESUME, { S(1) });
	a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(0), S(1), S(2) });
	a.op(OPCODE_RETURN, { S(2) });
	std::unique_ptr<OXScriptFunction> f(a.build());
	// One recorder per state shows which of the two emits "completed".
	Recorder *on_first = memnew(Recorder);
	Recorder *on_second = memnew(Recorder);

	Ref<OXScriptFunctionState> first = state_of(run(f.get()).ret);
	watch(first, on_first);
	// Resuming the first state runs up to the second yield, so the result is another state and
	// nothing has completed yet.
	Ref<OXScriptFunctionState> second = state_of(first->resume(1));
	watch(second, on_second);
	EXPECT_NE(second.ptr(), first.ptr());
	EXPECT_FALSE(first->is_valid());
	EXPECT_TRUE(second->is_valid());
	EXPECT_EQ(on_first->seen.size(), 0);
	first.unref(); // the second state's frame does not depend on the first one's
	// 1 + 2 gives 3. It is still announced on the first state, although the test has already
	// dropped its own reference to it.
	EXPECT_TRUE(same(second->resume(2), 3));
	EXPECT_TRUE(same(on_first->seen, arr({ 3 })));
	EXPECT_EQ(on_second->seen.size(), 0);
	memdelete(on_first);
	memdelete(on_second);
}

TEST(VMYield, NeverResumedStatesReleaseTheirValues) {
	Asm a;
	// The array sits in slot 0 of the suspended frame, so releasing the state has to release the
	// frame's slots too.
	a.op(OPCODE_CONSTRUCT_ARRAY, { 1, a.k("kept"), S(0) });
	a.op(OPCODE_YIELD);
	a.op(OPCODE_YIELD_RESUME, { S(1) });
	a.op(OPCODE_RETURN, { S(0) });
	std::unique_ptr<OXScriptFunction> f(a.build());
	Ref<OXScriptFunctionState> state = state_of(run(f.get()).ret);
	EXPECT_TRUE(state->is_valid());
	state.unref(); // the leak checker sees the array released
}

TEST(VMYield, SignalArgumentsBecomeTheResumeValue) {
	// return yield(source, "sig")
	Object *source = memnew(Object);
	source->add_user_signal(MethodInfo("sig"));
	Asm a;
	// The constant refers to an object that the test frees by hand, so source has to outlive every
	// run of the function.
	a.op(OPCODE_YIELD_SIGNAL, { a.k(source), a.k("sig") });
	a.op(OPCODE_YIELD_RESUME, { S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	std::unique_ptr<OXScriptFunction> f(a.build());
	Recorder *recorder = memnew(Recorder);

	// No argument resumes with nil, one argument with that value itself, and several with an array
	// of them.
	const std::vector<std::vector<Variant>> emissions = { {}, { 4 }, { 4, "x" } };
	const std::vector<Variant> wants = { Variant(), 4, arr({ 4, "x" }) };
	for (size_t i = 0; i < emissions.size(); i++) {
		Variant got = run(f.get()).ret;
		watch(state_of(got), recorder);
		std::vector<const Variant *> args;
		// The pointers lead into emissions, which stays unchanged while the signal is emitted.
		for (const Variant &v : emissions[i]) {
			args.push_back(&v);
		}
		source->emit_signal("sig", args.data(), int(args.size()));
		EXPECT_FALSE(source->is_connected("sig", got.get_object(), "_signal_callback")) << i;
		source->emit_signal("sig", args.data(), int(args.size())); // one-shot: nothing more
	}
	// Six emissions leave just three records, one for each suspended call.
	EXPECT_TRUE(same(recorder->seen, arr({ wants[0], wants[1], wants[2] })));
	memdelete(recorder);
	memdelete(source);
}

TEST(VMYield, FailedSignalYieldsEndTheFunction) {
	Object *source = memnew(Object);
	// The first target is an object without that signal, the second is no object at all.
	for (const Variant &target : { Variant(source), Variant(5) }) {
		Asm a;
		a.op(OPCODE_YIELD_SIGNAL, { a.k(target), a.k("no_such_signal") });
		a.op(OPCODE_YIELD_RESUME, { S(0) });
		// A function that ran on past the failed yield would return 1 instead of nil.
		a.op(OPCODE_RETURN, { a.k(1) });
		std::unique_ptr<OXScriptFunction> f(a.build());
		EXPECT_TRUE(same(run(f.get()).ret, Variant()));
	}
	memdelete(source);
	// A resume point reached without a state ends the function too.
	Asm a;
	a.op(OPCODE_YIELD_RESUME, { S(0) });
	a.op(OPCODE_RETURN, { a.k(1) });
	std::unique_ptr<OXScriptFunction> f(a.build());
	EXPECT_TRUE(same(run(f.get()).ret, Variant()));
}

TEST(VMYield, SignalCallbackArguments) {
	Ref<OXScriptFunctionState> state(memnew(OXScriptFunctionState));
	Variant value(state);
	CE error;
	// The callback needs at least one argument, the state itself, and expects it last. With none
	// it reports that 1 is required; with two it blames index 1, the last one.
	value.call("_signal_callback", nullptr, 0, error);
	EXPECT_EQ(error.error, CE::CALL_TOO_FEW_ARGUMENTS);
	EXPECT_EQ(error.argument, 1);
	Variant not_state = 3;
	const Variant *args[2] = { &not_state, &not_state };
	value.call("_signal_callback", args, 2, error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(error.argument, 1);
	EXPECT_EQ(error.expected, Variant::OBJECT);
}

// An owner whose member holds a state of its own suspended call.
struct YieldingOwner {
	Ref<OXScript> script = new_script();
	// The code of wait() holds this pointer as a constant, so the recorder has to live for as long
	// as a suspended call may be resumed.
	Recorder *recorder = memnew(Recorder);

	YieldingOwner() {
		script->add_member("pending");
		// wait(): yield(); recorder.record("continued"); self.record_self()
		Asm w("wait");
		// Clears the static flag, as the code below uses SELF and is run with an instance.
		w.member();
		w.op(OPCODE_YIELD);
		w.op(OPCODE_YIELD_RESUME, { S(0) });
		w.op(OPCODE_CALL, { 1, w.k(recorder), w.name("record"), w.k("continued") });
		// Returning self lets a test compare the result of a resume with the owner.
		w.op(OPCODE_RETURN, { SELF });
		w.into(script.ptr());
		// start(): pending = self.wait()
		Asm s("start");
		s.member();
		// Member 0 now holds the state of a call on the same object. If the state counted a
		// reference to its owner, the two would keep each other alive.
		s.op(OPCODE_CALL_RETURN, { 0, SELF, s.name("wait"), M(0) });
		s.op(OPCODE_END);
		s.into(script.ptr());
	}
	~YieldingOwner() { memdelete(recorder); }
};

TEST(VMYield, FreedOwnerStopsTheCall) {
	YieldingOwner fixture;
	Object *owner = memnew(Object);
	OXScriptInstance *instance = fixture.script->instance_create(owner);
	run(fixture.script->get_own_function("start"), {}, instance);
	// This second reference lets the state outlive the member that is destroyed along with the
	// owner.
	Ref<OXScriptFunctionState> state = state_of(instance->get_members()[0]);
	ASSERT_TRUE(state.is_valid());
	memdelete(owner);
	// The frame is still waiting, so the plain check passes. The check with true also notices that
	// the owner is gone, and resume then gives nil without running the rest of wait().
	EXPECT_TRUE(state->is_valid());
	EXPECT_FALSE(state->is_valid(true));
	EXPECT_TRUE(same(state->resume(), Variant()));
	EXPECT_EQ(fixture.recorder->seen.size(), 0);
}

TEST(VMYield, SuspendedCallDoesNotKeepItsOwnerAlive) {
	YieldingOwner fixture;
	// Kept in place of a pointer, so that the lookup after the block does not touch a freed
	// object.
	ObjectID id;
	{
		Ref<Reference> owner(memnew(Reference));
		id = owner->get_instance_id();
		OXScriptInstance *instance = fixture.script->instance_create(owner.ptr());
		run(fixture.script->get_own_function("start"), {}, instance);
		ASSERT_EQ(instance->get_members()[0].get_type(), Variant::OBJECT);
		// Resuming a second pending call returns self, a counted reference.
		Asm again("again");
		again.member();
		again.op(OPCODE_CALL_RETURN, { 0, SELF, again.name("wait"), S(0) });
		again.op(OPCODE_RETURN, { S(0) });
		Ref<OXScriptFunctionState> other = state_of(run(again.into(fixture.script.ptr()), {}, instance).ret);
		// The returned self is a temporary that drops its count at the end of this statement, so
		// it does not prolong the owner's life.
		EXPECT_EQ(other->resume().get_object(), owner.ptr());
	}
	// The owner's member held its state; the state did not hold the owner.
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	// One record comes from the call resumed above. The call pending in the member was dropped
	// without running on.
	EXPECT_TRUE(same(fixture.recorder->seen, arr({ "continued" })));
}

} // namespace

namespace {

TEST(VMYield, ReplacedFunctionIsNotResumed) {
	YieldingOwner fixture;
	Object *owner = memnew(Object);
	OXScriptInstance *instance = fixture.script->instance_create(owner);
	run(fixture.script->get_own_function("start"), {}, instance);
	Ref<OXScriptFunctionState> state = state_of(instance->get_members()[0]);
	// Reloading replaces wait(); its suspended call cannot continue.
	Asm w("wait");
	w.member();
	w.op(OPCODE_END);
	// Adding a function under an existing name replaces the earlier one, here while a call of it
	// is suspended.
	w.into(fixture.script.ptr());
	EXPECT_TRUE(same(state->resume(), Variant()));
	EXPECT_EQ(fixture.recorder->seen.size(), 0);
	memdelete(owner);
}

} // namespace
