# Exported members are listed with their type, hint and the storage usage;
# plain members only as script variables; base members come first. A scene
# packed from a scripted node keeps the exported values that differ from
# the defaults and drops the plain ones.
extends SceneTree

const Exporter = preload("res://_exporter.ox")

class Faster extends Exporter:
	export var boost = 2.5
	var secret = "s"

func show(object):
	for p in object.get_property_list():
		if p.usage & PROPERTY_USAGE_SCRIPT_VARIABLE:
			print(p.name, " type=", p.type, " hint=", p.hint, " hint_string=", p.hint_string, " stored=", (p.usage & PROPERTY_USAGE_STORAGE) != 0)

func _init():
	var node = Exporter.new()
	show(node)
	var faster = Faster.new()
	show(faster)

	node.name = "Root"
	node.speed = 9
	node.hidden = 77
	var scene = PackedScene.new()
	print("pack: ", scene.pack(node))
	var copy = scene.instance()
	print("copy: ", copy.speed, " ", copy.colour, " ", copy.level, " ", copy.hidden)
	print("saved: ", ResourceSaver.save("user://exports_test.tscn", scene))
	var text = File.new()
	text.open("user://exports_test.tscn", File.READ)
	var saved = text.get_as_text()
	text.close()
	print("speed stored: ", saved.find("speed = 9") >= 0, ", hidden stored: ", saved.find("hidden") >= 0)
	copy.free()
	node.free()
	faster.free()
	quit()
# expect: speed type=2 hint=0 hint_string= stored=True
# expect: colour type=4 hint=3 hint_string=red,blue stored=True
# expect: level type=2 hint=1 hint_string=0,10 stored=True
# expect: hidden type=0 hint=0 hint_string= stored=False
# expect: speed type=2 hint=0 hint_string= stored=True
# expect: colour type=4 hint=3 hint_string=red,blue stored=True
# expect: level type=2 hint=1 hint_string=0,10 stored=True
# expect: hidden type=0 hint=0 hint_string= stored=False
# expect: boost type=3 hint=0 hint_string= stored=True
# expect: secret type=0 hint=0 hint_string= stored=False
# expect: pack: 0
# expect: copy: 9 red 1 5
# expect: saved: 0
# expect: speed stored: True, hidden stored: False
