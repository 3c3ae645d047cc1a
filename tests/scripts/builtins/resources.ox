# load, inst2dict and dict2inst (inner classes included, no setters run),
# weakref and instance_from_id.
extends SceneTree

func _init():
	var Saved = load("res://_saved.ox")
	print(load("res://nowhere.ox"))
	var s = Saved.new()
	s.hp = 3
	var d = inst2dict(s)
	print(d["@path"], " ", d["@subpath"], " ", d["hp"], " ", d["name"])
	d["name"] = "troll"
	var back = dict2inst(d)
	print(back.hp, " ", back.name, " ", back.get_script() == Saved)
	var p = Saved.Piece.new()
	p.weight = 7
	var pd = inst2dict(p)
	print(pd["@subpath"], " ", pd["weight"])
	var p2 = dict2inst(pd)
	print(p2.weight, " ", p2.get_script() == Saved.Piece)
	print(inst2dict(null), " ", dict2inst({"@path": "user://x.ox"}))
	var w = weakref(s)
	var id = s.get_instance_id()
	check_refs(w, id, s)
	s = null
	d = null
	print(w.get_ref(), " ", instance_from_id(id))
	quit()

func check_refs(w, id, s):
	print(w.get_ref() == s, " ", instance_from_id(id) == s)
# expect: Null
# expect: res://_saved.ox  3 orc
# expect: 3 troll True
# expect: Piece 7
# expect: 7 True
# expect: Null Invalid instance dictionary format (can't load script at @path)
# expect: True True
# expect: Null [Object:null]
