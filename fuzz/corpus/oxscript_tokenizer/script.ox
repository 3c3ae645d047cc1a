extends Node
class_name Foo, "res://icon.png"

const A = 0x1F_00 + .5e-3
var b: int = 1_000 setget set_b
onready var n = $Path/To/Node

func _ready():
	if A >= 2 and not b: pass
	elif b in [1, 2.5, "s\t\u0041"]:
		print(@"a/b", self.x, PI, TAU, INF, NAN)
	return Vector2(1, 2) * 3 <<= 1
