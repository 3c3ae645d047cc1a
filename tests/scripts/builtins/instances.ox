# inst2dict and dict2inst: base class members, inner classes two deep
# ("@subpath" outermost first), member values restored without setters,
# and every refusal with its message.
extends SceneTree

const Nested = preload("res://_nested.ox")

func _init():
	var child = Nested.Child.new()
	child.hp = 4
	child.level = 5
	var d = inst2dict(child)
	print(d["@path"], " ", d["@subpath"], " ", d["hp"], " ", d["level"], " ", d.size())
	var back = dict2inst(d)
	print(back.get_script() == Nested.Child, " ", back.hp, " ", back.level)

	var deep = Nested.Outer.Deep.new()
	deep.b = 7
	var dd = inst2dict(deep)
	print(dd["@path"], " ", dd["@subpath"], " ", dd["b"], " ", dd["c"])
	dd["c"] = "changed"
	var deep2 = dict2inst(dd)
	print(deep2.get_script() == Nested.Outer.Deep, " ", deep2.b, " ", deep2.c)

	var loose = OXScript.new()
	loose.source_code = "var x = 1\n"
	loose.reload()
	for v in [5, Reference.new(), loose.new()]:
		print(inst2dict(v))
	var wrong_subpath = inst2dict(deep)
	wrong_subpath["@subpath"] = NodePath("Outer/Nope")
	for bad in [{}, {"@path": "res://_word.tres"}, {"@path": "res://nowhere.ox"}, wrong_subpath, [1]]:
		print(dict2inst(bad))
	quit()
# expect: res://_nested.ox Child 4 5 4
# expect: True 4 5
# expect: res://_nested.ox Outer/Deep 7 c
# expect: True 7 changed
# expect: Null
# expect: Not a script with an instance
# expect: Not based on a resource file
# expect: Invalid instance dictionary format (missing @path)
# expect: Invalid instance dictionary format (can't load script at @path)
# expect: Invalid instance dictionary format (can't load script at @path)
# expect: Invalid instance dictionary (invalid subclasses)
# expect: Null
