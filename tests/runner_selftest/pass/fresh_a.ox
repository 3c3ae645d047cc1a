# Each run starts with an empty home and an untouched copy of the folder.
# fake home:
# fake exists: written.txt
# fake write: written.txt
# expect: home fresh
# expect: written.txt absent
