# A node added under the instanced level: it reports where it landed.
extends Node

func _ready():
	print(name, " ready at ", get_path())
