# setget runs from outside and through self., not for bare access inside
# the class; typed members refuse values of another type from outside;
# _set and _get answer only names that are not members.
extends SceneTree

class Box:
	var speed = 1 setget set_speed, get_speed
	var plain = 0
	var n: int = 0
	var extra = {}

	func set_speed(v):
		print("set_speed ", v)
		speed = v * 10

	func get_speed():
		print("get_speed")
		return speed

	func inside():
		speed = 2
		print("bare ", speed)
		self.speed = 3
		print("via self ", self.speed)

	func _set(p_name, p_value):
		if p_name == "virtual":
			extra[p_name] = p_value
			return true
		return false

	func _get(p_name):
		if p_name == "virtual":
			return extra.get(p_name)
		return null

func _init():
	var b = Box.new()
	b.speed = 5
	print(b.speed)
	b.inside()
	b.set("n", 4)
	b.set("n", 2.5)
	print(b.n)
	b.virtual = "v"
	print(b.virtual, " ", b.get("virtual"), " ", b.extra)
	b.plain = 9
	print(b.plain, " ", b.extra.size())
	quit()
# expect: set_speed 5
# expect: get_speed
# expect: 50
# expect: bare 2
# expect: set_speed 3
# expect: get_speed
# expect: via self 30
# expect: 4
# expect: v v {virtual:v}
# expect: 9 1
