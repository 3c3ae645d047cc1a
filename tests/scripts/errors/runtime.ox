# Failed operations, gets, sets, calls and constructions give null and the
# function goes on; a failed call of the base's function ends it early.
extends SceneTree

class Base:
	func only_here():
		return "base"

class Derived extends Base:
	func only_here():
		return .only_here() + "+derived"

	func no_base():
		print("before")
		.no_base()
		print("not reached")
		return "not reached"

func _init():
	var z = 0
	var one = 1
	print(1 / z, " ", 5 % z, " ", [1] - one, " ", "a" + one)
	var a = [1, 2]
	var d = {}
	print(a[10], " ", a.no_such_method(), " ", d.x)
	a[5] = 3
	print(a)
	var nobody = null
	print(nobody.something)
	print(Derived.new().only_here())
	print(Derived.new().no_base())
	print("still running")
	quit()
# expect: Null Null Null Null
# expect: Null Null Null
# expect: [1, 2]
# expect: Null
# expect: base+derived
# expect: before
# expect: Null
# expect: still running
