# A lexical error carries "Parse Error: " once.
extends SceneTree

func _init():
	var s = "unterminated
# expect stderr: OXScript::reload: Parse Error: Unexpected EOL at String.
# expect stderr: res://lexical_error.ox:5
# expect exit: 1
