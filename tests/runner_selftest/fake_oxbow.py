#!/usr/bin/env python3
"""Stands in for oxbow in the runner's own test.

Called as `fake_oxbow.py --path DIR ARGS... [-s FILE]`, it reads FILE (or,
with no -s, DIR/main.ox) and obeys its `# fake ...:` comment lines in order:
  # fake print: TEXT       print TEXT on stdout
  # fake printerr: TEXT    print TEXT on stderr, its first word in colour codes
  # fake exit: N           exit with code N at the end
  # fake sleep: SECONDS    sleep
  # fake args:             print the arguments between DIR and -s, joined by "|"
  # fake cwd:              print "cwd is copy" when the working directory is DIR
  # fake cat: NAME         print every line of DIR/NAME
  # fake exists: NAME      print "NAME present" or "NAME absent"
  # fake write: NAME       create DIR/NAME
  # fake home:             print "home fresh" when HOME and XDG_DATA_HOME are
                           two empty folders, then leave a file in each
"""

import os
import re
import sys
import time

LINE = re.compile(r"^# fake (\w+):(.*)$")


def parse_command_line(p_argv):
    """(project folder, arguments between it and -s, script path or None)."""
    if len(p_argv) < 2 or p_argv[0] != "--path":
        sys.exit("fake_oxbow: expected --path DIR first")
    folder, rest = p_argv[1], p_argv[2:]
    if "-s" in rest:
        index = rest.index("-s")
        return folder, rest[:index], os.path.join(folder, rest[index + 1])
    return folder, rest, os.path.join(folder, "main.ox")


def home_is_fresh():
    home, data = os.environ.get("HOME", ""), os.environ.get("XDG_DATA_HOME", "")
    fresh = home != data and all(os.path.isdir(d) and not os.listdir(d) for d in (home, data))
    for folder in (home, data):
        if os.path.isdir(folder):
            open(os.path.join(folder, "left-behind"), "w").close()
    return fresh


def obey(p_command, p_value, p_folder, p_args):
    """Carries out one comment line; returns an exit code or None."""
    if p_command == "print":
        print(p_value)
    elif p_command == "printerr":
        head, _, tail = p_value.partition(" ")
        sys.stderr.write("\x1b[1;31m%s\x1b[0m %s\n" % (head, tail))
    elif p_command == "exit":
        return int(p_value)
    elif p_command == "sleep":
        sys.stdout.flush()
        time.sleep(float(p_value))
    elif p_command == "args":
        print("|".join(p_args))
    elif p_command == "cwd":
        print("cwd is copy" if os.path.samefile(os.getcwd(), p_folder) else "cwd elsewhere")
    elif p_command == "cat":
        with open(os.path.join(p_folder, p_value)) as source:
            sys.stdout.write(source.read())
    elif p_command == "exists":
        state = "present" if os.path.exists(os.path.join(p_folder, p_value)) else "absent"
        print("%s %s" % (p_value, state))
    elif p_command == "write":
        open(os.path.join(p_folder, p_value), "w").close()
    elif p_command == "home":
        print("home fresh" if home_is_fresh() else "home used")
    return None


def main():
    folder, args, script = parse_command_line(sys.argv[1:])
    code = 0
    with open(script) as source:
        for line in source.read().splitlines():
            match = LINE.match(line)
            if match:
                value = match.group(2)
                result = obey(match.group(1), value[1:] if value.startswith(" ") else value, folder, args)
                if result is not None:
                    code = result
    sys.stdout.flush()
    sys.exit(code)


if __name__ == "__main__":
    main()
