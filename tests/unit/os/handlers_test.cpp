// Print and error handlers, printing before an OS exists, and the quit
// request from termination signals.

#include "os_test_util.h"

#include "core/error_macros.h"
#include "core/print_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <stdio_ext.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What one print handler call received.
struct Printed {
	std::string text; // the printed text
	bool error; // printed as an error
};

// p_user must be the address of a vector of Printed, as set in the handler's userdata.
void record_print(void *p_user, const String &p_text, bool p_error) {
	static_cast<std::vector<Printed> *>(p_user)->push_back({ str(p_text), p_error });
}

// What one error handler call received.
struct Reported {
	std::string function; // function name
	std::string code; // the message
	std::string rationale; // the explanation or ""
	ErrorHandlerType type; // kind of report
};

// Copies the strings, so the records do not depend on the caller's pointers after the call.
// p_rationale must not be null, since a std::string is built from it.
void record_error(void *p_user, const char *p_function, const char *, int, const char *p_code, const char *p_rationale, ErrorHandlerType p_type) {
	static_cast<std::vector<Reported> *>(p_user)->push_back({ p_function, p_code, p_rationale, p_type });
}

// Gives the warning a known function name to compare, instead of the test body's.
void warn_somewhere() {
	WARN_PRINT("careful");
}

TEST(Handlers, PrintHandlersSeeEveryPrint) {
	TestOS t;
	std::vector<Printed> seen;
	PrintHandlerList handler;
	handler.printfunc = record_print;
	handler.userdata = &seen;
	// The handler and its vector are locals registered by address, so the handler must be removed
	// before they go out of scope.
	add_print_handler(&handler);
	print_line("one");
	print_error("two");
	remove_print_handler(&handler);
	print_line("three");
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].text, "one");
	EXPECT_FALSE(seen[0].error);
	EXPECT_EQ(seen[1].text, "two");
	EXPECT_TRUE(seen[1].error);
	// Handlers come on top of the normal output: "three" still reaches the log after the handler
	// is gone.
	EXPECT_EQ(t.capture->out, "one\nthree\n");
	EXPECT_EQ(t.capture->err, "two\n");

	t.capture->err.clear();
	// Removing a handler that is no longer registered is reported as an error.
	remove_print_handler(&handler);
	EXPECT_NE(t.capture->err.find("Condition ' l == __null ' is true."), std::string::npos) << t.capture->err;
}

TEST(Handlers, ErrorHandlersSeeReportsWithTheirExplanation) {
	TestOS t;
	std::vector<Reported> seen;
	ErrorHandlerList handler;
	handler.errfunc = record_error;
	handler.userdata = &seen;
	add_error_handler(&handler);
	warn_somewhere();
	// The explanation is held until the next report, which passes it on as the rationale; the
	// warning before it therefore has none.
	ERR_EXPLAIN("because");
	ERR_PRINT("failed");
	remove_error_handler(&handler);
	ERR_PRINT("unseen");
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].function, "warn_somewhere");
	EXPECT_EQ(seen[0].code, "careful");
	EXPECT_EQ(seen[0].rationale, "");
	EXPECT_EQ(seen[0].type, ERR_HANDLER_WARNING);
	EXPECT_EQ(seen[1].code, "failed");
	EXPECT_EQ(seen[1].rationale, "because");
	EXPECT_EQ(seen[1].type, ERR_HANDLER_ERROR);
}

TEST(Handlers, LastErrorStorage) {
	TestOS t;
	// A null message is stored as "Unknown Error", while clearing leaves an empty string.
	t.os.set_last_error(nullptr);
	EXPECT_EQ(str(t.os.get_last_error()), "Unknown Error");
	t.os.set_last_error("text");
	EXPECT_EQ(str(t.os.get_last_error()), "text");
	t.os.clear_last_error();
	EXPECT_EQ(str(t.os.get_last_error()), "");
}

TEST(Handlers, PrintingWorksWithoutAnOS) {
	// There is deliberately no TestOS here, and none may be left from another test. Output then
	// goes to the process's own streams, which GoogleTest captures.
	ASSERT_EQ(OS::get_singleton(), nullptr);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	print_line("early line");
	ERR_EXPLAIN("early reason");
	ERR_PRINT("early report");
	std::string out = testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(out, "early line\n");
	// The 31 characters are 11 for the label, 12 for the reason, 1 for the newline and 7 for "
	// At: ", stopping just before the file path.
	EXPECT_EQ(err.substr(0, 31), "**ERROR**: early reason\n   At: ");
	// TestBody is the method that the TEST macro generates around this code.
	EXPECT_NE(err.find(":TestBody() - early report\n"), std::string::npos) << err;
	EXPECT_FALSE(_err_error_exists);
}

// Four threads each write 200 reports and 200 lines, giving 800 of each. A report spans two lines,
// so the check reads them in pairs and requires both halves to carry the same thread's text.
TEST(Handlers, ReportsFromManyThreadsStayWhole) {
	TestOS t;
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; i++) {
		threads.emplace_back([i]() {
			for (int j = 0; j < 200; j++) {
				ERR_PRINT(String("report ") + itos(i));
				print_line(String("line ") + itos(i));
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	std::istringstream lines(t.capture->err);
	std::string first, second;
	int reports = 0;
	while (std::getline(lines, first)) {
		ASSERT_TRUE(std::getline(lines, second));
		ASSERT_EQ(first.rfind("**ERROR**: report ", 0), 0u) << first;
		// Skips the 11 characters of "**ERROR**: ", leaving for example "report 2"; the second
		// line must then end in "() - report 2".
		std::string code = first.substr(11);
		std::string tail = "() - " + code;
		ASSERT_GE(second.size(), tail.size());
		ASSERT_EQ(second.substr(second.size() - tail.size()), tail) << second;
		reports++;
	}
	EXPECT_EQ(reports, 800);
	EXPECT_EQ(std::count(t.capture->out.begin(), t.capture->out.end(), '\n'), 800);
}

TEST(Handlers, StdoutIsLineBufferedWhenPiped) {
	TestOS t;
	// A piped stdout is fully buffered by default, so line buffering has to be set explicitly;
	// __flbf asks the stream whether it is. A terminal passes without that check.
	EXPECT_TRUE(isatty(STDOUT_FILENO) || __flbf(stdout));
}

TEST(Handlers, VerbosePrintsOnlyWhenAsked) {
	TestOS t;
	print_verbose("quiet");
	t.os.set_stdout_verbose(true);
	print_verbose("loud");
	EXPECT_EQ(t.capture->out, "loud\n");
}

TEST(Signals, TerminationAsksTheLoopToQuit) {
	TestOS t;
	// The quit flag is static and outlives any one TestOS, so it is cleared before and after use.
	OS::clear_quit_request();
	EXPECT_FALSE(OS::is_quit_requested());
	// raise returns only after the handler has run, so the flag can be checked at once.
	raise(SIGTERM);
	EXPECT_TRUE(OS::is_quit_requested());
	// Without this the SIGINT check would pass on the old flag, and a second signal while a
	// request is pending can end the process.
	OS::clear_quit_request();
	raise(SIGINT);
	EXPECT_TRUE(OS::is_quit_requested());
	OS::clear_quit_request();
}

std::atomic<int> debug_breaks{ 0 };

void count_debug_break() {
	debug_breaks++;
}

TEST(Signals, InterruptGoesToARegisteredDebugger) {
	TestOS t;
	OS::clear_quit_request();
	OS::set_debug_break_func(count_debug_break);
	t.os.initialize_debugging();
	// Comparing with an earlier reading keeps the check independent of previous counts.
	int before = debug_breaks.load();
	raise(SIGINT);
	EXPECT_EQ(debug_breaks.load(), before + 1);
	EXPECT_FALSE(OS::is_quit_requested());
	// The function is registered statically, so it would otherwise stay in place after this test.
	OS::set_debug_break_func(nullptr);
}

// The first SIGTERM only sets the quit flag; the second, with that request still pending, must
// kill the process. Reaching _exit(0) means it survived both, which fails the KilledBySignal
// check. The threadsafe style runs the statement in a freshly started copy of the test program.
TEST(SignalsDeathTest, SecondTerminationWhilePendingEndsTheProcess) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
			{
				TestOS t;
				OS::clear_quit_request();
				raise(SIGTERM);
				raise(SIGTERM);
				_exit(0);
			},
			testing::KilledBySignal(SIGTERM), "");
}

} // namespace
