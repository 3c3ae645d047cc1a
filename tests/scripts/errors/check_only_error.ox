# --check-only reports the first error and exits 1.
# args: --check-only
extends SceneTree

func f():
	return )
# expect stderr: Parse Error: Error parsing expression, misplaced: ')'
# expect stderr: res://check_only_error.ox:6
# expect exit: 1
