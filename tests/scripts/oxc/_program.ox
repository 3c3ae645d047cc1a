# The program compiled to a token file by the tests.
extends Reference

const WORDS = ["alpha", "beta"]
var calls = 0

class Inner:
	func name():
		return "inner"

func run(n):
	calls += 1
	var parts = []
	for i in n:
		match i % 3:
			0:
				parts.append(WORDS[0])
			1:
				parts.append(WORDS[1])
			_:
				parts.append(Inner.new().name())
	return PoolStringArray(parts).join(", ") + " (%d)" % calls
