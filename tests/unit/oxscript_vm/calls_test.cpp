// Calls: between script functions (on self, on the script, on other
// objects), to natives and parents, argument checks and typed conversion,
// and the call depth limit.

#include "core/object_db.h"
#include "core/os/memory.h"
#include "vm_test_util.h"

#include <pthread.h>

#include <functional>
#include <thread>

namespace {

// fib(n): if n < 2: return n; return self.fib(n - 1) + self.fib(n - 2)
void add_fib(OXScript *p_script, int p_base) {
	Asm a("fib", 5, 1);
	if (p_base != CLASS) {
		a.member();
	}
	int fib = a.name("fib");
	a.op(OPCODE_OPERATOR, { Variant::OP_LESS, S(0), a.k(2), S(1) });
	int skip = a.op(OPCODE_JUMP_IF_NOT, { S(1), 0 });
	a.op(OPCODE_RETURN, { S(0) });
	a.patch(skip + 2, a.here());
	a.op(OPCODE_OPERATOR, { Variant::OP_SUBTRACT, S(0), a.k(1), S(2) });
	a.op(OPCODE_CALL_RETURN, { 1, p_base, fib, S(2), S(3) });
	a.op(OPCODE_OPERATOR, { Variant::OP_SUBTRACT, S(0), a.k(2), S(2) });
	a.op(OPCODE_CALL_RETURN, { 1, p_base, fib, S(2), S(4) });
	a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(3), S(4), S(1) });
	a.op(OPCODE_RETURN, { S(1) });
	a.into(p_script);
}

// A function named p_name returning p_value.
void add_constant_function(OXScript *p_script, const char *p_name, const Variant &p_value, bool p_static = false) {
	Asm a(p_name);
	if (!p_static) {
		a.member();
	}
	a.op(OPCODE_RETURN, { a.k(p_value) });
	a.into(p_script);
}

TEST(VMCalls, ScriptToScript) {
	Ref<OXScript> script = new_script();
	add_fib(script.ptr(), SELF);
	Object *owner = memnew(Object);
	OXScriptInstance *instance = script->instance_create(owner);
	EXPECT_TRUE(same(run(script->get_own_function("fib"), { 15 }, instance).ret, 610));
	// The same call reached through the object, as engine code calls it.
	EXPECT_TRUE(same(owner->call("fib", 10), 55));
	memdelete(owner);

	Ref<OXScript> statics = new_script();
	add_fib(statics.ptr(), CLASS);
	EXPECT_TRUE(same(run(statics->get_own_function("fib"), { 12 }).ret, 144));
}

TEST(VMCalls, CallsOnOtherObjectsAndNatives) {
	Ref<OXScript> script = new_script();
	add_constant_function(script.ptr(), "answer", 42);
	Object *other = memnew(Object);
	script->instance_create(other);
	Recorder *recorder = memnew(Recorder);

	Asm a;
	a.op(OPCODE_CALL_RETURN, { 0, a.k(other), a.name("answer"), S(0) });
	a.op(OPCODE_CALL_RETURN, { 0, a.k(other), a.name("get_class"), S(1) }); // native, through the object
	a.op(OPCODE_CALL, { 1, a.k(recorder), a.name("record"), S(0) });
	a.op(OPCODE_CALL, { 0, a.k(recorder), a.name("no_such_method") }); // ignored
	a.op(OPCODE_CONSTRUCT_ARRAY, { 2, S(0), S(1), S(2) });
	a.op(OPCODE_RETURN, { S(2) });
	std::unique_ptr<OXScriptFunction> f(a.build());
	EXPECT_TRUE(same(run(f.get()).ret, arr({ 42, "Object" })));
	EXPECT_TRUE(same(recorder->seen, arr({ 42 })));
	memdelete(other);
	memdelete(recorder);
}

TEST(VMCalls, CallSitesFollowReplacedFunctions) {
	Ref<OXScript> script = new_script();
	add_constant_function(script.ptr(), "g", 1);
	Asm a("main");
	a.member();
	a.op(OPCODE_CALL_RETURN, { 0, SELF, a.name("g"), S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	OXScriptFunction *main = a.into(script.ptr());
	Object *owner = memnew(Object);
	OXScriptInstance *instance = script->instance_create(owner);
	EXPECT_TRUE(same(run(main, {}, instance).ret, 1));
	add_constant_function(script.ptr(), "g", 2);
	EXPECT_TRUE(same(run(main, {}, instance).ret, 2));
	// A derived script's override is found from the base's code.
	Ref<OXScript> derived = new_script();
	derived->set_base(script);
	add_constant_function(derived.ptr(), "g", 3);
	Object *derived_owner = memnew(Object);
	OXScriptInstance *derived_instance = derived->instance_create(derived_owner);
	EXPECT_TRUE(same(run(main, {}, derived_instance).ret, 3));
	EXPECT_TRUE(same(run(main, {}, instance).ret, 2));
	memdelete(owner);
	memdelete(derived_owner);
}

// One call site meets two scripts whose f takes different counts: the
// count it accepted for one must not let a call into the other.
TEST(VMCalls, CallSiteChecksTheCountPerTarget) {
	Ref<OXScript> one = new_script();
	Asm f1("f", 2, 1);
	f1.member();
	f1.op(OPCODE_RETURN, { S(0) });
	f1.into(one.ptr());
	Ref<OXScript> none = new_script();
	add_constant_function(none.ptr(), "f", 7);
	Object *takes_one = memnew(Object);
	one->instance_create(takes_one);
	Object *takes_none = memnew(Object);
	none->instance_create(takes_none);

	Asm a("main", 2, 1);
	a.op(OPCODE_CALL_RETURN, { 1, S(0), a.name("f"), a.k(5), S(1) });
	a.op(OPCODE_RETURN, { S(1) });
	std::unique_ptr<OXScriptFunction> main(a.build());
	EXPECT_TRUE(same(run(main.get(), { takes_one }).ret, 5));
	EXPECT_TRUE(same(run(main.get(), { takes_none }).ret, Variant())); // too many arguments
	EXPECT_TRUE(same(run(main.get(), { takes_one }).ret, 5));
	memdelete(takes_one);
	memdelete(takes_none);
}

// A callee's slots give up what they held when it returns, however the
// value got there (numbers beside it need no release) and also when an
// error ends the call early.
TEST(VMCalls, CalleeSlotsReleaseTheirValues) {
	Ref<OXScript> script = new_script();
	Ref<Reference> held(memnew(Reference));
	Asm give("give");
	give.op(OPCODE_RETURN, { give.k(held) });
	give.into(script.ptr());
	const std::vector<std::pair<const char *, std::function<void(Asm &)>>> callees = {
		{ "argument", [](Asm &a) {
			 a.op(OPCODE_OPERATOR, { Variant::OP_ADD, a.k(1), a.k(2), S(1) });
			 a.op(OPCODE_RETURN, { S(1) });
		 } },
		{ "assigned", [&](Asm &a) {
			 a.op(OPCODE_ASSIGN, { S(1), a.k(held) });
			 a.op(OPCODE_OPERATOR, { Variant::OP_ADD, a.k(1), a.k(2), S(2) });
			 a.op(OPCODE_RETURN, { S(2) });
		 } },
		{ "call result", [](Asm &a) {
			 a.op(OPCODE_CALL_RETURN, { 0, CLASS, a.name("give"), S(1) });
			 a.op(OPCODE_RETURN, { a.k(0) });
		 } },
		{ "operator result", [&](Asm &a) {
			 a.op(OPCODE_OPERATOR, { Variant::OP_ADD, a.k(arr({ held })), a.k(arr({ 1 })), S(1) });
			 a.op(OPCODE_RETURN, { a.k(0) });
		 } },
		{ "loop element", [&](Asm &a) {
			 const int begin = a.op(OPCODE_ITERATE_BEGIN, { S(1), a.k(arr({ held })), 0, S(2) });
			 a.patch(begin + 3, a.op(OPCODE_RETURN, { a.k(0) }));
		 } },
		{ "error", [&](Asm &a) {
			 a.op(OPCODE_ASSIGN, { S(2), a.k(held) });
			 a.op(OPCODE_ASSIGN, { S(3), M(9) }); // no instance: ends the call
			 a.op(OPCODE_RETURN, { S(0) });
		 } },
	};
	for (const auto &callee : callees) {
		Asm c("callee", 4, 1);
		callee.second(c);
		c.into(script.ptr());
		Asm a("main", 2, 1);
		a.op(OPCODE_CALL_RETURN, { 1, CLASS, a.name("callee"), S(0), S(1) });
		a.op(OPCODE_RETURN, { a.k(0) });
		OXScriptFunction *main = a.into(script.ptr());
		// The argument is the object itself only in the first case.
		const int before = held->reference_get_count();
		run(main, { std::string(callee.first) == "argument" ? Variant(held) : Variant(5) });
		EXPECT_EQ(held->reference_get_count(), before) << callee.first;
	}
}

// A call that only looks at self gives up its hold on a counted owner.
TEST(VMCalls, SelfIsReleased) {
	Ref<OXScript> script = new_script();
	Asm a("probe", 2);
	a.member();
	a.op(OPCODE_IS_BUILTIN, { SELF, Variant::OBJECT, S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	OXScriptFunction *probe = a.into(script.ptr());
	Ref<Reference> owner(memnew(Reference));
	OXScriptInstance *instance = script->instance_create(owner.ptr());
	const int before = owner->reference_get_count();
	EXPECT_TRUE(same(run(probe, {}, instance).ret, true));
	EXPECT_EQ(owner->reference_get_count(), before);
}

TEST(VMCalls, ParentCalls) {
	Ref<OXScript> base = new_script();
	base->set_native(Ref<OXScriptNativeClass>(memnew(OXScriptNativeClass("Object"))));
	add_constant_function(base.ptr(), "greet", "base");
	Ref<OXScript> derived = new_script();
	derived->set_base(base);
	add_constant_function(derived.ptr(), "greet", "derived");
	Object *owner = memnew(Object);
	OXScriptInstance *instance = derived->instance_create(owner);

	auto parent_call = [&](const char *p_name) {
		Asm a("caller");
		a.member();
		a.op(OPCODE_ASSIGN, { S(0), a.k("untouched") });
		a.op(OPCODE_CALL_SELF_BASE, { a.name(p_name), 0, S(0) });
		a.op(OPCODE_CONSTRUCT_ARRAY, { 1, S(0), S(1) });
		a.op(OPCODE_RETURN, { S(1) });
		return run(a.into(derived.ptr()), {}, instance).ret;
	};
	EXPECT_TRUE(same(parent_call("greet"), arr({ "base" })));
	EXPECT_TRUE(same(parent_call("get_class"), arr({ "Object" }))); // the native base's method
	EXPECT_TRUE(same(parent_call("_init"), arr({ "untouched" }))); // no _init anywhere: no effect
	EXPECT_TRUE(same(parent_call("missing"), Variant())); // ends the caller
	memdelete(owner);
}

TEST(VMCalls, ArgumentTypes) {
	Ref<OXScript> script = new_script();
	Ref<OXScript> other_script = new_script();
	auto typed = [&](OXScriptDataType p_type) {
		Asm a("typed", 2, 1);
		a.c.argument_types = { p_type };
		a.op(OPCODE_RETURN, { S(0) });
		return std::unique_ptr<OXScriptFunction>(a.build());
	};
	OXScriptDataType int_type;
	int_type.has_type = true;
	int_type.builtin_type = Variant::INT;
	OXScriptDataType reference_type;
	reference_type.has_type = true;
	reference_type.kind = OXScriptDataType::NATIVE;
	reference_type.native_type = "Reference";
	OXScriptDataType script_type;
	script_type.has_type = true;
	script_type.kind = OXScriptDataType::OXSCRIPT;
	script_type.script_type = script.ptr();

	Object *plain = memnew(Object);
	Object *scripted = memnew(Object);
	script->instance_create(scripted);
	Object *other = memnew(Object);
	other_script->instance_create(other);
	Ref<Reference> reference(memnew(Reference));

	struct Case {
		OXScriptDataType type;
		Variant value;
		Variant want; // the received value, when accepted
		bool accepted;
	};
	const std::vector<Case> cases = {
		{ int_type, 7, 7, true },
		{ int_type, 2.9, 2, true }, // converted
		{ int_type, true, 1, true },
		{ int_type, "7", Variant(), false },
		{ int_type, Variant(), Variant(), false },
		{ reference_type, Variant(), Variant(), true },
		{ reference_type, reference, reference, true },
		{ reference_type, plain, Variant(), false },
		{ reference_type, 3, Variant(), false },
		{ script_type, scripted, scripted, true },
		{ script_type, Variant(), Variant(), true },
		{ script_type, other, Variant(), false },
		{ script_type, plain, Variant(), false },
	};
	for (size_t i = 0; i < cases.size(); i++) {
		const Case &c = cases[i];
		Outcome out = run(typed(c.type).get(), { c.value });
		if (c.accepted) {
			EXPECT_EQ(out.error.error, CE::CALL_OK) << i;
			EXPECT_TRUE(same(out.ret, c.want)) << i;
		} else {
			EXPECT_EQ(out.error.error, CE::CALL_INVALID_ARGUMENT) << i;
			EXPECT_EQ(out.error.argument, 0) << i;
			EXPECT_EQ(out.error.expected, c.type.kind == OXScriptDataType::BUILTIN ? Variant::INT : Variant::OBJECT) << i;
		}
	}
	memdelete(plain);
	memdelete(scripted);
	memdelete(other);
}

TEST(VMCalls, MemberFunctionNeedsAnInstance) {
	Ref<OXScript> script = new_script();
	add_constant_function(script.ptr(), "member", 1);
	add_constant_function(script.ptr(), "shared", 2, true);
	Outcome member = run(script->get_own_function("member"));
	EXPECT_EQ(member.error.error, CE::CALL_INSTANCE_IS_NULL);
	EXPECT_TRUE(same(member.ret, Variant()));
	EXPECT_TRUE(same(run(script->get_own_function("shared")).ret, 2));
	// Through the class address a member function is refused too.
	Asm a;
	a.op(OPCODE_ASSIGN, { S(0), a.k("kept") });
	a.op(OPCODE_CALL_RETURN, { 0, CLASS, a.name("member"), S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	EXPECT_TRUE(same(run(a.into(script.ptr())).ret, Variant()));
}

// depth(n): var r = self.depth(n + 1); if r == null: return n; return r
// The deepest call that runs reports its n.
Ref<OXScript> depth_script() {
	Ref<OXScript> script = new_script();
	Asm a("depth", 3, 1);
	a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(0), a.k(1), S(1) });
	a.op(OPCODE_CALL_RETURN, { 1, CLASS, a.name("depth"), S(1), S(2) });
	a.op(OPCODE_OPERATOR, { Variant::OP_EQUAL, S(2), NIL, S(1) });
	int skip = a.op(OPCODE_JUMP_IF_NOT, { S(1), 0 });
	a.op(OPCODE_RETURN, { S(0) });
	a.patch(skip + 2, a.here());
	a.op(OPCODE_RETURN, { S(2) });
	a.into(script.ptr());
	return script;
}

TEST(VMCalls, CallDepthLimit) {
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	ASSERT_TRUE(language);
	EXPECT_EQ(language->get_max_call_stack(), 1024);
	Ref<OXScript> script = depth_script();
	OXScriptFunction *depth = script->get_own_function("depth");
	// Calls nest up to the limit; the one beyond it fails and returns nil.
	EXPECT_TRUE(same(run(depth, { 0 }).ret, 1023));
	language->set_max_call_stack(50);
	EXPECT_TRUE(same(run(depth, { 0 }).ret, 49));
	language->set_max_call_stack(1024);
	EXPECT_EQ(OXScriptFunction::get_call_depth(), 0);
}

TEST(VMCalls, SmallThreadStackDoesNotOverflow) {
	Ref<OXScript> script = depth_script();
	struct Job {
		OXScriptFunction *depth; // the function to run
		Variant result; // what it returned
	} job{ script->get_own_function("depth"), Variant() };
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, 256 * 1024);
	pthread_t thread;
	auto body = [](void *p_job) -> void * {
		Job *j = static_cast<Job *>(p_job);
		j->result = run(j->depth, { 0 }).ret;
		return nullptr;
	};
	ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	// Stopped by the native stack check before the depth limit.
	ASSERT_EQ(job.result.get_type(), Variant::INT);
	EXPECT_GT(int(job.result), 10);
	EXPECT_LT(int(job.result), 1023);
}

} // namespace

namespace {

TEST(VMCalls, SelfOfAReferenceNotYetHeld) {
	Ref<OXScript> script = new_script();
	add_constant_function(script.ptr(), "g", 8);
	// [self.g(), self]
	Asm a("probe");
	a.member();
	a.op(OPCODE_CALL_RETURN, { 0, SELF, a.name("g"), S(0) });
	a.op(OPCODE_CONSTRUCT_ARRAY, { 2, S(0), SELF, S(1) });
	a.op(OPCODE_RETURN, { S(1) });
	OXScriptFunction *probe = a.into(script.ptr());

	Reference *fresh = memnew(Reference); // still in its creator's hands
	OXScriptInstance *instance = script->instance_create(fresh);
	ObjectID id = fresh->get_instance_id();
	EXPECT_TRUE(same(run(probe, {}, instance).ret, arr({ 8, Variant() })));
	ASSERT_EQ(ObjectDB::get_instance(id), fresh); // not freed by the call
	Ref<Reference> held(fresh);
	Array got = run(probe, {}, instance).ret;
	EXPECT_EQ(got[1].get_object(), fresh);
}

} // namespace

namespace {

TEST(VMCalls, OneCallSiteOnTwoThreads) {
	// main() in a base script calls self.g(); two derived scripts answer differently.
	Ref<OXScript> base = new_script();
	Asm a("main");
	a.member();
	a.op(OPCODE_CALL_RETURN, { 0, SELF, a.name("g"), S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	OXScriptFunction *main = a.into(base.ptr());
	struct Side {
		Ref<OXScript> script = new_script(); // a derived script
		Object *owner = memnew(Object); // its object
		OXScriptInstance *instance = nullptr; // the object's instance
		int wrong = 0; // calls that got the other side's answer
	} sides[2];
	for (int i = 0; i < 2; i++) {
		sides[i].script->set_base(base);
		add_constant_function(sides[i].script.ptr(), "g", i);
		sides[i].instance = sides[i].script->instance_create(sides[i].owner);
	}
	auto work = [&](int p_side) {
		for (int n = 0; n < 20000; n++) {
			if (int(run(main, {}, sides[p_side].instance).ret) != p_side) {
				sides[p_side].wrong++;
			}
		}
	};
	std::thread other(work, 1);
	work(0);
	other.join();
	EXPECT_EQ(sides[0].wrong, 0);
	EXPECT_EQ(sides[1].wrong, 0);
	for (Side &side : sides) {
		memdelete(side.owner);
	}
}

} // namespace
