# A global class that does not compile.
class_name Broken

func f(:
	pass
