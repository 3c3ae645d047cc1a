# A preload of a path that cannot be loaded is a parse error.
extends SceneTree

const Gone = preload("gone.tres")

func _init():
	quit()
# expect stderr: Parse Error: Can't preload resource at path: res://gone.tres
# expect stderr: res://preload_missing.ox:4
# expect exit: 1
