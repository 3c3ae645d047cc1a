# if/elif/else, while with break and continue, for over ranges, arrays,
# dictionaries, strings and integers, and return from nested loops.
extends SceneTree

func classify(n):
	if n < 0:
		return "negative"
	elif n == 0:
		return "zero"
	else:
		return "positive"

func first_over(limit, items):
	for row in items:
		for v in row:
			if v > limit:
				return v
	return null

func _init():
	print(classify(-3), " ", classify(0), " ", classify(9))
	var i = 0
	var odd = []
	while true:
		i += 1
		if i > 9:
			break
		if i % 2 == 0:
			continue
		odd.append(i)
	print(odd)
	var s = ""
	for c in "abc":
		s += c.to_upper()
	print(s)
	var total = 0
	for k in 5:
		total += k
	print(total)
	for k in range(10, 0, -4):
		print(k)
	var d = {"one": 1, "two": 2}
	for key in d:
		print(key, "=", d[key])
	print(first_over(4, [[1, 2], [3, 5, 8]]), " ", first_over(100, [[1]]))
	var empty_loop = 0
	for x in []:
		empty_loop += 1
	print(empty_loop)
	quit()
# expect: negative zero positive
# expect: [1, 3, 5, 7, 9]
# expect: ABC
# expect: 10
# expect: 10
# expect: 6
# expect: 2
# expect: one=1
# expect: two=2
# expect: 5 Null
# expect: 0
