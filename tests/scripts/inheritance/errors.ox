# Bases that cannot be used: a cycle of files, a missing file, a file that
# does not compile (by path and as a global class), a preload cycle, a
# table entry without a path, inner classes extending each other, a
# signal declared again and a global class naming itself in code. Each
# script stays invalid; the rest runs on.
extends SceneTree

func _init():
	for name in ["_cycle_a", "_missing_base", "_broken_base", "_broken_global_base", "_preload_cycle_a", "_unlisted_use", "_inner_cycle", "_signal_again", "_own_name"]:
		var script = load("res://" + name + ".ox")
		print(name, " ", script.can_instance(), " ", script.new())
	print(load("res://_polygon.ox").new().describe())
	quit()
# expect: _cycle_a False Null
# expect: _missing_base False Null
# expect: _broken_base False Null
# expect: _broken_global_base False Null
# expect: _preload_cycle_a False Null
# expect: _unlisted_use False Null
# expect: _inner_cycle False Null
# expect: _signal_again False Null
# expect: _own_name False Null
# expect: polygon members
# expect: shape members
# expect: shape init
# expect: polygon init 3
# expect: polygon, shape with 3 sides
# expect stderr: Parse Error: Script not fully loaded (cyclic preload?): res://_cycle_a.ox
# expect stderr: Parse Error: Script not fully loaded (cyclic preload?): res://_cycle_b.ox
# expect stderr: Parse Error: Could not load base class: res://_nowhere.ox
# expect stderr: Parse Error: Script not fully loaded (cyclic preload?): res://_broken.ox
# expect stderr: Parse Error: Class 'Broken' could not be fully loaded (script error or cyclic inheritance).
# expect stderr: Parse Error: Could not fully preload the script, possible cyclic reference or compilation error.
# expect stderr: Parse Error: Identifier 'Unlisted' is not declared in the current scope.
# expect stderr: Parse Error: Cyclic inheritance.
# expect stderr: Compile Error: Signal 'changed' redefined (in current or parent class)
# expect stderr: Compile Error: Using own name in class file is not allowed (creates a cyclic reference)
