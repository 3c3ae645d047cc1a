#!/usr/bin/env python3
"""Runs script tests and project tests against an oxbow executable.

    run_script_tests.py [--timeout SECONDS] OXBOW PATH...

Each PATH is one of:
  - a folder of script tests: every `.ox` file directly inside it whose name
    does not begin with "_" is one test (files beginning with "_" are
    helpers that tests load; subfolders are copied along but not run);
  - a single `.ox` file, run as one script test;
  - a project test: a folder holding a file named `expect`.

A script test runs as `OXBOW --path <copy> <args> -s <file name>` in a fresh
temporary copy of its folder. The copy gets a generated `project.oxbow`
(naming the application, so that user:// is a folder of its own) unless the
folder has one. A project test runs as `OXBOW --path <copy> <args>`.

Expectations are comment lines, in the `.ox` file or in `expect`:
  # expect: TEXT          one line of stdout; together, in order, they must
                          be the whole stdout
  # expect stderr: TEXT   text that must appear in stderr (ANSI colour
                          codes are removed first)
  # expect exit: N        the exit code (default 0)
  # args: ARGS            arguments placed after `--path <copy>`
                          (shell-style quoting)

Every run gets a fresh temporary HOME and XDG_DATA_HOME, no standard input
and a time limit. A sanitizer report in stderr fails the test whatever it
expects. The last line says how many tests passed and failed; the exit
code is 0 only when all passed.
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

DEFAULT_TIMEOUT = 30.0
GENERATED_PROJECT = '[application]\n\nconfig/name="test"\n'
PROJECT_FILE = "project.oxbow"
EXPECT_FILE = "expect"
STDERR_TAIL_LINES = 40

DIRECTIVE = re.compile(r"^\s*#\s*(expect stderr|expect exit|expect|args):(.*)$")
ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]")
SANITIZER_REPORT = re.compile(
    r"^==\d+==ERROR: (AddressSanitizer|LeakSanitizer)|^\S+:\d+:\d+: runtime error: ",
    re.MULTILINE,
)


class Expectation:
    """What one test expects, read from its comment lines."""

    def __init__(self):
        self.stdout_lines = []  # every `# expect:` text, in order
        self.stderr_texts = []  # every `# expect stderr:` text
        self.exit_code = 0  # from `# expect exit:`, default 0
        self.args = []  # from every `# args:` line, in order
        self.errors = []  # malformed comment lines, as messages


def parse_expectation(p_text):
    """Reads the comment lines of a test file into an Expectation."""
    expectation = Expectation()
    exit_seen = False
    for number, line in enumerate(p_text.splitlines(), 1):
        match = DIRECTIVE.match(line)
        if not match:
            continue
        key, value = match.group(1), match.group(2)
        if value.startswith(" "):
            value = value[1:]
        if key == "expect":
            expectation.stdout_lines.append(value)
        elif key == "expect stderr":
            expectation.stderr_texts.append(value)
        elif key == "args":
            try:
                expectation.args.extend(shlex.split(value))
            except ValueError as error:
                expectation.errors.append("line %d: bad # args: %s" % (number, error))
        elif exit_seen:
            expectation.errors.append("line %d: more than one # expect exit:" % number)
        else:
            exit_seen = True
            try:
                expectation.exit_code = int(value.strip())
            except ValueError:
                expectation.errors.append("line %d: bad # expect exit: %r" % (number, value))
    return expectation


class Test:
    """One test to run: a script file or a project folder."""

    def __init__(self, p_name, p_folder, p_script, p_expect_path):
        self.name = p_name  # how reports name the test
        self.folder = p_folder  # the folder that is copied for the run
        self.script = p_script  # file name of the script, or None for a project
        self.expect_path = p_expect_path  # the file holding the comment lines


REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def display_name(p_path):
    """The path relative to the working directory or, failing that, to the
    repository, when it lies below one of them."""
    for base in (os.getcwd(), REPOSITORY):
        relative = os.path.relpath(p_path, base)
        if not relative.startswith(".."):
            return relative
    return p_path


def collect_tests(p_path):
    """The tests that one command-line PATH stands for."""
    path = os.path.abspath(p_path)
    if os.path.isfile(path):
        return [Test(display_name(path), os.path.dirname(path), os.path.basename(path), path)]
    if not os.path.isdir(path):
        return []
    expect = os.path.join(path, EXPECT_FILE)
    if os.path.isfile(expect):
        return [Test(display_name(path), path, None, expect)]
    tests = []
    for entry in sorted(os.listdir(path)):
        full = os.path.join(path, entry)
        if entry.endswith(".ox") and not entry.startswith("_") and os.path.isfile(full):
            tests.append(Test(display_name(full), path, entry, full))
    return tests


def copy_folder(p_test, p_destination):
    """Copies the test's folder; a project test's `expect` stays behind."""

    def ignore(p_dir, p_names):
        if p_test.script is None and os.path.samefile(p_dir, p_test.folder):
            return [EXPECT_FILE]
        return []

    shutil.copytree(p_test.folder, p_destination, symlinks=True, ignore=ignore)
    if p_test.script is not None and not os.path.exists(os.path.join(p_destination, PROJECT_FILE)):
        with open(os.path.join(p_destination, PROJECT_FILE), "w", encoding="utf-8") as project:
            project.write(GENERATED_PROJECT)


def fresh_environment(p_scratch):
    """The environment of a run: the caller's, with an empty home of its own."""
    env = dict(os.environ)
    home = os.path.join(p_scratch, "home")
    data = os.path.join(p_scratch, "data")
    os.mkdir(home)
    os.mkdir(data)
    env["HOME"] = home
    env["XDG_DATA_HOME"] = data
    # Without these the runtime falls back to folders under the fresh home.
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_CACHE_HOME", None)
    return env


class Outcome:
    """What one run produced."""

    def __init__(self):
        self.stdout = ""  # decoded standard output
        self.stderr = ""  # decoded standard error, colour codes removed
        self.exit_code = None  # the exit code; negative for a signal
        self.timed_out = False  # true when the time limit ended the run


def run_process(p_command, p_cwd, p_env, p_timeout):
    """Runs one command in its own process group, killed at the time limit."""
    outcome = Outcome()
    process = subprocess.Popen(
        p_command,
        cwd=p_cwd,
        env=p_env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        start_new_session=True,
    )
    try:
        out, err = process.communicate(timeout=p_timeout)
    except subprocess.TimeoutExpired:
        outcome.timed_out = True
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
    outcome.stdout = out.decode("utf-8", errors="replace")
    outcome.stderr = ANSI_ESCAPE.sub("", err.decode("utf-8", errors="replace"))
    outcome.exit_code = process.returncode
    return outcome


def stdout_lines(p_stdout):
    """Stdout as lines; a final newline does not start another line."""
    if not p_stdout:
        return []
    lines = p_stdout.split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines


def describe_exit(p_code):
    return "killed by signal %d" % -p_code if p_code < 0 else str(p_code)


def find_problems(p_expectation, p_outcome, p_timeout):
    """Every way the outcome misses the expectation, as report lines."""
    problems = []
    if p_outcome.timed_out:
        problems.append("timed out after %g s" % p_timeout)
    elif p_outcome.exit_code != p_expectation.exit_code:
        problems.append(
            "exit code: expected %d, got %s"
            % (p_expectation.exit_code, describe_exit(p_outcome.exit_code))
        )
    actual = stdout_lines(p_outcome.stdout)
    if actual != p_expectation.stdout_lines:
        problems.append("stdout differs:")
        diff = difflib.unified_diff(
            p_expectation.stdout_lines, actual, "expected stdout", "actual stdout", lineterm=""
        )
        problems.extend("  " + line for line in diff)
    for text in p_expectation.stderr_texts:
        if text not in p_outcome.stderr:
            problems.append("stderr lacks: %r" % text)
    if SANITIZER_REPORT.search(p_outcome.stderr):
        problems.append("stderr holds a sanitizer report")
    return problems


def run_test(p_oxbow, p_test, p_timeout):
    """Runs one test; returns its problems (empty when it passed)."""
    with open(p_test.expect_path, encoding="utf-8", errors="replace") as source:
        expectation = parse_expectation(source.read())
    if expectation.errors:
        return expectation.errors
    with tempfile.TemporaryDirectory(prefix="oxbow-test-") as scratch:
        copy = os.path.join(scratch, "project")
        copy_folder(p_test, copy)
        command = [p_oxbow, "--path", copy] + expectation.args
        if p_test.script is not None:
            command += ["-s", p_test.script]
        try:
            outcome = run_process(command, copy, fresh_environment(scratch), p_timeout)
        except OSError as error:
            return ["cannot run %s: %s" % (p_oxbow, error)]
    problems = find_problems(expectation, outcome, p_timeout)
    if problems and outcome.stderr:
        tail = outcome.stderr.rstrip("\n").split("\n")[-STDERR_TAIL_LINES:]
        problems.append("stderr (last %d lines at most):" % STDERR_TAIL_LINES)
        problems.extend("  " + line for line in tail)
    return problems


def main(p_argv):
    parser = argparse.ArgumentParser(description="Runs oxbow script and project tests.")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT, help="seconds per run")
    parser.add_argument("oxbow", help="the executable under test")
    parser.add_argument("paths", nargs="+", help="test folders, .ox files or project folders")
    options = parser.parse_args(p_argv)
    oxbow = os.path.abspath(options.oxbow)

    passed = failed = 0
    for path in options.paths:
        tests = collect_tests(path)
        if not tests:
            print("FAIL %s" % path)
            print("  no tests found")
            failed += 1
        for test in tests:
            problems = run_test(oxbow, test, options.timeout)
            print("%s %s" % ("FAIL" if problems else "PASS", test.name))
            for line in problems:
                print("  " + line)
            if problems:
                failed += 1
            else:
                passed += 1
            sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
