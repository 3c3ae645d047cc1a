# A global autoload: a node under the root, visible to scripts by name.
extends Node

var hits = 0

func _ready():
	print("globals ready under ", get_parent().get_name())

func hit(who):
	hits += 1
	print("hit by ", who, " (", hits, ")")
