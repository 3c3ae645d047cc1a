# Declarations and the statements that make no code: typed and inferred
# locals, folded constants, named and unnamed enumerations, pass, return
# without a value, assert (its condition is not run) and breakpoint.
extends SceneTree

const AREA = 3 * 4 + 1
const WORDS = ["a", "b"]
const PAIR = {"k": AREA}
enum {ZERO, FIVE = 5, SIX}
enum Dir {UP, DOWN = 10, LEFT}
enum {AFTER_AREA = AREA, NEXT}
const TYPED: int = 5
const INFERRED := 2.5
const FROM_ENUMS = Dir.DOWN + NEXT
const FORMATTED = "n=%d" % AREA

class Inner:
	const DOUBLED = AREA * 2

	func total():
		return DOUBLED + NEXT

var member_typed: float = 2
var member_inferred := "text"

func nothing():
	return

func only_pass():
	pass

func counted(calls):
	calls.append("ran")
	return true

func _init():
	var typed: int = 3
	var empty_text: String
	var no_value
	var inferred := 1.5
	var from_method := [1, 2, 3].size()
	print(typed, " ", empty_text.length(), " ", no_value, " ", inferred, " ", from_method, " ", typeof(from_method) == typeof(0))
	print(member_typed, " ", member_inferred)
	print(AREA, " ", WORDS, " ", PAIR, " ", ZERO, " ", FIVE, " ", SIX)
	print(Dir.keys(), " ", Dir.values(), " ", Dir.DOWN, " ", Dir.LEFT)
	print(AFTER_AREA, " ", NEXT, " ", TYPED, " ", INFERRED, " ", FROM_ENUMS, " ", FORMATTED, " ", Inner.DOUBLED, " ", Inner.new().total())
	print(nothing(), " ", only_pass())
	var calls = []
	assert(counted(calls))
	breakpoint
	pass
	print(calls)
	if typed == 3: print("one-line if")
	var shadow = "outer"
	if true:
		var inner = "inner"
		shadow = inner
	print(shadow)
	quit()
# expect: 3 0 Null 1.5 3 True
# expect: 2 text
# expect: 13 [a, b] {k:13} 0 5 6
# expect: [UP, DOWN, LEFT] [0, 10, 11] 10 11
# expect: 13 14 5 2.5 24 n=13 26 40
# expect: Null Null
# expect: []
# expect: one-line if
# expect: inner
