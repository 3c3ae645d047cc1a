extends Reference
var a = 1 setget sa
onready var b = [a, {"k": a}]
const C = 3
signal s(x)
func sa(v):
	a = v
func f(x, y = 2):
	for i in range(x):
		if i % 2 and y or not x:
			continue
		while y < 5:
			y += 1
			break
	match x:
		1, 2:
			pass
		[var p, ..]:
			return p
		{"a": _}:
			return 0
	var v = Vector2()
	v.x += 1
	self.a = v
	yield()
	return x if y else C
