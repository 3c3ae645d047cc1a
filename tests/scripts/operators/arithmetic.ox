# Integer and float arithmetic, mixing, comparison, logic, bits, strings,
# vectors and containers.
extends SceneTree

func _init():
	print(7 / 2, " ", -7 / 2, " ", 7 % 3, " ", -7 % 3, " ", 7.0 / 2, " ", 2 + 0.5)
	print(9223372036854775807 + 1)
	print(5 & 3, " ", 5 | 3, " ", 5 ^ 3, " ", ~5, " ", 1 << 4, " ", 256 >> 2)
	print(1 < 2, " ", 2.0 == 2, " ", "a" < "b", " ", [1, 2] == [1, 2], " ", null == null)
	print(true and false, " ", true or false, " ", not true, " ", 1 && 0, " ", 0 || 2)
	print("ab" + "cd", " ", "%d-%s" % [4, "x"], " ", "n=%.2f" % 1.5)
	print(Vector2(1, 2) + Vector2(3, 4), " ", Vector2(1, 2) * 2, " ", -Vector2(1, 0))
	print([1] + [2, 3], " ", 3 in [1, 2, 3], " ", "k" in {"k": 1}, " ", "b" in "abc")
	var x = 10
	x += 5
	x -= 3
	x *= 2
	x /= 4
	x %= 4
	print(x)
	print(typeof(1 + 1.0) == typeof(0.5), " ", 2 * "ab".length())
	quit()
# expect: 3 -3 1 -1 3.5 2.5
# expect: -9223372036854775808
# expect: 1 7 6 -6 16 64
# expect: True True True True True
# expect: False True False False True
# expect: abcd 4-x n=1.50
# expect: (4, 6) (2, 4) (-1, -0)
# expect: [1, 2, 3] True True True
# expect: 2
# expect: True 4
