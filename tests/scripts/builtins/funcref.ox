# funcref: calls through call_func and call_funcv, validity, a freed target
# and arguments of the wrong types.
extends SceneTree

func add(a, b):
	return a + b

func _init():
	var f = funcref(self, "add")
	print(f.is_valid(), " ", f.call_func(2, 3), " ", f.call_funcv(["a", "b"]))
	print(funcref(self, NodePath("add")).call_func(1, 1))
	print(funcref(self, "nothing").is_valid())
	print(funcref(5, "add"), " ", funcref(self, 5))
	var o = Node.new()
	var g = funcref(o, "get_instance_id")
	print(g.call_func() == o.get_instance_id())
	o.free()
	print(g.is_valid(), " ", g.call_funcv([]))
	quit()
# expect: True 5 ab
# expect: 2
# expect: False
# expect: Null Null
# expect: True
# expect: False Null
