# Binds come after the emitted arguments; an emission whose argument count
# does not fit the target prints the call error and goes on with the other
# targets; one-shot, deferred and reference-counted connections; the
# results of connect; script signals in get_signal_list.
extends SceneTree

signal moved(x, y)
signal typed(amount)
signal quiet
signal once
signal later(what)
signal counted

class Listener:
	var name = ""

	func _init(p_name):
		name = p_name

	func on_moved(x, y, tag, extra):
		print(name, " moved ", x, " ", y, " ", tag, " ", extra)

	func on_typed(amount: int):
		print(name, " typed ", amount)

	func on_any(a = "-"):
		print(name, " got ", a)

var a = Listener.new("a")
var b = Listener.new("b")

func _on_later(what):
	print("deferred ", what)

func _init():
	connect("moved", a, "on_moved", ["t", 9])
	connect("moved", b, "on_moved", ["u"])
	connect("moved", self, "_on_later") # a script from a file is named in the error
	emit_signal("moved", 1, 2)
	connect("typed", a, "on_typed")
	emit_signal("typed", 2.5)
	emit_signal("typed", "x")

	emit_signal("quiet") # never connected: nothing to call, nothing printed
	connect("quiet", b, "on_any")
	set_block_signals(true)
	emit_signal("quiet")
	set_block_signals(false)
	disconnect("quiet", b, "on_any")

	connect("once", a, "on_any", [], CONNECT_ONESHOT)
	connect("once", b, "on_any", ["extra", "too many"], CONNECT_ONESHOT)
	emit_signal("once")
	emit_signal("once")
	print("after once: ", is_connected("once", a, "on_any"), " ", is_connected("once", b, "on_any"))

	print("counted: ", connect("counted", a, "on_any", [], CONNECT_REFERENCE_COUNTED), " ", connect("counted", a, "on_any", [], CONNECT_REFERENCE_COUNTED))
	for i in 3:
		disconnect("counted", a, "on_any")
		print("disconnect ", i + 1, ": ", is_connected("counted", a, "on_any"))
	print("twice: ", connect("quiet", a, "on_any"), " ", connect("quiet", a, "on_any"))
	print("undeclared: ", connect("nothing", a, "on_any"))
	disconnect("once", a, "on_any")

	for s in get_signal_list():
		if s.name in ["moved", "typed", "quiet"]:
			var names = []
			for arg in s.args:
				names.append(arg.name)
			print(s.name, " ", names)

	connect("later", self, "_on_later", ["bound"], CONNECT_DEFERRED)
	connect("later", a, "on_moved", [], CONNECT_DEFERRED)
	emit_signal("later")
	print("emitted later")

func _idle(_delta):
	quit()
# expect: a moved 1 2 t 9
# expect: a typed 2
# expect: a got -
# expect: after once: False False
# expect: counted: 0 0
# expect: disconnect 1: True
# expect: disconnect 2: True
# expect: disconnect 3: False
# expect: twice: 0 31
# expect: undeclared: 31
# expect: moved [x, y]
# expect: typed [amount]
# expect: quiet []
# expect: emitted later
# expect: deferred bound
# expect stderr: Error calling method from signal 'moved': 'Reference::on_moved': Method expected 4 arguments, but called with 3.
# expect stderr: Error calling method from signal 'moved': 'SceneTree(flags.ox)::_on_later': Method expected 1 arguments, but called with 2.
# expect stderr: Error calling method from signal 'typed': 'Reference::on_typed': Cannot convert argument 1 from String to int.
# expect stderr: Error calling method from signal 'once': 'Reference::on_any': Method expected 1 arguments, but called with 2.
# expect stderr: Condition ' s->slot_map.has(target) ' is true. returned: ERR_INVALID_PARAMETER
# expect stderr: Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER
# expect stderr: Condition ' !s ' is true.
# expect stderr: Error calling deferred method: 'Reference::on_moved': Method expected 4 arguments, but called with 0.
