func f():
	break
