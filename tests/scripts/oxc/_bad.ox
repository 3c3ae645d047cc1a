extends Reference

func f():
	var a = 1

	if a = 2:
		pass
