# fake args:
# fake exists: expect
# fake printerr: project started
