# Two stdout lines, a coloured error and a chosen exit code.
# fake print: first line
# fake print:   indented second
# fake printerr: ERROR: something broke
# fake exit: 3
# expect: first line
# expect:   indented second
# expect stderr: ERROR: something broke
# expect exit: 3
