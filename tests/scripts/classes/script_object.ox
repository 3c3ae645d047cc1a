# The script resource: typed arguments, reload refused while instances
# exist, a Node script refused on a plain Reference, creation that fails
# in _init giving null, and the source text.
extends SceneTree

class Typed:
	func take(a: int, b: String = "d"):
		return "%d %s" % [a, b]

class NeedsArgs:
	func _init(p_a, p_b):
		print("init ", p_a, " ", p_b)

func _init():
	var t = Typed.new()
	print(t.take(3), " ", t.take(2.9, "x"), " ", t.take("no"))
	print(NeedsArgs.new(1, 2) != null, " ", NeedsArgs.new())
	var script = load("res://_node_script.ox")
	print(script.can_instance(), " ", script.get_instance_base_type(), " ", script.has_source_code())
	var ref = Reference.new()
	ref.set_script(script)
	print(ref.has_method("hello"))
	var node = Node.new()
	node.set_script(script)
	print(node.get_script() == script, " ", node.hello())
	print(script.reload(), " ", script.reload(true))
	node.free()
	print(script.reload())
	quit()
# expect: 3 d 2 x Null
# expect: init 1 2
# expect: True Null
# expect: True Node True
# expect: False
# expect: True hello
# expect: 22 0
# expect: 0
# expect stderr: Script inherits from native type 'Node', so it can't be instanced in object of type: 'Reference'
# expect stderr: Condition ' r_error.error != Variant::CallError::CALL_OK ' is true. returned: __null
# expect stderr: Condition ' !p_keep_state && has_instances ' is true. returned: ERR_ALREADY_IN_USE
