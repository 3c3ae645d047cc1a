# A script main loop: _init runs, quit ends the run with exit code 0.
extends SceneTree

func _init():
	print("Hello, world")
	print(1, " ", 2.5, " ", true, " ", null, " ", [1, "a"], " ", {"k": 2})
	prints("a", "b", 3)
	printt("x", "y")
	quit()
# expect: Hello, world
# expect: 1 2.5 True Null [1, a] {k:2}
# expect: a b 3
# expect: x	y
