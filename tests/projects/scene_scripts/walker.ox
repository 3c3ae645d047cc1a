# Extends the global class by name and overrides every callback.
extends Actor

func _enter_tree():
	print(label, " enter (walker)")

func _ready():
	print(label, " ready (walker)")

func _physics_process(_delta):
	print(label, " physics (walker)")

func _process(_delta):
	print(label, " process (walker)")

func _exit_tree():
	print(label, " exit (walker)")
