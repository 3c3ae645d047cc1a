/*
 * Checks how reference counting decides the life of an object, how weak references observe it, and
 * what the object database reports about survivors. The holders, Ref, RefPtr and Variant, share
 * one count inside the object, so the cases add and drop holders and watch that count and the
 * object's id. Liveness is always asked by id, since the pointer dangles once the last holder has
 * gone. The leak report needs its own process, because it leaks on purpose and then exits.
 */
#include "object_test_util.h"

#include "core/os/os.h"
#include "core/reference.h"
#include "platform/headless/os_server.h"

#include <algorithm>

#include <unistd.h>

namespace {

// Tells whether the object with this id is still alive.
bool alive(ObjectID p_id) {
	// Looks the id up instead of touching a pointer, so it can be asked after the object has been
	// deleted.
	return ObjectDB::get_instance(p_id) != nullptr;
}

} // namespace

TEST(Reference, CountsThroughRefs) {
	Reference *obj = memnew(Reference);
	const ObjectID id = obj->get_instance_id();
	EXPECT_EQ(obj->reference_get_count(), 1);
	// A new object starts with a count of 1 that belongs to nobody yet, which is why it is not
	// referenced although the count is not zero.
	EXPECT_FALSE(obj->is_referenced());
	{
		Ref<Reference> first = obj;
		EXPECT_EQ(obj->reference_get_count(), 1); // the first holder takes the initial count over
		EXPECT_TRUE(obj->is_referenced());
		Ref<Reference> second = first;
		EXPECT_EQ(obj->reference_get_count(), 2);
		second = Ref<Reference>();
		EXPECT_EQ(obj->reference_get_count(), 1);
		EXPECT_TRUE(alive(id));
	}
	// Leaving the block destroyed the last Ref, which took the count from 1 to 0 and deleted the
	// object; obj must not be used from here on.
	EXPECT_FALSE(alive(id));
}

TEST(Reference, ValuesAndRefPtrsShareTheCount) {
	Ref<Reference> ref;
	ref.instance();
	const ObjectID id = ref->get_instance_id();
	Variant v = ref;
	EXPECT_TRUE(v.is_ref());
	EXPECT_EQ(ref->reference_get_count(), 2);
	RefPtr erased = v;
	EXPECT_EQ(ref->reference_get_count(), 3);
	Ref<Reference> back = erased;
	EXPECT_EQ(back, ref);
	EXPECT_EQ(u8(v), "[Reference:" + std::to_string(id) + "]");
	// Four holders exist at this point: ref, v, erased and back. Dropping three leaves the count
	// at 1, held by v.
	ref.unref();
	back.unref();
	erased.unref();
	EXPECT_TRUE(alive(id)); // the value still holds it
	v = Variant();
	EXPECT_FALSE(alive(id));

	// A Ref of the wrong class stays null.
	Object *plain = memnew(Object);
	// The value holds a plain Object, which is no Reference, so the conversion gives null and
	// plain still has to be deleted by hand.
	Ref<Reference> none = Variant(plain);
	EXPECT_TRUE(none.is_null());
	memdelete(plain);
}

TEST(Reference, ScriptInstanceMayKeepItsOwnerAlive) {
	Reference *obj = memnew(Reference);
	const ObjectID id = obj->get_instance_id();
	FakeScriptInstance *si = new FakeScriptInstance;
	si->keep_alive = true;
	Ref<Reference> script = memnew(Reference);
	si->script = script;
	obj->set_script_and_instance(script, si);
	{
		// When this holder goes, the count falls to 0 and the script instance is asked through
		// refcount_decremented. It answers false because of keep_alive, so the object stays.
		Ref<Reference> holder = obj;
	}
	EXPECT_TRUE(alive(id));
	EXPECT_EQ(obj->reference_get_count(), 0); // dying: no new references
	EXPECT_FALSE(obj->reference());
	EXPECT_FALSE(Ref<Reference>(obj).is_valid());
	// The cast picks the constructor for plain objects. The result has the object type but carries
	// no object, as a dying one cannot be referenced again.
	Variant dying = static_cast<Object *>(obj);
	EXPECT_EQ(dying.get_type(), Variant::OBJECT);
	EXPECT_EQ(dying.get_object(), nullptr);
	// With the count already at 0 no holder will delete the object, so the test has to.
	memdelete(obj);
	EXPECT_FALSE(alive(id));
}

TEST(WeakRef, DiesWithItsObject) {
	Ref<WeakRef> weak;
	weak.instance();
	Ref<Reference> as_base = weak;
	EXPECT_EQ(as_base.ptr(), weak.ptr());
	EXPECT_EQ(weak->reference_get_count(), 2);
	as_base.unref();
	// A Ref to a derived class takes just objects of that class; a bare Reference is no WeakRef
	// and gives null.
	Ref<WeakRef> not_weak = Ref<Reference>(memnew(Reference));
	EXPECT_TRUE(not_weak.is_null());
	{
		Ref<Reference> target;
		target.instance();
		weak->set_ref(target);
		Variant got = weak->get_ref();
		EXPECT_EQ(got.get_object(), target.ptr());
		EXPECT_TRUE(got.is_ref()); // a counted reference while alive
	}
	// Both target and got went out of scope with the block. The weak reference added no count, so
	// the object died and nil comes back.
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);

	Object *plain = memnew(Object);
	weak->set_obj(plain);
	Variant got = weak->call("get_ref");
	EXPECT_EQ(got.get_object(), plain);
	// A plain object has no count to share, so the value merely points at it.
	EXPECT_FALSE(got.is_ref());
	memdelete(plain);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
	weak->set_obj(nullptr);
	EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
}

namespace {

// An object with a bound name.
class NamedLeak : public Object {
	OXCLASS(NamedLeak, Object);

public:
	// Bound by name below, so the leak report can obtain "Leaky" without knowing this class.
	String get_name() const { return "Leaky"; }

protected:
	static void _bind_methods() { ClassDB::bind_method(D_METHOD("get_name"), &NamedLeak::get_name); }
};

// Answers to the "Node" class test of the leak report.
class NodeLike : public NamedLeak {
public:
	// Adds "Node" to the classes it answers to. It declares no class name of its own, so the
	// report still prints NamedLeak.
	bool is_class(const String &p_class) const override { return p_class == "Node" || NamedLeak::is_class(p_class); }
};

// In a child process: leaks two objects, reports them at cleanup with
// verbose output on, and exits without the leak checker.
[[noreturn]] void leak_and_report() {
	// Points standard output at standard error, because the exit test matches its pattern against
	// standard error alone.
	dup2(STDERR_FILENO, STDOUT_FILENO);
	OS_Server os;
	os.set_stdout_verbose(true);
	Object *plain = memnew(Object);
	Object *named = memnew(NodeLike);
	(void)plain;
	(void)named;
	ObjectDB::cleanup();
	// _exit skips the flushing of stdio buffers, so unflushed report lines would be lost.
	fflush(stdout);
	fflush(stderr);
	_exit(ObjectDB::get_object_count() == 0 ? 0 : 1);
}

} // namespace

TEST(ObjectDB, CleanupReportsLeaks) {
	// The statement runs in a child process, so neither the leaked objects nor the OS object reach
	// the other tests. The child exits with 0 when the object count is zero after the cleanup.
	EXPECT_EXIT(leak_and_report(), testing::ExitedWithCode(0),
			"ObjectDB Instances still exist!.*Leaked instance: Object:[0-9]+\n.*Leaked instance: NamedLeak:[0-9]+ - Node name: Leaky\n");
}

TEST(ObjectDB, DebugObjectsVisitsTheLiving) {
	// Static because the callback is a lambda without captures, which can reach this list in no
	// other way; it is cleared first in case the test is repeated.
	static std::vector<Object *> seen;
	seen.clear();
	Object *a = memnew(Object);
	ObjectDB::debug_objects([](Object *p_obj) { seen.push_back(p_obj); });
	// Other objects may be alive too, so the test looks for its own among them instead of
	// comparing the whole list.
	EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end());
	memdelete(a);
}
