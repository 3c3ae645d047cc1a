# A helper: never run on its own, so this failing expectation never counts.
# expect: never
