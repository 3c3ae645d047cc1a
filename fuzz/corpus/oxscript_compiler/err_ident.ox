func f():
	return nope
