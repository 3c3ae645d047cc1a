// Running programs: arguments passed verbatim, output capture, exit codes,
// background children and kill.

#include "os_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs real programs through OS::execute and checks what reaches them and what comes back.
// Blocking calls deliver an exit code and, if a String is passed, the captured output;
// non-blocking calls deliver a process id, which the tests then probe or kill. The return value
// tells only whether the launch worked, so a program's own failure shows up in the exit code.
TEST(Execute, ArgumentsReachTheProgramVerbatim) {
	TestOS t;
	TempDir dir;
	std::string canary = (dir.path / "canary").string();
	write_file(canary, "alive");
	const char *args[] = {
		"a b",
		"; rm -rf ",
		"$(touch pwned)",
		"`touch pwned`",
		"'single'",
		"\"double\"",
		"*",
		"",
		"tab\there",
		"back\\slash",
		"|| exit 3 &",
	};
	// printf reuses its format for each remaining argument, so every argument prints on its own
	// line, the empty one as a blank line.
	Vector<String> arguments = { "%s\\n" };
	std::string expected;
	for (const char *a : args) {
		arguments.push_back(String(a));
		expected += std::string(a) + "\n";
	}
	arguments.push_back(String(canary.c_str()));
	expected += canary + "\n";

	// If a shell did run one of the touch commands, its file would land in this directory, where
	// the check below looks for it.
	ASSERT_EQ(t.os.set_cwd(String(dir.str().c_str())), OK);
	String output;
	int exit_code = -1;
	EXPECT_EQ(t.os.execute("printf", arguments, true, nullptr, &output, &exit_code), OK);
	EXPECT_EQ(str(output), expected);
	EXPECT_EQ(exit_code, 0);
	EXPECT_EQ(read_file(canary), "alive");
	EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
	// The working directory belongs to the whole process, so leave the temporary one before the
	// test ends.
	ASSERT_EQ(chdir("/"), 0);
}

TEST(Execute, CaptureWithAndWithoutStandardError) {
	TestOS t;
	Vector<String> script = { "-c", "echo out; echo err >&2; exit 3" };
	String output;
	int exit_code = -1;
	EXPECT_EQ(t.os.execute("/bin/sh", script, true, nullptr, &output, &exit_code, false), OK);
	EXPECT_EQ(str(output), "out\n");
	EXPECT_EQ(exit_code, 3);

	// The same String is passed again and ends up with this run's output alone, so a capture
	// replaces earlier text.
	EXPECT_EQ(t.os.execute("/bin/sh", script, true, nullptr, &output, &exit_code, true), OK);
	EXPECT_EQ(str(output), "out\nerr\n");
	EXPECT_EQ(exit_code, 3);
}

TEST(Execute, BlockingWithoutCaptureReportsExitCode) {
	TestOS t;
	int exit_code = -1;
	EXPECT_EQ(t.os.execute("/bin/sh", { "-c", "exit 42" }, true, nullptr, nullptr, &exit_code), OK);
	EXPECT_EQ(exit_code, 42);
	// The shell kills itself here. Death by signal is reported as 128 plus the signal number, so
	// SIGKILL, 9, gives 137.
	EXPECT_EQ(t.os.execute("/bin/sh", { "-c", "kill -9 $$" }, true, nullptr, nullptr, &exit_code), OK);
	EXPECT_EQ(exit_code, 128 + SIGKILL);
}

TEST(Execute, MissingProgramEndsTheChildWith127) {
	TestOS t;
	String output;
	int exit_code = -1;
	EXPECT_EQ(t.os.execute("/nonexistent/oxbow-no-such-program", {}, true, nullptr, &output, &exit_code, true), OK);
	EXPECT_EQ(exit_code, 127);
	// The failure report goes to the engine's standard error, not into the capture.
	EXPECT_EQ(str(output), "");
}

TEST(Execute, NonBlockingGivesPidAndIsReaped) {
	TestOS t;
	OS::ProcessID pid = 0;
	EXPECT_EQ(t.os.execute("/bin/sh", { "-c", "exit 0" }, false, &pid), OK);
	ASSERT_GT(pid, 0);
	// The SIGCHLD handler reaps it: the zombie disappears.
	bool reaped = false;
	// Signal 0 only tests whether the process exists, and a zombie still counts, so failure means
	// it was reaped. The loop waits at most 500 times 10 ms, about 5 seconds.
	for (int i = 0; i < 500 && !reaped; i++) {
		reaped = ::kill(pid_t(pid), 0) != 0;
		if (!reaped) {
			t.os.delay_usec(10000);
		}
	}
	EXPECT_TRUE(reaped);
}

// Each round lets a background child end at about the time a blocking call waits for its own. If
// the background reaping took the wrong child, the status 5 would be lost.
TEST(Execute, BlockingStatusSurvivesConcurrentBackgroundChildren) {
	TestOS t;
	for (int i = 0; i < 20; i++) {
		OS::ProcessID pid;
		ASSERT_EQ(t.os.execute("/bin/sh", { "-c", "exit 0" }, false, &pid), OK);
		int exit_code = -1;
		ASSERT_EQ(t.os.execute("/bin/sh", { "-c", "exit 5" }, true, nullptr, nullptr, &exit_code), OK);
		EXPECT_EQ(exit_code, 5);
	}
}

TEST(Execute, KillStopsAChildAndRefusesGroups) {
	TestOS t;
	OS::ProcessID pid = 0;
	ASSERT_EQ(t.os.execute("sleep", { "30" }, false, &pid), OK);
	EXPECT_EQ(t.os.kill(pid), OK);
	// A zombie would still accept signal 0, so the child must already be reaped when OS::kill
	// returns.
	EXPECT_NE(::kill(pid_t(pid), 0), 0);

	t.capture->err.clear();
	// To the system's kill, 0 means the caller's process group, -1 every process it may signal,
	// and other negatives a group, so these must be refused before reaching it.
	EXPECT_EQ(t.os.kill(0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(t.os.kill(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(t.os.kill(-int64_t(getpgrp())), ERR_INVALID_PARAMETER);
	EXPECT_NE(t.capture->err.find("Condition ' p_pid <= 0 ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos);
}

} // namespace
