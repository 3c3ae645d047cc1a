# Every pattern kind: constants, variables, bindings, wildcard, arrays with
# open ends, dictionaries with and without values, several patterns per
# branch, and continue into the next branch.
extends SceneTree

const LIMIT = 10

func kind(v):
	match v:
		0, 1:
			return "small"
		LIMIT:
			return "limit"
		"text":
			return "the text"
		[]:
			return "empty array"
		[var first, 2]:
			return "pair from %s" % first
		[1, ..]:
			return "starts with 1"
		{"id": var id, "tag"}:
			return "tagged %s" % id
		{"id": 7}:
			return "seven"
		var other:
			if typeof(other) == typeof(0.5):
				continue
			return "other"
		_:
			return "a float"

func _init():
	for v in [0, 1, 10, "text", [], [9, 2], [1, 5, 6], {"id": 3, "tag": 0}, {"id": 7}, {"id": 8}, 4, 2.5]:
		print(kind(v))
	quit()
# expect: small
# expect: small
# expect: limit
# expect: the text
# expect: empty array
# expect: pair from 9
# expect: starts with 1
# expect: tagged 3
# expect: seven
# expect: other
# expect: other
# expect: a float
