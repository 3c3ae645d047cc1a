# Inner classes, inheritance between them, calls to the base with a
# leading dot, constructors with arguments, is, script constants, and a
# class loaded from another file.
extends SceneTree

class Shape:
	var sides = 0
	var label = "shape"

	func _init(p_sides = 0):
		sides = p_sides
		print("shape init ", sides)

	func describe():
		return "%s with %d sides" % [label, sides]

class Square extends Shape:
	var side = 1.0

	func _init(p_side).(4):
		side = p_side
		label = "square"

	func area():
		return side * side

	func describe():
		return "big " + .describe()

class Counter:
	const START = 5
	var count = START

	func bump():
		count += 1
		return self

func _init():
	var s = Square.new(3)
	print(s.describe(), ", area ", s.area())
	print(s is Shape, " ", s is Square, " ", Shape.new() is Square)
	var c = Counter.new()
	print(c.bump().bump().count, " ", Counter.START)
	print(s.get_script() == Square, " ", s.get_class())
	var Other = load("res://_other.ox")
	var o = Other.new()
	print(o.greet("you"), " ", o is Other, " ", Other.new() != o)
	quit()
# expect: shape init 4
# expect: big square with 4 sides, area 9
# expect: shape init 0
# expect: True True False
# expect: 7 5
# expect: True Reference
# expect: hi you True True
