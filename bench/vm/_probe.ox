extends SceneTree
func _init():
	print("probe ok")
	quit()
