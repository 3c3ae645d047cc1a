# fake exit: 2
# reason: exit code: expected 0, got 2
