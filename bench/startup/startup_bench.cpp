// Start-up cost: the executable running a project whose main script extends
// SceneTree and quits in _init, beside an empty program in Lua 5.4 and in
// Python 3. Each side runs as a child process, timed by the wall clock
// (manual time), with its peak resident set from wait4 reported as the
// counter peak_rss_kb (the largest of the iterations). A peer whose
// interpreter is missing is skipped.
//
// The child is forked from this program, so the kernel counts its anonymous
// pages at the fork towards the child's peak; the counter floor_kb gives that
// amount, below which no peak can be told apart.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// This folder, made absolute, since the children run inside it.
std::string bench_dir() {
	std::string file = __FILE__;
	const std::string dir = file.substr(0, file.find_last_of('/'));
	char absolute[PATH_MAX];
	return realpath(dir.c_str(), absolute) ? std::string(absolute) : dir;
}

// The directory of this program, where the engine executable sits too.
std::string program_dir() {
	char path[PATH_MAX];
	const ssize_t got = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (got <= 0) {
		return ".";
	}
	std::string dir(path, size_t(got));
	return dir.substr(0, dir.find_last_of('/'));
}

// The full path of p_tool found in PATH, or empty.
std::string find_in_path(const char *p_tool) {
	const char *path = getenv("PATH");
	std::string rest = path ? path : "";
	while (!rest.empty()) {
		const size_t colon = rest.find(':');
		const std::string dir = rest.substr(0, colon);
		rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
		const std::string candidate = (dir.empty() ? "." : dir) + "/" + p_tool;
		if (access(candidate.c_str(), X_OK) == 0) {
			return candidate;
		}
	}
	return "";
}

// The interpreter a version-manager shim (a script in PATH) would start in
// the end, asked of the interpreter itself, so that the shim's own start-up
// is not counted; the found path when it cannot tell.
std::string real_python(const std::string &p_found) {
	FILE *pipe = popen(("'" + p_found + "' -c 'import sys; print(sys.executable)' 2>/dev/null").c_str(), "r");
	if (!pipe) {
		return p_found;
	}
	char line[PATH_MAX] = {};
	const bool read = fgets(line, sizeof(line), pipe) != nullptr;
	pclose(pipe);
	std::string exe = read ? std::string(line) : "";
	while (!exe.empty() && (exe.back() == '\n' || exe.back() == '\r')) {
		exe.pop_back();
	}
	return !exe.empty() && access(exe.c_str(), X_OK) == 0 ? exe : p_found;
}

// This process's resident anonymous memory in KiB, or 0 when unknown.
long anon_rss_kb() {
	FILE *status = fopen("/proc/self/status", "r");
	if (!status) {
		return 0;
	}
	char line[256];
	long kb = 0;
	while (fgets(line, sizeof(line), status)) {
		if (strncmp(line, "RssAnon:", 8) == 0) {
			kb = strtol(line + 8, nullptr, 10);
			break;
		}
	}
	fclose(status);
	return kb;
}

// One finished child run.
struct Run {
	bool ok = false; // it started and exited with status 0
	double seconds = 0; // wall time from fork to reaping
	long peak_rss_kb = 0; // its peak resident set, from wait4
};

// Runs p_argv in p_cwd with HOME set to p_home and every output thrown away.
Run run_child(const std::vector<std::string> &p_argv, const std::string &p_cwd, const std::string &p_home) {
	std::vector<char *> argv;
	for (const std::string &arg : p_argv) {
		argv.push_back(const_cast<char *>(arg.c_str()));
	}
	argv.push_back(nullptr);
	Run run;
	const auto start = std::chrono::steady_clock::now();
	const pid_t pid = fork();
	if (pid < 0) {
		return run;
	}
	if (pid == 0) {
		const int null = open("/dev/null", O_RDWR);
		if (null < 0 || chdir(p_cwd.c_str()) != 0 || setenv("HOME", p_home.c_str(), 1) != 0) {
			_exit(127);
		}
		dup2(null, STDIN_FILENO);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		execv(argv[0], argv.data());
		_exit(127);
	}
	int status = 0;
	struct rusage usage = {};
	if (wait4(pid, &status, 0, &usage) != pid) {
		return run;
	}
	run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	run.peak_rss_kb = usage.ru_maxrss;
	return run;
}

// The scratch HOME of the children, empty until made.
std::string scratch_path;

int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	return remove(p_path);
}

// Removes the scratch HOME with what the children wrote into it.
void remove_scratch_home() {
	if (!scratch_path.empty()) {
		nftw(scratch_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
}

// A scratch HOME for the children, made once so no user data is touched,
// and removed when this program exits; empty when it cannot be made.
const std::string &scratch_home() {
	if (scratch_path.empty()) {
		char pattern[] = "/tmp/oxbow-startup-XXXXXX";
		if (mkdtemp(pattern)) {
			scratch_path = pattern;
			atexit(remove_scratch_home);
		}
	}
	return scratch_path;
}

void measure(benchmark::State &p_state, const std::vector<std::string> &p_argv) {
	if (p_argv.empty() || access(p_argv[0].c_str(), X_OK) != 0) {
		p_state.SkipWithError(((p_argv.empty() ? std::string("program") : p_argv[0]) + " not found; skipped").c_str());
		return;
	}
	if (scratch_home().empty()) {
		p_state.SkipWithError("no scratch directory for HOME; skipped");
		return;
	}
	long peak = 0;
	for (auto _ : p_state) {
		const Run run = run_child(p_argv, bench_dir(), scratch_home());
		if (!run.ok) {
			p_state.SkipWithError((p_argv[0] + " failed").c_str());
			return;
		}
		p_state.SetIterationTime(run.seconds);
		peak = std::max(peak, run.peak_rss_kb);
	}
	p_state.counters["peak_rss_kb"] = double(peak);
	p_state.counters["floor_kb"] = double(anon_rss_kb());
}

void BM_Ours(benchmark::State &p_state) {
	measure(p_state, { program_dir() + "/oxbow", "--path", bench_dir(), "-s", "quit.ox" });
}

void BM_Lua(benchmark::State &p_state) {
	const std::string lua = find_in_path("lua5.4");
	measure(p_state, lua.empty() ? std::vector<std::string>() : std::vector<std::string>{ lua, "-e", "" });
}

void BM_Python(benchmark::State &p_state) {
	const std::string found = find_in_path("python3");
	measure(p_state, found.empty() ? std::vector<std::string>() : std::vector<std::string>{ real_python(found), "-c", "" });
}

BENCHMARK(BM_Ours)->Name("quit_at_once/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Lua)->Name("quit_at_once/lua")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Python)->Name("quit_at_once/python")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
