// The five programs of this folder (fib, loop, strings, sort, dict) compiled
// and run in this process, beside the same programs in Lua 5.4 and Python 3
// run as child processes. Every side is timed by the wall clock (manual
// time), since a child's work is not this thread's CPU time; a peer whose
// interpreter is missing is skipped. Each side's printed result must match
// ours, or the benchmark reports an error.
//
// The programs extend SceneTree and end with quit() to run as main loops;
// here they run as the initialiser of a plain object (the quit() call then
// finds no method and does nothing).

#include "core/variant.h"
#include "core/print_string.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_compiler.h"
#include "modules/oxscript/oxscript_parser.h"
#include "modules/oxscript/register_types.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const char *const PROGRAMS[] = { "fib", "loop", "strings", "sort", "dict" };

std::string bench_dir() {
	std::string file = __FILE__;
	return file.substr(0, file.find_last_of('/'));
}

std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The values' built-in methods and the module, once for every benchmark.
void ready_module() {
	static const bool ready = (register_variant_methods(), register_oxscript_types(), true);
	(void)ready;
}

// Collects what the script prints.
void capture(void *p_out, const String &p_text, bool p_error) {
	if (!p_error) {
		*static_cast<std::string *>(p_out) += std::string(p_text.utf8().get_data()) + "\n";
	}
}

// The program compiled from its source, based on Reference instead of the
// scene tree; null with the error in r_error.
Ref<OXScript> compile_program(const std::string &p_name, std::string &r_error) {
	std::string source = read_file(bench_dir() + "/" + p_name + ".ox");
	size_t at = source.find("extends SceneTree");
	if (at != std::string::npos) {
		source.replace(at, 17, "extends Reference");
	}
	OXScriptParser parser;
	if (parser.parse(String::utf8(source.c_str())) != OK) {
		r_error = parser.get_error().utf8().get_data();
		return Ref<OXScript>();
	}
	Ref<OXScript> script(memnew(OXScript));
	OXScriptCompiler compiler;
	if (compiler.compile(&parser, script.ptr()) != OK) {
		r_error = compiler.get_error().utf8().get_data();
		return Ref<OXScript>();
	}
	return script;
}

// Runs the program once; what it printed. Standard output is held off
// meanwhile, since it carries the benchmark report.
std::string run_ours(const Ref<OXScript> &p_script) {
	std::string out;
	PrintHandlerList handler;
	handler.printfunc = capture;
	handler.userdata = &out;
	add_print_handler(&handler);
	fflush(stdout);
	const int saved = dup(STDOUT_FILENO);
	const int null = open("/dev/null", O_WRONLY);
	if (saved >= 0 && null >= 0) {
		dup2(null, STDOUT_FILENO);
	}
	Variant::CallError error;
	Variant object = p_script->instance_new(nullptr, 0, error);
	fflush(stdout);
	if (saved >= 0 && null >= 0) {
		dup2(saved, STDOUT_FILENO);
	}
	if (saved >= 0) {
		close(saved);
	}
	if (null >= 0) {
		close(null);
	}
	remove_print_handler(&handler);
	return out;
}

// Runs a child command; its standard output, or false when it failed.
bool run_peer(const std::string &p_command, std::string &r_out) {
	FILE *pipe = popen((p_command + " 2>/dev/null").c_str(), "r");
	if (!pipe) {
		return false;
	}
	char buffer[4096];
	size_t got;
	r_out.clear();
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
		r_out.append(buffer, got);
	}
	return pclose(pipe) == 0;
}

bool have(const char *p_tool) {
	std::string out;
	return run_peer(std::string("command -v ") + p_tool, out) && !out.empty();
}

// Our result of a program, computed once and kept for the peers' checks.
const std::string &expected(const std::string &p_name) {
	static std::map<std::string, std::string> results;
	auto it = results.find(p_name);
	if (it == results.end()) {
		std::string error;
		Ref<OXScript> script = compile_program(p_name, error);
		it = results.emplace(p_name, script.is_valid() ? run_ours(script) : "compile error: " + error).first;
	}
	return it->second;
}

void ours(benchmark::State &p_state, const std::string &p_name) {
	ready_module();
	std::string error;
	Ref<OXScript> script = compile_program(p_name, error);
	if (script.is_null()) {
		p_state.SkipWithError(("compile error: " + error).c_str());
		return;
	}
	expected(p_name);
	bool printing = _print_line_enabled;
	_print_line_enabled = false;
	for (auto _ : p_state) {
		auto start = std::chrono::steady_clock::now();
		Variant::CallError call_error;
		Variant object = script->instance_new(nullptr, 0, call_error);
		object = Variant();
		p_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	_print_line_enabled = printing;
}

void peer(benchmark::State &p_state, const std::string &p_name, const char *p_tool, const char *p_extension) {
	ready_module();
	if (!have(p_tool)) {
		p_state.SkipWithError((std::string(p_tool) + " not installed; skipped").c_str());
		return;
	}
	std::string command = std::string(p_tool) + " '" + bench_dir() + "/" + p_name + p_extension + "'";
	const std::string &want = expected(p_name);
	for (auto _ : p_state) {
		std::string out;
		auto start = std::chrono::steady_clock::now();
		bool ran = run_peer(command, out);
		p_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (!ran || out != want) {
			p_state.SkipWithError((std::string(p_tool) + " printed " + out + " where ours printed " + want).c_str());
			return;
		}
	}
}

const bool registered = [] {
	for (const char *name : PROGRAMS) {
		std::string n = name;
		benchmark::RegisterBenchmark((n + "/ours").c_str(), [n](benchmark::State &s) { ours(s, n); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
		benchmark::RegisterBenchmark((n + "/lua").c_str(), [n](benchmark::State &s) { peer(s, n, "lua5.4", ".lua"); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
		benchmark::RegisterBenchmark((n + "/python").c_str(), [n](benchmark::State &s) { peer(s, n, "python3", ".py"); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
	}
	return true;
}();

} // namespace
