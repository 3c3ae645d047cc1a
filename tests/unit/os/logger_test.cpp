// Error report forms, explanations, the quiet switches and long lines.

#include "os_test_util.h"

#include "core/error_macros.h"
#include "core/print_string.h"
#include "drivers/unix/unix_terminal_logger.h"

#include <gtest/gtest.h>

namespace {

// Compares error reports, character for character where possible, in the coloured terminal form
// and the plain form, then follows them through the engine's error macros. Tests that call
// log_error directly read the text from a Capturing wrapper around the logger, while those using
// the macros or print functions read it from the TestOS capture. File loggers are checked by
// reading their files back. The print switches and the pending explanation are global state, so
// tests must leave them reset.
struct ColouredCase {
	Logger::ErrorType type; // reported type
	const char *label; // first word(s) of the first line
	const char *colour; // colour number of both lines
};

TEST(Logger, ColouredFormPerType) {
	// The last row uses a type outside the four named ones, which falls back to the ERROR label
	// and its colour.
	const ColouredCase cases[] = {
		{ Logger::LOG_ERROR, "ERROR", "31" },
		{ Logger::LOG_WARNING, "WARNING", "33" },
		{ Logger::LOG_SCRIPT, "SCRIPT ERROR", "35" },
		{ Logger::LOG_SHADER, "SHADER ERROR", "36" },
		{ Logger::ErrorType(9), "ERROR", "31" },
	};
	for (const ColouredCase &c : cases) {
		Capturing<UnixTerminalLogger> logger;
		logger.log_error("do_thing", "core/thing.cpp", 42, "Condition ' x ' is true.", "", c.type);
		// The heading is bold in the type's colour, the message bold in the default colour, and
		// the location line in the plain colour, with a reset at the end.
		std::string expected = std::string("\033[1;") + c.colour + "m" + c.label + ": do_thing: \033[0m\033[1mCondition ' x ' is true.\n" +
				"\033[0;" + c.colour + "m   At: core/thing.cpp:42.\033[0m\n";
		EXPECT_EQ(logger.err, expected) << c.label;
		EXPECT_EQ(logger.out, "");
	}
}

TEST(Logger, ColouredFormShowsRationaleNotCode) {
	Capturing<UnixTerminalLogger> logger;
	logger.log_error("f", "a.cpp", 7, "the code", "the reason", Logger::LOG_WARNING);
	// With a rationale the coloured form leaves the code out altogether, while the plain form
	// keeps it at the end of the location line.
	EXPECT_EQ(logger.err, "\033[1;33mWARNING: f: \033[0m\033[1mthe reason\n\033[0;33m   At: a.cpp:7.\033[0m\n");
}

TEST(Logger, PlainFormPerType) {
	const std::pair<Logger::ErrorType, const char *> cases[] = {
		{ Logger::LOG_ERROR, "**ERROR**" },
		{ Logger::LOG_WARNING, "**WARNING**" },
		{ Logger::LOG_SCRIPT, "**SCRIPT ERROR**" },
		{ Logger::LOG_SHADER, "**SHADER ERROR**" },
	};
	for (const auto &[type, label] : cases) {
		Capturing<StdLogger> logger;
		logger.log_error("f", "core/a.cpp", 3, "code text", "", type);
		// Without a rationale the code text appears twice, as the message and after the location.
		EXPECT_EQ(logger.err, std::string(label) + ": code text\n   At: core/a.cpp:3:f() - code text\n");
	}
	Capturing<StdLogger> logger;
	logger.log_error("f", "core/a.cpp", 3, "code text", "why", Logger::LOG_ERROR);
	EXPECT_EQ(logger.err, "**ERROR**: why\n   At: core/a.cpp:3:f() - code text\n");
}

TEST(Logger, UnknownTypeReportsItselfAndPrintsAsError) {
	TestOS t;
	Capturing<StdLogger> logger;
	logger.log_error("f", "a.cpp", 1, "code", "", Logger::ErrorType(17));
	EXPECT_EQ(logger.err, "**ERROR**: code\n   At: a.cpp:1:f() - code\n");
	// The complaint about the type goes through the engine's own error reporting, so it lands in
	// the TestOS capture and not in the logger under test.
	EXPECT_NE(t.capture->err.find("**ERROR**: Unknown error type\n"), std::string::npos) << t.capture->err;
}

// Sets the explanation before the check, whether or not the check fails. r_line receives the line
// number of the check, computed as the line after the assignment, so nothing may be inserted
// between those two statements.
int explained_failure(bool p_fail, int *r_line) {
	ERR_EXPLAIN("the file is locked");
	*r_line = __LINE__ + 1;
	ERR_FAIL_COND_V(p_fail, -1);
	return 0;
}

TEST(Logger, ExplanationBecomesTheDetailOnce) {
	TestOS t;
	int line = 0;
	EXPECT_EQ(explained_failure(true, &line), -1);
	std::string at = "   At: tests/unit/os/logger_test.cpp:" + std::to_string(line) + ":explained_failure() - Condition ' p_fail ' is true. returned: -1\n";
	EXPECT_EQ(t.capture->err, "**ERROR**: the file is locked\n" + at);
	// The report used up the explanation, so it cannot attach itself to a later one.
	EXPECT_FALSE(_err_error_exists);
	EXPECT_EQ(str(t.os.get_last_error()), "");

	// A passing check forgets the explanation.
	t.capture->err.clear();
	EXPECT_EQ(explained_failure(false, &line), 0);
	EXPECT_FALSE(_err_error_exists);
	ERR_PRINT("plain");
	// Had the explanation survived, it would stand here in place of "plain".
	EXPECT_EQ(t.capture->err.substr(0, 17), "**ERROR**: plain\n");
}

TEST(Logger, QuietSwitchesGateEveryLogger) {
	TestOS t;
	RotatedFileLogger *file_logger = new RotatedFileLogger("user://logs/log.txt", 1);
	ASSERT_TRUE(file_logger->is_open());
	t.os.add_logger(file_logger);

	// The switches are global, so each is turned back on right after use; one left off would
	// silence later tests too.
	_print_line_enabled = false;
	print_line("hidden text");
	ERR_PRINT("still shown");
	_print_line_enabled = true;
	EXPECT_EQ(t.capture->out, "");
	EXPECT_NE(t.capture->err.find("still shown"), std::string::npos);

	_print_error_enabled = false;
	ERR_PRINT("silenced report");
	print_error("silenced text");
	_print_error_enabled = true;
	print_line("visible text");
	// An error report flushes the log file, so the read below finds the earlier lines although the
	// logger is still open.
	ERR_PRINT("errors flush the file");

	EXPECT_EQ(t.capture->out, "visible text\n");
	EXPECT_EQ(t.capture->err.find("silenced"), std::string::npos);
	std::string logged = read_file(t.user_dir() / "logs" / "log.txt");
	EXPECT_NE(logged.find("still shown"), std::string::npos);
	EXPECT_NE(logged.find("visible text\n"), std::string::npos);
	EXPECT_EQ(logged.find("hidden"), std::string::npos);
	EXPECT_EQ(logged.find("silenced"), std::string::npos);
}

TEST(Logger, LongLineReachesTheFileWhole) {
	TestOS t;
	std::string line(2000, 'x');
	// A single different character makes text lost or repeated before that point show up as a
	// shift.
	line[511] = 'A';
	{
		// The inner block destroys the logger before the file is read, so nothing is left in its
		// buffer.
		RotatedFileLogger logger("user://long.log", 1);
		logger.logf("%s|%d\n", line.c_str(), 7);
		logger.logf("short\n");
	}
	EXPECT_EQ(read_file(t.user_dir() / "long.log"), line + "|7\nshort\n");
}

// The composite deletes both loggers when it is destroyed, so the test never does, and it may read
// a and b only while the composite lives.
TEST(Logger, CompositeForwardsInOrderAndOwnsItsLoggers) {
	CaptureLogger *a = new CaptureLogger;
	CaptureLogger *b = new CaptureLogger;
	CompositeLogger composite({ a });
	composite.add_logger(b);
	composite.logf("n=%d\n", 5);
	composite.log_error("f", "x.cpp", 2, "code", "", Logger::LOG_ERROR);
	EXPECT_EQ(a->out, "n=5\n");
	EXPECT_EQ(b->out, "n=5\n");
	EXPECT_EQ(a->err, "**ERROR**: code\n   At: x.cpp:2:f() - code\n");
	EXPECT_EQ(b->err, a->err);
}

} // namespace
