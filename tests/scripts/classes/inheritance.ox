# Inner classes, inheritance from an inner class and from a file, calls to
# the base with a leading dot, constructors with arguments, is, and
# script constants.
extends SceneTree

const Shape = preload("_shape.ox")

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
	var s = Square.new(3.0)
	print(s.describe(), ", area ", s.area())
	print(s is Shape, " ", s is Square, " ", Shape.new() is Square)
	var c = Counter.new()
	print(c.bump().bump().count, " ", Counter.START)
	print(s.get_script() == Square, " ", s.get_class())
	var failed = Square.new()
	print(failed)
	quit()
# expect: shape init 4
# expect: big square with 4 sides, area 9
# expect: True True False
# expect: shape init 0
# expect: 7 5
# expect: True Reference
# expect: Null
