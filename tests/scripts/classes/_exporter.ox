# A node script with exported members (stored with a scene) beside plain
# members (neither stored nor shown).
extends Node

export var speed = 3
export(String, "red", "blue") var colour = "red"
export(int, 0, 10) var level: int = 1
var hidden = 5

