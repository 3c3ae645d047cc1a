/*
 * Checks ClassDB with a small family of classes: Shape, which cannot be instanced, Gadget, which
 * binds the methods, properties and signal, and SmallGadget, which only inherits. The fixture
 * registers them before a test runs. The registry is shared by the whole process, so whatever a
 * test binds or adds stays there for later tests. Methods are called by name through the call
 * helper, and failures are checked by matching the text collected by captured_errors.
 */
#include "object_test_util.h"

#include "core/reference.h"

#include <array>

namespace {

// An abstract base: registered, never instanced.
class Shape : public Object {
	OXCLASS(Shape, Object);

public:
	// The tests rely on these values: 1 stands for KIND_SQUARE when the enum travels as an
	// integer.
	enum Kind {
		KIND_ROUND,
		KIND_SQUARE,
	};

	int edges() const { return 0; }

protected:
	// Bound on Shape alone, so finding these names through Gadget or SmallGadget proves that a
	// lookup climbs to the parent.
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("edges"), &Shape::edges);
		BIND_ENUM_CONSTANT(Kind, KIND_ROUND);
		BIND_ENUM_CONSTANT(Kind, KIND_SQUARE);
	}
};

// The bound shapes the registry tests call.
class Gadget : public Shape {
	OXCLASS(Gadget, Shape);

public:
	enum { SIZE_LIMIT = 99 };

	int width = 10; // the "width" property
	std::array<int, 4> slots{}; // the indexed "slot_*" properties
	Kind kind = KIND_ROUND; // set through an enum parameter

	// With single-digit arguments each one fills its own decimal place, so the result shows which
	// values arrived where: 1, 4 and 3 give 143.
	int add3(int p_a, int p_b, int p_c) { return p_a * 100 + p_b * 10 + p_c; }
	// A null object is a valid argument and shows up as "-".
	String describe(const String &p_text, Object *p_object) const { return p_text + (p_object ? p_object->get_class() : String("-")); }
	void set_width(int p_width) { width = p_width; }
	int get_width() const { return width; }
	void set_slot(int p_index, int p_value) { slots[size_t(p_index)] = p_value; }
	int get_slot(int p_index) const { return slots[size_t(p_index)]; }
	int get_fixed() const { return 5; }
	void set_kind(Kind p_kind) { kind = p_kind; }
	Kind get_kind() const { return kind; }
	// Each argument is weighted by its position, so a swapped or dropped one changes the sum. The
	// last is a Variant, which mixes a different parameter type into the long list.
	int64_t sum13(int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10, int p11, int p12, const Variant &p13) {
		return int64_t(p1) + p2 * 2 + p3 * 3 + p4 * 4 + p5 * 5 + p6 * 6 + p7 * 7 + p8 * 8 + p9 * 9 + p10 * 10 + p11 * 11 + p12 * 12 + int64_t(p13) * 13;
	}
	Ref<Reference> make_reference() const { return Ref<Reference>(memnew(Reference)); }

protected:
	static void _bind_methods() {
		// Defaults belong to the last parameters: 2 is for b and 3 is for c, while a has none.
		ClassDB::bind_method(D_METHOD("add3", "a", "b", "c"), &Gadget::add3, DEFVAL(2), DEFVAL(3));
		ClassDB::bind_method(D_METHOD("describe", "text", "object"), &Gadget::describe);
		ClassDB::bind_method(D_METHOD("set_width", "width"), &Gadget::set_width);
		ClassDB::bind_method(D_METHOD("get_width"), &Gadget::get_width);
		ClassDB::bind_method(D_METHOD("set_slot", "index", "value"), &Gadget::set_slot);
		ClassDB::bind_method(D_METHOD("get_slot", "index"), &Gadget::get_slot);
		ClassDB::bind_method(D_METHOD("get_fixed"), &Gadget::get_fixed);
		ClassDB::bind_method(D_METHOD("set_kind", "kind"), &Gadget::set_kind);
		ClassDB::bind_method(D_METHOD("get_kind"), &Gadget::get_kind);
		ClassDB::bind_method(D_METHOD("sum13"), &Gadget::sum13);
		ClassDB::bind_method(D_METHOD("make_reference"), &Gadget::make_reference);
		// The group takes an entry of its own in the property list, ahead of the properties that
		// follow it.
		ADD_GROUP("Size", "size_");
		ADD_PROPERTY(PropertyInfo(Variant::INT, "width"), "set_width", "get_width");
		// The trailing 2 is passed to both accessors as their index argument, so one pair of
		// methods can serve several slot properties.
		ADD_PROPERTYI(PropertyInfo(Variant::INT, "slot_2"), "set_slot", "get_slot", 2);
		// An empty setter name makes the property read-only. Its usage is editor only, yet it
		// still has a default value to report.
		ADD_PROPERTY(PropertyInfo(Variant::INT, "fixed", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_EDITOR), "", "get_fixed");
		// Usage 0 means neither stored nor edited, which keeps this property out of the default
		// values although it shares its accessors with width.
		ADD_PROPERTY(PropertyInfo(Variant::INT, "scratch", PROPERTY_HINT_NONE, String(), 0), "set_width", "get_width");
		BIND_CONSTANT(SIZE_LIMIT);
		ADD_SIGNAL(MethodInfo("ticked", PropertyInfo(Variant::INT, "count")));
	}
};

// A subclass that binds nothing of its own.
class SmallGadget : public Gadget {
	OXCLASS(SmallGadget, Gadget);
};

// Never registered, so nothing can be bound for it.
class Unbound : public Object {
	OXCLASS(Unbound, Object);

public:
	int value() const { return 1; }
};

// Classes whose methods are bound while objects of them are being called.
class LateBase : public Object {
	OXCLASS(LateBase, Object);

public:
	// This and LateChild::two are both bound under the name "value", so the number returned tells
	// which class answered.
	int one() const { return 1; }
};

class LateChild : public LateBase {
	OXCLASS(LateChild, LateBase);

public:
	int two() const { return 2; }
};

// Registers the test classes once.
void register_test_classes() {
	// The comma operator runs the registrations in order, parents before children, and ends in
	// true to initialize the flag. A local static is initialized once, so calling this for every
	// test registers the classes a single time.
	static const bool registered = (ClassDB::register_virtual_class<Shape>(), ClassDB::register_class<Gadget>(), ClassDB::register_class<SmallGadget>(), true);
	(void)registered;
}

// Calls p_method on p_object with p_args; the error goes to r_error.
Variant call(Object *p_object, const char *p_method, std::vector<Variant> p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	// The loop variable must be a reference. The pointers have to point into p_args, which lives
	// until the call returns, and a copy would be gone after each step.
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	return p_object->call(p_method, ptrs.data(), int(ptrs.size()), r_error);
}

} // namespace

class ClassDBTest : public testing::Test {
protected:
	// GoogleTest runs this before each test, so a single test picked by a filter also finds the
	// classes registered.
	void SetUp() override { register_test_classes(); }
};

TEST_F(ClassDBTest, DefaultArgumentsFillFromTheEnd) {
	Gadget *g = memnew(Gadget);
	struct Case {
		std::vector<Variant> args; // given arguments
		int64_t result; // what add3 returns
	};
	// Missing arguments are filled from the defaults: { 1 } becomes 1, 2, 3 and gives 123. With
	// none given, Nil counts as 0 and leaves 0 + 20 + 3 = 23. In the last row "7" becomes 7 and
	// 1.9 is cut to 1, so the result is 700 + 10 + 3.
	const Case cases[] = {
		{ { 1, 4, 5 }, 145 },
		{ { 1, 4 }, 143 },
		{ { 1 }, 123 },
		{ {}, 23 }, // the first parameter is Nil as an int
		{ { 1, 4, 5, 6 }, 145 }, // extra arguments are ignored
		{ { "7", 1.9 }, 713 }, // converted by the value's operators
	};
	for (const Case &c : cases) {
		Variant::CallError ce;
		Variant r = call(g, "add3", c.args, ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(int64_t(r), c.result) << c.args.size();
	}
	MethodBind *bind = ClassDB::get_method("Gadget", "add3");
	ASSERT_NE(bind, nullptr);
	EXPECT_EQ(bind->get_argument_count(), 3);
	EXPECT_EQ(bind->get_default_argument_count(), 2);
	EXPECT_EQ(int(bind->get_default_arguments()[0]), 3); // the last argument's first
	EXPECT_FALSE(bind->has_default_argument(0));
	// This index is the parameter's position, so 1 means b. The array read above runs backwards
	// from the last parameter.
	EXPECT_EQ(int(bind->get_default_argument(1)), 2);
	memdelete(g);
}

TEST_F(ClassDBTest, CallsSeeMethodsBoundLater) {
	// Only the child is registered by name, and the binding on LateBase below depends on its
	// parent having been registered with it.
	ClassDB::register_class<LateChild>();
	// Both objects are made before anything is bound and are kept through all the steps, so a
	// lookup result remembered from an earlier call would show up as a wrong answer.
	LateChild *child = memnew(LateChild);
	LateBase *base = memnew(LateBase);
	// What "value" gives on the child and on the base (Nil: no such method),
	// checked after each binding step.
	auto expect_values = [&](const Variant &p_child, const Variant &p_base, const char *p_step) {
		for (Object *obj : { (Object *)child, (Object *)base }) {
			const Variant expected = obj == child ? p_child : p_base;
			// Nil can stand for "no such method" because the methods bound here return integers.
			const bool exists = expected.get_type() != Variant::NIL;
			Variant::CallError ce;
			EXPECT_EQ(obj->call("value", nullptr, 0, ce), expected) << p_step;
			EXPECT_EQ(ce.error, exists ? Variant::CallError::CALL_OK : Variant::CallError::CALL_INVALID_METHOD) << p_step;
			EXPECT_EQ(obj->has_method("value"), exists) << p_step;
		}
	};
	// Calling first with nothing bound matters: a remembered miss must not hide the method once it
	// is bound.
	expect_values(Variant(), Variant(), "nothing bound");
	ClassDB::bind_method(D_METHOD("value"), &LateBase::one);
	expect_values(1, 1, "bound on the base"); // inherited by the child
	ClassDB::bind_method(D_METHOD("value"), &LateChild::two);
	expect_values(2, 1, "bound on the child too"); // the nearer class wins
	memdelete(base);
	memdelete(child);
}

TEST_F(ClassDBTest, ParametersAndResultsConvert) {
	Gadget *g = memnew(Gadget);
	Object *plain = memnew(Object);
	Variant::CallError ce;
	EXPECT_EQ(u8(call(g, "describe", { "is ", plain }, ce)), "is Object");
	EXPECT_EQ(u8(call(g, "describe", { "is ", 5 }, ce)), "is -"); // not an object: null
	// The enum parameter accepts a plain integer, and get_kind hands it back as an INT value.
	call(g, "set_kind", { 1 }, ce);
	EXPECT_EQ(g->kind, Shape::KIND_SQUARE);
	Variant kind = call(g, "get_kind", {}, ce);
	EXPECT_EQ(kind.get_type(), Variant::INT);
	// The Ref returned by the method is gone after the call, so the value must hold its own
	// reference to keep the object alive.
	Variant ref = call(g, "make_reference", {}, ce);
	ASSERT_TRUE(ref.is_ref());
	EXPECT_EQ(Ref<Reference>(ref)->reference_get_count(), 2); // the value and the temporary Ref
	memdelete(plain);
	memdelete(g);
}

TEST_F(ClassDBTest, ThirteenArgumentsByValueAndByPointer) {
	// The numbered names are aliases of one template, MethodBindT. R stands for a returned value
	// and C for a const method, which sets the bool argument, and a name without R has a void
	// result.
	static_assert(std::is_same_v<MethodBind13R<Gadget, int64_t, int, int, int, int, int, int, int, int, int, int, int, int, const Variant &>, MethodBindT<Gadget, int64_t, false, int, int, int, int, int, int, int, int, int, int, int, int, const Variant &>>);
	static_assert(std::is_same_v<MethodBind0RC<Gadget, int>, MethodBindT<Gadget, int, true>>);
	static_assert(std::is_same_v<MethodBind2<Gadget, int, int>, MethodBindT<Gadget, void, false, int, int>>);
	Gadget *g = memnew(Gadget);
	MethodBind *bind = ClassDB::get_method("Gadget", "sum13");
	ASSERT_NE(bind, nullptr);
	EXPECT_EQ(bind->get_argument_count(), 13);
	EXPECT_TRUE(bind->has_return());
	EXPECT_FALSE(bind->is_const_method());

	std::vector<Variant> values;
	for (int i = 1; i <= 13; i++) {
		values.push_back(i);
	}
	Variant::CallError ce;
	// That is 13 * 14 * 27 / 6.
	const int64_t expected = 819; // the sum of i * i for i = 1..13
	EXPECT_EQ(int64_t(call(g, "sum13", values, ce)), expected);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);

	// ptrcall reads each pointer as the parameter's own type and converts nothing, so the first
	// twelve must point to int and the last to a Variant. No count is passed either, so the array
	// has to cover every parameter.
	int raw[12];
	const void *ptrs[13];
	for (int i = 0; i < 12; i++) {
		raw[i] = i + 1;
		ptrs[i] = &raw[i];
	}
	const Variant last = 13;
	ptrs[12] = &last;
	// The storage must have the method's return type, because the result is written straight into
	// it.
	int64_t result = 0;
	bind->ptrcall(g, ptrs, &result);
	EXPECT_EQ(result, expected);

	MethodBind *width = ClassDB::get_method("Gadget", "set_width");
	const int w = 77;
	const void *wptr[] = { &w };
	// The method returns nothing, so no storage is needed for a result.
	width->ptrcall(g, wptr, nullptr);
	EXPECT_EQ(g->width, 77);
	memdelete(g);
}

TEST_F(ClassDBTest, BindingErrors) {
	Gadget *g = memnew(Gadget);
	MethodBind *again = nullptr;
	// A name can be bound once per class, even if the second function has a different signature.
	// Binding it again in a subclass is allowed, as LateChild does.
	std::string err = captured_errors([&] { again = ClassDB::bind_method(D_METHOD("add3"), &Gadget::get_width); });
	EXPECT_EQ(again, nullptr);
	// The text __null is how GCC and Clang spell NULL, so the expected message depends on that
	// definition.
	EXPECT_NE(err.find("Method/Function Failed, returning: __null"), std::string::npos) << err;
	Variant::CallError ce;
	EXPECT_EQ(int(call(g, "add3", { 1 }, ce)), 123); // the first binding stays

	err = captured_errors([&] { again = ClassDB::bind_method(D_METHOD("x"), &Unbound::value); });
	EXPECT_EQ(again, nullptr);
	EXPECT_NE(err.find("Couldn't bind method 'x' for instance: Unbound"), std::string::npos) << err;
	// A null bind is refused before its name is used.
	err = captured_errors([] { ClassDB::bind_methodfi(METHOD_FLAGS_DEFAULT, nullptr, D_METHOD("y"), nullptr, 0); });
	EXPECT_NE(err.find("Condition ' !p_bind ' is true. returned: __null"), std::string::npos) << err;

	// The first three calls name an unknown class and log the same condition, hence the count of 3
	// below. The others repeat a constant, register Gadget again, and add a class whose parent is
	// unknown.
	err = captured_errors([] {
		ClassDB::add_property("NoSuchClass", PropertyInfo(Variant::INT, "p"), "", "");
		ClassDB::add_signal("NoSuchClass", MethodInfo("s"));
		ClassDB::bind_integer_constant("NoSuchClass", StringName(), "C", 1);
		ClassDB::bind_integer_constant("Gadget", StringName(), "SIZE_LIMIT", 1);
		ClassDB::_add_class2("Gadget", "Shape");
		ClassDB::_add_class2("Orphan", "NoSuchParent");
	});
	EXPECT_EQ(occurrences(err, "- Condition ' !type ' is true."), 3) << err;
	EXPECT_NE(err.find("Method/Function Failed."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' classes.has(name) ' is true."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' !classes.has(ti.inherits) ' is true."), std::string::npos) << err;
	// The refused second binding tried to set 1, so 99 shows that the first value was kept.
	EXPECT_EQ(ClassDB::get_integer_constant("Gadget", "SIZE_LIMIT"), 99);
	memdelete(g);
}

TEST_F(ClassDBTest, PropertiesThroughTheRegistry) {
	Gadget *g = memnew(Gadget);
	bool valid = false;
	// The return value tells whether the class has such a property, and valid tells whether the
	// write worked. The read-only "fixed" therefore gives true with valid false, and an unknown
	// name gives false.
	EXPECT_TRUE(ClassDB::set_property(g, "width", 12, &valid));
	EXPECT_TRUE(valid);
	EXPECT_EQ(g->width, 12);
	// The setter receives the stored index 2 along with the value, so slots[2] changes.
	EXPECT_TRUE(ClassDB::set_property(g, "slot_2", 8, &valid));
	EXPECT_EQ(g->slots[2], 8);
	EXPECT_EQ(int(g->get("slot_2")), 8);
	EXPECT_TRUE(ClassDB::set_property(g, "fixed", 1, &valid)); // read-only: handled, invalid
	EXPECT_FALSE(valid);
	EXPECT_FALSE(ClassDB::set_property(g, "nothing", 1, &valid));
	Variant value;
	EXPECT_TRUE(ClassDB::get_property(g, "SIZE_LIMIT", value)); // constants read like properties
	EXPECT_EQ(int(value), 99);
	EXPECT_TRUE(ClassDB::get_property(g, "KIND_SQUARE", value)); // inherited too
	EXPECT_EQ(int(value), 1);

	// A subclass reaches the parent's properties and methods.
	SmallGadget *s = memnew(SmallGadget);
	s->set("width", 3);
	EXPECT_EQ(s->width, 3);
	// The same bind object is returned for both classes, so inherited methods are found by lookup
	// and not copied into the subclass.
	EXPECT_EQ(ClassDB::get_method("SmallGadget", "add3"), ClassDB::get_method("Gadget", "add3"));
	EXPECT_TRUE(ClassDB::has_method("SmallGadget", "edges"));
	// The last argument limits the search to the class itself, and "edges" is bound on Shape.
	EXPECT_FALSE(ClassDB::has_method("SmallGadget", "edges", true));
	EXPECT_EQ(ClassDB::get_method("NoSuchClass", "add3"), nullptr);

	bool ok = false;
	EXPECT_EQ(ClassDB::get_property_index("SmallGadget", "slot_2", &ok), 2);
	EXPECT_TRUE(ok);
	EXPECT_EQ(ClassDB::get_property_type("Gadget", "width"), Variant::INT);
	EXPECT_EQ(ClassDB::get_property_setter("Gadget", "fixed"), StringName());
	EXPECT_EQ(ClassDB::get_property_getter("Gadget", "fixed"), StringName("get_fixed"));
	EXPECT_TRUE(ClassDB::has_property("SmallGadget", "width"));
	EXPECT_FALSE(ClassDB::has_property("SmallGadget", "width", true));

	Vector<PropertyInfo> list;
	ClassDB::get_property_list("Gadget", &list, true);
	// The entries are the group, width, slot_2, fixed and scratch, in the order they were added.
	ASSERT_EQ(list.size(), 5);
	EXPECT_EQ(u8(list[0].name), "Size");
	EXPECT_EQ(u8(list[0].hint_string), "size_");
	EXPECT_EQ(list[0].usage, uint32_t(PROPERTY_USAGE_GROUP));
	EXPECT_EQ(u8(list[1].name), "width");

	// The object g has width 12 by now, so 10 shows that the default does not come from a live
	// object.
	EXPECT_EQ(int(ClassDB::class_get_default_property_value("Gadget", "width")), 10);
	EXPECT_EQ(int(ClassDB::class_get_default_property_value("Gadget", "fixed")), 5);
	// Starting from true lets the check below notice a call that never writes the flag.
	bool found = true;
	ClassDB::class_get_default_property_value("Gadget", "scratch", &found); // neither stored nor edited
	EXPECT_FALSE(found);
	ClassDB::class_get_default_property_value("Shape", "anything", &found);
	EXPECT_FALSE(found);
	memdelete(s);
	memdelete(g);
}

TEST_F(ClassDBTest, MethodAndSignalLists) {
	Vector<MethodInfo> methods;
	ClassDB::get_method_list("Gadget", &methods, true);
	// This is the number of bind_method calls in Gadget, listed in binding order, which the
	// indices 0 and 1 below depend on. A method bound later to Gadget changes the count.
	ASSERT_EQ(methods.size(), 11);
	const MethodInfo &add3 = methods[0];
	EXPECT_EQ(u8(add3.name), "add3");
	ASSERT_EQ(add3.arguments.size(), 3);
	EXPECT_EQ(u8(add3.arguments[1].name), "b");
	EXPECT_EQ(add3.arguments[1].type, Variant::INT);
	ASSERT_EQ(add3.default_arguments.size(), 2);
	EXPECT_EQ(int(add3.default_arguments[0]), 2); // in declaration order
	EXPECT_EQ(add3.return_info.type, Variant::INT);
	EXPECT_EQ(u8(methods[1].arguments[1].class_name), "Object");
	EXPECT_TRUE(methods[1].flags & METHOD_FLAG_CONST);

	// The reference add3 points into this list and must not be used after it is cleared.
	methods.clear();
	ClassDB::get_method_list("Gadget", &methods, true, true);
	// Five of the 11 serve properties: the width pair, the slot pair and get_fixed. The kind
	// accessors stay, since no property uses them.
	EXPECT_EQ(methods.size(), 6); // without the accessors of properties

	Vector<MethodInfo> signals;
	ClassDB::get_signal_list("SmallGadget", &signals);
	// The nearest class comes first: "ticked" is Gadget's, and "script_changed" is inherited from
	// Object.
	ASSERT_EQ(signals.size(), 2);
	EXPECT_EQ(u8(signals[0].name), "ticked");
	EXPECT_EQ(u8(signals[1].name), "script_changed");
	MethodInfo ticked;
	EXPECT_TRUE(ClassDB::get_signal("SmallGadget", "ticked", &ticked));
	EXPECT_EQ(u8(ticked.arguments[0].name), "count");
	// Lookup climbs only towards the parents, so Shape does not see a signal of its subclass.
	EXPECT_FALSE(ClassDB::has_signal("Shape", "ticked"));
}

TEST_F(ClassDBTest, ConstantsAndEnums) {
	bool ok = false;
	EXPECT_EQ(ClassDB::get_integer_constant("SmallGadget", "KIND_SQUARE", &ok), 1);
	EXPECT_TRUE(ok);
	ClassDB::get_integer_constant("Gadget", "NOPE", &ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(ClassDB::get_integer_constant_enum("Gadget", "KIND_ROUND"), StringName("Kind"));
	// The enum belongs to Shape, so a search limited to Gadget finds no name.
	EXPECT_EQ(ClassDB::get_integer_constant_enum("Gadget", "KIND_ROUND", true), StringName());
	Vector<StringName> list;
	ClassDB::get_enum_constants("Gadget", "Kind", &list);
	EXPECT_EQ(list.size(), 2);
	list.clear();
	ClassDB::get_enum_list("Object", &list);
	ASSERT_EQ(list.size(), 1);
	EXPECT_EQ(list[0], StringName("ConnectFlags"));
	Vector<String> constants;
	ClassDB::get_integer_constant_list("Gadget", &constants, true);
	// Without the final true, the inherited constants of Shape and Object would be listed as well.
	ASSERT_EQ(constants.size(), 1);
	EXPECT_EQ(u8(constants[0]), "SIZE_LIMIT");
	EXPECT_EQ(ClassDB::get_integer_constant("Object", "CONNECT_REFERENCE_COUNTED"), 8);
	EXPECT_EQ(ClassDB::get_integer_constant("Object", "NOTIFICATION_PREDELETE"), 1);
}

TEST_F(ClassDBTest, ClassRelationsAndInstancing) {
	struct Relation {
		const char *cls; // the class asked about
		const char *ancestor; // the candidate ancestor
		bool expected; // is_parent_class
	};
	// A class counts as its own ancestor here. An unknown class gives false, even when asked about
	// Object.
	const Relation relations[] = {
		{ "SmallGadget", "Shape", true },
		{ "Shape", "Shape", true },
		{ "Shape", "Gadget", false },
		{ "Gadget", "Object", true },
		{ "NoSuchClass", "Object", false },
	};
	for (const Relation &r : relations) {
		EXPECT_EQ(ClassDB::is_parent_class(r.cls, r.ancestor), r.expected) << r.cls << " " << r.ancestor;
	}
	Vector<StringName> inheriters;
	ClassDB::get_inheriters_from_class("Shape", &inheriters);
	// Gadget and SmallGadget are counted, the second through its parent. Unlike is_parent_class,
	// this leaves out the class itself.
	EXPECT_EQ(inheriters.size(), 2);
	EXPECT_FALSE(inheriters.has(StringName("Shape")));

	// Shape was registered as virtual, so it has no creation function, although the class is still
	// exposed.
	EXPECT_FALSE(ClassDB::can_instance("Shape"));
	EXPECT_TRUE(ClassDB::is_class_exposed("Shape"));
	Object *made = nullptr;
	std::string err = captured_errors([&] { made = ClassDB::instance("Shape"); });
	EXPECT_EQ(made, nullptr);
	EXPECT_NE(err.find("Condition ' !ti->creation_func ' is true. returned: __null"), std::string::npos) << err;
	err = captured_errors([&] { made = ClassDB::instance("NoSuchClass"); });
	EXPECT_EQ(made, nullptr);
	EXPECT_NE(err.find("Condition ' !ti ' is true. returned: __null"), std::string::npos) << err;

	made = ClassDB::instance("Gadget");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(u8(made->get_class()), "Gadget");
	// The caller owns what instance returns and must delete it.
	memdelete(made);

	ClassDB::set_class_enabled("SmallGadget", false);
	EXPECT_FALSE(ClassDB::can_instance("SmallGadget"));
	err = captured_errors([&] { made = ClassDB::instance("SmallGadget"); });
	EXPECT_EQ(made, nullptr);
	EXPECT_NE(err.find("Condition ' ti->disabled ' is true. returned: __null"), std::string::npos) << err;
	// An old name redirects to its replacement.
	ClassDB::add_compatibility_class("SmallGadget", "Gadget");
	// SmallGadget is still registered but disabled, so the request is answered with a Gadget
	// instead of the error seen above.
	made = ClassDB::instance("SmallGadget");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(u8(made->get_class()), "Gadget");
	memdelete(made);
	// Other tests create SmallGadget by name or look it up, so the shared registry must get it
	// back enabled.
	ClassDB::set_class_enabled("SmallGadget", true);
	EXPECT_TRUE(ClassDB::is_class_enabled("SmallGadget"));

	EXPECT_EQ(ClassDB::get_api_hash(ClassDB::API_CORE), 0u);
	EXPECT_EQ(ClassDB::get_api_type("Gadget"), ClassDB::API_CORE);
	Vector<StringName> all;
	ClassDB::get_class_list(&all);
	EXPECT_TRUE(all.has(StringName("WeakRef")));
	// The strict comparison checks the sorting and also rules out duplicate names.
	for (int i = 1; i < all.size(); i++) {
		EXPECT_LT(String(all[i - 1]), String(all[i]));
	}
}

TEST_F(ClassDBTest, ResourceExtensions) {
	ClassDB::add_resource_base_extension("shp", "Shape");
	ClassDB::add_resource_base_extension("gdg", "Gadget");
	// If this replaced the first entry, the query for Shape below would find nothing.
	ClassDB::add_resource_base_extension("shp", "Gadget"); // the first class stays
	Vector<String> ext;
	ClassDB::get_extensions_for_type("SmallGadget", &ext);
	// A type accepts its ancestors' extensions too: SmallGadget gets "shp" from Shape and "gdg"
	// from Gadget, while Shape gets only its own.
	EXPECT_EQ(ext.size(), 2);
	ext.clear();
	ClassDB::get_extensions_for_type("Shape", &ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(u8(ext[0]), "shp");
	ext.clear();
	ClassDB::get_resource_base_extensions(&ext);
	// Only membership is tested, because other classes may add extensions to the shared registry.
	EXPECT_TRUE(ext.has("gdg"));
}
