# The main loop: builds a small tree of scripted nodes and drives it for a
# few fixed frames.
extends SceneTree

var frame = 0
var runner

func _initialize():
	var Kinds = load("res://actor.ox")
	var walker = Kinds.Walker.new()
	walker.label = "w"
	runner = Kinds.Runner.new()
	runner.label = "r"
	get_root().add_child(walker)
	walker.add_child(runner)
	print("engine frames at start ", Engine.get_idle_frames(), ", on ", OS.get_name())
	waits()

func waits():
	yield(create_timer(0.05), "timeout")
	print("timer fired at frame ", frame)

func _idle(_delta):
	frame += 1
	print("-- frame ", frame)
	if frame == 1:
		call_group("actors", "shout", "hey")
	if frame == 2:
		runner.queue_free()
	if frame == 5:
		print("hits ", get_root().get_node("Globals").hits)
		quit(3)

func _finalize():
	print("finalize")
