func f():
	return Unlisted
