# A token file made by get_as_byte_code from a program that uses most of the
# language runs exactly as its source does; a token file of a source that
# does not parse reports the error at the source's line.
extends SceneTree

func write(path, bytes):
	var f = File.new()
	f.open(path, File.WRITE)
	f.store_buffer(bytes)
	f.close()

func _init():
	var source = load("res://_features.ox")
	write("res://features.oxc", source.get_as_byte_code())
	var compiled = load("res://features.oxc")
	var expected = source.new().run()
	for line in expected:
		print(line)
	print(compiled.new().run() == expected, " ", compiled.has_source_code())
	var bad = load("res://_bad.ox")
	write("res://bad.oxc", bad.get_as_byte_code())
	var refused = load("res://bad.oxc")
	print(refused == null or not refused.can_instance())
	quit()
# expect: 10 11 1016 {ROUND:0, SQUARE:4} {a:[1, 2.5, x], b:node/path}
# expect: derived?+ base! 4
# expect: list from 3
# expect: dict 1
# expect: square
# expect: square
# expect: other
# expect: total 27, bits -17, yes
# expect: two|lines "quoted"	é joined
# expect: {p:(1, 2.5)} True True 7 True Node
# expect: got 42 [hello]
# expect: True False
# expect: True
# expect stderr: res://_bad.ox:6
# expect stderr: OXScript::reload: Parse Error: Unexpected assign.
# expect stderr: OXScript::load_byte_code: Parse Error: Unexpected assign.
# expect stderr: res://bad.oxc:6
