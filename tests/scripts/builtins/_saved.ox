# A class whose instances are turned into dictionaries and back.
extends Reference

var hp = 10
var name = "orc" setget set_name

class Piece:
	var weight = 1

func set_name(v):
	print("setter ran")
	name = v
