# Inner classes nested several deep: their constants seen from outside and
# from inside (their own, the enclosing classes', a base's), new with
# arguments and defaults, extends of a nested inner class, inner classes on
# a native base, and the script each instance reports.
extends SceneTree

const TOP = "top"

class Outer:
	const K = 1
	enum Mode { OFF, ON = 5 }

	class Mid:
		const K = 2

		class Leaf:
			var tag

			func _init(p_tag = "leaf"):
				tag = p_tag

			func seen():
				# the nearest K wins; TOP comes from the file's class
				return [K, TOP, Mode.ON]

		func make():
			return Leaf.new("made by mid")

class FromLeaf extends Outer.Mid.Leaf:
	func _init().("from leaf"):
		pass

	func seen():
		return ["derived"] + .seen()

class OnNode extends Node:
	const WHAT = "node"

	func kind():
		return get_class() + " " + WHAT

func _init():
	var leaf = Outer.Mid.Leaf.new()
	print(leaf.tag, " ", leaf.seen(), " ", Outer.Mid.Leaf.new("x").tag)
	print(Outer.K, " ", Outer.Mid.K, " ", Outer.Mode, " ", Outer.Mode.ON)
	print(Outer.Mid.new().make().tag)
	var f = FromLeaf.new()
	print(f.tag, " ", f.seen(), " ", f is Outer.Mid.Leaf, " ", leaf is FromLeaf)
	print(leaf.get_script() == Outer.Mid.Leaf, " ", f.get_script().get_base_script() == Outer.Mid.Leaf)
	var n = OnNode.new()
	print(n.kind(), " ", n is Node, " ", OnNode.WHAT)
	n.free()
	quit()
# expect: leaf [2, top, 5] x
# expect: 1 2 {OFF:0, ON:5} 5
# expect: made by mid
# expect: from leaf [derived, 2, top, 5] True False
# expect: True True
# expect: Node node True node
