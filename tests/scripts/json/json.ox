# JSON through the script-facing singleton and the built-ins. Input that ends
# inside a value fails without a message, on the line where it stopped.
extends SceneTree

func _init():
	var r = JSON.parse('{"a": [1, 2.5, "x\\u00e9"], "b": null}')
	print(r.error, " ", r.result["a"], " ", r.result["b"])
	var bad = JSON.parse("[1,\n2")
	print(bad.error != 0, " ", bad.error_line, " ", bad.error_string)
	print(to_json({"k": [true, 3]}))
	print(parse_json("[4, 5]")[1])
	print(validate_json("{"), "|", validate_json("{}"), "|")
	print(JSON.print({"z": 1, "a": 2}, "", true))
	quit()
# expect: 0 [1, 2.5, xé] Null
# expect: True 1 
# expect: {"k":[true,3]}
# expect: 5
# expect: 0:||
# expect: {"a":2,"z":1}
