#!/usr/bin/env python3
"""Checks that the script-test runner tells passing tests from failing ones.

    check_runner.py RUNNER

Runs RUNNER with fake_oxbow.py over the fixtures beside this file. Tests
under pass/, own_project/ and projects/good must pass; the others must fail,
and each failure report must hold every text its file gives in a
`# reason:` line.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "fake_oxbow.py")
# (path given to the runner, names of the tests it must report, must they pass)
CASES = [
    ("pass", ["args.ox", "empty.ox", "fresh_a.ox", "fresh_b.ox", "generated.ox", "output.ox"], True),
    ("own_project", ["keeps_own.ox"], True),
    ("projects/good", [""], True),
    ("fail", ["bad_exit_line.ox", "extra_stdout.ox", "missing_stderr.ox", "sanitizer.ox",
              "timeout.ox", "wrong_exit.ox", "wrong_stdout.ox"], False),
    ("projects/bad", [""], False),
    ("no_such_folder", [""], False),
]
REPORT = re.compile(r"^(PASS|FAIL) (.*)$")


def parse_reports(p_output):
    """Maps each reported test name to (passed, its report text)."""
    reports = {}
    current = None
    for line in p_output.splitlines():
        match = REPORT.match(line)
        if match:
            current = match.group(2)
            reports[current] = [match.group(1) == "PASS", ""]
        elif current is not None and line.startswith("  "):
            reports[current][1] += line + "\n"
    return reports


def reasons(p_file):
    """The `# reason:` texts of a fixture file."""
    if not os.path.isfile(p_file):
        return ["no tests found"]
    with open(p_file) as source:
        return [m.group(1) for m in re.finditer(r"^# reason: (.*)$", source.read(), re.MULTILINE)]


def check_case(p_reports, p_path, p_name, p_must_pass):
    """Problems with one expected test's report."""
    name = os.path.join(p_path, p_name) if p_name else p_path
    if name not in p_reports:
        return ["%s: not reported" % name]
    passed, text = p_reports.pop(name)
    if passed != p_must_pass:
        return ["%s: reported %s\n%s" % (name, "PASS" if passed else "FAIL", text)]
    if p_must_pass:
        return []
    source = os.path.join(name, "expect") if os.path.isdir(name) else name
    return ["%s: report lacks %r\n%s" % (name, r, text) for r in reasons(source) if r not in text]


def main(p_argv):
    runner = os.path.abspath(p_argv[1])
    os.chdir(HERE)
    paths = [case[0] for case in CASES]
    result = subprocess.run([sys.executable, runner, "--timeout", "3", FAKE] + paths,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    reports = parse_reports(result.stdout)
    problems = []
    for path, names, must_pass in CASES:
        for name in names:
            problems += check_case(reports, path, name, must_pass)
    problems += ["unexpected report: %s" % name for name in reports]
    passes = sum(len(c[1]) for c in CASES if c[2])
    fails = sum(len(c[1]) for c in CASES if not c[2])
    if "%d passed, %d failed" % (passes, fails) not in result.stdout.splitlines():
        problems.append("closing count missing or wrong")
    if result.returncode != 1:
        problems.append("runner exit code %d, expected 1" % result.returncode)
    if problems:
        print(result.stdout)
        print("\n".join(problems))
        return 1
    print("runner reports all %d fixtures correctly" % (passes + fails))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
