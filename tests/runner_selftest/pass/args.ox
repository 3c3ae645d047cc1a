# The extra arguments come after --path and before -s; the run happens in the copy.
# args: --verbose "two words"
# fake args:
# fake cwd:
# expect: --verbose|two words
# expect: cwd is copy
