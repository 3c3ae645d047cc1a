# --check-only of a good script runs nothing and exits 0.
# args: --check-only
extends SceneTree

func _init():
	print("must not run")
