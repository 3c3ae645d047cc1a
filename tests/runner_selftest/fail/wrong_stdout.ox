# fake print: actual
# expect: wanted
# reason: stdout differs
# reason: -wanted
# reason: +actual
