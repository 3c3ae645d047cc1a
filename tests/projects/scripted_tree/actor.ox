# A scripted node: grouped, it logs its frames, reports to the global
# autoload and frees itself on request.
extends Node

class Walker extends Node:
	var label = ""

	func _enter_tree():
		print(label, " enter (walker)")

	func _ready():
		print(label, " ready (walker)")
		add_to_group("actors")

	func _process(_delta):
		print(label, " process (walker)")

	func shout(p_word):
		print(label, " shouts ", p_word)
		Globals.hit(label)

	func _exit_tree():
		print(label, " exit (walker)")

class Runner extends Walker:
	func _enter_tree():
		print(label, " enter (runner)")

	func _ready():
		print(label, " ready (runner)")

	func _process(_delta):
		print(label, " process (runner)")
