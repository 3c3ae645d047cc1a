# The engine's global constants: a sample of every table, error codes that
# calls return, value types against typeof, constants as match patterns and
# inside constant expressions; a local, an argument or a member of the same
# name hides a constant.
extends SceneTree

var FAILED = "member"

const STORED = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK
const TYPE_NAMES = {TYPE_INT: "int", TYPE_STRING: "String"}

func kind(v):
	match typeof(v):
		TYPE_INT, TYPE_REAL:
			return "number"
		TYPE_STRING:
			return "text"
		TYPE_ARRAY:
			return "array"
		_:
			return "other"

func outcome(err):
	match err:
		OK:
			return "ok"
		ERR_FILE_NOT_FOUND:
			return "not found"
		_:
			return "error %d" % err

func hidden(OK):
	var TYPE_INT = "local"
	return [OK, TYPE_INT, FAILED]

func _init():
	print([OK, ERR_UNAVAILABLE, ERR_TIMEOUT, ERR_CANT_ACQUIRE_RESOURCE, ERR_CYCLIC_LINK, ERR_PARSE_ERROR, ERR_BUSY, ERR_HELP, ERR_BUG])
	print([TYPE_NIL, TYPE_REAL, TYPE_RID, TYPE_RAW_ARRAY, TYPE_COLOR_ARRAY, TYPE_MAX])
	print([OP_EQUAL, OP_NEGATE, OP_STRING_CONCAT, OP_IN, OP_MAX])
	print([PROPERTY_HINT_LENGTH, PROPERTY_HINT_KEY_ACCEL, PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS])
	print([PROPERTY_USAGE_CATEGORY, PROPERTY_USAGE_NO_INSTANCE_STATE, PROPERTY_USAGE_DEFAULT_INTL, PROPERTY_USAGE_NOEDITOR])
	print([METHOD_FLAG_NOSCRIPT, METHOD_FLAG_FROM_SCRIPT, METHOD_FLAGS_DEFAULT])
	print(STORED == PROPERTY_USAGE_NOEDITOR, " ", TYPE_NAMES[typeof("x")])
	print(typeof("x") == TYPE_STRING, " ", typeof(1) == TYPE_STRING, " ", typeof(Vector2()) == TYPE_VECTOR2)
	print(kind(1), " ", kind(2.5), " ", kind("s"), " ", kind([]), " ", kind(null))
	var f = File.new()
	print(outcome(f.open("res://nowhere.txt", File.READ)), " ", outcome(f.open("res://globals.ox", File.READ)))
	f.close()
	var err = f.open("res://nowhere.txt", File.READ)
	print(err == ERR_FILE_NOT_FOUND, " ", err != OK)
	print(hidden("argument"))
	quit()
# expect: [0, 2, 24, 28, 40, 43, 44, 46, 47]
# expect: [0, 3, 16, 20, 26, 27]
# expect: [0, 10, 13, 24, 25]
# expect: [5, 7, 22]
# expect: [256, 2048, 71, 5]
# expect: [4, 64, 1]
# expect: True String
# expect: True False True
# expect: number number text array other
# expect: not found ok
# expect: True True
# expect: [argument, local, member]
