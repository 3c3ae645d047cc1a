# fake printerr: something else
# expect stderr: the expected error
# reason: stderr lacks: 'the expected error'
# reason: something else
