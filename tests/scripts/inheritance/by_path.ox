# Scripts that extend script files (by absolute and relative path, and an
# inner class of a file): inherited and overridden members, functions,
# constants, signals and static functions, calls to the base, the order of
# the initialisers, is and new across the chain.
extends SceneTree

const Polygon = preload("res://_polygon.ox")

class Square extends "res://_polygon.ox":
	var side = _note("square members", 2)

	func _init(p_side).(4):
		side = p_side
		print("square init")

	func describe():
		return "square, " + .describe()

	func area():
		return side * side

class Plain extends "res://_polygon.ox":
	var extra = _note("plain members", 1)

class Marked extends "res://_shape.ox".Tag:
	var mark = "!"

func _init():
	var sq = Square.new(3)
	print(sq.describe(), "; area ", sq.area(), "; ", sq.kind(), " ", sq.KIND, " ", Square.MAX_SIDES, " ", Square.unit())
	sq.connect("changed", self, "_on_changed")
	sq.grow(2)
	print(sq.sides, " ", sq.corners, " ", sq.side, " ", sq.get_script().get_base_script() == Polygon)
	print(sq is Polygon, " ", sq is load("res://_shape.ox"), " ", Polygon.new() is Square)
	var p = Plain.new()
	print(p.sides, " ", p.extra, " ", p.has_method("grow"), " ", p.has_method("area"))
	var m = Marked.new()
	print(m.text, m.mark, " ", m is load("res://_shape.ox").Tag)
	quit()

func _on_changed(p_what):
	print("changed: ", p_what)
# expect: square members
# expect: polygon members
# expect: shape members
# expect: shape init
# expect: polygon init 4
# expect: square init
# expect: square, polygon, shape with 4 sides; area 9; shape shape 12 cm
# expect: changed: square, polygon, shape with 6 sides
# expect: 6 [] 3 True
# expect: polygon members
# expect: shape members
# expect: shape init
# expect: polygon init 3
# expect: True True False
# expect: polygon members
# expect: shape members
# expect: shape init
# expect: polygon init 3
# expect: plain members
# expect: 3 1 True False
# expect: tag! True
