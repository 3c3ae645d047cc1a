# for over every kind of container (counting ranges, vectors, pool arrays,
# dictionary keys in insertion order, string characters, an object with
# the iteration methods, values that do not iterate), break and continue in
# nested loops, while on a condition.
extends SceneTree

class Countdown:
	var start

	func _init(p_start):
		start = p_start

	func _iter_init(state):
		state[0] = start
		return start > 0

	func _iter_next(state):
		state[0] -= 1
		return state[0] > 0

	func _iter_get(current):
		return current * 10

func walk(container):
	var seen = []
	for v in container:
		seen.append(v)
	return seen

func _init():
	print(walk(3), walk(0), walk(-2))
	print(walk(range(2, 5)), walk(range(6, 0, -2)), walk(range(1, 1)))
	print(walk(Vector2(2, 5)), walk(Vector3(0, 7, 3)))
	print(walk(PoolIntArray([4, 5])), walk(PoolStringArray(["x", "y"])), walk(PoolByteArray([255])))
	var d = {}
	d["zeta"] = 1
	d["alpha"] = 2
	d[3] = 3
	print(walk(d), walk("héllo"), walk([]), walk({}))
	print(walk(2.5), walk(Countdown.new(3)), walk(Countdown.new(0)))
	print(walk(null), walk(true), walk(Vector2()))
	var pairs = []
	for i in 4:
		if i == 1:
			continue
		for j in 4:
			if j > i:
				break
			if j == 1:
				continue
			pairs.append(str(i, j))
	print(pairs)
	var n = 10
	var steps = 0
	while n != 1:
		n = n / 2 if n % 2 == 0 else 3 * n + 1
		steps += 1
	print(steps)
	var guard = 0
	while true:
		guard += 1
		if guard < 5:
			continue
		break
	print(guard)
	quit()
# expect: [0, 1, 2][][]
# expect: [2, 3, 4][6, 4, 2][]
# expect: [2, 3, 4][0, 3, 6]
# expect: [4, 5][x, y][255]
# expect: [zeta, alpha, 3][h, é, l, l, o][][]
# expect: [0, 1, 2][30, 20, 10][]
# expect: [][][]
# expect: [00, 20, 22, 30, 32, 33]
# expect: 6
# expect: 5
