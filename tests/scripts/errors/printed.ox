# Failures that are reported through the error prints, each followed by the
# rest of the function: runaway recursion stopped at the call depth limit,
# resuming a spent state, a member function called on the class alone, and
# engine methods refusing bad arguments. A yield on a signal that cannot be
# connected ends its function there, without a state.
extends SceneTree

class Inner:
	var m = 1

	func needs_self():
		return m

var depth = 0

func recurse():
	depth += 1
	return recurse()

func steps():
	yield()
	return "done"

func waits_on_missing_signal():
	print("before the yield")
	yield(self, "no_such_signal")
	print("not reached")
	return "not reached"

func waits_on_nothing():
	var nothing = null
	yield(nothing, "any")
	return "not reached"

func _init():
	print(recurse(), " ", depth)
	var state = steps()
	print(state.resume(), " ", state.resume(), " after a spent state")
	print(Inner.needs_self(), " after a call without instance")
	var a = [1, 2]
	a.remove(5)
	var n = Node.new()
	n.add_child(null)
	print(a, " ", n.get_child_count(), " after refused arguments")
	n.free()
	print(waits_on_missing_signal(), " ", waits_on_nothing(), " after failed yields")
	quit()
# expect: Null 1023
# expect: done Null after a spent state
# expect: Null after a call without instance
# expect: [1, 2] 0 after refused arguments
# expect: before the yield
# expect: Null Null after failed yields
# expect stderr: ERROR: _call: Script call depth limit (1024) reached calling 'recurse'; the call returns nil.
# expect stderr: Condition ' !function ' is true. returned: Variant()
# expect stderr: WARNING: call: Can't call non-static function: 'needs_self' in script.
# expect stderr: ERROR: remove: Index p_index=5 out of size (size()=2)
# expect stderr: ERROR: add_child: Parameter ' p_child ' is null.
# expect stderr: ERROR: connect: Condition ' !signal_is_valid ' is true. returned: ERR_INVALID_PARAMETER
