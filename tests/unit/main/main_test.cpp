// Main driving a test main loop through the whole life of the process:
// set-up, start, the OS loop, teardown and the exit code. Each run happens
// in a child process, since start-up state lasts until the process ends.

#include "core/class_db.h"
#include "core/engine.h"
#include "core/os/main_loop.h"
#include "main/main.h"
#include "platform/headless/os_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What the test loop saw, sent from the child to the test.
struct Report {
	int inits = 0; // init calls
	int iterations = 0; // physics steps
	int idles = 0; // idle steps
	int finishes = 0; // finish calls
	float last_iteration_time = 0; // delta of the last physics step
	float last_idle_time = 0; // delta of the last idle step
	bool deleted = false; // the loop was destroyed before teardown ended
	bool teardown_call_ran = false; // a call the loop queued as it was destroyed ran
	bool setup_ok = false; // Main::setup succeeded
	bool started = false; // Main::start succeeded
};

// How the test loop behaves.
struct Behaviour {
	int quit_after_idles = 0; // idle returns true at this count; 0 never
	int exit_code = 0; // set as the exit code when quitting by itself
	int running_pipe = -1; // written to once, at the third idle
};

Report report;
Behaviour behaviour;

// Receives the call the test loop queues while it is destroyed.
class TeardownWitness : public Object {
	OXCLASS(TeardownWitness, Object);

protected:
	static void _bind_methods() { ClassDB::bind_method(D_METHOD("done"), &TeardownWitness::done); }

public:
	void done() {
		report.teardown_call_ran = true;
		memdelete(this);
	}
};

class TestLoop : public MainLoop {
	OXCLASS(TestLoop, MainLoop);

public:
	void init() override {
		report.inits++;
		MainLoop::init();
	}
	bool iteration(float p_time) override {
		report.iterations++;
		report.last_iteration_time = p_time;
		return MainLoop::iteration(p_time);
	}
	bool idle(float p_time) override {
		report.idles++;
		report.last_idle_time = p_time;
		if (report.idles == 3 && behaviour.running_pipe >= 0) {
			char byte = 1;
			EXPECT_EQ(write(behaviour.running_pipe, &byte, 1), 1);
		}
		if (report.idles == behaviour.quit_after_idles) {
			OS::get_singleton()->set_exit_code(behaviour.exit_code);
			return true;
		}
		return MainLoop::idle(p_time);
	}
	void finish() override {
		report.finishes++;
		MainLoop::finish();
	}
	~TestLoop() override {
		report.deleted = true;
		// Work queued while the loop goes away still runs at teardown.
		memnew(TeardownWitness)->call_deferred("done");
	}
};

// The outcome of one run of the whole program.
struct ProgramRun {
	Report report; // what the loop saw
	int exit_code = -1; // the process exit code; -1 when it did not exit normally
};

// A project whose main loop is the test loop.
std::string make_project() {
	char dir[] = "/tmp/oxbow-main-test-XXXXXX";
	EXPECT_NE(mkdtemp(dir), nullptr);
	std::ofstream(std::string(dir) + "/project.oxbow") << "[application]\n\nconfig/name=\"main test\"\nrun/main_scene=\"res://unused.tscn\"\nrun/main_loop_type=\"TestLoop\"\n";
	return dir;
}

// Runs main's sequence in a child, as the executable would with p_args.
// With p_terminate the test sends SIGTERM once the loop is running.
ProgramRun run_main(const std::vector<std::string> &p_args, const Behaviour &p_behaviour, bool p_terminate = false) {
	std::string project = make_project();
	int report_pipe[2], running_pipe[2];
	EXPECT_EQ(pipe(report_pipe), 0);
	EXPECT_EQ(pipe(running_pipe), 0);
	pid_t child = fork();
	if (child == 0) {
		close(report_pipe[0]);
		close(running_pipe[0]);
		behaviour = p_behaviour;
		behaviour.running_pipe = running_pipe[1];
		std::vector<std::string> args = { "--path", project };
		args.insert(args.end(), p_args.begin(), p_args.end());
		std::vector<char *> argv;
		for (std::string &arg : args) {
			argv.push_back(arg.data());
		}
		int exit_code = 255;
		{
			OS_Server os;
			report.setup_ok = Main::setup("oxbow", int(argv.size()), argv.data()) == OK;
			if (report.setup_ok) {
				ClassDB::register_class<TestLoop>();
				ClassDB::register_class<TeardownWitness>();
				report.started = Main::start();
				if (report.started) {
					os.run();
				}
				Main::cleanup();
				exit_code = os.get_exit_code();
			}
		}
		EXPECT_EQ(write(report_pipe[1], &report, sizeof(report)), ssize_t(sizeof(report)));
		_exit(exit_code);
	}
	close(report_pipe[1]);
	close(running_pipe[1]);
	if (p_terminate) {
		char byte = 0;
		EXPECT_EQ(read(running_pipe[0], &byte, 1), 1);
		kill(child, SIGTERM);
	}
	ProgramRun run;
	EXPECT_EQ(read(report_pipe[0], &run.report, sizeof(run.report)), ssize_t(sizeof(run.report)));
	close(report_pipe[0]);
	close(running_pipe[0]);
	int status = 0;
	EXPECT_EQ(waitpid(child, &status, 0), child);
	if (WIFEXITED(status)) {
		run.exit_code = WEXITSTATUS(status);
	}
	std::filesystem::remove_all(project);
	return run;
}

TEST(Main, QuitRunsExactlyOneFrame) {
	ProgramRun run = run_main({ "--quit" }, Behaviour());
	ASSERT_TRUE(run.report.setup_ok);
	ASSERT_TRUE(run.report.started);
	EXPECT_EQ(run.report.inits, 1);
	EXPECT_EQ(run.report.idles, 1);
	EXPECT_LE(run.report.iterations, 8); // as many physics steps as the timer gives, capped
	EXPECT_EQ(run.report.finishes, 1);
	EXPECT_TRUE(run.report.deleted);
	EXPECT_TRUE(run.report.teardown_call_ran);
	EXPECT_EQ(run.exit_code, 0);
}

TEST(Main, TerminationSignalEndsTheLoopCleanly) {
	ProgramRun run = run_main({}, Behaviour(), true);
	ASSERT_TRUE(run.report.started);
	EXPECT_GE(run.report.idles, 3);
	EXPECT_EQ(run.report.finishes, 1);
	EXPECT_TRUE(run.report.deleted);
	EXPECT_EQ(run.exit_code, 0);
}

TEST(Main, TheLoopEndsItselfWithItsExitCode) {
	Behaviour quit_at_five;
	quit_at_five.quit_after_idles = 5;
	quit_at_five.exit_code = 7;
	// A fixed frame rate overrides --quit: the loop decides when to stop.
	ProgramRun run = run_main({ "--fixed-fps", "30", "--quit", "--time-scale", "2" }, quit_at_five);
	ASSERT_TRUE(run.report.started);
	EXPECT_EQ(run.report.idles, 5);
	EXPECT_EQ(run.report.finishes, 1);
	EXPECT_EQ(run.exit_code, 7);
	// Two 1/60 s steps per 1/30 s frame, on average, whatever the wall clock
	// did; every step and idle time is scaled by the time scale.
	EXPECT_GE(run.report.iterations, 9);
	EXPECT_LE(run.report.iterations, 11);
	EXPECT_NEAR(run.report.last_iteration_time, 2.0 / 60, 1e-6);
	EXPECT_NEAR(run.report.last_idle_time, 2.0 / 30, 2.0 / 60);
}

// Runs phase one with p_args, then p_check; ends the process with 0 when
// both succeeded.
[[noreturn]] void setup_and_check(const std::vector<std::string> &p_args, bool (*p_check)()) {
	std::string project = make_project();
	std::vector<std::string> args = { "--path", project };
	args.insert(args.end(), p_args.begin(), p_args.end());
	std::vector<char *> argv;
	for (std::string &arg : args) {
		argv.push_back(arg.data());
	}
	bool passed = false;
	{
		OS_Server os;
		passed = Main::setup("oxbow", int(argv.size()), argv.data()) == OK && p_check();
	}
	std::filesystem::remove_all(project);
	_exit(passed ? 0 : 1);
}

// Phase one in a child, checked by p_check.
void expect_after_setup(const std::vector<std::string> &p_args, bool (*p_check)()) {
	EXPECT_EXIT(setup_and_check(p_args, p_check), ::testing::ExitedWithCode(0), "");
}

Variant call_singleton(const char *p_singleton, const char *p_method, const std::vector<Variant> &p_args = {}) {
	std::vector<const Variant *> args;
	for (const Variant &arg : p_args) {
		args.push_back(&arg);
	}
	Variant::CallError error;
	Variant result = Engine::get_singleton()->get_singleton_object(p_singleton)->call(p_method, args.data(), int(args.size()), error);
	return error.error == Variant::CallError::CALL_OK ? result : Variant("call failed");
}

TEST(Main, ScriptsSeeTheRemainingArgumentsThenThoseAfterTheEnd) {
	// Engine options count wherever they stand (--verbose); everything after
	// "--" is handed over untouched, "%20" included.
	expect_after_setup({ "-s", "game.ox", "--verbose", "level1", "--", "--fullscreen", "a%20b" }, []() {
		Vector<String> expected = { "-s", "game.ox", "level1", "--fullscreen", "a%20b" };
		Vector<String> args = call_singleton("OS", "get_cmdline_args");
		return args == expected && OS::get_singleton()->is_stdout_verbose();
	});
}

TEST(Main, ScriptsSeeTheEngine) {
	expect_after_setup({ "--quit", "--time-scale", "0.5" }, []() {
		Dictionary version = call_singleton("Engine", "get_version_info");
		return String(call_singleton("OS", "get_name")) == "Server" && float(call_singleton("Engine", "get_time_scale")) == 0.5f &&
		    int(call_singleton("Engine", "get_iterations_per_second")) == 60 && String(version["string"]) == "1.0-stable (headless)" &&
		    String(version["hash"]) == "unknown";
	});
}

TEST(Main, ScriptsRunPrograms) {
	expect_after_setup({ "--quit" }, []() {
		Array output;
		Vector<String> args = { "-c", "echo out; echo err >&2; exit 3" };
		int code = call_singleton("OS", "execute", { "/bin/sh", args, true, output });
		bool blocking = code == 3 && output.size() == 1 && String(output[0]) == "out\n";
		code = call_singleton("OS", "execute", { "/bin/sh", args, true, output, true });
		bool with_stderr = code == 3 && String(output[0]) == "out\nerr\n";
		int pid = call_singleton("OS", "execute", { "/bin/sleep", Vector<String>{ "30" }, false });
		bool killed = pid > 0 && int(call_singleton("OS", "kill", { pid })) == OK;
		call_singleton("OS", "delay_usec", { -5 });
		return blocking && with_stderr && killed;
	});
}

} // namespace
