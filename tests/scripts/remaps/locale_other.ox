# A locale without a remapped file reads the original.
extends SceneTree

func _init():
	print(load("res://word.tres").resource_name)
	print(load("res://moved.tres").resource_name)
	quit()
# args: -l fr
# expect: hello
# expect: hello
