#!/usr/bin/env python3
"""Ships projects the way users do and runs them: oxbow-mkpack writes
standalone packs and packs appended to copies of the executable, and the
executable finds and runs them.

    run_pack_tests.py OXBOW MKPACK

Each case runs in a fresh temporary folder: it writes the case's files,
runs its preparation steps (each must succeed), then one command, and
checks the exit code, standard output and standard error. Which pack a run
loaded shows in the main loop type its project names: an unknown type is
reported by name.
"""

import os
import re
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from run_script_tests import SANITIZER_REPORT, fresh_environment, run_process  # noqa: E402

TIMEOUT = 60.0
MAGIC = b"OXPC"


def settings(p_main_loop):
    return ("[application]\n\nconfig/name=\"packed\"\nrun/main_scene=\"res://main.tscn\"\n"
            "run/main_loop_type=\"%s\"\n" % p_main_loop)


def marked(p_mark):
    """A project whose run fails naming p_mark."""
    return settings("Mark" + p_mark)


def unknown_type(p_mark):
    return "MainLoop type doesn't exist: Mark" + p_mark


RUNS = settings("MainLoop")  # a project that runs one frame with --quit
OVERRIDE = "[application]\n\nrun/main_loop_type=\"MarkOverride\"\n"


class Case:
    """Files, preparation steps, one command and what it must produce."""

    def __init__(self, name, files, steps, run, cwd="", exit_code=0, stdout=None, stderr=None, absent=(), check=None):
        self.name = name  # shown in the report
        self.files = files  # relative path -> text or bytes
        self.steps = steps  # commands that prepare the case (see expand)
        self.run = run  # the command checked
        self.cwd = cwd  # its working directory, relative to the case folder
        self.exit_code = exit_code  # the expected exit code
        self.stdout = stdout  # exact stdout, a compiled pattern it must match, or None (not checked)
        self.stderr = stderr  # texts stderr must contain; None: it must be empty
        self.absent = absent  # paths that must not exist afterwards
        self.check = check  # callable(case folder) -> problems, or None


def project(p_folder, p_settings, **p_extra):
    files = {p_folder + "/project.oxbow": p_settings}
    for path, text in p_extra.items():
        files[p_folder + "/" + path] = text
    return files


# --- Packs beside the executable ---

# Where each candidate lives, relative to the case folder: the executable
# is bin/server.x86_64 and runs from the folder run/.
CANDIDATES = [
    ("itself", None),
    ("ExeDirBase", "bin/server.pck"),
    ("ExeDirFile", "bin/server.x86_64.pck"),
    ("CwdBase", "run/server.pck"),
    ("CwdFile", "run/server.x86_64.pck"),
]


def order_case(p_first):
    """The candidates from p_first on are present; the first of them wins."""
    present = CANDIDATES[p_first:]
    files = {}
    steps = []
    for mark, path in present:
        files.update(project("p" + mark, marked(mark)))
        if path:
            steps.append(["{mkpack}", "p" + mark, path])
    if present[0][1] is None:
        steps.append(["{mkpack}", "--embed", "{oxbow}", "p" + present[0][0], "bin/server.x86_64"])
    else:
        steps.append(["copy", "{oxbow}", "bin/server.x86_64"])
    winner = present[0][0]
    return Case("beside the executable: %s wins" % winner, files, steps, ["{root}/bin/server.x86_64"], cwd="run",
                exit_code=1, stdout="", stderr=[unknown_type(winner)])


# --- Alignment ---

ALIGN_FILES = {"a.bin": b"\x01" * 7, "sub/b.txt": "thirty-three bytes of plain text\n"}


def pack_index(p_data):
    """(index end, [(path, offset, size)]) of a standalone or appended pack."""
    start = 0
    if p_data[:4] != MAGIC:
        assert p_data[-4:] == MAGIC, "no trailing magic"
        start = len(p_data) - 12 - struct.unpack_from("<Q", p_data, len(p_data) - 12)[0]
        assert p_data[start:start + 4] == MAGIC, "no magic where the trailer says the pack starts"
    count = struct.unpack_from("<I", p_data, start + 84)[0]
    at = start + 88
    entries = []
    for _ in range(count):
        length = struct.unpack_from("<I", p_data, at)[0]
        path = p_data[at + 4:at + 4 + length].decode("utf-8")
        offset, size = struct.unpack_from("<QQ", p_data, at + 4 + length)
        entries.append((path, offset, size))
        at += 4 + length + 32
    return at, entries


def alignment_check(p_alignment, p_out):
    """Every file's bytes at its offset; with alignment 0 back to back after
    the index, else each at a multiple of the alignment in the whole file."""

    def check(p_root):
        with open(os.path.join(p_root, p_out), "rb") as f:
            data = f.read()
        index_end, entries = pack_index(data)
        problems = []
        expected_at = index_end
        for path, offset, size in entries:
            with open(os.path.join(p_root, "proj", path[len("res://"):]), "rb") as f:
                content = f.read()
            if data[offset:offset + size] != content:
                problems.append("%s: bytes at offset %d differ from the file" % (path, offset))
            if p_alignment == 0 and offset != expected_at:
                problems.append("%s at %d, expected right after the previous data at %d" % (path, offset, expected_at))
            if p_alignment and offset % p_alignment:
                problems.append("%s at %d, not a multiple of %d" % (path, offset, p_alignment))
            expected_at = offset + size
        return problems

    return check


def alignment_cases():
    table = []
    for alignment in (0, 16):
        for embed in (False, True):
            out = "server" if embed else "game.pck"
            step = ["{mkpack}", "--align", str(alignment)] + (["--embed", "{oxbow}"] if embed else []) + ["proj", out]
            table.append(Case("--align %d, %s" % (alignment, "appended" if embed else "standalone"),
                              project("proj", RUNS, **ALIGN_FILES), [step], ["{oxbow}", "--main-pack", out, "--quit"],
                              check=alignment_check(alignment, out)))
    return table


# --- oxbow-mkpack itself ---

LISTED = {
    ".git/config": "hidden folder",
    ".hidden": "hidden file",
    ".import/icon.stex": "imported",
    "sub/.cache/x": "hidden below",
    "sub/deep/z.txt": "z",
    "a.txt": "alpha",
}


def mkpack_cases():
    usage = "Usage:\n  oxbow-mkpack [--align N] PROJECT_DIR OUT.pck"
    table = [
        Case("mkpack --help", {}, [], ["{mkpack}", "--help"], stdout=re.compile(re.escape(usage) + ".*", re.S)),
        Case("mkpack without operands", {}, [], ["{mkpack}"], exit_code=1, stdout="", stderr=[usage]),
        Case("mkpack --list with an operand", {}, [], ["{mkpack}", "--list", "a", "b"], exit_code=1, stdout="",
             stderr=["--list takes no other option or operand", usage]),
        Case("mkpack with an unknown option", {}, [], ["{mkpack}", "--fast", "p", "o"], exit_code=1, stdout="",
             stderr=["unknown option '--fast'", usage]),
        Case("mkpack without a project folder", {}, [], ["{mkpack}", "nowhere", "game.pck"], exit_code=1, stdout="",
             stderr=["no project folder at 'nowhere'"], absent=["game.pck"]),
        Case("mkpack into the project folder", project("proj", RUNS), [], ["{mkpack}", "proj", "proj/sub/../game.pck"],
             exit_code=1, stdout="", stderr=["lies inside the project folder"], absent=["proj/game.pck"]),
        Case("mkpack into a folder that does not exist", project("proj", RUNS), [], ["{mkpack}", "proj", "no/game.pck"],
             exit_code=1, stdout="", stderr=["cannot write 'no/game.pck'"]),
        Case("mkpack --embed without the executable", project("proj", RUNS), [],
             ["{mkpack}", "--embed", "missing", "proj", "server"], exit_code=1, stdout="",
             stderr=["no executable at 'missing'"], absent=["server"]),
        Case("mkpack --embed onto the executable", project("proj", RUNS), [["copy", "{oxbow}", "server"]],
             ["{mkpack}", "--embed", "server", "proj", "./server"], exit_code=1, stdout="",
             stderr=["is the executable itself"]),
        Case("mkpack --list of a file that is no pack", {"plain.pck": "not a pack at all, just text"}, [],
             ["{mkpack}", "--list", "plain.pck"], exit_code=1, stdout="", stderr=["'plain.pck' is not a pack"]),
    ]
    for bad in ("-1", "x", "1048577"):
        table.append(Case("mkpack --align " + bad, project("proj", RUNS), [], ["{mkpack}", "--align", bad, "proj", "o.pck"],
                          exit_code=1, stdout="", stderr=["--align takes a whole number from 0 to 1048576", usage],
                          absent=["o.pck"]))
    files = project("proj", RUNS, **LISTED)
    files["outside.txt"] = "outside"
    links = [["symlink", "../outside.txt", "proj/out_link"], ["symlink", "a.txt", "proj/in_link"],
             ["symlink", "sub", "proj/dir_link"]]
    listing = ("res://.import/icon.stex 8\nres://a.txt 5\nres://in_link 5\nres://project.oxbow %d\n"
               "res://sub/deep/z.txt 1\n" % len(RUNS))
    table.append(Case("mkpack skips hidden names and foreign links; --list", files,
                      links + [["{mkpack}", "proj", "game.pck"]], ["{mkpack}", "--list", "game.pck"], stdout=listing))
    table.append(Case("mkpack reports the links it skips", files, links, ["{mkpack}", "proj", "game.pck"],
                      stdout="packed 5 files into game.pck\n",
                      stderr=["skipped link 'dir_link': it does not lead to a regular file",
                              "skipped link 'out_link': it leads outside the project"]))
    return table


# --- Running shipped projects ---

# Lists folders inside the pack and reads past the end of a packed file,
# through the script-facing Directory and File.
WALK_SCRIPT = """extends SceneTree

func listing(path):
	var d = Directory.new()
	if d.open(path) != 0:
		return "cannot open " + path
	d.list_dir_begin(true)
	var names = []
	var name = d.get_next()
	while name != "":
		names.append(name + ("/" if d.current_is_dir() else ""))
		name = d.get_next()
	return names

func _init():
	print(listing("res://data"), " ", listing("res://data/deep"))
	var f = File.new()
	f.open("res://data/ten.bin", File.READ)
	f.seek(7)
	var tail = f.get_buffer(8)
	print(tail.get_string_from_ascii(), " ", f.eof_reached(), " ", f.get_error())
	print(f.get_buffer(1).size(), " ", f.get_8(), " ", f.eof_reached())
	f.seek_end(-1)
	print(f.eof_reached(), " ", f.get_8())
	quit()
"""
WALK_FILES = {"walk.ox": WALK_SCRIPT, "data/ten.bin": b"0123456789", "data/y.txt": "y", "data/deep/z.txt": "z"}
WALK_OUTPUT = "[deep/, ten.bin, y.txt] [z.txt]\n789 True 18\n0 0 True\nFalse 57\n"


def shipping_cases():
    inside = OVERRIDE.replace("MarkOverride", "MarkInside")
    return [
        Case("a standalone pack with --main-pack", project("proj", RUNS), [["{mkpack}", "proj", "game.pck"]],
             ["{oxbow}", "--main-pack", "../game.pck", "--quit"], cwd="run"),
        # Run from an empty folder, so nothing can come from files on disk.
        Case("a script lists folders and reads past a file's end inside the pack",
             project("proj", "[application]\n\nconfig/name=\"packed\"\n", **WALK_FILES),
             [["{mkpack}", "proj", "game.pck"]], ["{oxbow}", "--main-pack", "../game.pck", "-s", "res://walk.ox"],
             cwd="run", stdout=WALK_OUTPUT),
        Case("a pack appended to a copy of the executable runs alone", project("proj", RUNS),
             [["{mkpack}", "--embed", "{oxbow}", "proj", "bin/server"]], ["{root}/bin/server", "--quit"], cwd="run"),
        Case("--main-pack names an executable with a pack", project("proj", marked("Appended")),
             [["{mkpack}", "--embed", "{oxbow}", "proj", "server"]], ["{oxbow}", "--main-pack", "server"],
             exit_code=1, stdout="", stderr=[unknown_type("Appended")]),
        # The override file is the one beside the pack, not one inside it.
        Case("--main-pack: override.cfg beside the pack",
             dict(project("proj", marked("Pack"), **{"override.cfg": inside}), **{"packs/override.cfg": OVERRIDE}),
             [["{mkpack}", "proj", "packs/game.pck"]], ["{oxbow}", "--main-pack", "packs/game.pck"],
             exit_code=1, stdout="", stderr=[unknown_type("Override")]),
        Case("appended pack: override.cfg beside the executable",
             dict(project("proj", marked("Pack")), **{"bin/override.cfg": OVERRIDE}),
             [["{mkpack}", "--embed", "{oxbow}", "proj", "bin/server"]], ["{root}/bin/server"], cwd="run",
             exit_code=1, stdout="", stderr=[unknown_type("Override")]),
    ]


def cases():
    return shipping_cases() + [order_case(i) for i in range(len(CANDIDATES))] + alignment_cases() + mkpack_cases()


# --- Running ---

def expand(p_args, p_root, p_tools):
    names = dict(p_tools, root=p_root)
    return [arg.format(**names) for arg in p_args]


def copy_executable(p_source, p_destination):
    """A hard link when the folders share a file system, else a copy."""
    os.makedirs(os.path.dirname(p_destination) or ".", exist_ok=True)
    try:
        os.link(p_source, p_destination)
    except OSError:
        shutil.copy2(p_source, p_destination)


def prepare(p_case, p_root, p_env, p_tools):
    """Writes the files and runs the steps; the problems met."""
    for path, text in p_case.files.items():
        full = os.path.join(p_root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
    for step in p_case.steps:
        args = expand(step, p_root, p_tools)
        if args[0] == "copy":
            copy_executable(args[1], os.path.join(p_root, args[2]))
        elif args[0] == "symlink":
            os.symlink(args[1], os.path.join(p_root, args[2]))
        else:
            for output in args[-1:]:
                os.makedirs(os.path.join(p_root, os.path.dirname(output)), exist_ok=True)
            outcome = run_process(args, p_root, p_env, TIMEOUT)
            if outcome.exit_code != 0:
                return ["step %s failed (%s):\n%s" % (" ".join(step), outcome.exit_code, outcome.stderr)]
    return []


def check(p_case, p_outcome, p_root):
    problems = []
    if p_outcome.timed_out:
        problems.append("timed out")
    if SANITIZER_REPORT.search(p_outcome.stderr):
        problems.append("sanitizer report")
    if p_outcome.exit_code != p_case.exit_code:
        problems.append("exit code %s, expected %s" % (p_outcome.exit_code, p_case.exit_code))
    if isinstance(p_case.stdout, str) and p_outcome.stdout != p_case.stdout:
        problems.append("stdout:\n%s\nexpected:\n%s" % (p_outcome.stdout, p_case.stdout))
    if isinstance(p_case.stdout, re.Pattern) and not p_case.stdout.fullmatch(p_outcome.stdout):
        problems.append("stdout %r does not match %r" % (p_outcome.stdout, p_case.stdout.pattern))
    if p_case.stderr is None:
        if p_outcome.stderr:
            problems.append("stderr should be empty:\n" + p_outcome.stderr)
    else:
        for text in p_case.stderr:
            if text not in p_outcome.stderr:
                problems.append("stderr lacks %r:\n%s" % (text, p_outcome.stderr))
    for path in p_case.absent:
        if os.path.lexists(os.path.join(p_root, path)):
            problems.append("%s should not exist" % path)
    if p_case.check and not problems:
        problems += p_case.check(p_root)
    return problems


def run_case(p_case, p_tools):
    with tempfile.TemporaryDirectory(prefix="oxbow-pack-") as scratch:
        root = os.path.join(scratch, "case")
        os.mkdir(root)
        env = fresh_environment(scratch)
        problems = prepare(p_case, root, env, p_tools)
        if problems:
            return problems
        cwd = os.path.join(root, p_case.cwd)
        os.makedirs(cwd, exist_ok=True)
        outcome = run_process(expand(p_case.run, root, p_tools), cwd, env, TIMEOUT)
        return check(p_case, outcome, root)


def main(p_argv):
    if len(p_argv) != 3:
        print("usage: run_pack_tests.py OXBOW MKPACK", file=sys.stderr)
        return 2
    tools = {"oxbow": os.path.abspath(p_argv[1]), "mkpack": os.path.abspath(p_argv[2])}
    failed = 0
    table = cases()
    for case in table:
        problems = run_case(case, tools)
        print(("FAIL " if problems else "PASS ") + case.name)
        for problem in problems:
            print("  " + problem.replace("\n", "\n  "))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(table) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
