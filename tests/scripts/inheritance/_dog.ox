# A global class that extends another one by name.
extends Animal
class_name Dog

func _init():
	sound = "woof"

func speak():
	return "dog says " + .speak()
