// The instruction families, jumps and loops, addresses, and the checks
// that refuse malformed code.

#include "modules/oxscript/oxscript_functions.h"
#include "vm_test_util.h"

#include <functional>

namespace {

// Runs small hand-written bytecode programs and compares what they return. A test body writes
// instructions into an Asm, which is either built into a free-standing function here or put into a
// script with into() when the code needs a class, constants of a base or an instance. run() then
// executes the function and gives back its result and call error. The malformed-code test skips
// run-time building and calls setup itself to see the refusal. Operands are mostly addresses: S
// for a stack slot, a.k for a constant.
std::unique_ptr<OXScriptFunction> assemble(const std::function<void(Asm &)> &p_body, int p_stack = 6) {
	Asm a("f", p_stack);
	p_body(a);
	return std::unique_ptr<OXScriptFunction>(a.build());
}

// The function lives until the end of the full expression, long enough for the result to be taken
// out before it is destroyed.
Variant result_of(const std::function<void(Asm &)> &p_body) {
	return run(assemble(p_body).get()).ret;
}

// Each body leaves its result in a slot and returns it. Where an instruction is expected to fail,
// the slot is first given another value, so a nil result proves that the instruction wrote nil
// rather than leaving the slot alone.
TEST(VMOpcodes, ValuesAndContainers) {
	struct Case {
		const char *what;
		std::function<void(Asm &)> body;
		Variant want;
	};
	// Serves both as the expected array literal and as the input of the indexed gets and the
	// length call; index 9 lies outside its three elements.
	Array three;
	three.push_back(1);
	three.push_back("b");
	three.push_back(Vector2(1, 2));
	Dictionary pairs;
	pairs["a"] = 2; // the later equal key wins
	pairs[3] = "c";
	const std::vector<Case> cases = {
		{ "assign", [](Asm &a) { a.op(OPCODE_ASSIGN, { S(0), a.k(7) }); a.op(OPCODE_RETURN, { S(0) }); }, 7 },
		{ "true", [](Asm &a) { a.op(OPCODE_ASSIGN_TRUE, { S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, true },
		{ "false", [](Asm &a) { a.op(OPCODE_ASSIGN_FALSE, { S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, false },
		{ "typed assign copies", [](Asm &a) { a.op(OPCODE_ASSIGN_TYPED_BUILTIN, { Variant::INT, S(0), a.k("x") }); a.op(OPCODE_RETURN, { S(0) }); }, "x" },
		{ "is builtin", [](Asm &a) { a.op(OPCODE_IS_BUILTIN, { a.k(2.5), Variant::REAL, S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, true },
		{ "is not builtin", [](Asm &a) { a.op(OPCODE_IS_BUILTIN, { a.k(2), Variant::REAL, S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, false },
		{ "cast float to int", [](Asm &a) { a.op(OPCODE_CAST_TO_BUILTIN, { Variant::INT, a.k(2.75), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, 2 },
		{ "construct", [](Asm &a) { a.op(OPCODE_CONSTRUCT, { Variant::VECTOR2, 2, a.k(1), a.k(2.5), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, Vector2(1, 2.5) },
		{ "array literal", [](Asm &a) { a.op(OPCODE_CONSTRUCT_ARRAY, { 3, a.k(1), a.k("b"), a.k(Vector2(1, 2)), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, three },
		{ "dictionary literal", [](Asm &a) { a.op(OPCODE_CONSTRUCT_DICTIONARY, { 3, a.k("a"), a.k(1), a.k(3), a.k("c"), a.k("a"), a.k(2), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, pairs },
		{ "indexed get", [&](Asm &a) { a.op(OPCODE_GET, { a.k(three), a.k(1), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, "b" },
		{ "failed get gives nil", [&](Asm &a) { a.op(OPCODE_ASSIGN, { S(0), a.k(5) }); a.op(OPCODE_GET, { a.k(three), a.k(9), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, Variant() },
		{ "named get", [](Asm &a) { a.op(OPCODE_GET_NAMED, { a.k(Vector2(3, 4)), a.name("y"), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, 4.0 },
		{ "set then get", [](Asm &a) {
			 // The element count comes first and the destination last, so this makes [0, 0] in
			 // slot 0.
			 a.op(OPCODE_CONSTRUCT_ARRAY, { 2, a.k(0), a.k(0), S(0) });
			 a.op(OPCODE_SET, { S(0), a.k(1), a.k("v") });
			 a.op(OPCODE_GET, { S(0), a.k(1), S(1) });
			 a.op(OPCODE_RETURN, { S(1) }); }, "v" },
		{ "named set of a vector part", [](Asm &a) {
			 // The vector is copied into a slot first because the named set changes its base
			 // operand in place; only x changes, giving (9, 2).
			 a.op(OPCODE_ASSIGN, { S(0), a.k(Vector2(1, 2)) });
			 a.op(OPCODE_SET_NAMED, { S(0), a.name("x"), a.k(9) });
			 a.op(OPCODE_RETURN, { S(0) }); }, Vector2(9, 2) },
		{ "failed set is ignored", [](Asm &a) {
			 a.op(OPCODE_ASSIGN, { S(0), a.k(5) });
			 // An int cannot be indexed. The function carries on after the failed set and still
			 // returns 5.
			 a.op(OPCODE_SET, { S(0), a.k(1), a.k(2) });
			 a.op(OPCODE_RETURN, { S(0) }); }, 5 },
		{ "built-in function", [&](Asm &a) { a.op(OPCODE_CALL_BUILT_IN, { OXScriptFunctions::FUNC_LEN, 1, a.k(three), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, 3 },
		{ "method of a value", [](Asm &a) { a.op(OPCODE_CALL_RETURN, { 0, a.k("abc"), a.name("to_upper"), S(0) }); a.op(OPCODE_RETURN, { S(0) }); }, "ABC" },
		{ "call without result", [](Asm &a) {
			 a.op(OPCODE_CONSTRUCT_ARRAY, { 0, S(0) });
			 // OPCODE_CALL takes the argument count, base, name and arguments, with no
			 // destination; the effect is seen through the array in slot 0.
			 a.op(OPCODE_CALL, { 1, S(0), a.name("push_back"), a.k(4) });
			 a.op(OPCODE_RETURN, { S(0) }); }, arr({ 4 }) },
		{ "invalid operator leaves nil", [](Asm &a) {
			 a.op(OPCODE_ASSIGN, { S(0), a.k(3) });
			 // No addition exists for an int and a string, so nil replaces the 3 and the next
			 // instruction still runs.
			 a.op(OPCODE_OPERATOR, { Variant::OP_ADD, a.k(1), a.k("a"), S(0) });
			 a.op(OPCODE_RETURN, { S(0) }); }, Variant() },
		{ "failed call leaves nil", [](Asm &a) {
			 a.op(OPCODE_ASSIGN, { S(0), a.k(3) });
			 a.op(OPCODE_CALL_RETURN, { 0, a.k(1), a.name("no_such_method"), S(0) });
			 a.op(OPCODE_RETURN, { S(0) }); }, Variant() },
		{ "no-effect opcodes", [](Asm &a) {
			 a.op(OPCODE_LINE, { 12 });
			 // A false assertion does not end the function here: the return of 1 is still reached.
			 a.op(OPCODE_ASSERT, { a.k(false) });
			 a.op(OPCODE_BREAKPOINT);
			 a.op(OPCODE_RETURN, { a.k(1) }); }, 1 },
		{ "end returns nil", [](Asm &a) { a.op(OPCODE_ASSIGN, { S(0), a.k(1) }); a.op(OPCODE_END); }, Variant() },
		{ "nil address", [](Asm &a) { a.op(OPCODE_ASSIGN, { S(0), a.k(1) }); a.op(OPCODE_ASSIGN, { S(0), NIL }); a.op(OPCODE_RETURN, { S(0) }); }, Variant() },
		{ "clear a run of slots", [](Asm &a) {
			 a.op(OPCODE_CONSTRUCT_ARRAY, { 0, S(0) });
			 a.op(OPCODE_CONSTRUCT_ARRAY, { 1, S(0), S(1) });
			 a.op(OPCODE_ASSIGN, { S(2), a.k("s") });
			 // The operands are the first slot and a count, so this clears slots 0 and 1 and must
			 // leave the "s" in slot 2.
			 a.op(OPCODE_CLEAR_STACK, { 0, 2 });
			 // An empty run is valid and changes nothing.
			 a.op(OPCODE_CLEAR_STACK, { 3, 0 });
			 a.op(OPCODE_CONSTRUCT_ARRAY, { 3, S(0), S(1), S(2), S(3) });
			 a.op(OPCODE_RETURN, { S(3) });
		 },
				arr({ Variant(), Variant(), "s" }) },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(same(result_of(c.body), c.want)) << c.what;
	}
}

// Arrays and dictionaries are shared by reference. If the instructions handed out the same
// container on each run, the changes made to the first result would show up in the second.
TEST(VMOpcodes, LiteralsAreNewEveryTime) {
	std::unique_ptr<OXScriptFunction> f = assemble([](Asm &a) {
		a.op(OPCODE_CONSTRUCT_ARRAY, { 1, a.k(1), S(0) });
		a.op(OPCODE_CONSTRUCT_DICTIONARY, { 0, S(1) });
		a.op(OPCODE_CONSTRUCT_ARRAY, { 2, S(0), S(1), S(2) });
		a.op(OPCODE_RETURN, { S(2) });
	});
	Array first = run(f.get()).ret;
	// Shares its contents with the array inside the first result, so the push reaches what the
	// first run made.
	Array inner = first[0];
	inner.push_back(2);
	Dictionary pairs = first[1];
	pairs["k"] = 1;
	Array second = run(f.get()).ret;
	// Still one element: the 2 pushed after the first run is not here.
	EXPECT_EQ(Array(second[0]).size(), 1);
	EXPECT_EQ(Dictionary(second[1]).size(), 0);
}

TEST(VMOpcodes, JumpsAndLoops) {
	// sum = 0; for i in container: sum += i   (the compiler's loop layout)
	auto sum_loop = [](const Variant &p_container) {
		return assemble([&](Asm &a) {
			a.op(OPCODE_ASSIGN, { S(0), a.k(0) });
			a.op(OPCODE_ASSIGN, { S(3), a.k(p_container) });
			// Slot 2 holds the loop state, slot 3 the container and slot 1 the element. The
			// instruction takes five words, p to p + 4, and its exit target is the word at p + 3.
			int p = a.op(OPCODE_ITERATE_BEGIN, { S(2), S(3), 0, S(1) });
			// An empty or non-iterable container goes to the jump at p + 7, the shared way out of
			// the loop.
			a.patch(p + 3, p + 7);
			// The first element is already loaded, so the first pass skips the exit jump at p + 7
			// and the ITERATE at p + 9 and enters the body at p + 14.
			a.op(OPCODE_JUMP, { p + 14 });
			// Its target, the return after the loop, is not known yet and is patched once the body
			// has been written.
			int brk = a.op(OPCODE_JUMP, { 0 });
			// Loads the next element and falls through into the body, or goes to p + 7 when none
			// is left.
			a.op(OPCODE_ITERATE, { S(2), S(3), p + 7, S(1) });
			a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(0), S(1), S(0) });
			// Goes back to ITERATE, not to ITERATE_BEGIN, which would start the loop again.
			a.op(OPCODE_JUMP, { p + 9 });
			a.patch(brk + 1, a.here());
			a.op(OPCODE_RETURN, { S(0) });
		});
	};
	// An int n gives 0 to n - 1: 0 + 1 + 2 + 3 = 6.
	EXPECT_TRUE(same(run(sum_loop(4).get()).ret, 6));
	EXPECT_TRUE(same(run(sum_loop(arr({ 2.5, 3 })).get()).ret, 5.5));
	EXPECT_TRUE(same(run(sum_loop(0).get()).ret, 0));
	EXPECT_TRUE(same(run(sum_loop(1).get()).ret, 0));
	// A negative count gives no elements, as zero does.
	EXPECT_TRUE(same(run(sum_loop(-3).get()).ret, 0));
	// A float bound of 2.5 still lets 2 through, since 2 is below it.
	EXPECT_TRUE(same(run(sum_loop(2.5).get()).ret, 0 + 1 + 2));
	EXPECT_TRUE(same(run(sum_loop(Variant()).get()).ret, 0)); // not iterable: skipped
	// A Vector2 is a range from x up to but not including y.
	EXPECT_TRUE(same(run(sum_loop(Vector2(2, 5)).get()).ret, 2 + 3 + 4));

	// while n > 0: n -= 1; count += 2   with conditional jumps both ways
	std::unique_ptr<OXScriptFunction> w = assemble([](Asm &a) {
		a.op(OPCODE_ASSIGN, { S(0), a.k(5) });
		a.op(OPCODE_ASSIGN, { S(1), a.k(0) });
		// The back jump returns here, so the condition is worked out again before each pass.
		int top = a.op(OPCODE_OPERATOR, { Variant::OP_GREATER, S(0), a.k(0), S(2) });
		int exit = a.op(OPCODE_JUMP_IF_NOT, { S(2), 0 });
		a.op(OPCODE_OPERATOR, { Variant::OP_SUBTRACT, S(0), a.k(1), S(0) });
		a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(1), a.k(2), S(1) });
		// The condition is a constant that is true, so this jump is always taken and the loop can
		// end only through the JUMP_IF_NOT at its top.
		a.op(OPCODE_JUMP_IF, { a.k(arr({ 1 })), top }); // a non-empty array is true
		// The target of a conditional jump is its second operand, two words after the opcode.
		a.patch(exit + 2, a.here());
		a.op(OPCODE_RETURN, { S(1) });
	});
	// Five passes, with n going from 5 to 0, add 2 each.
	EXPECT_TRUE(same(run(w.get()).ret, 10));
}

TEST(VMOpcodes, DefaultArguments) {
	// f(a, b = 10, c = 20): return a + b + c
	Asm a("f", 4, 3);
	// Picks the entry point from the number of arguments passed, so that only the missing ones are
	// filled in.
	a.op(OPCODE_JUMP_TO_DEF_ARGUMENT);
	int p0 = a.here();
	// Entered at p0 when b and c are both missing; it runs on into the assignment of c.
	a.op(OPCODE_ASSIGN, { S(1), a.k(10) });
	int p1 = a.here();
	a.op(OPCODE_ASSIGN, { S(2), a.k(20) });
	int p2 = a.here();
	a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(0), S(1), S(3) });
	a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(3), S(2), S(3) });
	a.op(OPCODE_RETURN, { S(3) });
	// Indexed by how many defaults are needed: none starts at p2, one at p1, two at p0. The table
	// therefore has one entry more than there are defaults, and its order must not be reversed.
	a.c.default_arguments = { p2, p1, p0 };
	std::unique_ptr<OXScriptFunction> f(a.build());
	EXPECT_EQ(f->get_default_argument_count(), 2);
	EXPECT_TRUE(same(run(f.get(), { 1, 2, 3 }).ret, 6));
	// c is filled in: 1 + 2 + 20 = 23.
	EXPECT_TRUE(same(run(f.get(), { 1, 2 }).ret, 23));
	// b and c are both filled in: 1 + 10 + 20 = 31.
	EXPECT_TRUE(same(run(f.get(), { 1 }).ret, 31));
	Outcome few = run(f.get(), {});
	EXPECT_EQ(few.error.error, CE::CALL_TOO_FEW_ARGUMENTS);
	// With too few arguments the error carries the least number accepted, here 1; with too many,
	// below, the greatest, here 3.
	EXPECT_EQ(few.error.argument, 1);
	Outcome many = run(f.get(), { 1, 2, 3, 4 });
	EXPECT_EQ(many.error.error, CE::CALL_TOO_MANY_ARGUMENTS);
	EXPECT_EQ(many.error.argument, 3);
}

TEST(VMOpcodes, UnresolvableAddressesEndTheFunction) {
	Ref<OXScript> script = new_script();
	// Set on the base while the code is put into the derived script, so finding K means searching
	// up the chain of bases.
	script->set_constant("K", 42);
	Ref<OXScript> derived = new_script();
	derived->set_base(script);
	struct Case {
		const char *what;
		std::function<int(Asm &)> source; // gives the address read into slot 0
		Variant want;
	};
	const std::vector<Case> cases = {
		{ "class constant of a base", [](Asm &a) { return a.cc("K"); }, 42 },
		{ "missing class constant", [](Asm &a) { return a.cc("NOPE"); }, Variant() },
		{ "member without instance", [](Asm &) { return M(0); }, Variant() },
		{ "named global", [](Asm &) { return int(make_address(ADDR_TYPE_NAMED_GLOBAL, 0)); }, Variant() },
		{ "unknown address type", [](Asm &) { return int(make_address(AddressType(200), 0)); }, Variant() },
		{ "stack slot past the stack", [](Asm &) { return S(99); }, Variant() },
		{ "global past the table", [](Asm &) { return G(1 << 20); }, Variant() },
	};
	for (const Case &c : cases) {
		Asm a;
		// The read under test is the source operand, so nothing but resolving that address can go
		// wrong.
		a.op(OPCODE_ASSIGN, { S(0), c.source(a) });
		a.op(OPCODE_RETURN, { S(0) });
		OXScriptFunction *f = a.into(derived.ptr());
		// The return after a failed read does not run.
		EXPECT_TRUE(same(run(f).ret, c.want)) << c.what;
	}
}

TEST(VMOpcodes, GlobalsAndClassAddress) {
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	ASSERT_TRUE(language);
	// The returned index is the global's place in the table, which G turns into an address.
	int index = language->add_global("VM_TEST_GLOBAL", 17);
	Ref<OXScript> script = new_script();
	Asm a;
	// CLASS stands for the script that owns the function, which is why the code goes into a script
	// instead of through assemble.
	a.op(OPCODE_CONSTRUCT_ARRAY, { 2, G(index), CLASS, S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	Array got = run(a.into(script.ptr())).ret;
	EXPECT_TRUE(same(got[0], 17));
	// Compares pointers: the code must get the script itself, not an equal one.
	EXPECT_EQ(Object::cast_to<OXScript>(got[1].get_object()), script.ptr());
}

TEST(VMOpcodes, ClassTestsAndCasts) {
	Ref<OXScript> base = new_script();
	Ref<OXScript> derived = new_script();
	derived->set_base(base);
	Ref<OXScript> other = new_script();
	Object *owner = memnew(Object);
	// Gives owner a script instance of derived, so it passes tests against derived and base but
	// not against other; plain has no script at all.
	derived->instance_create(owner);
	Object *plain = memnew(Object);
	Ref<OXScriptNativeClass> object_class(memnew(OXScriptNativeClass("Object")));
	Ref<OXScriptNativeClass> reference_class(memnew(OXScriptNativeClass("Reference")));

	// Hides a difference in operand order: the extends test takes the value first, the casts take
	// the class first.
	auto test = [](Opcode p_op, const Variant &p_value, const Variant &p_class) {
		return result_of([&](Asm &a) {
			if (p_op == OPCODE_EXTENDS_TEST) {
				a.op(OPCODE_EXTENDS_TEST, { a.k(p_value), a.k(p_class), S(0) });
			} else {
				a.op(p_op, { a.k(p_class), a.k(p_value), S(0) });
			}
			a.op(OPCODE_RETURN, { S(0) });
		});
	};
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, owner, base), true));
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, owner, derived), true));
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, owner, other), false));
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, plain, base), false));
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, plain, object_class), true));
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, plain, reference_class), false));
	// A value that is no object, or below a class operand that is no class, makes the test false.
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, 5, object_class), false));
	EXPECT_TRUE(same(test(OPCODE_EXTENDS_TEST, owner, 5), false));

	// A cast that fits gives back the same object, and one that does not gives nil.
	EXPECT_TRUE(same(test(OPCODE_CAST_TO_NATIVE, plain, object_class), plain));
	EXPECT_TRUE(same(test(OPCODE_CAST_TO_NATIVE, plain, reference_class), Variant()));
	// A value that is no object passes through the native cast unchanged, whereas the script cast
	// at the end of this test turns 3 into nil.
	EXPECT_TRUE(same(test(OPCODE_CAST_TO_NATIVE, 3, reference_class), 3));
	EXPECT_TRUE(same(test(OPCODE_CAST_TO_SCRIPT, owner, base), owner));
	EXPECT_TRUE(same(test(OPCODE_CAST_TO_SCRIPT, owner, other), Variant()));
	EXPECT_TRUE(same(test(OPCODE_CAST_TO_SCRIPT, 3, base), Variant()));
	// Plain Objects are not reference counted, so the test has to free them itself.
	memdelete(owner);
	memdelete(plain);
}

TEST(VMOpcodes, EnginePropertiesOfTheOwner) {
	Ref<OXScript> script = new_script();
	// level += 2, through the owner's class properties
	Asm a("bump");
	a.member();
	// This is an index into the function's name table, not an address; both member instructions
	// take it as their first operand.
	int level = a.name("level");
	a.op(OPCODE_GET_MEMBER, { level, S(0) });
	a.op(OPCODE_OPERATOR, { Variant::OP_ADD, S(0), a.k(2), S(0) });
	a.op(OPCODE_SET_MEMBER, { level, S(0) });
	a.op(OPCODE_RETURN, { S(0) });
	OXScriptFunction *bump = a.into(script.ptr());
	Recorder *owner = memnew(Recorder);
	owner->level = 5;
	OXScriptInstance *instance = script->instance_create(owner);
	EXPECT_TRUE(same(run(bump, {}, instance).ret, 7));
	// Reads the native field directly, to show that the new value reached the owner and not only
	// the slot that was returned.
	EXPECT_EQ(owner->level, 7);
	memdelete(owner);
}

// A function with bad code must be refused as a whole by setup, before any of it can run.
TEST(VMOpcodes, MalformedCodeIsRefused) {
	struct Case {
		const char *what;
		std::function<void(Asm &)> body;
	};
	// Several bodies keep a valid OPCODE_END, so that only the named defect can cause the refusal.
	// Jump targets must be the start of an instruction: in the operand case, word 1 is the jump's
	// own target operand.
	const std::vector<Case> cases = {
		{ "unknown opcode", [](Asm &a) { a.c.code = { 99, int(OPCODE_END) }; } },
		{ "cut instruction", [](Asm &a) { a.op(OPCODE_END); a.op(OPCODE_ASSIGN, { S(0) }); } },
		{ "cut call", [](Asm &a) { a.op(OPCODE_END); a.op(OPCODE_CALL, { 3, SELF, a.name("x") }); } },
		{ "falls off the end", [](Asm &a) { a.op(OPCODE_ASSIGN_TRUE, { S(0) }); } },
		{ "jump past the end", [](Asm &a) { a.op(OPCODE_JUMP, { 50 }); a.op(OPCODE_END); } },
		{ "jump into an operand", [](Asm &a) { a.op(OPCODE_JUMP, { 1 }); a.op(OPCODE_END); } },
		{ "loop exit outside", [](Asm &a) { a.op(OPCODE_ITERATE, { S(0), S(1), -3, S(2) }); a.op(OPCODE_END); } },
		{ "name out of range", [](Asm &a) { a.op(OPCODE_GET_NAMED, { S(0), 4, S(1) }); a.op(OPCODE_END); } },
		{ "type out of range", [](Asm &a) { a.op(OPCODE_CONSTRUCT, { 27, 0, S(0) }); a.op(OPCODE_END); } },
		{ "operator out of range", [](Asm &a) { a.op(OPCODE_OPERATOR, { 25, S(0), S(0), S(0) }); a.op(OPCODE_END); } },
		{ "built-in out of range", [](Asm &a) { a.op(OPCODE_CALL_BUILT_IN, { 500, 0, S(0) }); a.op(OPCODE_END); } },
		{ "more arguments than the call area", [](Asm &a) { a.op(OPCODE_CALL_BUILT_IN, { 0, 5, S(0), S(0), S(0), S(0), S(0), S(0) }); a.op(OPCODE_END); } },
		{ "default jump without table", [](Asm &a) { a.op(OPCODE_JUMP_TO_DEF_ARGUMENT); a.op(OPCODE_END); } },
		{ "default entry inside an instruction", [](Asm &a) { a.c.argument_count = 1; a.c.default_arguments = { 1, 0 }; a.op(OPCODE_ASSIGN_TRUE, { S(0) }); a.op(OPCODE_END); } },
		{ "more arguments than stack", [](Asm &a) { a.c.argument_count = 9; a.op(OPCODE_END); } },
		{ "clear past the stack", [](Asm &a) { a.op(OPCODE_CLEAR_STACK, { 2, 3 }); a.op(OPCODE_END); } },
		{ "clear of a negative run", [](Asm &a) { a.op(OPCODE_CLEAR_STACK, { 1, -1 }); a.op(OPCODE_END); } },
	};
	for (const Case &c : cases) {
		Asm a;
		c.body(a);
		// Set up directly instead of through build(), so that the returned status can be checked.
		OXScriptFunction f;
		EXPECT_EQ(f.setup(std::move(a.c)), ERR_INVALID_DATA) << c.what;
		// A refused function keeps none of the code it was given.
		EXPECT_EQ(f.get_code_size(), 0) << c.what;
		EXPECT_TRUE(same(run(&f).ret, Variant())) << c.what; // no code: nil, no error
	}
}

TEST(VMOpcodes, Accessors) {
	Asm a;
	// The returned operand is not needed; the call only fills constant 0, as the next one fills
	// name 0.
	a.k(5);
	a.name("n");
	a.op(OPCODE_END);
	std::unique_ptr<OXScriptFunction> f(a.build());
	EXPECT_TRUE(same(f->get_constant(0), 5));
	// Index 1 is just past the only constant; a bad index gives a placeholder instead of failing.
	EXPECT_TRUE(same(f->get_constant(1), "<errconst>"));
	EXPECT_EQ(String(f->get_global_name(0)), "n");
	EXPECT_EQ(String(f->get_global_name(-1)), "<errgname>");
	EXPECT_EQ(String(OXScriptFunction().get_name()), "<anonymous>");
	EXPECT_STREQ(opcode_name(OPCODE_CALL_SELF_BASE), "OPCODE_CALL_SELF_BASE");

	// a enters at line 1, b at 2 and leaves at 3, a new b enters at 4.
	f->set_stack_debug({ { 1, true, "a", 0 }, { 2, true, "b", 1 }, { 3, false, "b", 1 }, { 4, true, "b", 2 } });
	typedef std::vector<std::pair<StringName, int>> Locals;
	// Nothing has entered yet before the first record.
	EXPECT_EQ(f->debug_get_stack_member_state(0), Locals());
	EXPECT_EQ(f->debug_get_stack_member_state(2), (Locals{ { "a", 0 }, { "b", 1 } }));
	// A record counts on its own line, so b is already gone at 3, just as it was already present
	// at 2.
	EXPECT_EQ(f->debug_get_stack_member_state(3), (Locals{ { "a", 0 } }));
	// The second b replaces the first and is reported with its own slot, 2. Lines after the last
	// record keep the final state.
	EXPECT_EQ(f->debug_get_stack_member_state(9), (Locals{ { "a", 0 }, { "b", 2 } }));
	// Pins the number of the last opcode used here, so that a change to the opcode numbering is
	// noticed.
	EXPECT_EQ(int(OPCODE_END), 39);
}

} // namespace
