# Extends a script by a path relative to its own folder; its explicit
# _init calls the base's _init before its body.
extends "_shape.ox"

const MAX_SIDES = 12

var corners = _note("polygon members", [])

func _init(p_sides = 3):
	sides = p_sides
	print("polygon init ", sides)

func describe():
	return "polygon, " + .describe()
