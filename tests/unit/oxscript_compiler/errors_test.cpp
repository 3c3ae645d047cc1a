// Compile errors with their messages and positions, signals, yield and the
// order of calls across an inheritance chain.

#include "compiler_test_util.h"

namespace {

std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// The helper puts parser and compiler errors into the same fields, so one table covers both
// stages.
TEST(CompilerErrors, MessagesAndLines) {
	struct Case {
		const char *source; // the script
		const char *message; // the expected error
		// The first line is 1. A value of -1 means that the position is not checked.
		int line; // its line
	};
	static const Case cases[] = {
		{ "func f():\n\treturn nope\n", "Identifier not found: nope", 2 },
		{ "func f():\n\tpass\n\tbreak\n", "'break'' not within loop", 3 },
		{ "func f():\n\tcontinue\n", "'continue' not within loop", 2 },
		{ "signal s\nsignal s\n", "Signal 's' redefined (in current or parent class)", 2 },
		{ "extends Emitter\nsignal fired\n", "Signal 'fired' redefined (original in native class 'Emitter')", 2 },
		{ "class A extends B:\n\tvar x\nclass B extends A:\n\tvar y\n", "Cyclic class reference for 'A'.", -1 },
		{ "extends NoSuchThing\n", "Parser bug: invalid inheritance.", -1 },
		{ "func f():\n\tvar x: NoSuchType = 1\n", "Compiler bug: unresolved assign.", -1 },
		{ "func f():\n\tvar a = \"open\n", "Parse Error: Unexpected EOL at String.", -1 },
	};
	for (const Case &c : cases) {
		Compiled s(c.source);
		EXPECT_NE(s.err, OK) << c.source;
		// The expected text is wrapped in a std::string so that the characters are compared, not
		// the pointers.
		EXPECT_EQ(s.error.utf8().get_data(), std::string(c.message)) << c.source;
		if (c.line > 0) {
			EXPECT_EQ(s.line, c.line) << c.source;
		}
	}
}

// waiter() runs up to its yield and hands back a state object. The first emit resumes it; fired
// has no arguments, so got is null. The function then ends, which makes the state invalid, and the
// second emit adds nothing to seen.
TEST(CompilerSignals, SignalsAndYield) {
	Compiled s("extends Emitter\nsignal done(value)\nvar seen = []\n"
			   "func waiter():\n\tseen.append('start')\n\tvar got = yield(self, 'fired')\n\tseen.append(got)\n\treturn 'end'\n"
			   "func twice():\n\tvar a = yield()\n\tvar b = yield()\n\treturn a + b\n"
			   "func f():\n\tvar st = waiter()\n\temit_signal('fired')\n\temit_signal('fired')\n\treturn [seen, st.is_valid()]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	EXPECT_EQ(text(s.call("f")), "[[start, Null], False]");
	EXPECT_TRUE(s.script->has_signal("done"));
	Variant st = s.call("twice");
	// The cast gives null for any other kind of object, so the check below also covers the type of
	// the result.
	Ref<OXScriptFunctionState> first = Ref<OXScriptFunctionState>(Object::cast_to<OXScriptFunctionState>(st.operator Object *()));
	ASSERT_TRUE(first.is_valid());
	// Resuming sets a to 2 and runs to the second yield, which returns a new state. Resuming that
	// one sets b to 3 and returns the sum, 5.
	Variant second = first->resume(2);
	Ref<OXScriptFunctionState> next = Ref<OXScriptFunctionState>(Object::cast_to<OXScriptFunctionState>(second.operator Object *()));
	ASSERT_TRUE(next.is_valid());
	EXPECT_EQ(text(next->resume(3)), "5");
}

// Plain multilevel calls start at the most derived script, reversed ones
// at the base.
TEST(CompilerSignals, MultilevelOrder) {
	// Neither hook() calls the base version, so both letters can appear only if the multilevel
	// call visits each class itself.
	Compiled s("class A:\n\tvar seen = []\n\tfunc hook():\n\t\tseen.append('A')\n"
			   "class B extends A:\n\tfunc hook():\n\t\tseen.append('B')\n"
			   "func f():\n\treturn B.new()\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	Variant b = s.call("f");
	// A plain pointer that keeps nothing alive; b has to stay in scope while it is used.
	Object *o = b;
	ASSERT_TRUE(o);
	o->get_script_instance()->call_multilevel("hook", nullptr, 0);
	o->get_script_instance()->call_multilevel_reversed("hook", nullptr, 0);
	// The first two letters come from the plain call and the last two from the reversed one.
	EXPECT_EQ(text(o->get("seen")), "[B, A, A, B]");
}

} // namespace
