# expect exit: zero
# reason: bad # expect exit: 'zero'
