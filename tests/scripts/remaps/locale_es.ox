# "-l es" picks the Spanish file of a translation remap. Translation remaps
# apply to the path asked for, before a ".remap" file redirects it, so the
# redirected load reads the original.
extends SceneTree

func _init():
	print(load("res://word.tres").resource_name)
	print(load("res://moved.tres").resource_name)
	quit()
# args: -l es
# expect: hola
# expect: hello
