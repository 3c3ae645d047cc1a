# fake print: one
# fake print: two
# expect: one
# reason: stdout differs
# reason: +two
