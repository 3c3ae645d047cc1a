# A folder with its own project file keeps it.
# fake cat: project.oxbow
# expect: [application]
# expect:
# expect: config/name="mine"
