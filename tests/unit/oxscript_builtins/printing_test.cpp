// The print built-ins, seen through the OS loggers.

#include "builtins_test_util.h"

#include "../os/os_test_util.h"

namespace {

// One print call and the normal and error text it must log.
struct PrintRow {
	F::Function func; // the built-in
	std::vector<Variant> args; // its arguments
	std::string out; // text logged as normal output
	std::string err; // text logged as errors
};

TEST(BuiltinPrinting, EachPrinterLogsItsForm) {
	const std::vector<PrintRow> rows = {
		{ F::FUNC_PRINT, { 1, "a", Variant() }, "1aNull\n", "" },
		{ F::FUNC_PRINT, {}, "\n", "" },
		{ F::FUNC_PRINTT, { 1, 2 }, "1\t2\n", "" },
		{ F::FUNC_PRINTS, { 1, 2, "x" }, "1 2 x\n", "" },
		{ F::FUNC_PRINTERR, { "bad", 1 }, "", "bad1\n" },
		{ F::FUNC_PRINTRAW, { String::utf8("\xc3\xa9"), 2 }, std::string("\xc3\xa9") + "2", "" },
		{ F::FUNC_PRINT_DEBUG, { "d", 1 }, "d1\n", "" },
		{ F::FUNC_PRINT_STACK, {}, "", "" },
	};
	TestOS t;
	for (size_t i = 0; i < rows.size(); i++) {
		const PrintRow &row = rows[i];
		SCOPED_TRACE(std::string("row ") + std::to_string(i) + ": " + OXScriptFunctions::get_func_name(row.func));
		t.capture->out.clear();
		t.capture->err.clear();
		Outcome result = call_builtin(row.func, row.args);
		EXPECT_EQ(result.error.error, CE::CALL_OK);
		EXPECT_TRUE(same(result.ret, Variant()));
		EXPECT_EQ(t.capture->out, row.out);
		EXPECT_EQ(t.capture->err, row.err);
	}
}

} // namespace
