# A parse error is reported with its message and line, and the run exits 1.
extends SceneTree

func _init():
	var x = 1
	if x = 2:
		pass
# expect stderr: Parse Error: Unexpected assign.
# expect stderr: res://parse_error.ox:6
# expect exit: 1
