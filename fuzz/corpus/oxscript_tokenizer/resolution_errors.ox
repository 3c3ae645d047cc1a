extends "res://b.ox".Inner
class_name Reference
class C extends C:
	var z
func _init() -> int:
	yield(1, "s")
	return preload("res://x.tres")
