# yield on a signal resumes with nil, the single argument or an Array of
# them all, once; a chain of calls each waiting for the one below it
# unwinds in order; a loop may wait for the same signal again from inside
# its emission; "completed" comes once, on the first state of a call
# that yields several times; spent states, states of freed objects and
# yields that cannot connect.
extends SceneTree

signal none
signal one(a)
signal many(a, b, c)
signal step(v)
signal tick(v)

class Holder:
	func wait():
		yield()
		print("holder went on")
		return "holder done"

func waits(p_signal):
	var got = yield(self, p_signal)
	print(p_signal, " gave ", got, " of type ", typeof(got))
	return got

func bottom():
	var v = yield(self, "step")
	print("bottom got ", v)
	return v + 1

func middle():
	var v = yield(bottom(), "completed")
	print("middle got ", v)
	return v * 10

func top():
	var v = yield(middle(), "completed")
	print("top got ", v)
	return v + 5

# Waits for the same signal again from inside its emission.
func ticks():
	var n = 0
	while true:
		var v = yield(self, "tick")
		n += 1
		print("tick ", v)
		if v == 2:
			return n

func twice():
	var first = yield()
	var second = yield()
	return first + second

var completions = []

func _on_completed(r, p_tag):
	completions.append([p_tag, r])

func bad_yield():
	print("before bad yield")
	yield(self, "no_such_signal")
	print("not reached")

func _init():
	for s in ["none", "one", "many"]:
		var state = waits(s)
		state.connect("completed", self, "_on_completed", [s])
	emit_signal("none")
	emit_signal("one", 7)
	emit_signal("many", 1, "two", 3.5)
	emit_signal("one", 8)
	print(completions, " ", get_signal_connection_list("one").size())

	completions = []
	var t = top()
	t.connect("completed", self, "_on_completed", ["top"])
	print("chain waiting ", completions)
	emit_signal("step", 1)
	print("chain done ", completions)

	completions = []
	var s1 = twice()
	s1.connect("completed", self, "_on_completed", ["first"])
	var s2 = s1.resume(2)
	s2.connect("completed", self, "_on_completed", ["second"])
	print(s1.is_valid(), " ", s2.is_valid(), " ", completions)
	print(s2.resume(3), " ", completions)
	print("spent: ", s1.resume(1), " ", s2.resume(1))

	completions = []
	ticks().connect("completed", self, "_on_completed", ["ticks"])
	for v in [1, 2, 3]:
		emit_signal("tick", v)
	print(completions, " ", get_signal_connection_list("tick").size())

	var h = Holder.new()
	var hs = h.wait()
	print("alive: ", hs.is_valid(), " ", hs.is_valid(true))
	h = null
	print("freed: ", hs.is_valid(), " ", hs.is_valid(true), " ", hs.resume())

	print("bad yield: ", bad_yield())
	quit()
# expect: none gave Null of type 0
# expect: one gave 7 of type 2
# expect: many gave [1, two, 3.5] of type 19
# expect: [[none, Null], [one, 7], [many, [1, two, 3.5]]] 0
# expect: chain waiting []
# expect: bottom got 1
# expect: middle got 2
# expect: top got 20
# expect: chain done [[top, 25]]
# expect: False True []
# expect: 5 [[first, 5]]
# expect: spent: Null Null
# expect: tick 1
# expect: tick 2
# expect: [[ticks, 2]] 0
# expect: alive: True True
# expect: freed: True False Null
# expect: before bad yield
# expect: bad yield: Null
# expect stderr: ERROR: resume: Condition ' !function ' is true. returned: Variant()
# expect stderr: Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER
