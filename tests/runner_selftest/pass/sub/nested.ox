# A subfolder is a test folder of its own, not part of its parent's run.
# expect: never
