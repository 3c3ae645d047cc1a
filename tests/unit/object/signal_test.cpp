/*
 * Checks signals from connection to emission: flags, errors, argument order, target order, and
 * edits or deletions made while an emission runs. A Scene makes the emitter and its receivers, the
 * receivers write their calls into the shared trace(), and emit() clears that trace before it
 * fires. Targets run in the order of their ids, so the order in which a test creates its receivers
 * decides who acts first, and several cases rely on that. Deferred connections put their calls
 * into the global message queue, which the test must flush before it can see them.
 */
#include "object_test_util.h"

#include "core/array.h"

namespace {

typedef std::vector<std::string> Trace;

// An emitter and receivers, freed at the end of the test unless already gone.
struct Scene {
	Emitter *emitter = memnew(Emitter); // emits "fired"
	// Ids rather than pointers, because handlers may free any of these objects before the scene
	// ends.
	std::vector<ObjectID> owned; // ids of everything made here
	Scene() { owned.push_back(emitter->get_instance_id()); }
	Receiver *receiver(const std::string &p_name) {
		Receiver *r = make_receiver(p_name);
		owned.push_back(r->get_instance_id());
		return r;
	}
	~Scene() {
		for (ObjectID id : owned) {
			// An object that a handler already freed is looked up as null here, so it is not
			// deleted a second time.
			memdelete(ObjectDB::get_instance(id));
		}
	}
};

Error emit(Object *p_emitter, const Variant &p_a = Variant(), const Variant &p_b = Variant()) {
	// Cleared first, so that the trace afterwards holds what this one emission caused. Arguments
	// left at their nil default do not reach the targets: emit(e) is recorded as "r()" and emit(e,
	// 5) as "r(5)".
	trace().clear();
	return p_emitter->emit_signal("fired", p_a, p_b);
}

} // namespace

TEST(Signals, ConnectionFlags) {
	struct Case {
		const char *label; // what the row checks
		uint32_t flags; // connection flags
		int connects; // times connected
		int disconnects; // times disconnected before emitting
		int emits; // emissions
		// Counted over all emissions of the row, while the next field also includes the calls made
		// by the flush.
		int calls_while_emitting; // calls seen before the queue is flushed
		int calls_after_flush; // calls seen after flushing
		bool connected_after; // still connected at the end
	};
	const uint32_t D = Object::CONNECT_DEFERRED, P = Object::CONNECT_PERSIST, O = Object::CONNECT_ONESHOT, R = Object::CONNECT_REFERENCE_COUNTED;
	// A counted connection made twice survives two disconnects and is gone after the third, as the
	// two counted rows show. A one-shot connection is dropped by the first emission, so two
	// emissions give one call; when it is deferred too, that call shows up at the flush, hence 0
	// and then 1.
	const Case cases[] = {
		{ "plain", 0, 1, 0, 2, 2, 2, true },
		{ "deferred", D, 1, 0, 2, 0, 2, true },
		{ "persist", P, 1, 0, 2, 2, 2, true },
		{ "one-shot", O, 1, 0, 2, 1, 1, false },
		{ "counted twice", R, 2, 2, 1, 1, 1, true },
		{ "counted twice, three disconnects", R, 2, 3, 1, 0, 0, false },
		{ "plain, one disconnect", 0, 1, 1, 1, 0, 0, false },
		{ "deferred one-shot", D | O, 1, 0, 2, 0, 1, false },
		{ "persistent one-shot", P | O, 1, 0, 2, 1, 1, false },
		{ "deferred counted", D | R, 2, 1, 1, 0, 1, true },
	};
	for (const Case &c : cases) {
		Scene scene;
		Receiver *r = scene.receiver("r");
		for (int i = 0; i < c.connects; i++) {
			// Repeating a connection succeeds just with the counted flag, so the rows with two
			// connects all carry it.
			EXPECT_EQ(scene.emitter->connect("fired", r, "record", Vector<Variant>(), c.flags), OK) << c.label;
		}
		for (int i = 0; i < c.disconnects; i++) {
			scene.emitter->disconnect("fired", r, "record");
		}
		int calls = 0;
		for (int i = 0; i < c.emits; i++) {
			emit(scene.emitter);
			// emit() clears the trace each time, so the calls have to be added up here.
			calls += int(trace().size());
		}
		EXPECT_EQ(calls, c.calls_while_emitting) << c.label;
		// Without this the direct calls of the last emission would be counted again after the
		// flush.
		trace().clear();
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(calls + int(trace().size()), c.calls_after_flush) << c.label;
		EXPECT_EQ(scene.emitter->is_connected("fired", r, "record"), c.connected_after) << c.label;
		// True just when a persistent connection is left: the persistent one-shot row ends with
		// false because its connection is already used up.
		EXPECT_EQ(scene.emitter->has_persistent_signal_connections(), c.connected_after && (c.flags & P)) << c.label;
	}
}

TEST(Signals, ConnectErrors) {
	Scene scene;
	Receiver *r = scene.receiver("r");
	// Each starts with a value other than the expected one, so a connect that never ran cannot
	// pass.
	Error first = FAILED, twice = OK, undeclared = OK, null_target = OK;
	std::string err = captured_errors([&] {
		first = scene.emitter->connect("fired", r, "record");
		twice = scene.emitter->connect("fired", r, "record");
		undeclared = scene.emitter->connect("never_declared", r, "record");
		null_target = scene.emitter->connect("fired", nullptr, "record");
	});
	EXPECT_EQ(first, OK);
	EXPECT_EQ(twice, ERR_INVALID_PARAMETER);
	EXPECT_EQ(undeclared, ERR_INVALID_PARAMETER);
	EXPECT_EQ(null_target, ERR_INVALID_PARAMETER);
	EXPECT_NE(err.find("Condition ' s->slot_map.has(target) ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos) << err;
	EXPECT_NE(err.find("Parameter ' p_to_object ' is null."), std::string::npos) << err;

	err = captured_errors([&] {
		// Two different failures: an undeclared signal has no record at all, while "fired" has one
		// but holds no connection to "other_method". The messages checked below differ
		// accordingly.
		scene.emitter->disconnect("never_declared", r, "record");
		scene.emitter->disconnect("fired", r, "other_method");
		EXPECT_FALSE(scene.emitter->is_connected("never_declared", r, "record"));
	});
	EXPECT_NE(err.find("Condition ' !s ' is true."), std::string::npos) << err;
	EXPECT_NE(err.find("Method/Function Failed."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' !s ' is true. returned: false"), std::string::npos) << err;
	// A declared signal with no connection record is simply not connected.
	Emitter *fresh = memnew(Emitter);
	err = captured_errors([&] { EXPECT_FALSE(fresh->is_connected("fired", r, "record")); });
	EXPECT_EQ(err, "");
	memdelete(fresh);
}

TEST(Signals, EmissionResults) {
	Scene scene;
	Receiver *r = scene.receiver("r");
	std::string err = captured_errors([&] { EXPECT_EQ(emit(scene.emitter), ERR_UNAVAILABLE); });
	EXPECT_EQ(err, ""); // declared but never connected: silent
	scene.emitter->connect("fired", r, "record");
	// Blocking has an error code of its own, so a caller can tell a blocked emitter from one
	// without connections, which gives ERR_UNAVAILABLE.
	scene.emitter->set_block_signals(true);
	EXPECT_EQ(emit(scene.emitter), ERR_CANT_ACQUIRE_RESOURCE);
	EXPECT_TRUE(trace().empty());
	scene.emitter->set_block_signals(false);
	EXPECT_EQ(emit(scene.emitter), OK);
	EXPECT_EQ(trace(), Trace{ "r()" });
}

TEST(Signals, BindsFollowTheArguments) {
	Scene scene;
	Receiver *r = scene.receiver("r");
	// Bound values are appended after the emitted ones: 1 and 2 from the emission, then 7 and "x"
	// from the connection.
	scene.emitter->connect("fired", r, "record", Vector<Variant>{ 7, "x" });
	emit(scene.emitter, 1, 2);
	EXPECT_EQ(trace(), Trace{ "r(1,2,7,x)" });
	// The script-visible form: the signal name first.
	trace().clear();
	// The first argument is taken off as the signal name and the rest is passed on, so the target
	// gets 3 followed by its two binds.
	scene.emitter->call("emit_signal", "fired", 3);
	EXPECT_EQ(trace(), Trace{ "r(3,7,x)" });
}

TEST(Signals, TargetsRunInIdOrder) {
	Scene scene;
	Receiver *first = scene.receiver("first");
	Receiver *second = scene.receiver("second");
	// Connected in the opposite order of creation. The older receiver has the lower id and still
	// runs first.
	scene.emitter->connect("fired", second, "record");
	scene.emitter->connect("fired", first, "record");
	emit(scene.emitter);
	EXPECT_EQ(trace(), (Trace{ "first()", "second()" }));
}

TEST(Signals, MissingMethodReportsAndTheRestStillRun) {
	Scene scene;
	Receiver *a = scene.receiver("a");
	Receiver *b = scene.receiver("b");
	// Receiver a is older than b, so the failing call comes first, and the trace can show that b
	// is reached after it.
	scene.emitter->connect("fired", a, "missing", Vector<Variant>(), Object::CONNECT_ONESHOT);
	scene.emitter->connect("fired", b, "record");
	Error result = OK;
	std::string err = captured_errors([&] { result = emit(scene.emitter, 5); });
	EXPECT_EQ(result, ERR_METHOD_NOT_FOUND);
	EXPECT_NE(err.find("Error calling method from signal 'fired': 'Receiver::missing': Method not found."), std::string::npos) << err;
	EXPECT_EQ(trace(), Trace{ "b(5)" });
	// The failed one-shot connection is gone all the same.
	EXPECT_FALSE(scene.emitter->is_connected("fired", a, "missing"));

	// A deferred connection reports at the flush instead.
	scene.emitter->connect("fired", a, "missing", Vector<Variant>(), Object::CONNECT_DEFERRED);
	// Emitting merely queues the deferred call, so it succeeds without a message; the missing
	// method is found at the flush.
	err = captured_errors([&] { EXPECT_EQ(emit(scene.emitter), OK); });
	EXPECT_EQ(err, "");
	err = captured_errors([] { MessageQueue::get_singleton()->flush(); });
	EXPECT_NE(err.find("Error calling deferred method: 'Receiver::missing': Method not found."), std::string::npos) << err;
}

namespace {
// Not registered: made on the stack, so post-initialisation never ran.
class Unregistered : public Object {
	OXCLASS(Unregistered, Object);
};
} // namespace

TEST(Signals, MissingMethodOfUnregisteredClassIsIgnored) {
	Scene scene;
	Unregistered target;
	// The class was never registered, so a missing method cannot be told from a name the class
	// does not know, and the emission ignores it without an error.
	scene.emitter->connect("fired", &target, "anything");
	Error result = FAILED;
	std::string err = captured_errors([&] { result = emit(scene.emitter); });
	EXPECT_EQ(result, OK);
	EXPECT_EQ(err, "");
	// Undone by hand while target is still alive; it is a local and disappears before the scene
	// does.
	scene.emitter->disconnect("fired", &target, "anything");
}

TEST(Signals, EditsDuringEmissionWaitForTheNextOne) {
	Scene scene;
	Receiver *editor = scene.receiver("editor");
	Receiver *dropped = scene.receiver("dropped");
	Receiver *added = scene.receiver("added");
	editor->emitter = scene.emitter;
	editor->other = dropped;
	scene.emitter->connect("fired", editor, "disconnect_other");
	scene.emitter->connect("fired", dropped, "record");
	// The editor runs first and removes the other connection, but the emission works from the
	// slots it had at the start, so "dropped" is still called once.
	emit(scene.emitter);
	EXPECT_EQ(trace(), (Trace{ "editor.disconnect_other", "dropped()" }));
	// The second disconnect finds nothing to remove.
	std::string err = captured_errors([&] { emit(scene.emitter); });
	EXPECT_EQ(trace(), Trace{ "editor.disconnect_other" });
	// The editor is still connected in this second round and asks for the same disconnect, which
	// now fails with a message.
	EXPECT_NE(err.find("Method/Function Failed."), std::string::npos) << err;

	scene.emitter->disconnect("fired", editor, "disconnect_other");
	editor->other = added;
	// One-shot, so the second emission does not run the editor again, which would try to connect
	// "added" twice.
	scene.emitter->connect("fired", editor, "connect_other", Vector<Variant>(), Object::CONNECT_ONESHOT);
	emit(scene.emitter);
	// The new connection exists by now, but it came too late for the running emission.
	EXPECT_EQ(trace(), Trace{ "editor.connect_other" });
	emit(scene.emitter);
	EXPECT_EQ(trace(), Trace{ "added()" });
}

TEST(Signals, EmissionsKeepTheirSlotsThroughNestingAndRemovedRecords) {
	// The last connection goes mid-emission, taking the signal's record.
	{
		Scene scene;
		Receiver *editor = scene.receiver("editor");
		Receiver *dropped = scene.receiver("dropped");
		editor->emitter = scene.emitter;
		editor->other = dropped;
		scene.emitter->connect("fired", editor, "disconnect_all");
		scene.emitter->connect("fired", dropped, "record");
		// Both connections are removed by the first target, and with them the record the emission
		// started from. "dropped" still runs and still receives its argument 1.
		EXPECT_EQ(emit(scene.emitter, 1), OK);
		EXPECT_EQ(trace(), (Trace{ "editor.disconnect_all", "dropped(1)" }));
		// With the record gone, the signal looks as if it had never been connected.
		EXPECT_EQ(emit(scene.emitter), ERR_UNAVAILABLE);
	}
	// A nested emission of the same signal connects a target: neither the
	// inner nor the outer emission calls it, the next one does.
	{
		Scene scene;
		Receiver *r = scene.receiver("r");
		Receiver *later = scene.receiver("later");
		r->emitter = scene.emitter;
		r->other = later;
		scene.emitter->connect("fired", r, "reemit");
		// The outer emission calls reemit, which emits again. The inner call to reemit connects
		// "later" and clears its other pointer. That makes two entries and no "later()", although
		// its id is higher and its turn would still have come.
		emit(scene.emitter);
		EXPECT_EQ(trace(), (Trace{ "r.reemit", "r.reemit" }));
		// reemit has already emitted once and has nobody left to connect, so it just records
		// itself, and "later" finally runs.
		emit(scene.emitter);
		EXPECT_EQ(trace(), (Trace{ "r.reemit", "later()" }));
	}
}

TEST(Signals, TargetFreedByAnEarlierTargetIsSkipped) {
	Scene scene;
	Receiver *killer = scene.receiver("killer");
	Receiver *victim = scene.receiver("victim");
	Receiver *last = scene.receiver("last");
	killer->victim = victim;
	scene.emitter->connect("fired", killer, "free_victim");
	// One-shot as well, so the emission must drop this connection properly even though its target
	// dies before its turn.
	scene.emitter->connect("fired", victim, "record", Vector<Variant>(), Object::CONNECT_ONESHOT);
	scene.emitter->connect("fired", last, "record");
	EXPECT_EQ(emit(scene.emitter), OK);
	EXPECT_EQ(trace(), (Trace{ "killer.free_victim", "last()" }));
	Vector<Connection> left;
	scene.emitter->get_signal_connection_list("fired", &left);
	// The connections of killer and last remain; the victim took its own along when it died.
	EXPECT_EQ(left.size(), 2);
}

TEST(Signals, FreedInsideHandlers) {
	// A target that frees itself.
	{
		Scene scene;
		Receiver *suicidal = scene.receiver("suicidal");
		Receiver *after = scene.receiver("after");
		// The target dies inside its own call, and after that the emission must neither touch it
		// nor trip over the one-shot connection that went with it.
		scene.emitter->connect("fired", suicidal, "free_self", Vector<Variant>(), Object::CONNECT_ONESHOT);
		scene.emitter->connect("fired", after, "record");
		EXPECT_EQ(emit(scene.emitter), OK);
		EXPECT_EQ(trace(), (Trace{ "suicidal.free_self", "after()" }));
	}
	// A handler that frees the emitter ends the emission.
	{
		Scene scene;
		Receiver *killer = scene.receiver("killer");
		Receiver *after = scene.receiver("after");
		// The victim is the emitter itself. Once it is gone the remaining targets are not called,
		// so "after" leaves no entry.
		killer->victim = scene.emitter;
		scene.emitter->connect("fired", killer, "free_victim");
		scene.emitter->connect("fired", after, "record");
		emit(scene.emitter);
		EXPECT_EQ(trace(), Trace{ "killer.free_victim" });
	}
}

TEST(Signals, DyingObjectsUndoTheirConnections) {
	Emitter *emitter = memnew(Emitter);
	Receiver *r = make_receiver("r");
	emitter->connect("fired", r, "record");
	Vector<Connection> incoming;
	r->get_signals_connected_to_this(&incoming);
	ASSERT_EQ(incoming.size(), 1);
	EXPECT_EQ(incoming[0].source, emitter);
	// The target dies first, and the emitter must lose its connection, or the next emission would
	// reach for a deleted object.
	memdelete(r);
	Vector<Connection> left;
	emitter->get_signal_connection_list("fired", &left);
	EXPECT_TRUE(left.empty());

	r = make_receiver("r");
	emitter->connect("fired", r, "record");
	// Now the other way round: the source dies, and the receiver must forget the incoming
	// connection.
	memdelete(emitter);
	// Emptied so that the check below sees just what the second query finds.
	incoming.clear();
	r->get_signals_connected_to_this(&incoming);
	EXPECT_TRUE(incoming.empty());
	memdelete(r);
}

TEST(Signals, UserSignalsAndLists) {
	Scene scene;
	Receiver *r = scene.receiver("r");
	Array args;
	Dictionary arg;
	arg["name"] = "amount";
	arg["type"] = int(Variant::INT);
	args.push_back(arg);
	// The script-visible form describes each argument as a dictionary with a name and a type.
	scene.emitter->call("add_user_signal", "paid", args);
	EXPECT_TRUE(bool(scene.emitter->call("has_user_signal", "paid")));
	EXPECT_FALSE(bool(scene.emitter->call("has_user_signal", "fired")));
	std::string err = captured_errors([&] {
		// Three refusals for three reasons: an empty name, a name the class declares already, and
		// a name this object was given before.
		scene.emitter->add_user_signal(MethodInfo(""));
		scene.emitter->add_user_signal(MethodInfo("fired"));
		scene.emitter->add_user_signal(MethodInfo("paid"));
	});
	EXPECT_NE(err.find("Condition ' p_signal.name == \"\" ' is true."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' ClassDB::has_signal(get_class_name(), p_signal.name) ' is true."), std::string::npos) << err;
	EXPECT_NE(err.find("Condition ' signal_map.has(p_signal.name) ' is true."), std::string::npos) << err;

	// A user signal with no connection emits fine.
	EXPECT_EQ(scene.emitter->emit_signal("paid", 3), OK);
	scene.emitter->connect("paid", r, "record", Vector<Variant>(), Object::CONNECT_PERSIST);
	// Removing the last connection deletes the record of a declared signal, but a user signal
	// exists nowhere else, so its record has to stay.
	scene.emitter->disconnect("paid", r, "record");
	EXPECT_TRUE(bool(scene.emitter->call("has_user_signal", "paid"))); // user signals stay

	Array signals = scene.emitter->call("get_signal_list");
	ASSERT_EQ(signals.size(), 3); // fired, then script_changed from Object, then paid
	EXPECT_EQ(u8(Dictionary(signals[2])["name"]), "paid");
	// Unpacks three levels: the third signal, its argument list, and the type of the first
	// argument, which must be what was passed to add_user_signal.
	EXPECT_EQ(int(Dictionary(Array(Dictionary(signals[2])["args"])[0])["type"]), int(Variant::INT));

	scene.emitter->connect("fired", r, "record", Vector<Variant>{ 1 }, Object::CONNECT_PERSIST);
	// The list arrives as dictionaries, so the key names checked below are part of what scripts
	// depend on.
	Array list = scene.emitter->call("get_signal_connection_list", "fired");
	ASSERT_EQ(list.size(), 1);
	Dictionary c = list[0];
	EXPECT_EQ(static_cast<Object *>(c["source"]), scene.emitter);
	EXPECT_EQ(u8(c["signal"]), "fired");
	EXPECT_EQ(static_cast<Object *>(c["target"]), r);
	EXPECT_EQ(u8(c["method"]), "record");
	EXPECT_EQ(int(c["flags"]), int(Object::CONNECT_PERSIST));
	EXPECT_EQ(Array(c["binds"]).size(), 1);
	// The same connection seen from the target, where the keys are "signal_name" and "method_name"
	// instead of "signal" and "method".
	Array incoming = r->call("get_incoming_connections");
	ASSERT_EQ(incoming.size(), 1);
	EXPECT_EQ(u8(Dictionary(incoming[0])["signal_name"]), "fired");
	EXPECT_EQ(u8(Dictionary(incoming[0])["method_name"]), "record");
}
