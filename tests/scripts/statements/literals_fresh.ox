# Array and dictionary literals build a new container each time they run,
# so a change made through one call is not seen by the next.
extends SceneTree

func make():
	return [1, {"n": 0}]

func _init():
	var a = make()
	a.append(2)
	a[1]["n"] = 5
	print(make())
	var seen = []
	for i in 3:
		var fresh = []
		fresh.append(i)
		seen.append(fresh)
	print(seen)
	quit()
# expect: [1, {n:0}]
# expect: [[0], [1], [2]]
