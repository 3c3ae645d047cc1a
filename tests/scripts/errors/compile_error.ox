# A name that resolves nowhere is a compile error at its line.
extends SceneTree

func _init():
	print(nowhere_at_all)
# expect stderr: Compile Error: Identifier not found: nowhere_at_all
# expect stderr: res://compile_error.ox:5
# expect exit: 1
