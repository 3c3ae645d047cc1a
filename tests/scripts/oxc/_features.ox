# A program touching most of the language, run both from its source and
# from its token file by same_output.ox.
extends Reference

signal told(what)

const LIMIT = 0x10 + 1_000
enum Shape {ROUND, SQUARE = 4}
const TABLE = {"a": [1, 2.5, "x"], "b": @"node/path"}

var counter = 0 setget set_counter, get_counter
var heard = []

class Base:
	var label = "base"

	func describe(extra = "!"):
		return label + extra

class Derived extends Base:
	func _init():
		label = "derived"

	func describe(extra = "?"):
		return .describe(extra) + "+"

func set_counter(value):
	counter = value * 2

func get_counter():
	return counter + 1

static func twice(n: int) -> int:
	return n * 2

func classify(v):
	match v:
		[var first, ..]:
			return "list from %s" % str(first)
		{"k": var k}:
			return "dict %s" % k
		Shape.SQUARE, "four":
			return "square"
		_:
			return "other"

func waiter():
	var got = yield()
	return "got " + str(got)

func _on_told(what):
	heard.append(what)

func run():
	var out = []
	self.counter = 5
	out.append(str(counter, " ", self.counter, " ", LIMIT, " ", Shape, " ", TABLE))
	out.append(Derived.new().describe() + " " + Base.new().describe() + " " + str(twice(2.9)))
	for v in [[3, 4], {"k": 1}, 4, "four", 1.5]:
		out.append(classify(v))
	var total = 0
	var i = 0
	while i < 10:
		i += 1
		if i % 3 == 0:
			continue
		if i > 8:
			break
		total += i
	out.append("total %d, bits %d, %s" % [total, (5 & 3) | (1 << 4) ^ ~0, "yes" if total > 10 else "no"])
	var text = """two
lines""" + " \"quoted\"\t\u00e9" + \
		" joined"
	out.append(text.replace("\n", "|"))
	var v = {"p": Vector2(1, 2)}
	v.p.y += 0.5
	var plain = Node.new()
	out.append(str(v, " ", 3 in [1, 3], " ", v is Dictionary, " ", 7.9 as int, " ", plain is Object, " ", plain.get_class()))
	plain.free()
	connect("told", self, "_on_told")
	emit_signal("told", "hello")
	var state = waiter()
	out.append(str(state.resume(42), " ", heard))
	return out
