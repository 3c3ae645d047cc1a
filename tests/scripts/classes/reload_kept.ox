# Reloading with kept state gives existing instances room for new members.
extends SceneTree

func _init():
	var script = load("res://_node_script.ox")
	var node = Node.new()
	node.set_script(script)
	script.source_code = "extends Node\nvar a = 1\nvar b = 2\nvar c = 3\n\nfunc hello():\n\treturn c\n"
	print(script.reload(true))
	node.c = 30
	print(node.c, " ", node.hello())
	node.free()
	quit()
# expect: 0
# expect: 30 30
