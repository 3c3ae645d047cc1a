# A base class in its own file, loaded by path.
extends Reference

var sides = 0
var label = "shape"

func _init(p_sides = 0):
	sides = p_sides
	print("shape init ", sides)

func describe():
	return "%s with %d sides" % [label, sides]

func area():
	return 0
