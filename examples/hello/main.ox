# The main scene's script: greets through the autoload, counts the clock's
# ticks and ends the run after the third.
extends Node

const TICKS_TO_RUN = 3

var ticks = 0

func _ready():
	print(Settings.greet(get_meta("greeting").resource_name))
	$Clock.connect("timeout", self, "_on_clock_timeout")

func _on_clock_timeout():
	ticks += 1
	print("tick ", ticks, " of ", TICKS_TO_RUN)
	if ticks == TICKS_TO_RUN:
		get_tree().call_group("clocks", "stop")
		get_tree().quit()

func _exit_tree():
	print("bye after ", ticks, " ticks")
