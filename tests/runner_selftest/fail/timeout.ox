# fake print: before the sleep
# fake sleep: 20
# expect: before the sleep
# reason: timed out after 1 s
