# An autoload that is not a global: a node, but no script name.
extends Node

func _ready():
	print("plain ready as ", name)
