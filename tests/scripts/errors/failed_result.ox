# A failed operator or call leaves nil in its result, never a value an
# earlier statement left in the same stack slot.
extends SceneTree

func joined(n):
	var parts = []
	for i in n:
		parts.append(str(i))
	return ", ".join(parts) + " (%d)" % 1

func failed_call(n):
	for i in n:
		pass
	return n.no_such_method()

func failed_operator(n):
	for i in n:
		pass
	return {} - n

func _init():
	print(joined(3))
	print(failed_call(4))
	print(failed_operator(5))
	quit()
# expect: Null
# expect: Null
# expect: Null
