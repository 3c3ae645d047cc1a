// The function table: names by index (compiled scripts store the index),
// which functions may be evaluated at parse time, and their descriptions.

#include "builtins_test_util.h"

#include "core/io/json.h"

#include <sstream>

namespace {

// Every function in index order; a trailing "*" marks the deterministic ones.
const char *const TABLE =
		"sin* cos* tan* sinh* cosh* tanh* asin* acos* atan* atan2* sqrt* fmod* fposmod* floor* ceil* round* abs* sign* "
		"pow* log* exp* is_nan* is_inf* ease* decimals* stepify* lerp* inverse_lerp* range_lerp* dectime* "
		"randomize randi randf rand_range seed rand_seed deg2rad* rad2deg* linear2db* db2linear* "
		"polar2cartesian* cartesian2polar* wrapi* wrapf* max* min* clamp* nearest_po2* weakref funcref "
		"convert* typeof* type_exists* char* str* print printt prints printerr printraw print_debug "
		"push_error push_warning var2str str2var var2bytes bytes2var range load inst2dict dict2inst "
		"validate_json parse_json to_json hash Color8* ColorN print_stack get_stack instance_from_id len* "
		"is_instance_valid";

// The position of a word is its index: "sin*" is 0, "cos*" is 1. A function inserted in the middle
// shifts all those after it, and the failures start at the point of insertion.
TEST(BuiltinTable, NamesAndDeterminismByIndex) {
	std::istringstream words(TABLE);
	std::string word;
	int index = 0;
	while (words >> word) {
		// Reading with >> never yields an empty word, so back() has a character to look at. The
		// star is removed before the name is compared.
		bool deterministic = word.back() == '*';
		if (deterministic) {
			word.pop_back();
		}
		// Stops the test when the table has more words than the enum has functions, before an
		// index out of range is used.
		ASSERT_LT(index, int(F::FUNC_MAX));
		F::Function func = F::Function(index);
		EXPECT_EQ(OXScriptFunctions::get_func_name(func), word) << index;
		EXPECT_EQ(OXScriptFunctions::is_deterministic(func), deterministic) << word;
		index++;
	}
	// Catches the opposite case: a function added to the enum without a word in the table.
	EXPECT_EQ(index, int(F::FUNC_MAX));
}

TEST(BuiltinTable, Descriptions) {
	MethodInfo atan2 = OXScriptFunctions::get_info(F::FUNC_ATAN2);
	EXPECT_EQ(text(atan2.name), "atan2");
	EXPECT_EQ(atan2.return_info.type, Variant::REAL);
	// The size checks before an element is read are ASSERTs, so a wrong count ends the test
	// instead of reading past the end.
	ASSERT_EQ(atan2.arguments.size(), 2);
	EXPECT_EQ(text(atan2.arguments[0].name), "y");
	EXPECT_EQ(atan2.arguments[1].type, Variant::REAL);
	EXPECT_EQ(atan2.default_arguments.size(), 0);

	MethodInfo bytes2var = OXScriptFunctions::get_info(F::FUNC_BYTES2VAR);
	ASSERT_EQ(bytes2var.arguments.size(), 2);
	EXPECT_EQ(bytes2var.arguments[0].type, Variant::POOL_BYTE_ARRAY);
	// Defaults belong to the last arguments, so the single false here is for the second one.
	ASSERT_EQ(bytes2var.default_arguments.size(), 1);
	EXPECT_TRUE(same(bytes2var.default_arguments[0], false));

	MethodInfo color8 = OXScriptFunctions::get_info(F::FUNC_COLOR8);
	EXPECT_EQ(color8.arguments.size(), 4);
	ASSERT_EQ(color8.default_arguments.size(), 1);
	EXPECT_TRUE(same(color8.default_arguments[0], 255));

	// print accepts any number of arguments, and its description lists none of them.
	MethodInfo print = OXScriptFunctions::get_info(F::FUNC_PRINT);
	EXPECT_EQ(print.arguments.size(), 0);
	EXPECT_EQ(print.return_info.type, Variant::NIL);

	// FUNC_MAX is the number of functions, not the built-in "max", which is FUNC_MAXIMUM. Asking
	// for its description must give an empty one.
	EXPECT_EQ(text(OXScriptFunctions::get_info(F::FUNC_MAX).name), "");
}

// The JSON built-ins on top of the reader and writer.
TEST(BuiltinTable, Json) {
	// Printing true must give some text, so an empty result shows that there is no working writer.
	if (JSON::print(true).empty()) {
		GTEST_SKIP() << "the JSON reader and writer are not built in this tree";
	}
	Dictionary unsorted;
	// Inserted in reverse order to show that to_json sorts the keys.
	unsorted["b"] = 1;
	unsorted["a"] = 2;
	EXPECT_TRUE(same(call_builtin(F::FUNC_TO_JSON, { unsorted }).ret, "{\"a\":2,\"b\":1}"));
	// The result is empty for valid text, otherwise the line, counted from 0, a colon and the
	// message. The message itself may be empty, as in the next check.
	EXPECT_TRUE(same(call_builtin(F::FUNC_VALIDATE_JSON, { "{}" }).ret, ""));
	EXPECT_TRUE(same(call_builtin(F::FUNC_VALIDATE_JSON, { "{" }).ret, "0:"));
	EXPECT_TRUE(same(call_builtin(F::FUNC_VALIDATE_JSON, { "\n[1 2]" }).ret, "1:Expected ','"));
	EXPECT_TRUE(same(call_builtin(F::FUNC_PARSE_JSON, { "[1" }).ret, Variant()));
	// Parsed numbers are reals even when written without a decimal point, and the trailing comma
	// in the text below is accepted.
	Array reals;
	reals.push_back(1.0);
	reals.push_back(2.0);
	EXPECT_TRUE(same(call_builtin(F::FUNC_PARSE_JSON, { "[1,2,]" }).ret, reals));
}

} // namespace
