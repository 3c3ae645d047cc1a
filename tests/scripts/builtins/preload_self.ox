# A script cannot preload itself.
extends SceneTree

var me = preload("res://preload_self.ox")

func _init():
	quit()
# expect stderr: Parse Error: Can't preload itself (use 'get_script()').
# expect exit: 1
