# The base of the scene's scripted nodes, a global class: it logs every
# callback and joins the "actors" group.
extends Node
class_name Actor

var label = "?"

func _enter_tree():
	print(label, " enter (actor)")

func _ready():
	print(label, " ready (actor)")
	add_to_group("actors")

func _physics_process(_delta):
	print(label, " physics (actor)")

func _process(_delta):
	print(label, " process (actor)")

func _exit_tree():
	print(label, " exit (actor)")

func shout(p_word):
	print(label, " shouts ", p_word)
