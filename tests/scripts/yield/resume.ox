# yield() hands back a state; resume passes a value in; a function that
# yields again gives a new state; "completed" fires once when the first
# call finally returns; yield on a signal resumes with its arguments.
extends SceneTree

signal ping(value)

func steps():
	print("step 1")
	var got = yield()
	print("step 2 got ", got)
	got = yield()
	print("step 3 got ", got)
	return "finished"

func waits_for_ping():
	var v = yield(self, "ping")
	print("ping gave ", v)
	return v * 2

var inner

func outer():
	inner = steps()
	var r = yield(inner, "completed")
	print("outer saw ", r)
	return "outer " + r

func _on_completed(r):
	print("completed: ", r)

func _init():
	var state = steps()
	print(state is OXScriptFunctionState, " ", state.is_valid())
	state = state.resume("a")
	var last = state.resume("b")
	print(last, " ", state.is_valid())
	var w = waits_for_ping()
	w.connect("completed", self, "_on_completed")
	emit_signal("ping", 21)
	emit_signal("ping", 99)
	var o = outer()
	o.connect("completed", self, "_on_completed")
	inner = inner.resume("x").resume("y")
	print(inner)
	quit()
# expect: step 1
# expect: True True
# expect: step 2 got a
# expect: step 3 got b
# expect: finished False
# expect: ping gave 21
# expect: completed: 42
# expect: step 1
# expect: step 2 got x
# expect: step 3 got y
# expect: outer saw finished
# expect: completed: outer finished
# expect: finished
