// Rejected calls: the call error (kind, argument, expected type) and the
// result each one leaves, and the reports of the table lookups.

#include "builtins_test_util.h"

#include "core/error_macros.h"
#include "core/object.h"

#include <climits>

namespace {

// One rejected call.
struct ErrorRow {
	F::Function func; // the built-in
	std::vector<Variant> args; // its arguments
	CE::Error kind; // the call error's kind
	int argument; // offending argument, or the expected count
	Variant::Type expected; // expected type of an invalid argument
	Variant result; // what the call leaves: nil or a message text
};

constexpr CE::Error INVALID = CE::CALL_INVALID_ARGUMENT;
constexpr CE::Error FEW = CE::CALL_TOO_FEW_ARGUMENTS;
constexpr CE::Error MANY = CE::CALL_TOO_MANY_ARGUMENTS;
constexpr CE::Error METHOD = CE::CALL_INVALID_METHOD;

// Array copies share their storage, so pushing the array into itself makes a cycle. Reference
// counting cannot free it, and the caller has to clear the array when done.
Array holding_itself() {
	Array a;
	a.push_back(a);
	return a;
}

PoolByteArray bytes(std::initializer_list<uint8_t> p_bytes) {
	PoolByteArray out;
	for (uint8_t b : p_bytes) {
		out.push_back(b);
	}
	return out;
}

// Runs each row through call_builtin and compares the error fields that matter for its kind. The
// argument column changes meaning with the kind: range() with four values expects 3, the largest
// count allowed, while funcref with a bad name expects 1, the index of the second argument.
TEST(BuiltinErrors, Table) {
	// Shared by several rows as a raw pointer, so it must stay alive until the loop has finished.
	Object *plain = memnew(Object);
	Dictionary no_path;
	no_path["a"] = 1;
	Dictionary outside;
	outside["@path"] = "user://evil.ox";
	Dictionary absolute;
	absolute["@path"] = "/tmp/evil.ox";
	const String no_length = "Object can't provide a length.";
	const String undecodable = "Not enough bytes for decoding bytes, or invalid format.";
	const String cant_load = "Invalid instance dictionary format (can't load script at @path)";
	// The row that encodes this array to bytes must come back with an error instead of following
	// the cycle without end.
	Array self = holding_itself();
	const std::vector<ErrorRow> rows = {
		{ F::FUNC_ABS, { "x" }, INVALID, 0, Variant::REAL, Variant() },
		{ F::FUNC_SIGN, { Vector2() }, INVALID, 0, Variant::REAL, Variant() },
		{ F::FUNC_STR, {}, FEW, 1, Variant::NIL, Variant() },
		// Fixed-arity functions never read missing arguments.
		{ F::FUNC_SIN, {}, FEW, 1, Variant::NIL, Variant() },
		{ F::FUNC_ATAN2, { 1 }, FEW, 2, Variant::NIL, Variant() },
		{ F::FUNC_RANGE_LERP, { 1, 2, 3, 4 }, FEW, 5, Variant::NIL, Variant() },
		{ F::FUNC_RANGE, {}, FEW, 1, Variant::NIL, Variant() },
		{ F::FUNC_RANGE, { 1, 2, 3, 4 }, MANY, 3, Variant::NIL, Variant() },
		{ F::FUNC_RANGE, { 1, 2, 0 }, METHOD, 0, Variant::NIL, "Step argument is zero!" },
		{ F::FUNC_RANGE, { INT_MIN, INT_MAX }, METHOD, 0, Variant::NIL, Variant() },
		{ F::FUNC_CONVERT, { 1, 99 }, INVALID, 0, Variant::INT, "Invalid type argument to convert(), use TYPE_* constants." },
		{ F::FUNC_CONVERT, { 1, -1 }, INVALID, 0, Variant::INT, "Invalid type argument to convert(), use TYPE_* constants." },
		{ F::FUNC_PUSH_ERROR, { 5 }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_PUSH_WARNING, { Variant() }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_STR2VAR, { 5 }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_VAR2BYTES, { self }, INVALID, 0, Variant::NIL,
				"Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID)." },
		{ F::FUNC_BYTES2VAR, { "x" }, INVALID, 0, Variant::POOL_BYTE_ARRAY, Variant() },
		{ F::FUNC_BYTES2VAR, { bytes({ 2, 0 }) }, INVALID, 0, Variant::POOL_BYTE_ARRAY, undecodable },
		{ F::FUNC_BYTES2VAR, { bytes({ 2, 0, 0, 0, 5 }) }, INVALID, 0, Variant::POOL_BYTE_ARRAY, undecodable },
		{ F::FUNC_BYTES2VAR, { PoolByteArray() }, INVALID, 0, Variant::POOL_BYTE_ARRAY, undecodable },
		{ F::FUNC_LOAD, { 5 }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_INST2DICT, { 5 }, INVALID, 0, Variant::OBJECT, Variant() },
		{ F::FUNC_INST2DICT, { plain }, INVALID, 0, Variant::DICTIONARY, "Not a script with an instance" },
		{ F::FUNC_DICT2INST, { 5 }, INVALID, 0, Variant::DICTIONARY, Variant() },
		{ F::FUNC_DICT2INST, { no_path }, INVALID, 0, Variant::OBJECT, "Invalid instance dictionary format (missing @path)" },
		// Only project scripts are instanced from a dictionary.
		{ F::FUNC_DICT2INST, { outside }, INVALID, 0, Variant::OBJECT, cant_load },
		{ F::FUNC_DICT2INST, { absolute }, INVALID, 0, Variant::OBJECT, cant_load },
		{ F::FUNC_VALIDATE_JSON, { 5 }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_PARSE_JSON, { Variant() }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_COLOR8, { 1, 2 }, FEW, 3, Variant::NIL, Variant() },
		{ F::FUNC_COLOR8, { 1, 2, 3, 4, 5 }, MANY, 4, Variant::NIL, Variant() },
		{ F::FUNC_COLORN, {}, FEW, 1, Variant::NIL, Variant() },
		{ F::FUNC_COLORN, { "red", 1, 2 }, MANY, 2, Variant::NIL, Variant() },
		{ F::FUNC_COLORN, { 5 }, INVALID, 0, Variant::STRING, Variant() },
		{ F::FUNC_INSTANCE_FROM_ID, { "1" }, INVALID, 0, Variant::INT, Variant() },
		{ F::FUNC_LEN, { 5 }, INVALID, 0, Variant::OBJECT, no_length },
		{ F::FUNC_LEN, { Variant() }, INVALID, 0, Variant::OBJECT, no_length },
		{ F::FUNC_LEN, { Vector2() }, INVALID, 0, Variant::OBJECT, no_length },
		{ F::FUNC_LEN, { plain }, INVALID, 0, Variant::OBJECT, no_length },
		{ F::FUNC_WEAKREF, { 5 }, INVALID, 0, Variant::OBJECT, Variant() },
		{ F::FUNC_FUNCREF, { 5, "f" }, INVALID, 0, Variant::OBJECT, Variant() },
		{ F::FUNC_FUNCREF, { plain, 5 }, INVALID, 1, Variant::STRING, Variant() },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		const ErrorRow &row = rows[i];
		// Rows have no names of their own, so a failure is labelled with the row's index and the
		// name of the built-in.
		SCOPED_TRACE(std::string("row ") + std::to_string(i) + ": " + OXScriptFunctions::get_func_name(row.func));
		Outcome out = call_builtin(row.func, row.args);
		EXPECT_EQ(out.error.error, row.kind);
		// For an invalid method the argument column is only a filler and is not compared.
		if (row.kind != METHOD) {
			EXPECT_EQ(out.error.argument, row.argument);
		}
		// The expected type has meaning for an invalid argument alone; the rows about argument
		// counts carry NIL there as a filler.
		if (row.kind == INVALID) {
			EXPECT_EQ(out.error.expected, row.expected);
		}
		// The comparison includes the type, so a row that wants nil fails on an empty string, and
		// a message has to match in full.
		EXPECT_TRUE(same(out.ret, row.result));
	}
	memdelete(plain);
	self.clear(); // breaks the cycle
}

// What one error report carried.
struct Report {
	std::string function; // reporting function
	std::string file; // source path
	int line; // source line
	std::string code; // the message
	ErrorHandlerType type; // error or warning
};

// Handler callback: p_user is the vector that ReportCapture registered. The texts are copied into
// strings, so a report stays readable after the caller's buffers are gone. The function, file and
// code pointers must not be null, since std::string is built from them; the unnamed text parameter
// is dropped.
void record_report(void *p_user, const char *p_function, const char *p_file, int p_line, const char *p_code, const char *, ErrorHandlerType p_type) {
	static_cast<std::vector<Report> *>(p_user)->push_back({ p_function, p_file, p_line, p_code, p_type });
}

// Collects every error report made while it lives.
class ReportCapture {
	// Registered by address, so a ReportCapture must stay where it was built and must not be
	// copied.
	ErrorHandlerList handler; // registered with the error handlers

public:
	std::vector<Report> reports; // in order

	ReportCapture() {
		handler.errfunc = record_report;
		handler.userdata = &reports;
		// Registration comes last, when the callback and its target are both in place for the
		// first report.
		add_error_handler(&handler);
	}
	// The destructor body runs before the members are destroyed, so the handler is unregistered
	// while reports still exists.
	~ReportCapture() { remove_error_handler(&handler); }
};

// Makes five calls with values outside the table and expects two reports from them, one from
// get_func_name and one from call. The is_deterministic lookups answer false without reporting.
TEST(BuiltinErrors, TableLookupsOutsideTheTable) {
	ReportCapture capture;
	EXPECT_STREQ(OXScriptFunctions::get_func_name(F::FUNC_MAX), "");
	EXPECT_FALSE(OXScriptFunctions::is_deterministic(F::FUNC_MAX));
	EXPECT_FALSE(OXScriptFunctions::is_deterministic(F::Function(-1)));

	// A recognisable value shows that the call leaves the result untouched.
	Variant ret = "kept";
	CE error;
	// Starting from an error proves that call itself writes CALL_OK, even though no function runs.
	error.error = CE::CALL_INVALID_METHOD;
	OXScriptFunctions::call(F::FUNC_MAX, nullptr, 0, ret, error);
	EXPECT_TRUE(same(ret, "kept"));
	EXPECT_EQ(error.error, CE::CALL_OK);
	OXScriptFunctions::call(F::Function(F::FUNC_MAX + 1), nullptr, 0, ret, error);
	EXPECT_TRUE(same(ret, "kept"));
	EXPECT_EQ(error.error, CE::CALL_OK);

	// The size is asserted because the checks below index into the vector.
	ASSERT_EQ(capture.reports.size(), 2u);
	EXPECT_EQ(capture.reports[0].function, "get_func_name");
	EXPECT_EQ(capture.reports[0].file, "modules/oxscript/oxscript_functions");
	// The message contains the number of built-ins, so adding or removing one changes this text.
	EXPECT_EQ(capture.reports[0].code, "Index p_func=82 out of size (FUNC_MAX=82)");
	EXPECT_EQ(capture.reports[1].function, "call");
	EXPECT_EQ(capture.reports[1].file, "modules/oxscript/oxscript_functions");
	EXPECT_EQ(capture.reports[1].code, "Method/Function Failed.");
}

TEST(BuiltinErrors, PushErrorAndWarning) {
	ReportCapture capture;
	EXPECT_TRUE(same(call_builtin(F::FUNC_PUSH_ERROR, { "broken" }).ret, Variant()));
	EXPECT_TRUE(same(call_builtin(F::FUNC_PUSH_WARNING, { "careful" }).ret, Variant()));
	// The rejected call must not reach the handlers, so the count below stays at two.
	call_builtin(F::FUNC_PUSH_ERROR, { 5 });
	ASSERT_EQ(capture.reports.size(), 2u);
	const Report &error = capture.reports[0];
	EXPECT_EQ(error.function, "call");
	EXPECT_EQ(error.file, "modules/oxscript/oxscript_functions");
	// The reported line is compared exactly, here and for the warning, so a change in what call
	// reports has to be matched in both places.
	EXPECT_EQ(error.line, 729);
	EXPECT_EQ(error.code, "broken");
	EXPECT_EQ(error.type, ERR_HANDLER_ERROR);
	const Report &warning = capture.reports[1];
	EXPECT_EQ(warning.line, 743);
	EXPECT_EQ(warning.code, "careful");
	EXPECT_EQ(warning.type, ERR_HANDLER_WARNING);
}

} // namespace
