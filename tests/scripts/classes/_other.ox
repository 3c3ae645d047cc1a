# A class in its own file, loaded by path.
func greet(p_who):
	return "hi " + p_who
