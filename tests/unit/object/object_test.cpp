/*
 * Covers the object model case by case: ids and lifetime, casts, property access, metadata,
 * notifications, calls, script attachment and deferred work. A typical case creates an object with
 * memnew, acts on it, then compares either its fields or the strings that the hooks and the fake
 * script instance push into the shared trace(). That vector is static and outlives a test, so it
 * has to be cleared just before the action being measured. Objects are plain pointers here and
 * each case deletes what it made, while a script instance is handed to its object through
 * set_script_and_instance.
 */
#include "object_test_util.h"

#include "core/array.h"
#include "core/reference.h"

namespace {

// An object with one registered property "value" and one hook-owned name
// "hooked", so the order between the registry and the hooks shows.
class Valued : public Object {
	OXCLASS(Valued, Object);

public:
	int value = 0; // the registered property
	Variant hooked; // what the hook stores
	// A plain pointer that keeps nothing alive: the test that links two objects deletes both.
	Object *inner = nullptr; // reachable through the property "inner"

	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void set_inner(Object *p_inner) { inner = p_inner; }
	Object *get_inner() const { return inner; }

protected:
	// Claims "value" although that name also has a registered setter. If the hooks ran before the
	// registry, the trace would show "hook_set:value" and the integer field would keep its old
	// content.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (p_name == StringName("hooked") || p_name == StringName("value")) {
			trace().push_back("hook_set:" + u8(p_name));
			hooked = p_value;
			return true;
		}
		return false;
	}
	// The properties refer to their accessors by string, so the names given to ADD_PROPERTY must
	// match the ones bound above them.
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("set_value", "value"), &Valued::set_value);
		ClassDB::bind_method(D_METHOD("get_value"), &Valued::get_value);
		ClassDB::bind_method(D_METHOD("set_inner", "inner"), &Valued::set_inner);
		ClassDB::bind_method(D_METHOD("get_inner"), &Valued::get_inner);
		ADD_PROPERTY(PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "inner"), "set_inner", "get_inner");
	}
};

// Counts the notifications it receives; cancels its own deletion once.
class Lifecycle : public Object {
	OXCLASS(Lifecycle, Object);

public:
	// Static, so the counters can still be read once the object is gone. They also keep their
	// values between tests, which is why the test zeroes them first.
	static inline int postinitialized = 0; // NOTIFICATION_POSTINITIALIZE seen
	static inline int predeleted = 0; // NOTIFICATION_PREDELETE seen
	bool refuse_delete = false; // cancel the next deletion

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POSTINITIALIZE) {
			postinitialized++;
		} else if (p_what == NOTIFICATION_PREDELETE) {
			predeleted++;
			if (refuse_delete) {
				// Cleared before cancelling, so that the next memdelete goes through; left set,
				// the object could never be deleted.
				refuse_delete = false;
				cancel_delete();
			}
		}
	}
};

} // namespace

TEST(ObjectDB, IdsCountUpAndDieWithTheirObject) {
	Object *a = memnew(Object);
	Object *b = memnew(Object);
	// Ids are kept by value because the test asks about the object after deleting it, when the
	// pointer may no longer be followed.
	const ObjectID id_a = a->get_instance_id();
	EXPECT_GT(id_a, 0u);
	// Ids are handed out one by one: if a got 10, b gets 11 and c gets 12, even though 10 is free
	// by then. Creating another object between these lines would break the arithmetic.
	EXPECT_EQ(b->get_instance_id(), id_a + 1);
	EXPECT_EQ(ObjectDB::get_instance(id_a), a);
	EXPECT_TRUE(ObjectDB::instance_validate(b));
	// The count is compared with its own earlier value, so objects that live outside this test do
	// not matter.
	const int count = ObjectDB::get_object_count();
	memdelete(a);
	EXPECT_EQ(ObjectDB::get_instance(id_a), nullptr);
	EXPECT_EQ(ObjectDB::get_object_count(), count - 1);
	Object *c = memnew(Object);
	EXPECT_EQ(c->get_instance_id(), id_a + 2); // never reused
	memdelete(b);
	memdelete(c);
	// Zero is an id that belongs to no object, so looking it up gives null.
	EXPECT_EQ(ObjectDB::get_instance(0), nullptr);
}

TEST(Object, ClassIdentityAndCasts) {
	Level3 *obj = memnew(Level3);
	EXPECT_EQ(u8(obj->get_class()), "Level3");
	EXPECT_EQ(u8(obj->get_save_class()), "Level3");
	EXPECT_EQ(obj->get_class_name(), StringName("Level3"));
	EXPECT_EQ(Level3::get_static_parent_class_name(), StringName("Level2"));
	EXPECT_TRUE(obj->is_class("Level1"));
	EXPECT_TRUE(obj->is_class("Object"));
	EXPECT_FALSE(obj->is_class("Receiver"));
	// From here the static type is just Object, so the casts have to decide by the real class: an
	// ancestor succeeds, an unrelated class gives null, and null stays null.
	Object *as_object = obj;
	EXPECT_EQ(Object::cast_to<Level1>(as_object), obj);
	EXPECT_EQ(Object::cast_to<Receiver>(as_object), nullptr);
	EXPECT_EQ(Object::cast_to<Level1>(static_cast<Object *>(nullptr)), nullptr);
	EXPECT_TRUE(ClassDB::class_exists("Level3")); // registered by post-initialisation
	EXPECT_EQ(ClassDB::get_parent_class("Level2"), StringName("Level1"));
	memdelete(obj);
}

// A set walks from the base class to the derived one and a get walks the other way, both stopping
// at the first hook that accepts. Level2 has no _get, so "get2" never appears. For "take1" a set
// stops after "set1", while a get has to pass "get3" before it reaches "get1".
TEST(Object, SetAndGetHooksRunInChainOrder) {
	Level3 *obj = memnew(Level3);
	struct Case {
		const char *name; // property written and read
		std::vector<std::string> set_order; // hooks run by set
		std::vector<std::string> get_order; // hooks run by get
		bool valid; // whether some hook took it
	};
	const Case cases[] = {
		{ "nobody", { "set1", "set2", "set3" }, { "get3", "get1" }, false },
		{ "take1", { "set1" }, { "get3", "get1" }, true },
		{ "take3", { "set1", "set2", "set3" }, { "get3" }, true },
	};
	for (const Case &c : cases) {
		trace().clear();
		// Starts as the opposite of the expected answer, so a set that leaves the flag untouched
		// fails the check.
		bool valid = !c.valid;
		obj->set(c.name, 5, &valid);
		EXPECT_EQ(trace(), c.set_order) << c.name;
		EXPECT_EQ(valid, c.valid) << c.name;
		trace().clear();
		Variant got = obj->get(c.name, &valid);
		EXPECT_EQ(trace(), c.get_order) << c.name;
		EXPECT_EQ(valid, c.valid) << c.name;
		// The accepting hooks answer with the integers 1 or 3 rather than the 5 that was written,
		// so the type is compared and not the value.
		EXPECT_EQ(got.get_type(), c.valid ? Variant::INT : Variant::NIL) << c.name;
	}
	memdelete(obj);
}

TEST(Object, SetPrefersScriptThenRegistryThenBuiltinsThenHooks) {
	Valued *obj = memnew(Valued);
	trace().clear();
	obj->set("value", 4);
	EXPECT_EQ(obj->value, 4); // the registered setter wins over the hook
	// Valued::_set would have accepted "value" and left a trace entry; the empty trace shows it
	// was not asked.
	EXPECT_TRUE(trace().empty());
	obj->set("hooked", "h");
	EXPECT_EQ(u8(obj->hooked), "h");
	EXPECT_EQ(int(obj->get("value")), 4);
	bool valid = false;

	// Allocated with plain new and not deleted by this test, because attaching it passes it to the
	// object.
	FakeScriptInstance *si = new FakeScriptInstance;
	Ref<Reference> script = memnew(Reference);
	si->script = script;
	obj->set_script_and_instance(script, si);
	trace().clear();
	// The flag is handed to this call alone, so the check on it below speaks for "script_prop" and
	// not for "value".
	obj->set("script_prop", 9, &valid);
	obj->set("value", 5);
	EXPECT_TRUE(valid);
	EXPECT_EQ(int(si->script_prop), 9);
	EXPECT_EQ(obj->value, 5);
	// The script instance is asked both times. It takes "script_prop" but refuses "value", which
	// then goes to the registered setter; no "hook_set:value" entry follows.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "script_set", "script_set" }));
	EXPECT_EQ(int(obj->get("script_prop")), 9);
	// The fake instance does not know the name "script", so the object itself supplies the answer.
	EXPECT_TRUE(obj->get("script") == Variant(script));
	memdelete(obj);
}

TEST(Object, MetadataAndItsProperty) {
	Object *obj = memnew(Object);
	obj->set_meta("a", 1);
	obj->set_meta("b", 2);
	EXPECT_TRUE(obj->has_meta("a"));
	// Storing a nil value removes the entry instead of keeping a nil under the name.
	obj->set_meta("a", Variant());
	EXPECT_FALSE(obj->has_meta("a"));
	Vector<String> names;
	obj->get_meta_list(&names);
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(u8(names[0]), "b");

	Dictionary replacement;
	replacement["c"] = 3;
	// Writing the property swaps the whole dictionary, so "b" disappears and just "c" remains.
	obj->set("__meta__", replacement);
	EXPECT_FALSE(obj->has_meta("b"));
	EXPECT_EQ(int(obj->get_meta("c")), 3);
	EXPECT_EQ(Dictionary(obj->get("__meta__")).size(), 1);

	Variant missing;
	// Reading an absent name prints an error and returns nil. The expected text quotes the failed
	// condition from the core source, so rewording that condition there breaks this check.
	std::string err = captured_errors([&] { missing = obj->get_meta("nope"); });
	EXPECT_NE(err.find("Condition ' !metadata.has(p_name) ' is true. returned: Variant()"), std::string::npos) << err;
	EXPECT_EQ(missing.get_type(), Variant::NIL);
	memdelete(obj);
}

TEST(Object, PropertyListOrder) {
	Level3 *obj = memnew(Level3);
	obj->set_meta("m", 1);
	auto names = [&](bool p_reversed) {
		Vector<PropertyInfo> list;
		obj->get_property_list(&list, p_reversed);
		std::vector<std::string> out;
		for (const PropertyInfo &p : list) {
			out.push_back(u8(p.name));
		}
		return out;
	};
	// Each class contributes a category entry followed by what its hook adds, base class first.
	// Level2 has no list hook, so it contributes its category alone.
	EXPECT_EQ(names(false), (std::vector<std::string>{ "Level1", "hook1", "Level2", "Level3", "hook3", "script", "__meta__" }));
	// Reversing flips the order of the classes but not the order inside a class: "Level3" still
	// comes before "hook3". The "script" and "__meta__" entries stay at the end.
	EXPECT_EQ(names(true), (std::vector<std::string>{ "Level3", "hook3", "Level2", "Level1", "hook1", "script", "__meta__" }));

	Vector<PropertyInfo> list;
	Variant(obj).get_property_list(&list); // a value lists its object's properties
	// An assertion rather than an expectation, because the lines below index up to entry 6.
	ASSERT_EQ(list.size(), 7);
	EXPECT_EQ(list[0].usage, uint32_t(PROPERTY_USAGE_CATEGORY));
	EXPECT_EQ(list[5].hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_EQ(u8(list[5].hint_string), "Script");
	EXPECT_EQ(list[6].usage, uint32_t(PROPERTY_USAGE_NOEDITOR) | (1u << 20));
	memdelete(obj);
}

TEST(Object, IndexedAccessGoesThroughInnerValues) {
	Valued *outer = memnew(Valued);
	Valued *inner = memnew(Valued);
	outer->inner = inner;
	bool valid = false;
	// The first name is read on outer and yields the object inner; the second is then set on that
	// object. So 12 lands in inner->value.
	outer->set_indexed({ "inner", "value" }, 12, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(inner->value, 12);
	EXPECT_EQ(int(outer->get_indexed({ "inner", "value" }, &valid)), 12);
	EXPECT_TRUE(valid);
	// The first step succeeds and the second does not; one failing step makes the whole read
	// invalid.
	outer->get_indexed({ "inner", "missing" }, &valid);
	EXPECT_FALSE(valid);
	// An empty path names nothing, and the read reports that as invalid.
	outer->get_indexed({}, &valid);
	EXPECT_FALSE(valid);
	// Through the script-visible form, which takes a property path.
	outer->call("set_indexed", NodePath(":inner:value"), 13);
	EXPECT_EQ(int(outer->call("get_indexed", NodePath(":inner:value"))), 13);
	memdelete(inner);
	memdelete(outer);
}

// Classes are told from base to derived, or from derived to base when the second argument is true.
// The script instance comes last in both directions.
TEST(Object, NotificationOrderBothWays) {
	Level3 *obj = memnew(Level3);
	FakeScriptInstance *si = new FakeScriptInstance;
	Ref<Reference> script = memnew(Reference);
	si->script = script;
	obj->set_script_and_instance(script, si);
	trace().clear();
	obj->notification(42);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "note1:42", "note2:42", "note3:42", "script_note:42" }));
	trace().clear();
	obj->notification(42, true);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "note3:42", "note2:42", "note1:42", "script_note:42" }));
	// A placeholder instance is passed over, so just the three class hooks record the next
	// notification.
	si->placeholder = true;
	trace().clear();
	obj->notification(7);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "note1:7", "note2:7", "note3:7" }));
	memdelete(obj);
}

TEST(Object, PostInitialiseAndCancelledDelete) {
	Lifecycle::postinitialized = 0;
	Lifecycle::predeleted = 0;
	Lifecycle *obj = memnew(Lifecycle);
	EXPECT_EQ(Lifecycle::postinitialized, 1);
	const ObjectID id = obj->get_instance_id();
	obj->refuse_delete = true;
	// The hook runs, counts the request and cancels it, so this call returns with the object
	// intact and the pointer still usable.
	memdelete(obj);
	EXPECT_EQ(Lifecycle::predeleted, 1);
	EXPECT_EQ(ObjectDB::get_instance(id), obj); // still alive
	// The hook cleared its flag the first time, so this one deletes the object. It is notified
	// again, which takes the counter to 2.
	memdelete(obj);
	EXPECT_EQ(Lifecycle::predeleted, 2);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST(Object, CallsReachScriptThenNativeMethods) {
	Valued *obj = memnew(Valued);
	Variant::CallError ce;
	const Variant seven = 7;
	// Arguments travel as an array of pointers, so the values they point to must outlive the calls
	// that use them, down to the multilevel calls at the end.
	const Variant *args[] = { &seven };
	obj->call("set_value", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(obj->value, 7);
	obj->call("nope", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(int(obj->callv("get_value", Array())), 7);
	EXPECT_EQ(u8(obj->call("get_class")), "Valued"); // bound on Object
	EXPECT_TRUE(obj->has_method("free"));
	EXPECT_TRUE(obj->has_method("get_value"));
	EXPECT_FALSE(obj->has_method("script_method"));

	FakeScriptInstance *si = new FakeScriptInstance;
	Ref<Reference> script = memnew(Reference);
	si->script = script;
	obj->set_script_and_instance(script, si);
	EXPECT_TRUE(obj->has_method("script_method"));
	trace().clear();
	EXPECT_EQ(u8(obj->call("script_method")), "from script");
	EXPECT_EQ(int(obj->call("get_value")), 7); // the script lacks it: native
	// One entry per call: the instance runs "script_method", then answers CALL_INVALID_METHOD for
	// "get_value", and that answer sends the call on to the bound method.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "script_call", "script_call" }));
	si->placeholder = true;
	trace().clear();
	// With a placeholder the instance is not asked at all, and since Valued has no such method the
	// call ends as invalid.
	obj->call("script_method", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_TRUE(trace().empty());

	trace().clear();
	// The instance still poses as a placeholder here, yet both multilevel forms reach it.
	obj->call_multilevel("set_value", args, 1);
	obj->call_multilevel_reversed("set_value", args, 1);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "script_multilevel", "script_multilevel_reversed" }));
	memdelete(obj);
}

TEST(Object, FreeDeletesPlainObjectsOnly) {
	Object *obj = memnew(Object);
	const ObjectID id = obj->get_instance_id();
	// A value made from a plain object does not keep it alive, which lets the object vanish
	// underneath it.
	Variant held = obj;
	Variant::CallError ce;
	held.call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	// The value notices the object is gone.
	EXPECT_EQ(held.get_object(), nullptr);
	EXPECT_EQ(u8(held), "[Deleted Object]");
	held.call("get_class", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);

	Ref<Reference> ref = memnew(Reference);
	// Reference-counted objects refuse "free": the method counts as invalid and the count stays at
	// 1, so ref remains the owner.
	ref->call("free", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(ref->reference_get_count(), 1);
}

TEST(Object, ScriptAttachment) {
	Object *obj = memnew(Object);
	Receiver *r = make_receiver("changed");
	obj->connect("script_changed", r, "record");
	Ref<Reference> script = memnew(Reference);
	trace().clear();
	obj->set_script(script);
	obj->set_script(script); // the same script: nothing happens
	EXPECT_EQ(trace(), (std::vector<std::string>{ "changed()" }));
	EXPECT_TRUE(obj->get_script() == script.get_ref_ptr());
	// The script is a bare Reference, and attaching it leaves the object without a script
	// instance.
	EXPECT_EQ(obj->get_script_instance(), nullptr);
	// Going through the property detaches the script, which also leaves the object ready for the
	// attachment below.
	obj->set("script", Variant());
	EXPECT_TRUE(obj->get_script().is_null());

	FakeScriptInstance *si = new FakeScriptInstance;
	std::string err = captured_errors([&] {
		// Both calls are refused, one for a null script and one for a null instance. Neither
		// attaches si, so the same pointer can be used again afterwards.
		obj->set_script_and_instance(RefPtr(), si);
		obj->set_script_and_instance(script, nullptr);
	});
	EXPECT_NE(err.find("Condition ' p_script.is_null() ' is true."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' !p_instance ' is true."), std::string::npos) << err;
	si->script = script;
	obj->set_script_and_instance(script, si);
	// Attaching requires an object with neither a script nor an instance; repeating even the same
	// pair is refused.
	err = captured_errors([&] { obj->set_script_and_instance(script, si); });
	EXPECT_NE(err.find("Condition ' script_instance != __null || !script.is_null() ' is true."), std::string::npos) << err;
	memdelete(obj);
	memdelete(r);
}

TEST(Object, TranslationPassesMessagesThrough) {
	Object *obj = memnew(Object);
	// No translation is available for the message, so the text itself comes back, and it does so
	// again below with translation switched off.
	EXPECT_EQ(u8(obj->tr("Hello")), "Hello");
	EXPECT_TRUE(obj->can_translate_messages());
	obj->set_message_translation(false);
	EXPECT_FALSE(obj->can_translate_messages());
	EXPECT_EQ(u8(obj->call("tr", "Hi")), "Hi");
	memdelete(obj);
}

TEST(Object, DeferredCallsAndSets) {
	Valued *obj = memnew(Valued);
	obj->call_deferred("set_value", 3);
	obj->set_deferred("value", 4);
	// Nothing has run yet. The flush then works through the queue in order, 3 first and 4 second,
	// so the final value of 4 proves the order as well.
	EXPECT_EQ(obj->value, 0);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(obj->value, 4);

	Variant::CallError ce;
	obj->call("call_deferred", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
	const Variant number = 1;
	const Variant *bad[] = { &number };
	// The first argument must be the method name as a string; passing 1 is reported with argument
	// index 0 and the expected type.
	obj->call("call_deferred", bad, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_ARGUMENT);
	EXPECT_EQ(ce.argument, 0);
	EXPECT_EQ(ce.expected, Variant::STRING);

	// A deferred call to a missing method queued this way reports nothing.
	obj->call_deferred("missing");
	std::string err = captured_errors([] { MessageQueue::get_singleton()->flush(); });
	EXPECT_EQ(err, "");
	// A target freed before the flush is skipped.
	obj->call_deferred("set_value", 9);
	// The queued call outlives its target, and the flush below has to notice that instead of
	// following a stale pointer.
	memdelete(obj);
	MessageQueue::get_singleton()->flush();
}
