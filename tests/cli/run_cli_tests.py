#!/usr/bin/env python3
"""Runs the executable with command lines from a table and checks what it
prints and how it exits.

    run_cli_tests.py OXBOW

Each case runs in a fresh temporary folder (its working directory) that
holds the case's files, with a fresh HOME and XDG_DATA_HOME. A case checks
the whole standard output (exact text, or a regular expression), the texts
that standard error must contain (or that it must be empty), and the exit
code. A sanitizer report fails any case.
"""

import io
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from run_script_tests import ANSI_ESCAPE, SANITIZER_REPORT, Outcome, fresh_environment, run_process  # noqa: E402

TIMEOUT = 30.0
PROJECT = "[application]\n\nconfig/name=\"cli\"\n"
VERSION = r"\d+\.\d+\.[a-z]+\.[a-z_]+(\.[0-9a-f]{7})?"
HELP_BODY = """Copyright (c) the Oxbow contributors.
Free software; see the license that comes with it for the terms.

Usage: {binary} [options] [path to scene or 'project.oxbow' file]

General options:
  -h, --help                       Display this help message.
  --version                        Display the version string.
  -v, --verbose                    Use verbose stdout mode.
  --quiet                          Quiet mode, silences stdout messages. Errors are still displayed.

Run options:
  -q, --quit                       Quit after the first iteration.
  -l, --language <locale>          Use a specific locale (<locale> being a two-letter code).
  --path <directory>               Path to a project (<directory> must contain a 'project.oxbow' file).
  -u, --upwards                    Scan folders upwards for project.oxbow file.
  --main-pack <file>               Path to a pack (.pck) file to load.
  --render-thread <mode>           Render thread mode ('unsafe', 'safe', 'separate').
  --remote-fs <address>            Remote filesystem (<host/IP>[:<port>] address).
  --remote-fs-password <password>  Password for remote filesystem.
  --audio-driver <driver>          Audio driver ('Dummy').
  --video-driver <driver>          Video driver ('Dummy').

Display options:
  -f, --fullscreen                 Request fullscreen mode.
  -m, --maximized                  Request a maximized window.
  -w, --windowed                   Request windowed mode.
  -t, --always-on-top              Request an always-on-top window.
  --resolution <W>x<H>             Request window resolution.
  --position <X>,<Y>               Request window position.
  --low-dpi                        Force low-DPI mode (macOS and Windows only).
  --no-window                      Disable window creation (Windows only). Useful together with --script.

Debug options:
  -d, --debug                      Debug (local stdout debugger).
  -b, --breakpoints                Breakpoint list as source::line comma-separated pairs, no spaces (use %20 instead).
  --profiling                      Enable profiling in the script debugger.
  --remote-debug <address>         Remote debug (<host/IP>:<port> address).
  --frame-delay <ms>               Simulate high CPU load (delay each frame by <ms> milliseconds).
  --time-scale <scale>             Force time scale (higher values are faster, 1.0 is normal speed).
  --disable-render-loop            Disable render loop so rendering only occurs when called explicitly from script.
  --disable-crash-handler          Disable crash handler when supported by the platform code.
  --fixed-fps <fps>                Force a fixed number of frames per second. This setting disables real-time synchronization.
  --print-fps                      Print the frames per second to the stdout.

Standalone tools:
  -s, --script <script>            Run a script.
  --check-only                     Only parse for errors and quit (use with --script).
"""


class Case:
    """One command line and what it must produce."""

    def __init__(self, name, args, stdout=None, stdout_re=None, stderr=(), exit_code=0, files=None, cwd="", terminate_after=None,
                 env=None, absent=()):
        self.name = name  # shown in the report
        self.args = args  # arguments after the executable
        self.stdout = stdout  # the exact standard output, or None
        self.stdout_re = stdout_re  # a pattern the whole standard output matches, or None
        self.stderr = stderr  # texts standard error must contain; None: it must be empty
        self.exit_code = exit_code  # the expected exit code
        self.files = files or {}  # relative path -> text, written before the run
        self.cwd = cwd  # working directory, relative to the case folder
        self.terminate_after = terminate_after  # seconds after which SIGTERM is sent, or None
        self.env = env or {}  # extra environment variables
        self.absent = absent  # texts that appear in neither standard output nor standard error


def project(**extra):
    """A project folder's files: a named project plus any extra files."""
    files = {"project.oxbow": PROJECT}
    files.update(extra)
    return files


RUNNABLE = "[application]\n\nconfig/name=\"cli\"\nrun/main_scene=\"res://main.tscn\"\nrun/main_loop_type=\"MainLoop\"\n"


def binary_settings(p_settings):
    """A binary settings file holding p_settings (key -> string value)."""
    data = b"ECFG" + struct.pack("<I", len(p_settings))
    for key, value in p_settings.items():
        text = value.encode("utf-8")
        encoded = struct.pack("<II", 4, len(text)) + text + b"\0" * (-len(text) % 4)
        raw_key = key.encode("utf-8")
        data += struct.pack("<I", len(raw_key)) + raw_key + struct.pack("<I", len(encoded)) + encoded
    return data


def zip_archive(p_files, p_method=zipfile.ZIP_DEFLATED):
    """A ZIP archive holding p_files (entry name -> text)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", p_method) as archive:
        for name, text in p_files.items():
            archive.writestr(name, text)
    return out.getvalue()


# Encrypted compiled scripts: main.ox writes program.ox's token buffer
# encrypted with SCRIPT_KEY, then loads it with the key the environment gives.
SCRIPT_KEY = bytes(i * 7 + 3 for i in range(32)).hex()
KEY_VARIABLE = "OXBOW_SCRIPT_ENCRYPTION_KEY"
PROGRAM = "extends Reference\nfunc greet():\n\treturn \"hello from \" + get_script().resource_path\n"
WRITE_ENCRYPTED = ("extends SceneTree\nfunc _init():\n"
                   "\tvar key = PoolByteArray()\n\tfor i in 32:\n\t\tkey.append(i * 7 + 3)\n"
                   "\tvar f = File.new()\n\tf.open_encrypted(\"res://program.oxe\", File.WRITE, key)\n"
                   "\tf.store_buffer(load(\"res://program.ox\").get_as_byte_code())\n\tf.close()\n")
ENCRYPTED_SCRIPT = project(**{
    "program.ox": PROGRAM,
    "main.ox": WRITE_ENCRYPTED +
               "\tvar script = load(\"res://program.oxe\")\n"
               "\tprint(script.new().greet() if script else \"not loaded\")\n\tquit()\n",
})
# A global autoload whose script is the encrypted file names a class for
# another script (the file is only written after start-up, so the autoload
# itself fails to load then).
ENCRYPTED_AUTOLOAD = {
    "project.oxbow": PROJECT + "\n[autoload]\n\nProgram=\"*res://program.oxe\"\n",
    "program.ox": PROGRAM,
    "child.ox": "extends Program\nfunc twice():\n\treturn greet() + \" and \" + greet()\n",
    "main.ox": WRITE_ENCRYPTED +
               "\tvar child = load(\"res://child.ox\")\n"
               "\tprint(child.new().twice() if child.can_instance() else \"not typed\")\n\tquit()\n",
}
NOT_LOADED = ["Condition ' err ' is true. returned: err", "Condition ' err != OK ' is true. returned: RES()"]

NO_PROJECT_OUT = "Error: Could not load game data at path '{}'. Is the .pck file missing?\n"
NO_MAIN_SCENE = "Error: Can't run project: no main scene defined.\n"
SCRIPT_NOT_LOADED = "Condition ' script_res.is_null() ' is true. returned: false"

MISSING = [
    ("--resolution", "Missing resolution argument, aborting."),
    ("--position", "Missing position argument, aborting."),
    ("--video-driver", "Missing video driver argument, aborting."),
    ("-l", "Missing language argument, aborting."),
    ("--language", "Missing language argument, aborting."),
    ("--remote-fs", "Missing remote filesystem address, aborting."),
    ("--remote-fs-password", "Missing remote filesystem password, aborting."),
    ("--render-thread", "Missing render thread mode argument, aborting."),
    ("--audio-driver", "Missing audio driver argument, aborting."),
    ("--path", "Missing relative or absolute path, aborting."),
    ("-b", "Missing list of breakpoints, aborting."),
    ("--breakpoints", "Missing list of breakpoints, aborting."),
    ("--frame-delay", "Missing frame delay argument, aborting."),
    ("--time-scale", "Missing time scale argument, aborting."),
    ("--main-pack", "Missing path to main pack file, aborting."),
    ("--remote-debug", "Missing remote debug host address, aborting."),
    ("--allow_focus_steal_pid", "Missing editor PID argument, aborting."),
    ("--fixed-fps", "Missing fixed-fps argument, aborting."),
]

BAD_VALUES = [
    ("--resolution", "1280", "Invalid resolution '1280', it should be e.g. '1280x720'."),
    ("--resolution", "0x720", "Invalid resolution '0x720', width and height must be above 0."),
    ("--resolution", "1280x0", "Invalid resolution '1280x0', width and height must be above 0."),
    ("--position", "80", "Invalid position '80', it should be e.g. '80,128'."),
    ("--remote-debug", "localhost", "Invalid debug host address, it should be of the form <host/IP>:<port>."),
    ("--fixed-fps", "0", "Invalid fixed-fps '0', it should be a whole number above 0."),
    ("--fixed-fps", "-30", "Invalid fixed-fps '-30', it should be a whole number above 0."),
    ("--fixed-fps", "abc", "Invalid fixed-fps 'abc', it should be a whole number above 0."),
    ("--fixed-fps", "2.5", "Invalid fixed-fps '2.5', it should be a whole number above 0."),
    ("--fixed-fps", "99999999999", "Invalid fixed-fps '99999999999', it should be a whole number above 0."),
    ("--time-scale", "-1", "Invalid time scale '-1', it should be a number, 0 or more."),
    ("--time-scale", "fast", "Invalid time scale 'fast', it should be a number, 0 or more."),
    ("--frame-delay", "-5", "Invalid frame delay '-5', it should be a whole number of milliseconds, 0 or more."),
    ("--frame-delay", "1s", "Invalid frame delay '1s', it should be a whole number of milliseconds, 0 or more."),
]


RUNTIME_FAILURES = """extends SceneTree
func _init():
	var z = 0
	var a = [1]
	var d = {}
	var r = [1 / z, 5 % z, a - z, "a" + z, a[9], d.x, a.nope(), z.nope, Vector2(z, a, d), -d, z.new()]
	a[7] = 1
	d.y.z = 2
	z.w = 1
	for i in z.nope:
		print("never")
	print("went on ", r, " ", a, " ", d)
	quit()
"""

# Scripts that do not load, each checked with --check-only: the body after an
# "extends MainLoop" line, the line the report names, and the whole message.
# Lexical errors come first, then syntax, folding, typing and compiling.
BAD_SOURCES = [
    ("func f():\n\tvar s = 'abc\n", 3, "Parse Error: Unexpected EOL at String."),
    ("func f():\n\tvar s = \"abc", 3, "Parse Error: Unterminated String"),
    ("func f():\n\tvar s = \"\\q\"\n", 3, "Parse Error: Invalid escape sequence"),
    ("func f():\n\tvar n = 1.2.3\n", 3, "Parse Error: Invalid numeric constant at '.'"),
    ("func f():\n\tvar n = 0x\n", 3, "Parse Error: Invalid numeric constant: 0x"),
    ("func f():\n\tvar e = 1 ` 2\n", 3, "Parse Error: Unknown character"),
    ("func f():\n\tvar e = @x\n", 3, "Parse Error: Unexpected '@'"),
    ("func f():\n\tvar e = 1 \\ 2\n", 3, "Parse Error: Expected newline after '\\'."),
    ("func f():\n\tvar s = \"\"\"a\nb\nc\"\"\" + 1 +\n", 6, "Parse Error: Unexpected end of expression..."),
    ("func f():\n\tvar x = y = 1\n", 3, "Parse Error: Unexpected assign."),
    ("func f(a = 1, b):\n\tpass\n", 2, "Parse Error: Default parameter expected."),
    ("var a\n  var b\n", 3, "Parse Error: Unexpected indent."),
    ("func f():\n\t\tpass\n\tpass\n", 4, "Parse Error: Unindent does not match any outer indentation level."),
    ("func f()\n\tpass\n", 2, "Parse Error: ':' expected at end of line."),
    ("func f():\npass\n", 3, "Parse Error: Indented block expected."),
    ("func f():\n\tif true:\n\tpass\n", 4, "Parse Error: Expected indented block after 'if'"),
    ("func f():\n\tprint(1) print(2)\n", 3, "Parse Error: Expected end of statement after expression."),
    ("func f():\n\treturn 1 1\n", 3, "Parse Error: Expected end of statement after return expression."),
    ("func f():\n\tassert(true) 1\n", 3, "Parse Error: Expected end of statement after assert."),
    ("func f():\n\tfor in x:\n\t\tpass\n", 3, "Parse Error: identifier expected after 'for'"),
    ("func f():\n\tfor i x:\n\t\tpass\n", 3, "Parse Error: 'in' expected after identifier"),
    ("func f():\n\tvar a = [1, 2\n", 4, "Parse Error: Unterminated array"),
    ("func f():\n\tvar a = [1 2]\n", 3, "Parse Error: ',' or ']' expected"),
    ("func f():\n\tvar a = {\"a\" 1}\n", 3, "Parse Error: ':' expected"),
    ("func f():\n\tvar a = {\"a\": 1 \"b\": 2}\n", 3, "Parse Error: ',' or '}' expected"),
    ("func f():\n\tvar a = 1 if true\n", 4, "Parse Error: Expected else after ternary if."),
    ("func f():\n\tvar a = 1 * * 2\n", 3, "Parse Error: Unexpected two consecutive operators."),
    ("func f():\n\tnot not true\n", 3, "Parse Error: Misplaced 'not'."),
    ("func f():\n\tvar a = 1 as\n", 4, "Parse Error: Expected type after 'as'."),
    ("func f():\n\treturn .g\n", 3, "Parse Error: Expected '(' for parent function call."),
    ("func f():\n\tyield(self)\n", 3, "Parse Error: Expected ',' after first argument of 'yield'"),
    ("var x = yield()\n", 2, "Parse Error: yield() can only be used inside function blocks."),
    ("static func f():\n\treturn self\n", 3, "Parse Error: 'self'' not allowed in static function or constant expression"),
    ("func f():\n\tpass\n+\n", 4, "Parse Error: Unexpected token: '+':"),
    ("5\n", 2, "Parse Error: Unexpected constant of type: int"),
    ("extends Node\n", 2, "Parse Error: 'extends' already used for this class."),
    ("static var v\n", 2, "Parse Error: Expected 'func'."),
    ("signal\n", 3, "Parse Error: Expected identifier after 'signal'."),
    ("const C\n", 3, "Parse Error: Constant expects assignment."),
    ("enum {A, B = \"x\"}\n", 2, "Parse Error: Expected an int value for enum"),
    ("var v = 1\nvar v = 2\n", 3, "Parse Error: Variable 'v' already exists in this class (at line: 2)."),
    ("func f():\n\tpass\nfunc f():\n\tpass\n", 4, "Parse Error: Function 'f' already exists in this class (at line: 2)."),
    ("func f(x):\n\tvar x = 1\n", 3, "Parse Error: Variable 'x' already defined in the scope (at line: 2)."),
    ("class A:\n\tvar a\nclass A:\n\tvar b\n", 4, "Parse Error: Another class named 'A' already exists in this scope (at line 2)."),
    ("class Node:\n\tvar a\n", 2, "Parse Error: Class 'Node' shadows a native class."),
    ("func f(x):\n\tmatch x:\n\t\t[1, .., 2]:\n\t\t\tpass\n", 4, "Parse Error: '..' pattern only allowed at the end of an array pattern"),
    ("func f(x):\n\tmatch x:\n\t\t1, var y:\n\t\t\tpass\n", 4, "Parse Error: Cannot use bindings with multipattern."),
    ("func f(x):\n\tmatch x:\n\t\t1 + x:\n\t\t\tpass\n", 4, "Parse Error: Invalid operator in pattern. Only index (`A.B`) is allowed"),
    ("func f(x):\n\tmatch x:\n\t\t{x: 1}:\n\t\t\tpass\n", 4, "Parse Error: Not a constant expression as key"),
    ("func f(x):\n\tmatch x:\n\t\t1:\n\t\tpass\n", 5, "Parse Error: Expected block in pattern branch"),
    ("func f(x):\n\tmatch x\n", 4, "Parse Error: Expected indented pattern matching block after 'match'"),
    ("func f(x):\n\tmatch x:\n\t\t{1: 2, .., 3: 4}:\n\t\t\tpass\n", 4,
     "Parse Error: '..' pattern only allowed at the end of a dictionary pattern"),
    ("func f(x):\n\tmatch x:\n\t\tvar:\n\t\t\tpass\n", 4, "Parse Error: Expected identifier for binding variable name."),
    ("func f(x):\n\tvar y = 1\n\tmatch x:\n\t\tvar y:\n\t\t\tpass\n", 5,
     "Parse Error: Binding name of 'y' is already declared in this scope."),
    ("func f():\n\tvar x: int = 1\n\tmatch x:\n\t\t[1]:\n\t\t\tpass\n", 5,
     "Parse Error: Cannot match an array pattern with a non-array expression."),
    ("var d = {\"a\": 1, \"a\": 2}\n", 2, "Parse Error: Duplicate key found in Dictionary literal"),
    ("var x = \"a\" + 1\n", 2, "Parse Error: Invalid operands for operator"),
    ("func f():\n\tvar x = 1 / 0\n", 3, "Parse Error: Invalid operands for operator"),
    ("func f():\n\tvar x = 1 % 0\n", 3, "Parse Error: Invalid operands for operator"),
    ("func f():\n\tvar x = -\"a\"\n", 3, "Parse Error: Invalid operand for unary operator"),
    ("func f():\n\tvar x = len(5)\n", 3, "Parse Error: Invalid argument (#1) for 'len' intrinsic function."),
    ("func f():\n\tvar x = Vector2(1, 2, 3, 4)\n", 3, "Parse Error: Invalid arguments for 'Vector2' constructor."),
    ("func f():\n\tvar x = Vector2.NOPE\n", 3, "Parse Error: Static constant  'NOPE' not present in built-in type Vector2."),
    ("func f():\n\tvar o = Object.new()\n", 3, "Parse Error: Static constant  'new' not present in built-in type Object."),
    ("const A = [1]\nvar b = A[5]\n", 3, "Parse Error: invalid index in constant expression"),
    ("const C = 1\nfunc f():\n\tC = 2\n", 4, "Parse Error: Can't assign to constant"),
    ("func f():\n\tself = 2\n", 3, "Parse Error: Can't assign to an expression"),
    ("func f():\n\tprint(nowhere)\n", 3, "Parse Error: Identifier 'nowhere' is not declared in the current scope."),
    ("func g():\n\tpass\nfunc f():\n\tvar z := g()\n", 5, "Parse Error: Assigned value does not have a set type, variable type cannot be inferred."),
    ("func f() -> int:\n\tif true:\n\t\treturn 1\n", 2, "Parse Error: Non-void function must return a value in all possible paths."),
    ("func f() -> void:\n\treturn 1\n", 3, "Parse Error: Void function cannot return a value."),
    ("func f():\n\tvar v: int = 1\n\tv += \"a\"\n", 4, "Parse Error: Invalid operand types ('int' and 'String') to assignment operator '+'."),
    ("var v setget nope\n", 2, "Parse Error: Setter function is not defined."),
    ("func f():\n\tbreak\n", 3, "Compile Error: 'break'' not within loop"),
    ("func f():\n\tcontinue\n", 3, "Compile Error: 'continue' not within loop"),
    ("signal s\nsignal s\n", 3, "Compile Error: Signal 's' redefined (in current or parent class)"),
]


def cases():
    """The whole table."""
    table = []
    for flag in ["--help", "-h", "/?"]:
        table.append(Case("help " + flag, [flag], stdout="HELP", stderr=None, exit_code=255))
    table.append(Case("version", ["--version"], stdout_re=VERSION + r"\n", stderr=None, exit_code=255))
    # A value option takes the next token whatever it is, so a value is
    # only missing when the option is the last token.
    for flag, message in MISSING:
        table.append(Case("missing " + flag, [flag], stdout=message + "\n", stderr=None, exit_code=255))
    for flag, value, message in BAD_VALUES:
        table.append(Case("bad %s %s" % (flag, value), [flag, value], stdout=message + "\n", stderr=None, exit_code=255))
    for body, line, message in BAD_SOURCES:
        table.append(Case("refused: " + message, ["-s", "main.ox", "--check-only"], stdout="", exit_code=1,
                          files=project(**{"main.ox": "extends MainLoop\n" + body}),
                          stderr=["OXScript::reload: %s\n   At: res://main.ox:%d.\n" % (message, line)]))
    table += [
        Case("help wins over a later bad value", ["--help", "--fixed-fps", "0"], stdout="HELP", stderr=None, exit_code=255),
        Case("a value is taken whatever it looks like", ["--path", "--help"],
             stdout=NO_PROJECT_OUT.format("--help"), exit_code=255,
             stderr=["ERROR: " + NO_PROJECT_OUT.format("--help").strip()]),
        Case("no project here", [], stdout=NO_PROJECT_OUT.format("."), exit_code=255,
             stderr=["ERROR: " + NO_PROJECT_OUT.format(".").strip()]),
        Case("no project at the path", ["--path", "missing/dir"], stdout=NO_PROJECT_OUT.format("missing/dir"), exit_code=255,
             stderr=["ERROR: " + NO_PROJECT_OUT.format("missing/dir").strip()]),
        # The path is printed as data: format directives in it stay as they are.
        Case("a path is no format", ["--path", "x/%s%n%d"], stdout=NO_PROJECT_OUT.format("x/%s%n%d"), exit_code=255,
             stderr=["ERROR: " + NO_PROJECT_OUT.format("x/%s%n%d").strip()]),
        Case("%20 in arguments is a space", ["--path", "some%20dir"], stdout=NO_PROJECT_OUT.format("some dir"), exit_code=255,
             stderr=["Could not load game data"]),
        Case("an unreachable remote file system", ["--remote-fs", "127.0.0.1:1"], files=project(), stdout="",
             stderr=["Could not connect to remotefs: 127.0.0.1:1."], exit_code=255),
        Case("a main pack that cannot be mounted", ["--main-pack", "missing.pck"], files=project(),
             stdout=NO_PROJECT_OUT.format("."), exit_code=255,
             stderr=["Condition ' !ok ' is true. returned: ERR_CANT_OPEN"]),
        Case("no main scene", [], files=project(), stdout=NO_MAIN_SCENE, stderr=None, exit_code=255),
        Case("no main scene at --path", ["--path", "game"], files={"game/project.oxbow": PROJECT},
             stdout=NO_MAIN_SCENE, stderr=None, exit_code=255),
        Case("a project file names its folder", ["game/project.oxbow"], files={"game/project.oxbow": PROJECT},
             stdout=NO_MAIN_SCENE, stderr=None, exit_code=255),
        Case("-u finds the project above", ["-u"], files={"project.oxbow": PROJECT, "a/b/c/.keep": ""}, cwd="a/b/c",
             stdout=NO_MAIN_SCENE, stderr=None, exit_code=255),
        Case("without -u a subfolder is no project", [], files={"project.oxbow": PROJECT, "a/b/c/.keep": ""}, cwd="a/b/c",
             stdout=NO_PROJECT_OUT.format("."), stderr=["Could not load game data"], exit_code=255),
        Case("--upwards from --path", ["--upwards", "--path", "a/b"], files={"project.oxbow": PROJECT, "a/b/.keep": ""},
             stdout=NO_MAIN_SCENE, stderr=None, exit_code=255),
        # Everything after "--" belongs to the script: it is no option, and
        # it does not count as an argument that would make a main scene unneeded.
        Case("-- ends the options", ["--", "--help", "--version"], files=project(), stdout=NO_MAIN_SCENE, stderr=None,
             exit_code=255),
        Case("a script main loop ends when _idle says so", ["-s", "main.ox"],
             files=project(**{"main.ox": "extends MainLoop\nfunc _idle(_d):\n\tprint(\"idle\")\n\treturn true\n"}),
             stdout="idle\n"),
        Case("a script that is not a main loop exits 1", ["-s", "main.ox"], files=project(**{"main.ox": "extends Node\n"}),
             stdout="", stderr=["Condition ' !script_loop ' is true. returned: false"], exit_code=1),
        Case("a script that does not parse exits 1", ["-s", "main.ox"], files=project(**{"main.ox": "extends MainLoop\nvar\n"}),
             stdout="", stderr=["Parse Error: "], exit_code=1),
        Case("a missing script exits 1", ["--script", "nowhere.ox", "--", "x"], files=project(),
             stdout="", stderr=[SCRIPT_NOT_LOADED], exit_code=1),
        Case("check-only of a script that parses exits 0 at once", ["-s", "main.ox", "--check-only"],
             files=project(**{"main.ox": "extends MainLoop\n"}), stdout="", exit_code=0),
        Case("check-only of a script that does not parse exits 1", ["-s", "main.ox", "--check-only"],
             files=project(**{"main.ox": "extends MainLoop\nfunc f(:\n"}), stdout="",
             stderr=["Parse Error: Expected identifier for argument.", "res://main.ox:2"], exit_code=1),
        Case("check-only of a missing script exits 1", ["-s", "nowhere.ox", "--check-only"],
             files=project(), stdout="", stderr=[SCRIPT_NOT_LOADED], exit_code=1),
        Case("check-only only parses, so a script that is no main loop exits 0", ["-s", "main.ox", "--check-only"],
             files=project(**{"main.ox": "extends Node\nfunc _init():\n\tprint(\"ran\")\n"}), stdout="", stderr=None),
        # Failed operators, gets, sets, calls and constructions report nothing
        # and the function goes on with nil results.
        Case("runtime failures print nothing and the script goes on", ["-s", "main.ox"], stderr=None,
             files=project(**{"main.ox": RUNTIME_FAILURES}),
             stdout="went on [Null, Null, Null, Null, Null, Null, Null, Null, Null, Null, Null] [1] {y:Null}\n"),
        Case("a scene that cannot run exits 1", ["scene.tscn"], files=project(), stdout="", exit_code=1,
             stderr=["Condition ' !scene ' is true. returned: false"]),
        # No scene to load: the default main loop, a scene tree with only its
        # root, runs one frame and ends well (an unknown option stands in for
        # a game's own argument, which lets a project without a main scene start).
        Case("the default scene tree runs one frame with --quit", ["--quit", "--game-flag"], files=project(), stdout=""),
        # Projects whose main loop is the plain MainLoop: it runs until told to stop.
        Case("--quit runs one frame and ends well", ["--quit"], files={"project.oxbow": RUNNABLE}, stdout="", stderr=None),
        Case("an unknown main loop type exits 1", [], exit_code=1, stdout="",
             files={"project.oxbow": PROJECT + "run/main_scene=\"res://main.tscn\"\nrun/main_loop_type=\"Nope\"\n"},
             stderr=["ERROR: Error: MainLoop type doesn't exist: Nope"]),
        Case("a main loop type that is no main loop exits 1", [], exit_code=1, stdout="",
             files={"project.oxbow": PROJECT + "run/main_scene=\"res://main.tscn\"\nrun/main_loop_type=\"Reference\"\n"},
             stderr=["Method/Function Failed, returning: false"]),
        Case("a physics rate of 0 is refused", ["--quit"], exit_code=255, stderr=None,
             files={"project.oxbow": RUNNABLE + "\n[physics]\n\ncommon/physics_fps=0\n"},
             stdout="Invalid physics rate 0 in 'physics/common/physics_fps', it should be above 0.\n"),
        Case("a negative physics rate is refused", ["--quit"], exit_code=255, stderr=None,
             files={"project.oxbow": RUNNABLE + "\n[physics]\n\ncommon/physics_fps=-60\n"},
             stdout="Invalid physics rate -60 in 'physics/common/physics_fps', it should be above 0.\n"),
        Case("a negative frame sleep sleeps nothing", ["--quit"], stdout="", stderr=None,
             files={"project.oxbow": RUNNABLE + "run/low_processor_mode_sleep_usec=-5\n"}),
        Case("a newer settings format is refused", [], exit_code=255, stdout=NO_PROJECT_OUT.format("."),
             files={"project.oxbow": "config_version=5\n\n" + RUNNABLE},
             stderr=["Condition ' config_version > CONFIG_VERSION ' is true. returned: ERR_FILE_CANT_OPEN",
                     "ERROR: " + NO_PROJECT_OUT.format(".").strip()]),
        Case("a feature variant for another platform is ignored", [], exit_code=255, stdout=NO_MAIN_SCENE, stderr=None,
             files={"project.oxbow": PROJECT + "run/main_scene.Unknown=\"res://main.tscn\"\n"}),
        Case("a feature variant for this platform applies", ["--quit"], stdout="", stderr=None,
             files={"project.oxbow": PROJECT + "run/main_scene=\"\"\nrun/main_scene.Server=\"res://main.tscn\"\n"
                    "run/main_loop_type=\"MainLoop\"\n"}),
        Case("override.cfg supplies the main scene", ["--quit"], stdout="", stderr=None,
             files=project(**{"override.cfg": "[application]\n\nrun/main_scene=\"res://main.tscn\"\n"
                              "run/main_loop_type=\"MainLoop\"\n"})),
        Case("the binary settings file", ["--quit"], stdout="", stderr=None,
             files={"project.binary": binary_settings({"application/run/main_scene": "res://main.tscn",
                                                       "application/run/main_loop_type": "MainLoop"})}),
        Case("an unknown audio driver falls back to the first", ["--audio-driver", "Loud", "--quit"],
             files={"project.oxbow": RUNNABLE}, stdout="", stderr=["ERROR: Invalid Audio Driver: Loud"]),
        Case("unknown video drivers and render modes are ignored", ["--video-driver", "Fast", "--render-thread", "odd", "--quit"],
             files={"project.oxbow": RUNNABLE}, stdout="", stderr=None),
        # A game that never ends by itself: SIGTERM ends it cleanly, after
        # it printed the frame rate once a second.
        Case("SIGTERM ends a running game with code 0", ["--print-fps"], files={"project.oxbow": RUNNABLE},
             stdout_re=r"(Game FPS: \d+\n)+", stderr=None, terminate_after=3.0),
        Case("SIGTERM ends a script main loop through _finalize with code 0", ["-s", "main.ox"],
             files=project(**{"main.ox": "extends SceneTree\nfunc _finalize():\n\tprint(\"finalized\")\n"}),
             stdout="finalized\n", stderr=None, terminate_after=2.0),
        Case("the binary settings file without a main scene", [], exit_code=255, stdout=NO_MAIN_SCENE, stderr=None,
             files={"project.binary": binary_settings({"application/config/name": "cli"})}),
        # ZIP main packs: the project's settings come from inside the archive.
        Case("a project from a ZIP main pack", ["--main-pack", "game.zip", "--quit"], stdout="", stderr=None,
             files={"game.zip": zip_archive({"project.oxbow": RUNNABLE, "data/x.txt": "x"})}),
        Case("a stored project in a .PCZ main pack", ["--main-pack", "game.PCZ", "--quit"], stdout="", stderr=None,
             files={"game.PCZ": zip_archive({"project.oxbow": RUNNABLE}, zipfile.ZIP_STORED)}),
        Case("a setting read from a ZIP main pack", ["--main-pack", "game.zip", "--quit"], exit_code=255, stderr=None,
             files={"game.zip": zip_archive({"project.oxbow": RUNNABLE + "\n[physics]\n\ncommon/physics_fps=0\n"})},
             stdout="Invalid physics rate 0 in 'physics/common/physics_fps', it should be above 0.\n"),
        Case("a truncated ZIP main pack", ["--main-pack", "game.zip"], exit_code=255, stdout=NO_PROJECT_OUT.format("."),
             files={"game.zip": zip_archive({"project.oxbow": RUNNABLE})[:-30]},
             stderr=["Condition ' !ok ' is true. returned: ERR_CANT_OPEN"]),
        Case("a ZIP entry outside the project is skipped", ["--main-pack", "game.zip", "--quit"], stdout="",
             files={"game.zip": zip_archive({"../project.oxbow": RUNNABLE, "project.oxbow": RUNNABLE})},
             stderr=["Condition ' !is_safe_entry_name(raw, name) ' is true. Continuing..:"]),
        Case("an encrypted script opens with the configured key", ["-s", "main.ox"], files=ENCRYPTED_SCRIPT,
             env={KEY_VARIABLE: SCRIPT_KEY}, stdout="hello from res://program.oxe\n", stderr=None, absent=[SCRIPT_KEY]),
        Case("an encrypted autoload script is a class for other scripts", ["-s", "main.ox"], files=ENCRYPTED_AUTOLOAD,
             env={KEY_VARIABLE: SCRIPT_KEY}, stdout="hello from res://child.ox and hello from res://child.ox\n",
             stderr=["Condition ' res.is_null() ' is true. Continuing..:"], absent=["Unknown class"]),
        Case("an encrypted script does not open with another key", ["-s", "main.ox"], files=ENCRYPTED_SCRIPT,
             env={KEY_VARIABLE: SCRIPT_KEY[2:] + SCRIPT_KEY[:2]}, stdout="not loaded\n", absent=[SCRIPT_KEY[2:]],
             stderr=["Condition ' String::md5(md5.digest) != String::md5(md5d) ' is true. returned: ERR_FILE_CORRUPT"] + NOT_LOADED),
        Case("an encrypted script does not open without a key", ["-s", "main.ox"], files=ENCRYPTED_SCRIPT,
             stdout="not loaded\n", stderr=["Condition ' p_key.size() != 32 ' is true. returned: ERR_INVALID_PARAMETER"] + NOT_LOADED),
        Case("a malformed key is refused without being shown", ["-s", "main.ox"], files=ENCRYPTED_SCRIPT,
             env={KEY_VARIABLE: SCRIPT_KEY[:62] + "zz"}, stdout="not loaded\n", absent=[SCRIPT_KEY[:62]],
             stderr=["The script encryption key in OXBOW_SCRIPT_ENCRYPTION_KEY must be 64 hexadecimal digits.",
                     "Condition ' p_key.size() != 32 ' is true. returned: ERR_INVALID_PARAMETER"] + NOT_LOADED),
    ]
    return table


def check(p_case, p_outcome, p_help):
    """The reasons the case failed; empty when it passed."""
    problems = []
    if p_outcome.timed_out:
        problems.append("timed out")
    if SANITIZER_REPORT.search(p_outcome.stderr):
        problems.append("sanitizer report")
    if p_outcome.exit_code != p_case.exit_code:
        problems.append("exit code %s, expected %s" % (p_outcome.exit_code, p_case.exit_code))
    expected = p_help if p_case.stdout == "HELP" else p_case.stdout
    if expected is not None and p_outcome.stdout != expected:
        problems.append("stdout:\n%s\nexpected:\n%s" % (p_outcome.stdout, expected))
    if p_case.stdout_re is not None and not re.fullmatch(p_case.stdout_re, p_outcome.stdout):
        problems.append("stdout %r does not match %r" % (p_outcome.stdout, p_case.stdout_re))
    for text in p_case.absent:
        if text in p_outcome.stdout or text in p_outcome.stderr:
            problems.append("the output shows %r" % text)
    if p_case.stderr is None:
        if p_outcome.stderr:
            problems.append("stderr should be empty:\n" + p_outcome.stderr)
    else:
        for text in p_case.stderr:
            if text not in p_outcome.stderr:
                problems.append("stderr lacks %r:\n%s" % (text, p_outcome.stderr))
    return problems


def run_case(p_oxbow, p_case):
    with tempfile.TemporaryDirectory(prefix="oxbow-cli-") as scratch:
        root = os.path.join(scratch, "case")
        os.mkdir(root)
        for path, text in p_case.files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
        env = fresh_environment(scratch)
        env.update(p_case.env)
        command = [p_oxbow] + p_case.args
        cwd = os.path.join(root, p_case.cwd)
        if p_case.terminate_after is None:
            return run_process(command, cwd, env, TIMEOUT)
        return run_and_terminate(command, cwd, env, p_case.terminate_after)


def run_and_terminate(p_command, p_cwd, p_env, p_delay):
    """Runs a command that does not end by itself and sends it SIGTERM after p_delay seconds."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(p_command, cwd=p_cwd, env=p_env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        time.sleep(p_delay)
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=TIMEOUT)
            timed_out = False
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            timed_out = True
        out.seek(0)
        err.seek(0)
        outcome = Outcome()
        outcome.stdout = out.read().decode("utf-8", errors="replace")
        outcome.stderr = ANSI_ESCAPE.sub("", err.read().decode("utf-8", errors="replace"))
        outcome.exit_code = process.returncode
        outcome.timed_out = timed_out
    return outcome


def main(p_argv):
    if len(p_argv) != 2:
        print("usage: run_cli_tests.py OXBOW", file=sys.stderr)
        return 2
    oxbow = os.path.abspath(p_argv[1])
    failed = 0
    table = cases()
    for case in table:
        outcome = run_case(oxbow, case)
        banner = outcome.stdout.split("\n", 1)[0]
        help_text = None
        if re.fullmatch(r"Oxbow Engine v" + VERSION + r" - \S+", banner):
            help_text = banner + "\n" + HELP_BODY.format(binary=oxbow)
        problems = check(case, outcome, help_text)
        print(("FAIL " if problems else "PASS ") + case.name)
        for problem in problems:
            print("  " + problem.replace("\n", "\n  "))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(table) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
