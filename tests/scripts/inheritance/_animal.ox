# A global class, found by name from other scripts.
class_name Animal

const LEGS = 4

var sound = "..."

func speak():
	return sound

static func kingdom():
	return "animalia"

# The class's own name works as a type inside its file.
func take_sound(other: Animal) -> Animal:
	sound = other.sound
	return self
