# Script signals with arguments and binds, one-shot connections and
# disconnect.
extends SceneTree

signal hit(amount)
signal done

var total = 0

func _on_hit(amount, who):
	total += amount
	print(who, " took ", amount)

func _on_done():
	print("done once")

func _init():
	connect("hit", self, "_on_hit", ["knight"])
	connect("done", self, "_on_done", [], CONNECT_ONESHOT)
	emit_signal("hit", 3)
	emit_signal("hit", 4)
	emit_signal("done")
	emit_signal("done")
	disconnect("hit", self, "_on_hit")
	emit_signal("hit", 100)
	print(total, " ", is_connected("hit", self, "_on_hit"))
	print(get_script().has_script_signal("done"), " ", get_script().has_script_signal("missing"))
	quit()
# expect: knight took 3
# expect: knight took 4
# expect: done once
# expect: 7 False
# expect: True False
