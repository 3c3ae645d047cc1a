# A token file made by get_as_byte_code loads to a script that behaves as
# its source; an empty or damaged token file does not load.
extends SceneTree

func write(path, bytes):
	var f = File.new()
	f.open(path, File.WRITE)
	f.store_buffer(bytes)
	f.close()

func _init():
	var source = load("res://_program.ox")
	var bytes = source.get_as_byte_code()
	write("res://program.oxc", bytes)
	var compiled = load("res://program.oxc")
	print(source.new().run(5))
	var obj = compiled.new()
	obj.run(1)
	print(obj.run(4))
	print(compiled.can_instance(), " ", compiled.has_source_code())
	write("res://empty.oxc", PoolByteArray())
	print(load("res://empty.oxc"))
	var damaged = bytes.subarray(0, 20)
	write("res://damaged.oxc", damaged)
	var bad = load("res://damaged.oxc")
	print(bad == null or not bad.can_instance())
	quit()
# expect: alpha, beta, inner, alpha, beta (1)
# expect: alpha, beta, inner, alpha (2)
# expect: True False
# expect: Null
# expect: True
