# The text %BASE% in a comment or a string is only text.
extends SceneTree

func _init():
	print("%BASE%")
	quit()
# expect: %BASE%
