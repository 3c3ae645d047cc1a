# A node script attached by the tests.
extends Node

func hello():
	return "hello"
