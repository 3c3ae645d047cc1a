# Members with only a setter or only a getter, from outside, through self.
# and bare inside the class (also from a derived class), compound
# assignments through self., and the fallbacks _get_property_list adds to
# the property list (bad entries are skipped with a message).
extends SceneTree

class Base:
	var trace = []
	var w_only = 1 setget set_w
	var r_only = 2 setget , get_r
	var n: int = 0 setget set_n

	func set_w(v):
		trace.append("set_w %s" % v)
		w_only = v

	func get_r():
		trace.append("get_r")
		return r_only * 100

	func set_n(v):
		trace.append("set_n %s" % v)
		n = v

	func inside():
		w_only = 10
		r_only = 20
		trace.append("bare %s %s" % [w_only, r_only])
		self.w_only = 11
		self.r_only = 21
		trace.append("self %s %s" % [self.w_only, self.r_only])
		self.w_only += 1
		self.r_only += 1

	func _get_property_list():
		return [{"name": "base_extra", "type": 2}]

class Derived extends Base:
	var mine = 0

	func from_derived():
		w_only = 30
		self.w_only = 31

	func _get_property_list():
		return [
			{"name": "derived_extra", "type": 4, "hint": 1000, "usage": 7},
			{"type": 2},
			{"name": "no_type"},
			{"name": "bad_type", "type": 99},
			{"name": "", "type": 2},
		]

class NotAList:
	var only = 0

	func _get_property_list():
		return "nope"

# The entries after the "Script Variables" category: the script's own.
func script_properties(p_object):
	var names = []
	var seen = false
	for p in p_object.get_property_list():
		if seen:
			names.append(p.name)
		elif p.name == "Script Variables":
			seen = true
	return names

func run(p_label, p_object, p_code):
	p_object.trace.clear()
	var result = p_code.call_func(p_object)
	print(p_label, ": ", result, " ", p_object.trace)

func case_set_w(o):
	o.w_only = 5
	return o.w_only

func case_set_r(o):
	o.r_only = 6
	return o.r_only

func case_set_n(o):
	o.n = 7.5 # a setter takes any value; it decides what to keep
	return o.n

func case_inside(o):
	o.inside()
	return [o.w_only, o.r_only]

func case_derived(o):
	o.from_derived()
	return o.w_only

func _init():
	var cases = ["set_w", "set_r", "set_n", "inside", "derived"]
	for c in cases:
		run(c, Derived.new(), funcref(self, "case_" + c))
	print(script_properties(Derived.new()))
	for p in Derived.new().get_property_list():
		if p.name == "derived_extra":
			print(p.type, " ", p.hint, " ", p.usage) # a hint no hint has is none
	print(script_properties(NotAList.new()))
	quit()
# expect: set_w: 5 [set_w 5]
# expect: set_r: 600 [get_r]
# expect: set_n: 7.5 [set_n 7.5]
# expect: inside: [12, 210100] [bare 10 20, set_w 11, get_r, self 11 2100, set_w 12, get_r, get_r]
# expect: derived: 31 [set_w 31]
# expect: [trace, w_only, r_only, n, mine, derived_extra, base_extra]
# expect: 4 0 7
# expect: [only]
# expect stderr: Condition ' !d.has("name") ' is true. Continuing..:
# expect stderr: Condition ' !d.has("type") ' is true. Continuing..:
# expect stderr: Condition ' pinfo.type < 0 || pinfo.type >= Variant::VARIANT_MAX ' is true. Continuing..:
# expect stderr: Condition ' pinfo.name == "" ' is true. Continuing..:
# expect stderr: Method/Function Failed.
