# Static functions run on the class without an instance, also from
# instances and from inner classes.
extends SceneTree

class Util:
	static func twice(x):
		return x * 2

	static func fact(n):
		return 1 if n <= 1 else n * fact(n - 1)

static func greet(name):
	return "hello " + name

func _init():
	print(Util.twice(21), " ", Util.fact(10), " ", Util.new().twice(4))
	print(greet("there"), " ", get_script().greet("script"))
	quit()
# expect: 42 3628800 8
# expect: hello there hello script
