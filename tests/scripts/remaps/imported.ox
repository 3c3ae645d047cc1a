# An ".import" file redirects a load to its imported file; a "path.<feature>"
# key for a feature this platform has ("Server") wins over the plain path.
extends SceneTree

func _init():
	print(load("res://data.bin").resource_name)
	quit()
# expect: hola
