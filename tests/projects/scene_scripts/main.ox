# The main scene's root: counts the frames, calls the group, frees the
# runner, hears the timer and quits.
extends Node

var frame = 0

func _ready():
	print("main ready")

func _physics_process(_delta):
	frame += 1
	print("-- frame ", frame)

func _process(_delta):
	if frame == 1:
		get_tree().call_group("actors", "shout", "hey")
	if frame == 2:
		$Walker/Runner.queue_free()
	if frame == 4:
		get_tree().quit()

func _on_timer_timeout():
	print("timer fired at frame ", frame)

func _exit_tree():
	print("main exit")
