# Extends the walker by path; overrides some callbacks and the group call.
extends "res://walker.ox"

func _ready():
	print(label, " ready (runner)")

func _process(_delta):
	print(label, " process (runner)")

func _exit_tree():
	print(label, " exit (runner)")

func shout(p_word):
	.shout(p_word + "!")
