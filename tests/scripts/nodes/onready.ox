# onready members: nil until the node is ready, set in declaration order
# just before the _ready body (each sees the ones above it and what _init
# and the tree set up), also without a _ready function, base class first;
# set once, not again when the node re-enters the tree.
extends SceneTree

class Logged extends Node:
	var plain = "plain"
	onready var first = _note("first", get_child_count())
	onready var second = _note("second", first + 1)

	func _init():
		print("init: ", plain, " ", first)
		add_child(Node.new())

	func _note(p_what, p_value):
		print("onready ", p_what, " ", p_value)
		return p_value

	func _ready():
		print("ready body: ", first, " ", second)

class NoReady extends Logged:
	onready var third = _note("third", second * 10)

class Bare extends Node:
	onready var value = get_parent().name

func _initialize():
	var n = NoReady.new()
	get_root().add_child(n)
	get_root().remove_child(n)
	get_root().add_child(n)
	print("third ", n.third)
	var b = Bare.new()
	print("bare before: ", b.value)
	get_root().add_child(b)
	print("bare after: ", b.value)
	n.free()
	b.free()
	quit()
# expect: init: plain Null
# expect: onready first 1
# expect: onready second 2
# expect: ready body: 1 2
# expect: onready third 20
# expect: third 20
# expect: bare before: Null
# expect: bare after: root
