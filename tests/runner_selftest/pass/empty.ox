# No expectations: empty stdout and exit code 0.
