# A global class, found by name from other scripts.
class_name Animal

const LEGS = 4

var sound = "..."

func speak():
	return sound

static func kingdom():
	return "animalia"
