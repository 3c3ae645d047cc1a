# var2str writes an object inline with its stored properties and script
# members, and a resource with a path as a Resource(...) reference.
# str2var reads the Resource form through the loader (the cached object)
# and builds objects from Object(...) only when asked to, running setters.
extends SceneTree

const Saved = preload("res://_saved.ox")
const Word = preload("res://_word.tres")

func _init():
	var s = Saved.new()
	s.hp = 3
	var text = var2str(s)
	print(text.strip_edges())
	print(var2str([Word, null]))
	print(str2var(text), " ", str2var('Resource("res://_word.tres")') == Word)
	var back = str2var(text, true)
	print(back.get_script() == Saved, " ", back.hp, " ", back.name, " ", back == s)
	print(str2var("Object(Nope)", true), " ", str2var('Resource("res://none.tres")'))
	quit()
# expect: Object(Reference,"script":Resource( "res://_saved.ox"),"hp":3,"name":"orc")
# expect: [ Resource( "res://_word.tres"), null ]
# expect: Null True
# expect: setter ran
# expect: True 3 orc False
# expect: Null Null
# expect stderr: Objects are not allowed in this text; Object(Reference) reads as null.
