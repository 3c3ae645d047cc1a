# load and preload: a resource is cached (the same object every time, the
# constant of a preload included), a relative preload path starts at the
# script's folder, and a missing path gives null with the loader's message.
extends SceneTree

const Word = preload("_word.tres")
const Saved = preload("res://_saved.ox")

func _init():
	var a = load("res://_word.tres")
	print(a == load("res://_word.tres"), " ", a == Word, " ", a.resource_name, " ", a.resource_path)
	print(load("res://_saved.ox") == Saved, " ", Saved.new().hp, " ", Word.get_class())
	print(load("res://nowhere.tres"), " ", load(5))
	quit()
# expect: True True hello res://_word.tres
# expect: True 10 Resource
# expect: Null Null
# expect stderr: Method/Function Failed, returning: RES()
