# instance_from_id and is_instance_valid on live and freed objects, and on
# values that are not objects.
extends SceneTree

func _init():
	var o = Node.new()
	var id = o.get_instance_id()
	print(instance_from_id(id) == o, " ", instance_from_id(float(id)) == o, " ", is_instance_valid(o))
	o.free()
	print(instance_from_id(id), " ", is_instance_valid(o), " ", instance_from_id(0))
	print(instance_from_id("1"), " ", is_instance_valid(null), " ", is_instance_valid(id))
	print(instance_from_id(get_instance_id()) == self, " ", is_instance_valid(self))
	quit()
# expect: True True True
# expect: [Object:null] False [Object:null]
# expect: Null False False
# expect: True True
