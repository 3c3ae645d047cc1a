# A global class naming itself in code: refused, since the script would
# hold itself.
class_name OwnName

func twin():
	return OwnName.new()
