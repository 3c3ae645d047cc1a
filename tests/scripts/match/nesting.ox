# Patterns inside patterns, strict type matching (1 is not 1.0, "1" is not
# 1), enumeration constants and variables as patterns, dictionaries with a
# trailing "..", and how break and continue inside a branch behave: continue
# goes on testing the next branches, break leaves the enclosing loop.
extends SceneTree

enum Dir {UP, DOWN}

func kind(v, wanted):
	match v:
		1.0:
			return "float one"
		Dir.DOWN:
			return "down"
		wanted:
			return "wanted"
		[var a, [var b, ..], {"k": var c}]:
			return "nested %s %s %s" % [a, b, c]
		[_, _]:
			return "any pair"
		[1, 2, ..]:
			return "starts 1, 2"
		{"x": 0, ..}:
			return "x zero and more"
		{"y": {"z": var z}}:
			return "deep z %s" % z
		"a", "b", [3]:
			return "one of three"
		_:
			return "none"

func _init():
	var cases = [1, 1.0, "1", 3, 7, [1, [2, 9], {"k": 4}], [1, [2], {"k": 4, "j": 0}], [null, "x"], [1, 2, 3, 4],
			[1, 3, 3], {"x": 0}, {"x": 0, "w": 1}, {"x": 1}, {"y": {"z": 5}}, {"y": {"z": 5, "q": 1}}, "b", [3], [3, 3]]
	for v in cases:
		print(kind(v, 7))
	var out = []
	for i in 6:
		match i:
			1:
				out.append("skip")
				continue
			4:
				break
			var n:
				out.append(n)
	print(out)
	quit()
# expect: down
# expect: float one
# expect: none
# expect: none
# expect: wanted
# expect: nested 1 2 4
# expect: none
# expect: any pair
# expect: starts 1, 2
# expect: none
# expect: x zero and more
# expect: x zero and more
# expect: none
# expect: deep z 5
# expect: none
# expect: one of three
# expect: one of three
# expect: any pair
# expect: [0, skip, 1, 2, 3]
