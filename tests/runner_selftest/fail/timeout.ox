# fake print: before the sleep
# fake sleep: 30
# expect: before the sleep
# reason: timed out after 3 s
