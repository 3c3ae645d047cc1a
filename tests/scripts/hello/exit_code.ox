# quit takes the process exit code; the frames still end through _finalize.
extends SceneTree

func _init():
	quit(7)

func _finalize():
	print("finalize")
# expect: finalize
# expect exit: 7
