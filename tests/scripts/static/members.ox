# Static functions reach constants, other static functions and inner
# classes, also when inherited; a non-static function called on the class
# warns and gives nil instead of running without an owner; a static
# function that touches a member ends there when called on the class (it
# has no instance) and works when called on an instance.
extends SceneTree

class Base:
	const UNIT = 10
	var member = 1

	static func scale(x):
		return x * UNIT

	static func make_and_read():
		return Base.new().member + scale(2)

	func needs_instance():
		print("ran without an instance")
		return member

	static func calls_non_static():
		return needs_instance()

class Counter:
	var count = 3

	static func reads():
		print("reads starts")
		var c = count
		print("reads has ", c)
		return c

	static func writes():
		count = 4
		return "wrote"

class Derived extends Base:
	static func twice_scale(x):
		return scale(x) * 2

func _init():
	print(Base.scale(3), " ", Derived.scale(4), " ", Derived.twice_scale(1), " ", Base.make_and_read())
	print(Base.needs_instance(), " ", Base.calls_non_static(), " ", Base.new().needs_instance())
	print(Counter.reads(), " ", Counter.writes())
	var c = Counter.new()
	print(c.writes(), " ", c.reads())
	quit()
# expect: 30 40 20 21
# expect: ran without an instance
# expect: Null Null 1
# expect: reads starts
# expect: Null Null
# expect: reads starts
# expect: reads has 4
# expect: wrote 4
# expect stderr: Condition ' !p_frame.instance ' is true. returned: nullptr
# expect stderr: Can't call non-static function: 'needs_instance' in script.
