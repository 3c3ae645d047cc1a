// Members, setget, initialisers, inner classes, inheritance, static
// functions, default and typed arguments.

#include "compiler_test_util.h"
#include "core/object_db.h"

namespace {

// Copies the bytes into a std::string before the temporary UTF-8 buffer goes away. The text does
// not show whether a number is an integer or a real: 3.0 also prints as "3".
std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Member initialisers run in order before _init, so b is 1 + 1 = 2. Inside _init the parameter a
// hides the member, so c becomes 7 while the member a stays 1.
TEST(CompilerClasses, MembersAndInitialisers) {
	Compiled s("var a = 1\nvar b = a + 1\nvar c\nfunc _init(a):\n\tc = a\nfunc f():\n\treturn [a, b, c]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	// The helper creates its instance without arguments, which must fail for this script. The test
	// therefore makes its own instance below.
	EXPECT_EQ(s.owner.get_type(), Variant::NIL); // _init needs its argument
	Variant::CallError ce;
	Variant seven = 7;
	const Variant *args[1] = { &seven };
	Variant o = s.script->instance_new(args, 1, ce);
	ASSERT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(text(Object::cast_to<Object>(o)->call("f")), "[1, 2, 7]");
}

// Inside the class a bare x reads and writes the variable directly, while self.x goes through the
// setter and getter. In through(), writing 5 stores 10, self.x reads 11 and x reads 10.
TEST(CompilerClasses, SetgetAndSelf) {
	Compiled s("var x = 0 setget set_x, get_x\nvar seen = []\n"
			   "func set_x(v):\n\tseen.append('set')\n\tx = v * 2\n"
			   "func get_x():\n\tseen.append('get')\n\treturn x + 1\n"
			   "func direct():\n\tx = 5\n\treturn [x, seen]\n"
			   "func through():\n\tself.x = 5\n\treturn [self.x, x, seen]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	// Must run before through(), since both use the same instance and seen has to be empty still.
	EXPECT_EQ(text(s.call("direct")), "[5, []]");
	EXPECT_EQ(text(s.call("through")), "[11, 10, [set, get]]");
	Object *o = s.owner;
	// Access from outside also uses the setter and getter: 3 is stored as 6 and read as 7.
	o->set("x", 3);
	EXPECT_EQ(text(o->get("x")), "7");
}

TEST(CompilerClasses, OnreadyAndReady) {
	Compiled s("var seen = []\nonready var r = start('r')\nfunc start(v):\n\tseen.append(v)\n\treturn v\nfunc f():\n\treturn [r, seen]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	EXPECT_EQ(text(s.call("f")), "[Null, []]");
	// This script has no _ready of its own, yet the call must still run the onready initialiser.
	s.call("_ready");
	EXPECT_EQ(text(s.call("f")), "[r, [r]]");
	Compiled t("var seen = []\nonready var r = 1\nfunc _ready():\n\tseen.append(r)\nfunc f():\n\treturn seen\n");
	ASSERT_EQ(t.err, OK) << t.error.utf8().get_data();
	// Here the script has its own _ready; r is set before its body runs, so 1 is appended and not
	// null.
	t.call("_ready");
	EXPECT_EQ(text(t.call("f")), "[1]");
}

// both() is defined in A but calls the most derived who(). For b that is 'B' plus the base's 'A',
// and n is 5 because B's _init runs after A's initialiser, giving BA5. K is inherited, so k() is
// 10 + 2 = 12.
TEST(CompilerClasses, InnerClassesAndInheritance) {
	Compiled s("class A:\n\tvar n = 1\n\tconst K = 10\n\tfunc who():\n\t\treturn 'A'\n\tfunc both():\n\t\treturn who() + str(n)\n"
			   "class B extends A:\n\tvar m = 2\n\tfunc _init():\n\t\tn = 5\n\tfunc who():\n\t\treturn 'B' + .who()\n\tfunc k():\n\t\treturn K + m\n"
			   "class C extends A:\n\tvar extra = 3\n"
			   "func f():\n\tvar b = B.new()\n\tvar c = C.new()\n\treturn [A.new().both(), b.both(), b.k(), c.both(), c.extra, b is A, c is B, A.K]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	EXPECT_EQ(text(s.call("f")), "[A1, BA5, 12, A1, 3, True, False, 10]");
}

TEST(CompilerClasses, StaticFunctions) {
	Compiled s("const BASE = 100\nstatic func twice(v):\n\treturn add(v, v)\nstatic func add(a, b):\n\treturn a + b + BASE\nfunc f():\n\treturn twice(1)\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	EXPECT_EQ(text(s.call("f")), "102");
	Variant::CallError ce;
	Variant one = 1;
	const Variant *args[1] = { &one };
	// Called with no instance at all: static functions must reach each other and the script's
	// constants without one. The sum is 1 + 1 + 100.
	EXPECT_EQ(text(s.script->find_function("twice")->call(nullptr, args, 1, ce)), "102");
}

// Defaults are worked out during the call, and a later one can use an earlier argument. With b
// given as 5, c becomes 6, not 2.
TEST(CompilerClasses, DefaultArguments) {
	Compiled s("func g(a, b = 1, c = b + 1):\n\treturn [a, b, c]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	EXPECT_EQ(s.script->find_function("g")->get_default_argument_count(), 2);
	EXPECT_EQ(text(s.call("g", 0)), "[0, 1, 2]");
	EXPECT_EQ(text(s.call("g", 0, 5)), "[0, 5, 6]");
	Object *o = s.owner;
	// Called on the object directly because the helper's call passes at most two arguments.
	EXPECT_EQ(text(o->call("g", 0, 5, 9)), "[0, 5, 9]");
	s.call("g", Variant(), Variant(), 0);
	EXPECT_EQ(s.last_error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
}

// Typing `o == null` tries the operator on a stand-in object, which must
// not outlive the compile.
TEST(CompilerClasses, TypedArguments) {
	// Counted before the inner block, whose end destroys the script and its instance, so that both
	// counts cover the same objects.
	const int objects_before = ObjectDB::get_object_count();
	{
		Compiled s("func g(a: int, o: Reference = null):\n\treturn [a, typeof(a) == 2, o == null]\n");
		ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
		// The real 2.75 is converted to the declared type. The typeof check is needed because the
		// printed text would not tell 2 from 2.0.
		EXPECT_EQ(text(s.call("g", 2.75)), "[2, True, True]");
		s.call("g", "x");
		EXPECT_EQ(s.last_error, Variant::CallError::CALL_INVALID_ARGUMENT);
	}
	EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

// Parts of values reached through members, locals, engine properties and
// other objects are written back level by level.
TEST(CompilerClasses, AssignmentChains) {
	// Vector2 is a value type, so spot.x += 1 has to read the property, change the copy and set
	// the property again; without the last step the change would be lost. The same holds for each
	// level of d.a[1].b.y.
	Compiled s("extends Emitter\nvar v = Vector2()\nvar d = {'a': [0, {'b': Vector2()}]}\nvar other\n"
			   "func f():\n\tv.x = 3\n\tv.y += 2\n\td.a[1].b.y = 7\n\td['a'][0] += 4\n\tspot.x += 1\n\tspot.y = 5\n\tlevel += 2\n"
			   "\tvar local = [Vector2(), 1]\n\tlocal[0].x = 9\n\tlocal[1] *= 3\n"
			   "\tother = Emitter.new()\n\tother.spot.y = 4\n\tother.level = 6\n\tvar r = [v, d, spot, level, local, other.spot, other.level]\n\tother.free()\n\treturn r\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	// The returned array is built before other is freed, so its last two values are read while the
	// object still exists.
	EXPECT_EQ(text(s.call("f")), "[(3, 2), {a:[4, {b:(0, 7)}]}, (1, 5), 2, [(9, 0), 3], (0, 4), 6]");
}

} // namespace

namespace {

// Equal constants of one type share a table entry; 1 and 1.0 do not.
TEST(CompilerClasses, ConstantTable) {
	Compiled s("func g(a):\n\treturn [a + 1, a + 1.0, a - 1, 'x', 'x']\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	OXScriptFunction *g = s.script->find_function("g");
	std::vector<std::string> seen;
	// An index past the last constant yields the marker string "<errconst>", which ends the loop.
	for (int i = 0; g->get_constant(i) != Variant("<errconst>"); i++) {
		seen.push_back(Variant::get_type_name(g->get_constant(i).get_type()).utf8().get_data() + std::string(":") + text(g->get_constant(i)));
	}
	// The order is that of first use. The 1 in a + 1 and in a - 1 is one entry, and so are the two
	// 'x' strings.
	EXPECT_EQ(seen, (std::vector<std::string>{ "int:1", "float:1", "String:x" }));
	EXPECT_EQ(text(s.call("g", 2)), "[3, 3, 1, x, x]");
}

} // namespace

namespace {

// Locals, then engine properties, script members, constants (the engine
// base's integer constants among them) and globals; $path asks the owner.
TEST(CompilerClasses, IdentifierResolution) {
	// The parameter m hides the member m, which self.m still reaches. The quoted form of $ allows
	// a path with a space.
	Compiled s("extends Emitter\nconst K = 5\nvar m = 1\nvar level2 = 2\n"
			   "func g(m):\n\tlevel = 3\n\treturn [m, self.m, level, level2, K, CONNECT_ONESHOT, Emitter, $a/b, $\"c d\"]\n");
	ASSERT_EQ(s.err, OK) << s.error.utf8().get_data();
	Variant r = s.call("g", "arg");
	Array a = r;
	ASSERT_EQ(a.size(), 9);
	EXPECT_EQ(text(a[0]), "arg");
	EXPECT_EQ(text(a[1]), "1");
	EXPECT_EQ(text(a[2]), "3");
	EXPECT_EQ(text(a[3]), "2");
	EXPECT_EQ(text(a[4]), "5");
	EXPECT_EQ(int(a[5]), int(Object::CONNECT_ONESHOT));
	// The name of an engine class evaluates to an object that wraps the class, not to an instance
	// of it.
	EXPECT_TRUE(Object::cast_to<OXScriptNativeClass>(a[6].operator Object *()));
	EXPECT_EQ(text(a[7]), "node a/b");
	EXPECT_EQ(text(a[8]), "node c d");
	// Reads the C++ field itself, which shows that the plain assignment to level reached the
	// engine object.
	EXPECT_EQ(static_cast<Emitter *>(s.owner.operator Object *())->level, 3);
}

} // namespace
