# weakref of a Reference and of a plain Object: get_ref gives the object
# while it lives and null once it is gone; values that are not objects
# give no weak reference.
extends SceneTree

# The only holder of the reference is dropped when this returns.
func weak_to_dropped():
	var r = Reference.new()
	var w = weakref(r)
	print("alive: ", w.get_ref() == r)
	return w

func _init():
	print(weak_to_dropped().get_ref())
	var o = Node.new()
	var w = weakref(o)
	print(w.get_ref() == o, " ", w.get_ref().get_class())
	o.free()
	print(w.get_ref(), " ", weakref(o))
	print(weakref(5), " ", weakref(null), " ", weakref(self).get_ref() == self)
	quit()
# expect: alive: True
# expect: Null
# expect: True Node
# expect: Null Null
# expect: Null Null True
