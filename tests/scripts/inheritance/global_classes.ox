# Global classes from the project's class table: made, extended, called
# statically, tested with is and used as declared member types, by name.
extends SceneTree

class Puppy extends Dog:
	func speak():
		return "puppy, " + .speak()

var pet: Animal

func _init():
	var d = Dog.new()
	print(d.speak(), " ", d.LEGS, " ", d is Animal, " ", d is Dog, " ", Animal.new() is Dog, " ", Animal.kingdom())
	var p = Puppy.new()
	print(p.speak(), " ", p is Dog, " ", Puppy.LEGS)
	set("pet", d)
	set("pet", Reference.new())
	print(pet == d)
	set("pet", p)
	print(pet.speak())
	set("pet", null)
	print(pet)
	print(Animal.new().take_sound(d).sound)
	print(ProjectSettings.has_setting("_global_script_classes"), " ", Dog.get_base_script() == Animal)
	quit()
# expect: dog says woof 4 True True False animalia
# expect: puppy, dog says woof True 4
# expect: True
# expect: puppy, dog says woof
# expect: Null
# expect: woof
# expect: True True
