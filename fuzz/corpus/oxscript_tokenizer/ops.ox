remote func f(a = 1, b := 2) -> int:
	for i in range(3):
		x |= i ^ ~i & 5 % 3 >> 1
		y -= -i != i || !i && i <= 2
	return x if y else z
signal s(a, b)
enum E {X, Y = 5}
static func g(): breakpoint; assert(true); return null
