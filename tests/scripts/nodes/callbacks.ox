# Node scripts get their callbacks from the tree: _enter_tree and _ready
# base script first, _process, _exit_tree and notifications derived first;
# onready members are set just before _ready; queue_free ends the node at
# the end of the frame.
extends SceneTree

class Logger extends Node:
	var log_name = "?"
	onready var ready_value = log_name + " was ready"

	func _enter_tree():
		print(log_name, " base enter")

	func _ready():
		print(log_name, " base ready")

	func _process(_delta):
		print(log_name, " base process")

	func _exit_tree():
		print(log_name, " base exit")

	func _notification(what):
		if what == NOTIFICATION_PREDELETE:
			print(log_name, " base predelete")

class Child extends Logger:
	func _enter_tree():
		print(log_name, " child enter")

	func _ready():
		print(log_name, " child ready: ", ready_value)

	func _process(_delta):
		print(log_name, " child process")

	func _exit_tree():
		print(log_name, " child exit")

	func _notification(what):
		if what == NOTIFICATION_PREDELETE:
			print(log_name, " child predelete")

var frame = 0
var node

func _initialize():
	node = Child.new()
	node.log_name = "n"
	print("before add: ", node.ready_value)
	get_root().add_child(node)

func _idle(_delta):
	frame += 1
	print("frame ", frame)
	if frame == 2:
		node.queue_free()
	if frame == 3:
		quit()
# expect: before add: Null
# expect: n base enter
# expect: n child enter
# expect: n base ready
# expect: n child ready: n was ready
# expect: frame 1
# expect: n child process
# expect: n base process
# expect: frame 2
# expect: n child process
# expect: n base process
# expect: n child exit
# expect: n base exit
# expect: n child predelete
# expect: n base predelete
# expect: frame 3
