# Each operator family on values known only at run time (so nothing is
# folded): integer wrap-around, division and modulo by zero, comparisons
# across types, short-circuit logic, bits and precedence, in, is, as,
# string formatting with its error texts, and the conditional expression.
extends SceneTree

class Marker:
	var tag = 0

var evaluated = []

func side(tag, value):
	evaluated.append(tag)
	return value

func _init():
	var big = 9223372036854775807
	var small = -9223372036854775808
	var zero = 0
	var minus_one = -1
	print(big + 1, " ", small - 1, " ", big * 2, " ", -small, " ", small / minus_one, " ", small % minus_one)
	print(7 / zero, " ", 7 % zero, " ", 7.0 / zero, " ", -7 / (zero + 0.0), " ", (zero + 7.5) % 2, " ", -7 % 3, " ", 7 % -3)
	print(1 == 1.0, " ", 2 < 2.5, " ", "abc" < "abd", " ", "a" == zero, " ", zero != "a", " ", Vector2(1, 5) < Vector2(2, 0), " ", false < true)
	var d = {}
	print(d == {}, " ", d == d, " ", [1, [2]] == [1, [2]], " ", null == Object(), " ", 2 != 2.0, " ", 3 >= 3, " ", "b" <= "a")
	print(1 and 2, " ", 0 or "", " ", not zero, " ", !1, " ", not 1 == 2)
	print(side("a", false) and side("b", true), " ", side("c", true) or side("d", true), " ", side("e", 0) && side("f", 1), " ", evaluated)
	print(-8 >> 1, " ", 1 << 62, " ", 6 & 3 == 2, " ", 1 | 2 ^ 3, " ", ~zero, " ", 2 + 3 * 4, " ", 1 << 2 + 1, " ", 10 - 2 - 3, " ", 2 * 3 % 4, " ", -2 * -3)
	var b = 12
	b &= 10
	b |= 1
	b ^= 3
	b <<= 2
	b >>= 1
	var s = "ab"
	s *= 2
	print(b, " ", s)
	var node = Node.new()
	print(2 in PoolIntArray([1, 2]), " ", "x" in PoolStringArray(["x"]), " ", "name" in node, " ", "nope" in node, " ", 1.0 in [1], " ", null in [null], " ", zero in "abc")
	print(node is Node, " ", node is Reference, " ", 5 is int, " ", 5.0 is int, " ", "s" is String, " ", Marker.new() is Marker, " ", node is Marker, " ", null is Node)
	print(3.7 as int, " ", "12" as int, " ", 2 as String, " ", node as Reference, " ", (node as Node) == node, " ", Marker.new() as Marker != null)
	var formats = ["%5.2f|%+d|%05d|%-4d|", "%x|%X|%o|%c|%s|%%", "%d %d", "%d", "100%", "%c"]
	print(formats[0] % [3.14159, 5, -42, 7], formats[1] % [255, 255, 8, 65, [1]])
	print(formats[2] % [1], "; ", formats[3] % [1, 2], "; ", formats[4] % [], "; ", formats[3] % "x", "; ", formats[5] % 256, "; ", "%s" % zero)
	print(1 if zero == 0 else 2, " ", "a" if zero else "b" if zero else "c", " ", "full" if [zero] else "empty")
	node.free()
	quit()
# expect: -9223372036854775808 9223372036854775807 -2 -9223372036854775808 -9223372036854775808 0
# expect: Null Null inf -inf Null -1 1
# expect: True True True Null Null True True
# expect: False True True True False True False
# expect: True False True False True
# expect: False True False [a, c, e]
# expect: -4 4611686018427387904 True 1 -1 14 8 5 2 6
# expect: 20 Null
# expect: True True True False True True Null
# expect: True False True False True True False False
# expect: 3 12 2 Null True True
# expect:  3.14|+5|-00042|7   |ff|FF|10|A|[1]|%
# expect: not enough arguments for format string; not all arguments converted during string formatting; incomplete format; a number is required; unsigned byte integer is greater than maximum; 0
# expect: 1 c full
