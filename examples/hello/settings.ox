# The autoload's script: a global node every other script reaches by name.
extends Node

var greeted = []

func greet(who):
	greeted.append(who)
	return "Hello, %s! (greeting %d)" % [who, greeted.size()]
