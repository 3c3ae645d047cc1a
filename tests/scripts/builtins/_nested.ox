# Inner classes two deep and an inner class with a base, for the instance
# dictionaries.
extends Reference

var top = 0

class Base:
	var hp = 10

class Child extends Base:
	var level = 2

class Outer:
	var a = 1

	class Deep:
		var b = 2
		var c = "c" setget set_c

		func set_c(v):
			print("setter ran")
			c = v
