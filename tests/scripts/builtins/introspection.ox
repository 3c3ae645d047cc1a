# The stack is empty outside a parse-error break: print_stack prints
# nothing, get_stack gives an empty array and print_debug adds no location.
# type_exists asks the class registry; typeof and convert take type numbers.
extends SceneTree

func _init():
	var no_type = 99
	print_stack()
	print(get_stack(), " ", get_stack().size())
	print_debug("debug ", 1)
	print(type_exists("Node"), " ", type_exists("OXScriptFunctionState"), " ", type_exists("Nope"), " ", type_exists(""))
	print(typeof(self), " ", typeof(null), " ", typeof(get_stack()))
	print(convert("12", 2) + 1, " ", convert(1, no_type), " ", typeof(convert(3, 4)))
	quit()
# expect: [] 0
# expect: debug 1
# expect: True True False False
# expect: 17 0 19
# expect: 13 Invalid type argument to convert(), use TYPE_* constants. 4
