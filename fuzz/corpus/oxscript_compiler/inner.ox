class A:
	var n = 1
	static func k():
		return 2
class B extends A:
	func _init():
		n = .k()
func g():
	return B.new().n
