// The five programs of this folder (fib, loop, strings, sort, dict) compiled
// and run in this process, beside the same programs in Lua 5.4, LuaJIT with
// its compiler off and Python 3, run as child processes. Every side is timed
// by the wall clock (manual time), since a child's work is not this thread's
// CPU time; a peer whose interpreter is missing is skipped. Each side's
// printed result must match ours, or the benchmark reports an error.
//
// Heap allocations are counted by a malloc of this program that forwards to
// the C library's. fib/ours reports "allocs_per_call": the allocations of a
// steady-state fib(30) called from outside, per script call it made (zero
// means the machine's calls allocate nothing). Every ours benchmark reports
// "allocs_per_run" for the whole program.
//
// The programs extend SceneTree and end with quit() to run as main loops;
// here they run as the initialiser of a plain object (the quit() call then
// finds no method and does nothing).

#include "core/variant.h"
#include "core/print_string.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_compiler.h"
#include "modules/oxscript/oxscript_parser.h"
#include "bench/script_module.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// --- Counting allocator ---

extern "C" {
void *__libc_malloc(size_t p_size);
void *__libc_calloc(size_t p_count, size_t p_size);
void *__libc_realloc(void *p_ptr, size_t p_size);
void *__libc_memalign(size_t p_align, size_t p_size);
void __libc_free(void *p_ptr);
}

namespace {
// Blocks obtained (malloc, calloc, realloc of a new block, aligned forms) on this thread.
thread_local uint64_t t_allocations = 0;
} // namespace

extern "C" {
void *malloc(size_t p_size) {
	t_allocations++;
	return __libc_malloc(p_size);
}
void *calloc(size_t p_count, size_t p_size) {
	t_allocations++;
	return __libc_calloc(p_count, p_size);
}
void *realloc(void *p_ptr, size_t p_size) {
	t_allocations++;
	return __libc_realloc(p_ptr, p_size);
}
void *memalign(size_t p_align, size_t p_size) {
	t_allocations++;
	return __libc_memalign(p_align, p_size);
}
void *aligned_alloc(size_t p_align, size_t p_size) {
	t_allocations++;
	return __libc_memalign(p_align, p_size);
}
int posix_memalign(void **r_ptr, size_t p_align, size_t p_size) {
	t_allocations++;
	void *ptr = __libc_memalign(p_align, p_size);
	if (!ptr) {
		return 12; // ENOMEM
	}
	*r_ptr = ptr;
	return 0;
}
void free(void *p_ptr) {
	__libc_free(p_ptr);
}
}

namespace {

const char *const PROGRAMS[] = { "fib", "loop", "strings", "sort", "dict" };

// A child interpreter: its command and the extension of its programs.
struct Peer {
	const char *name; // the benchmark side
	const char *command; // what runs a program file
	const char *extension; // the program file's extension
};
const Peer PEERS[] = {
	{ "lua", "lua5.4", ".lua" },
	{ "luajit", "luajit -joff", ".lua" },
	{ "python", "python3", ".py" },
};

// The argument of the fib call whose allocations are counted.
constexpr int FIB_ARGUMENT = 30;

std::string bench_dir() {
	std::string file = __FILE__;
	return file.substr(0, file.find_last_of('/'));
}

// The file's text; false when it cannot be read (the folder is found
// relative to the working directory, the root of the source tree).
bool read_file(const std::string &p_path, std::string &r_text) {
	std::ifstream in(p_path);
	if (!in) {
		return false;
	}
	std::stringstream text;
	text << in.rdbuf();
	r_text = text.str();
	return true;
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
	std::string source;
	if (!read_file(bench_dir() + "/" + p_name + ".ox", source)) {
		r_error = "cannot read " + bench_dir() + "/" + p_name + ".ox (run from the source tree's root)";
		return Ref<OXScript>();
	}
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

// True when the command's program is installed.
bool have(const std::string &p_command) {
	std::string out;
	const std::string program = p_command.substr(0, p_command.find(' '));
	return run_peer("command -v " + program, out) && !out.empty();
}

// The script calls fib(p_n) makes, itself included.
uint64_t fib_calls(int p_n) {
	uint64_t a = 1; // calls of fib(0), then of each next argument
	uint64_t b = 1; // calls of fib(1)
	for (int i = 1; i < p_n; i++) {
		const uint64_t c = a + b + 1;
		a = b;
		b = c;
	}
	return p_n == 0 ? a : b;
}

// Heap allocations per script call of a steady-state fib(FIB_ARGUMENT) on a
// fresh instance, called after a first call has warmed it; -1 on failure.
double fib_allocations_per_call(const Ref<OXScript> &p_script) {
	Variant::CallError error;
	Variant object = p_script->instance_new(nullptr, 0, error);
	Object *owner = object.get_object();
	if (!owner) {
		return -1;
	}
	const StringName method = "fib";
	const Variant argument = FIB_ARGUMENT;
	const Variant *args[1] = { &argument };
	owner->call(method, args, 1, error);
	const uint64_t before = t_allocations;
	const Variant result = owner->call(method, args, 1, error);
	const uint64_t made = t_allocations - before;
	if (error.error != Variant::CallError::CALL_OK || result.get_type() != Variant::INT) {
		return -1;
	}
	return double(made) / double(fib_calls(FIB_ARGUMENT));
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
	ScriptModule module;
	std::string error;
	Ref<OXScript> script = compile_program(p_name, error);
	if (script.is_null()) {
		p_state.SkipWithError(("compile error: " + error).c_str());
		return;
	}
	expected(p_name);
	bool printing = _print_line_enabled;
	_print_line_enabled = false;
	uint64_t allocations = 0;
	for (auto _ : p_state) {
		const uint64_t before = t_allocations;
		auto start = std::chrono::steady_clock::now();
		Variant::CallError call_error;
		Variant object = script->instance_new(nullptr, 0, call_error);
		object = Variant();
		p_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		allocations = t_allocations - before;
	}
	p_state.counters["allocs_per_run"] = double(allocations);
	if (p_name == "fib") {
		p_state.counters["allocs_per_call"] = fib_allocations_per_call(script);
	}
	_print_line_enabled = printing;
}

void peer(benchmark::State &p_state, const std::string &p_name, const Peer &p_peer) {
	const std::string tool = p_peer.command;
	if (!have(tool)) {
		p_state.SkipWithError((tool + " not installed; skipped").c_str());
		return;
	}
	std::string command = tool + " '" + bench_dir() + "/" + p_name + p_peer.extension + "'";
	std::string want;
	{
		ScriptModule module;
		want = expected(p_name);
	}
	for (auto _ : p_state) {
		std::string out;
		auto start = std::chrono::steady_clock::now();
		bool ran = run_peer(command, out);
		p_state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (!ran || out != want) {
			p_state.SkipWithError((tool + " printed " + out + " where ours printed " + want).c_str());
			return;
		}
	}
}

const bool registered = [] {
	for (const char *name : PROGRAMS) {
		std::string n = name;
		benchmark::RegisterBenchmark((n + "/ours").c_str(), [n](benchmark::State &s) { ours(s, n); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
		for (const Peer &p : PEERS) {
			benchmark::RegisterBenchmark((n + "/" + p.name).c_str(), [n, &p](benchmark::State &s) { peer(s, n, p); })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
		}
	}
	return true;
}();

} // namespace
