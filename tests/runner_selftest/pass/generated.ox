# The copy holds a generated project file, the helpers and the subfolders.
# fake cat: project.oxbow
# fake exists: _helper.ox
# fake exists: sub/nested.ox
# expect: [application]
# expect:
# expect: config/name="test"
# expect: _helper.ox present
# expect: sub/nested.ox present
