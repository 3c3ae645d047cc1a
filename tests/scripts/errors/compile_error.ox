# A name that resolves nowhere is refused at its line before compiling.
extends SceneTree

func _init():
	print(nowhere_at_all)
# expect stderr: Parse Error: Identifier 'nowhere_at_all' is not declared in the current scope.
# expect stderr: res://compile_error.ox:5
# expect exit: 1
