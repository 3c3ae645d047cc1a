# Index and attribute chains: reading through several levels, and writing
# into a value type held inside containers, members and native properties,
# where each level is written back to its parent. A compound assignment
# works out its target's indexes once, for the read and the write alike.
extends SceneTree

var index_calls = 0

func next_index():
	index_calls += 1
	return index_calls - 1

class Holder:
	var v = Vector2(1, 2)
	var items = [Vector2(0, 0), {"k": Vector2(5, 5)}]
	var child

class Named extends Node:
	func rename():
		name += "_b"
		self.name += "_c"
		return name

func _init():
	var h = Holder.new()
	h.child = Holder.new()
	h.v.x = 9
	h.items[0].y += 3
	h.items[1]["k"].x -= 1
	h.items[1].k.y = 0
	h.child.items[1].k.x *= 4
	h.child.v = h.v
	h.child.v.y = -1
	print(h.v, " ", h.items, " ", h.child.items[1].k, " ", h.child.v)
	var grid = [[1, 2], [3, 4]]
	grid[1][0] = grid[0][1] * 10
	var key = "deep"
	var nested = {key: {"list": [0, 0]}}
	nested[key].list[1] += 7
	nested.deep["list"][0] = "set"
	print(grid, " ", nested, " ", nested.deep.list[1], " ", h.items[1].k.x)
	var text = "abc"
	text[1] = "X"
	var colors = PoolVector2Array([Vector2(1, 1)])
	colors[0] = colors[0] * 3
	print(text, " ", colors[0], " ", [10, 20][1], " ", {"a": [5]}["a"][0])
	var counts = [10, 20]
	counts[next_index()] += 5
	print(counts, " ", index_calls)
	var named = Named.new()
	named.name = "a"
	print(named.rename(), " ", named.name)
	named.free()
	quit()
# expect: (9, 2) [(0, 3), {k:(4, 0)}] (20, 5) (9, -1)
# expect: [[1, 2], [20, 4]] {deep:{list:[set, 7]}} 7 4
# expect: aXc (3, 3) 20 5
# expect: [15, 20] 1
# expect: a_b_c a_b_c
