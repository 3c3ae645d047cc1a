# A function state once resumed is spent: resuming it again is an error
# and gives null. A state whose object is freed is still valid unless the
# extended check is asked for, and resuming it does not continue the call.
# The signal callback takes the state last and resumes it with nil, the one
# value or an array of all values given before it.
extends SceneTree

class Worker:
	extends Object

	func work():
		yield()
		print("worker continued")
		return 1

func plain():
	yield()
	return "done"

func echo():
	return yield()

static func lone():
	yield()
	return "static done"

func _on_completed(r):
	print("completed ", r)

func _init():
	var s = plain()
	print(s.is_valid(), " ", s.is_valid(true))
	print(s.resume(), " ", s.is_valid(), " ", s.is_valid(true))
	print(s.resume())
	var l = lone()
	print(l.is_valid(true), " ", l.resume())
	var w = Worker.new()
	var ws = w.work()
	ws.connect("completed", self, "_on_completed")
	print(ws.is_valid(true))
	w.free()
	print(ws.is_valid(), " ", ws.is_valid(true))
	print(ws.resume())
	for args in [[], [7], [1, 2]]:
		var e = echo()
		print(e.callv("_signal_callback", args + [e]), " ", e.is_valid())
	print(echo()._signal_callback(5))
	quit()
# expect: True True
# expect: done False False
# expect: Null
# expect: True static done
# expect: True
# expect: True False
# expect: Null
# expect: Null False
# expect: 7 False
# expect: [1, 2] False
# expect: Null
# expect stderr: Condition ' !function ' is true. returned: Variant()
