# A value a statement left in a temporary (a call result, a built
# container, a loop's container, a matched value) is released when the
# statement ends, not when the function returns: once the variable holding
# an object lets it go, nothing else keeps it.
extends SceneTree

class Thing extends Reference:
	var tag = "t"

func pass_through(p):
	return p

func _init():
	var x = Thing.new()
	var w = weakref(x)
	print(w.get_ref() == x)
	x = null
	print("after a comparison: ", w.get_ref() == null)

	x = Thing.new()
	w = weakref(x)
	if pass_through(x) != null:
		pass
	x = null
	print("after an if: ", w.get_ref() == null)

	x = Thing.new()
	w = weakref(x)
	for t in [x, 1]:
		pass
	x = null
	print("after a loop: ", w.get_ref() == null)

	x = Thing.new()
	w = weakref(x)
	match pass_through(x):
		1:
			pass
	x = null
	print("after a match: ", w.get_ref() == null)

	x = Thing.new()
	w = weakref(x)
	while pass_through(x) == null:
		pass
	x = null
	print("after a while: ", w.get_ref() == null)
	quit()
# expect: True
# expect: after a comparison: True
# expect: after an if: True
# expect: after a loop: True
# expect: after a match: True
# expect: after a while: True
