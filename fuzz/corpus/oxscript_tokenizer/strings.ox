var s = """multi
line "q" """
var t = '\a\b\f\n\r\v\/\"' # comment
var u = a + \
	b
match x:
	[1, ..]: pass
	{"k": var v}: pass
	_: yield(self, "done")
