# A call waiting for the "completed" of a state it holds does not keep
# itself (or that state) alive once no one else holds either; while someone
# still can resume the inner state, the wait goes on and the outer call
# sees its locals as they were.
extends SceneTree

signal ping

func inner():
	yield()
	return "inner done"

func inner_on_ping():
	yield(self, "ping")
	return "pinged"

func outer(state):
	var same = state
	var r = yield(state, "completed")
	print("outer got ", r, ", locals kept: ", state == same, " ", state.is_valid())
	return r

# Returns weak references to a pair that only refers to itself.
func abandoned_pair():
	var s = inner()
	var o = outer(s)
	return [weakref(s), weakref(o)]

# Leaves no holder of the outer state behind in this frame.
func start_waiting():
	outer(inner_on_ping())

func _init():
	var refs = abandoned_pair()
	print("freed: ", refs[0].get_ref() == null, " ", refs[1].get_ref() == null)
	# Nothing outside holds the outer state; the inner one waits for a
	# signal of a live object, so both stay until it comes.
	start_waiting()
	emit_signal("ping")
	quit()
# expect: freed: True True
# expect: outer got pinged, locals kept: True False
