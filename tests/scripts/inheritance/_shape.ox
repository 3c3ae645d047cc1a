# A base class in its own file: members, a constant, a signal, a static
# function and an inner class.
signal changed(what)

const KIND = "shape"

var sides = _note("shape members", 0)

func _init():
	print("shape init")

func _note(p_text, p_value):
	print(p_text)
	return p_value

func describe():
	return "shape with %d sides" % sides

func kind():
	return KIND

func grow(p_by):
	sides += p_by
	emit_signal("changed", describe())

static func unit():
	return "cm"

class Tag:
	var text = "tag"
