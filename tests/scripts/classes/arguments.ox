# Typed arguments convert what converts strictly and refuse the rest;
# class-typed arguments take null and matching objects; defaults run only
# for the omitted trailing arguments, may use earlier ones and build fresh
# containers; wrong counts are refused. A refused call from script code
# gives nil silently; through a signal it prints the call error.
extends SceneTree

class Box:
	const KIND = "box"

class Typed:
	func to_float(x: float):
		return [x, typeof(x)]

	func to_int(x: int):
		return [x, typeof(x)]

	func to_string(x: String):
		return [x, typeof(x)]

	func node(x: Node):
		return "node ok"

	func box(x: Box):
		return "box ok"

	func defaults(a, b = a * 2, c = [], d := "d"):
		c.append(a)
		return [a, b, c, d]

signal probe

var t = Typed.new()

func _init():
	var cases = [
		["to_float", [2]], ["to_float", [true]], ["to_float", ["2"]],
		["to_int", [2.9]], ["to_int", [false]], ["to_int", ["3"]],
		["to_string", ["s"]], ["to_string", [NodePath("a/b")]], ["to_string", [5]],
		["node", [null]], ["node", [get_root()]], ["node", [Reference.new()]], ["node", [3]],
		["box", [null]], ["box", [Box.new()]], ["box", [Typed.new()]],
		["defaults", [1]], ["defaults", [1]], ["defaults", [1, 5]], ["defaults", [1, 5, [0], "x"]],
		["defaults", []], ["defaults", [1, 2, 3, 4, 5]],
	]
	for c in cases:
		print(c[0], " -> ", t.callv(c[0], c[1]))
	probe("to_int", ["no"])
	probe("node", [Reference.new()])
	probe("defaults", [])
	probe("defaults", [1, 2, 3, 4, 5])
	quit()

# Calls the method through a signal, which prints the call error.
func probe(p_method, p_args):
	connect("probe", t, p_method)
	callv("emit_signal", ["probe"] + p_args)
	disconnect("probe", t, p_method)
# expect: to_float -> [2, 3]
# expect: to_float -> [1, 3]
# expect: to_float -> Null
# expect: to_int -> [2, 2]
# expect: to_int -> [0, 2]
# expect: to_int -> Null
# expect: to_string -> [s, 4]
# expect: to_string -> [a/b, 4]
# expect: to_string -> Null
# expect: node -> node ok
# expect: node -> node ok
# expect: node -> Null
# expect: node -> Null
# expect: box -> box ok
# expect: box -> box ok
# expect: box -> Null
# expect: defaults -> [1, 2, [1], d]
# expect: defaults -> [1, 2, [1], d]
# expect: defaults -> [1, 5, [1], d]
# expect: defaults -> [1, 5, [0, 1], x]
# expect: defaults -> Null
# expect: defaults -> Null
# expect stderr: Error calling method from signal 'probe': 'Reference::to_int': Cannot convert argument 1 from String to int.
# expect stderr: Error calling method from signal 'probe': 'Reference::node': Cannot convert argument 1 from Object to Object.
# expect stderr: Error calling method from signal 'probe': 'Reference::defaults': Method expected 1 arguments, but called with 0.
# expect stderr: Error calling method from signal 'probe': 'Reference::defaults': Method expected 4 arguments, but called with 5.
