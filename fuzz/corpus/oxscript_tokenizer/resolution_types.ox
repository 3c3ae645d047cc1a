extends Reference
class A extends B:
	var x := 1.5 setget set_x
	func set_x(v):
		x = v
class B:
	const K = 2
	func f(a: int) -> int:
		var s := a * K
		match s:
			[1, ..]: return 1
			_: return s
	func g():
		var d := {"a": 1}
		d += 1
		return undeclared
