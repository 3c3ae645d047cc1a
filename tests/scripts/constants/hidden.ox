# The two error codes that scripts do not see are no globals.
extends SceneTree

func _init():
	print(ERR_CANT_FORK)
	quit()
# expect stderr: Parse Error: Identifier 'ERR_CANT_FORK' is not declared in the current scope.
# expect exit: 1
