// Parsing a generated 50,000-line script: our tokenizer, parser and type
// resolution in process, beside the Lua compiler checking a Lua script of
// the same shape ("luac5.4 -p") and Python compiling a Python one
// ("python3 -m py_compile"). Each script repeats one class with a method
// that loops, branches, matches and computes, and a second method that
// walks a list. The peers run as child processes, start-up included; the
// benchmark waits for them by polling, so its own CPU time follows the
// child's wall time, and "child_cpu_ms" records what the child itself used.
// Every side reports "lines_per_second". A peer whose program is missing is
// skipped.

#include "modules/oxscript/oxscript_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

const int SCRIPT_LINES = 50000;

// One class of each language, for index p_i, as lines.
std::vector<std::string> oxscript_unit(int p_i) {
	std::string n = std::to_string(p_i);
	return {
		"class C" + n + ":",
		"\tvar total = " + n,
		"\tvar items = []",
		"\tfunc step(a, b):",
		"\t\tvar s = a * 2 + b - " + n + " % 7",
		"\t\tfor k in range(10):",
		"\t\t\ts += k * (a - b) / 3",
		"\t\twhile s > 100:",
		"\t\t\ts -= 17",
		"\t\tif s < 0 and a != b:",
		"\t\t\ts = -s",
		"\t\telif s == 0:",
		"\t\t\ts = 1",
		"\t\telse:",
		"\t\t\ts = s % 5",
		"\t\tmatch s:",
		"\t\t\t1:",
		"\t\t\t\treturn \"one\"",
		"\t\t\t2, 3:",
		"\t\t\t\treturn [s, a, b]",
		"\t\t\t_:",
		"\t\t\t\ttotal += 1",
		"\t\titems.append({\"k\": s, \"v\": a + b})",
		"\t\treturn str(s) + \"x\"",
		"\tfunc count():",
		"\t\tvar n = 0",
		"\t\tfor it in items:",
		"\t\t\tn += it[\"k\"]",
		"\t\treturn n",
	};
}

std::vector<std::string> lua_unit(int p_i) {
	std::string c = "C" + std::to_string(p_i);
	return {
		c + " = {}",
		c + ".__index = " + c,
		"function " + c + ".new() return setmetatable({total = " + std::to_string(p_i) + ", items = {}}, " + c + ") end",
		"function " + c + ":step(a, b)",
		"  local s = a * 2 + b - " + std::to_string(p_i) + " % 7",
		"  for k = 0, 9 do",
		"    s = s + k * (a - b) / 3",
		"  end",
		"  while s > 100 do",
		"    s = s - 17",
		"  end",
		"  if s < 0 and a ~= b then",
		"    s = -s",
		"  elseif s == 0 then",
		"    s = 1",
		"  else",
		"    s = s % 5",
		"  end",
		"  if s == 1 then",
		"    return \"one\"",
		"  elseif s == 2 or s == 3 then",
		"    return {s, a, b}",
		"  else",
		"    self.total = self.total + 1",
		"  end",
		"  table.insert(self.items, {k = s, v = a + b})",
		"  return tostring(s) .. \"x\"",
		"end",
		"function " + c + ":count()",
		"  local n = 0",
		"  for _, it in ipairs(self.items) do",
		"    n = n + it.k",
		"  end",
		"  return n",
		"end",
	};
}

std::vector<std::string> python_unit(int p_i) {
	std::string n = std::to_string(p_i);
	return {
		"class C" + n + ":",
		"    def __init__(self):",
		"        self.total = " + n,
		"        self.items = []",
		"    def step(self, a, b):",
		"        s = a * 2 + b - " + n + " % 7",
		"        for k in range(10):",
		"            s += k * (a - b) / 3",
		"        while s > 100:",
		"            s -= 17",
		"        if s < 0 and a != b:",
		"            s = -s",
		"        elif s == 0:",
		"            s = 1",
		"        else:",
		"            s = s % 5",
		"        match s:",
		"            case 1:",
		"                return \"one\"",
		"            case 2 | 3:",
		"                return [s, a, b]",
		"            case _:",
		"                self.total += 1",
		"        self.items.append({\"k\": s, \"v\": a + b})",
		"        return str(s) + \"x\"",
		"    def count(self):",
		"        n = 0",
		"        for it in self.items:",
		"            n += it[\"k\"]",
		"        return n",
	};
}

// Whole classes up to SCRIPT_LINES lines, padded to exactly that many with
// comment lines.
std::string make_script(std::vector<std::string> (*p_unit)(int), const char *p_comment) {
	std::string text;
	int lines = 0;
	for (int i = 0;; i++) {
		std::vector<std::string> unit = p_unit(i);
		if (lines + int(unit.size()) > SCRIPT_LINES) {
			break;
		}
		for (const std::string &line : unit) {
			text += line + "\n";
		}
		lines += int(unit.size());
	}
	for (; lines < SCRIPT_LINES; lines++) {
		text += std::string(p_comment) + " end\n";
	}
	return text;
}

// The peer scripts, written once to a fresh directory.
struct PeerFiles {
	std::string dir; // the directory, empty when it could not be made
	std::string lua; // the Lua script
	std::string python; // the Python script
};

const PeerFiles &peer_files() {
	static const PeerFiles files = [] {
		PeerFiles f;
		char pattern[] = "/tmp/oxbow-bench-parse-XXXXXX";
		if (!mkdtemp(pattern)) {
			return f;
		}
		f.dir = pattern;
		f.lua = f.dir + "/script.lua";
		f.python = f.dir + "/script.py";
		std::ofstream(f.lua) << make_script(lua_unit, "--");
		std::ofstream(f.python) << make_script(python_unit, "#");
		return f;
	}();
	return files;
}

void set_line_rate(benchmark::State &p_state) {
	p_state.counters["lines_per_second"] = benchmark::Counter(double(p_state.iterations()) * SCRIPT_LINES, benchmark::Counter::kIsRate);
}

void BM_ours(benchmark::State &p_state) {
	static const String code = String::utf8(make_script(oxscript_unit, "#").c_str());
	for (auto _ : p_state) {
		OXScriptParser parser;
		if (parser.parse(code) != OK) {
			p_state.SkipWithError(("the script does not parse: " + std::string(parser.get_error().utf8().get_data())).c_str());
			return;
		}
		benchmark::DoNotOptimize(parser.get_parse_tree());
	}
	set_line_rate(p_state);
}

// Runs p_argv (its output to /dev/null) once per iteration.
void BM_command(benchmark::State &p_state, std::vector<std::string> p_argv) {
	const PeerFiles &files = peer_files();
	if (files.dir.empty()) {
		p_state.SkipWithError("the peer scripts could not be written");
		return;
	}
	std::vector<char *> argv;
	for (std::string &arg : p_argv) {
		arg = arg == "LUA" ? files.lua : arg == "PY" ? files.python : arg;
		argv.push_back(arg.data());
	}
	argv.push_back(nullptr);
	double child_cpu = 0.0;
	for (auto _ : p_state) {
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		pid_t pid = 0;
		int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		int status = 0;
		struct rusage usage = {};
		pid_t done = 0;
		while (spawned == 0 && (done = wait4(pid, &status, WNOHANG, &usage)) == 0) {
		}
		if (spawned != 0 || done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			p_state.SkipWithError((std::string(argv[0]) + " is missing or failed").c_str());
			return;
		}
		child_cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
	}
	p_state.counters["child_cpu_ms"] = benchmark::Counter(child_cpu, benchmark::Counter::kAvgIterations);
	set_line_rate(p_state);
}

} // namespace

BENCHMARK(BM_ours)->Name("parse/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_command, luac, std::vector<std::string>{ "luac5.4", "-p", "LUA" })->Name("parse/luac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_command, python, std::vector<std::string>{ "python3", "-m", "py_compile", "PY" })->Name("parse/python")->Unit(benchmark::kMillisecond);
