# A plain MainLoop script: the loop calls _initialize, then _iteration and
# _idle each frame until one returns true, then _finalize.
extends MainLoop

var frames = 0

func _initialize():
	print("init")

func _idle(_delta):
	frames += 1
	print("idle ", frames)
	return frames == 3

func _finalize():
	print("done after ", frames)
# expect: init
# expect: idle 1
# expect: idle 2
# expect: idle 3
# expect: done after 3
