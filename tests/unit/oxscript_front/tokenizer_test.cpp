// The text tokenizer: token kinds, values, lines and columns of a table of
// sources, and the window's limits.

#include "tests/unit/oxscript_front/front_test_util.h"

#include <gtest/gtest.h>

namespace {

// Feeds script text to the tokenizer and checks what comes back. The table test flattens a whole
// token stream into one string through dump_tokens and compares it with the expected text. The
// other tests drive the tokenizer by hand: set_code makes the first token current, advance moves
// on, and the getters read at an offset from the current token. Where a call is expected to be
// refused, an ErrorCapture that is already alive collects the reported messages.
struct ScanCase {
	const char *source; // script text (UTF-8)
	const char *tokens; // the tokens up to EOF or the first error, as dump_tokens writes them
};

// Each token is written with its line and column, both starting at 1. The longest operator wins,
// so x<<=1 holds a single '<<=' at column 2. A newline token sits at the start of the following
// line and carries its indentation, one per space or tab: two spaces and a tab give nl(3). Blank
// lines give a newline token of their own, while comments and a backslash before a line end give
// none. Control characters inside string values are expected as escapes, because dump_tokens
// writes them that way.
const ScanCase SCAN_CASES[] = {
	{ "", "EOF@1:1" },
	{ "a&&b and c&d", "id(a)@1:1 'and'@1:2 id(b)@1:4 'and'@1:6 id(c)@1:10 '&'@1:11 id(d)@1:12 EOF@1:13" },
	{ "x<<=1", "id(x)@1:1 '<<='@1:2 int(1)@1:5 EOF@1:6" },
	{ "a||b or !c not d", "id(a)@1:1 'or'@1:2 id(b)@1:4 'or'@1:6 'not'@1:9 id(c)@1:10 'not'@1:12 id(d)@1:16 EOF@1:17" },
	{ "!= % %= & &= * *= + += - -= -> / /= < <= << <<= == = > >= >> >>= ^ ^= | |= ~",
			"'!='@1:1 '%'@1:4 '%='@1:6 '&'@1:9 '&='@1:11 '*'@1:14 '*='@1:16 '+'@1:19 '+='@1:21 '-'@1:24 '-='@1:26 "
			"'->'@1:29 '/'@1:32 '/='@1:34 '<'@1:37 '<='@1:39 '<<'@1:42 '<<='@1:45 '=='@1:49 '='@1:52 '>'@1:54 "
			"'>='@1:56 '>>'@1:59 '>>='@1:62 '^'@1:66 '^='@1:68 '|'@1:71 '|='@1:73 '~'@1:76 EOF@1:77" },
	{ "()[]{},;.?:$", "'('@1:1 ')'@1:2 '['@1:3 ']'@1:4 '{'@1:5 '}'@1:6 ','@1:7 ';'@1:8 '.'@1:9 '?'@1:10 ':'@1:11 '$'@1:12 EOF@1:13" },
	// Numbers.
	{ ".5 5 0.25 1e5 1e-3 2.5e+2", "float(0.5)@1:1 int(5)@1:4 float(0.25)@1:6 float(100000)@1:11 float(0.001)@1:15 float(250)@1:20 EOF@1:26" },
	{ "1_000_000 0xFF_FF 0x10 0xa", "int(1000000)@1:1 int(65535)@1:11 int(16)@1:19 int(10)@1:24 EOF@1:27" },
	{ "1E5", "int(1)@1:1 id(E5)@1:2 EOF@1:4" },
	{ "a.b 1.5.x", "id(a)@1:1 '.'@1:2 id(b)@1:3 error(Invalid numeric constant at '.')@1:5" },
	{ "x = 5.", "id(x)@1:1 '='@1:3 error(Invalid numeric constant: 5.)@1:5" },
	{ "0x", "error(Invalid numeric constant: 0x)@1:1" },
	{ "1e", "error(Invalid numeric constant: 1e)@1:1" },
	{ "1e5e2", "error(Invalid numeric constant at 'e')@1:1" },
	{ "12x", "error(Invalid numeric constant at 'x')@1:1" },
	{ "1e+-2", "error(Invalid numeric constant at '-')@1:1" },
	// A sign after the exponent's digits is the next operator.
	{ "1e5-3 2e-2+1", "float(100000)@1:1 '-'@1:4 int(3)@1:5 float(0.02)@1:7 '+'@1:11 int(1)@1:12 EOF@1:13" },
	{ "-7", "'-'@1:1 int(7)@1:2 EOF@1:3" },
	// Strings.
	{ "'a\\tb' \"q\\\"\\\\\\/\"", "str(a\\tb)@1:1 str(q\"\\/)@1:8 EOF@1:17" },
	{ "\"\\u0041\\a\\b\\f\\n\\r\\v\\'\"", "str(A\\u0007\\b\\f\\n\\r\\u000b')@1:1 EOF@1:23" },
	{ "\"\" ''", "str()@1:1 str()@1:4 EOF@1:6" },
	{ "\"\\q\"", "error(Invalid escape sequence)@1:1" },
	{ "\"\\u00G1\"", "error(Malformed hex constant in string)@1:1" },
	{ "\"\\u00", "error(Unterminated String)@1:1" },
	{ "\"ab", "error(Unterminated String)@1:1" },
	{ "x = \"a\nb\"", "id(x)@1:1 '='@1:3 error(Unexpected EOL at String.)@1:5" },
	{ "\"\"\"a\n\"b\"\n\"\"\" c\nd", "str(a\\n\"b\"\\n)@1:1 id(c)@3:14 nl(0)@4:1 id(d)@4:1 EOF@4:2" },
	{ "@\"a/b\" @'c'", "path(a/b)@1:1 path(c)@1:8 EOF@1:12" },
	{ "@x", "error(Unexpected '@')@1:1" },
	// Words.
	{ "print len Vector2 self null true false _ PI TAU INF NAN",
			"func(55)@1:1 func(80)@1:7 type(5)@1:11 Self@1:19 nil@1:24 bool(true)@1:29 bool(false)@1:34 _@1:40 PI@1:42 "
			"TAU@1:45 INF@1:49 NAN@1:53 EOF@1:56" },
	{ "remote sync master slave puppet remotesync mastersync puppetsync",
			"rpc@1:1 sync@1:8 master@1:13 slave@1:20 puppet@1:26 remotesync@1:33 mastersync@1:44 puppetsync@1:55 EOF@1:65" },
	{ "switch case do _x x_1", "switch (reserved)@1:1 case (reserved)@1:8 do@1:13 id(_x)@1:16 id(x_1)@1:19 EOF@1:22" },
	{ "a \xC3\xA9", "id(a)@1:1 error(Unknown character)@1:3" },
	// Lines, indentation, comments, continuation.
	{ "if a:\n\tpass\n  \tb", "if@1:1 id(a)@1:4 ':'@1:5 nl(1)@2:1 pass@2:2 nl(3)@3:1 id(b)@3:4 EOF@3:5" },
	{ "a # note\nb", "id(a)@1:1 nl(0)@2:1 id(b)@2:1 EOF@2:2" },
	{ "a # last", "id(a)@1:1 EOF@1:9" },
	{ "a + \\\n    b", "id(a)@1:1 '+'@1:3 id(b)@2:5 EOF@2:6" },
	{ "a \\\r\nb", "id(a)@1:1 id(b)@2:1 EOF@2:2" },
	{ "a \\ b", "id(a)@1:1 error(Expected newline after '\\'.)@1:3" },
	{ "a\r\n\r\nb", "id(a)@1:1 nl(0)@2:1 nl(0)@3:1 id(b)@3:1 EOF@3:2" },
};

TEST(OXScriptTokenizerText, ScansTheTable) {
	for (const ScanCase &c : SCAN_CASES) {
		// A mismatch does not stop the loop, so one run reports every failing row, each with its
		// source.
		EXPECT_EQ(dump_tokens(utf8(c.source)), c.tokens) << "source: " << c.source;
	}
}

TEST(OXScriptTokenizerText, ErrorsAndEndRepeat) {
	OXScriptTokenizerText tt;
	tt.set_code(utf8("a $ 1.2.3 b"));
	// The first token is already current after set_code, so two steps pass a and $ and land on the
	// bad number.
	tt.advance(2);
	ASSERT_EQ(tt.get_token(), OXScriptTokenizer::TK_ERROR);
	// Twelve steps are more than the seven offsets, -3 to 3, that can be read around the current
	// token, so the repeated error cannot be just what was already in reach. The b after the
	// number must never appear.
	for (int i = 0; i < 12; i++) {
		tt.advance();
		ASSERT_EQ(tt.get_token(), OXScriptTokenizer::TK_ERROR);
		EXPECT_EQ(to_std(tt.get_token_error()), "Invalid numeric constant at '.'");
	}
	// Reuses the tokenizer while it is stuck on an error. set_code has to drop that state, or the
	// first advance below would still give TK_ERROR.
	tt.set_code(utf8("x"));
	for (int i = 0; i < 12; i++) {
		tt.advance();
		ASSERT_EQ(tt.get_token(), OXScriptTokenizer::TK_EOF);
		EXPECT_EQ(tt.get_token_line(), 1);
		// The end is placed just past the one-character source and stays there however often
		// advance is called.
		EXPECT_EQ(tt.get_token_column(), 2);
	}
}

TEST(OXScriptTokenizerText, CursorEndsAStringAndIsAToken) {
	String code = utf8("x = \"ab");
	// The cursor mark takes one column. It ends the open string at column 8 without a closing
	// quote, so cd starts at column 9 and the last quote, at column 11, opens a new string that
	// never closes.
	code += CharType(0xFFFF);
	code += utf8("cd\"");
	EXPECT_EQ(dump_tokens(code), "id(x)@1:1 '='@1:3 str(ab)@1:5 Cursor@1:8 id(cd)@1:9 error(Unterminated String)@1:11");
}

TEST(OXScriptTokenizerText, WindowLimitsAndWrongKinds) {
	ErrorCapture errors;
	OXScriptTokenizerText tt;
	tt.set_code(utf8("a b c d e f g"));
	// Makes d current, with exactly three tokens on each side: a is at -3 and g at 3, the furthest
	// offsets allowed.
	tt.advance(3);
	EXPECT_EQ(to_std(tt.get_token_identifier(-3)), "a");
	EXPECT_EQ(to_std(tt.get_token_identifier(3)), "g");
	EXPECT_TRUE(errors.messages.empty());

	// One step past the limit on either side is refused with a report and a fallback value; here
	// TK_ERROR means a bad offset, not bad source text.
	EXPECT_EQ(tt.get_token(4), OXScriptTokenizer::TK_ERROR);
	EXPECT_EQ(tt.get_token_line(-4), -1);
	// The current token is the identifier d, so asking for a function or an indentation is a
	// wrong-kind request.
	EXPECT_EQ(tt.get_token_built_in_func(), OXScriptTokenizer::FUNC_COUNT);
	EXPECT_EQ(tt.get_token_line_indent(), 0);
	// A step of zero is refused and leaves the position alone, as the next check shows.
	tt.advance(0);
	EXPECT_EQ(to_std(tt.get_token_identifier()), "d");
	// One message per refused call, in call order. The strings quote the tokenizer's own
	// conditions, so rewording a check there breaks this list even if its behaviour stays the
	// same.
	EXPECT_EQ(errors.messages, (std::vector<std::string>{
									   "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: TK_ERROR",
									   "Condition ' p_offset <= -MAX_LOOKAHEAD ' is true. returned: -1",
									   "Condition ' tk_rb[ofs].type != TK_BUILT_IN_FUNC ' is true. returned: FUNC_COUNT",
									   "Condition ' tk_rb[ofs].type != TK_NEWLINE ' is true. returned: 0",
									   "Condition ' p_amount <= 0 ' is true.",
							   }));
}

TEST(OXScriptTokenizer, NamesAndLiterals) {
	EXPECT_STREQ(OXScriptTokenizer::get_token_name(OXScriptTokenizer::TK_NEWLINE), "'\\n'");
	EXPECT_STREQ(OXScriptTokenizer::get_token_name(OXScriptTokenizer::TK_KW_REMOTE), "rpc");
	EXPECT_STREQ(OXScriptTokenizer::get_token_name(OXScriptTokenizer::TK_CURSOR), "Cursor");
	// Pins the number of token kinds; adding or removing one must be matched here and in the
	// out-of-range call below.
	EXPECT_EQ(int(OXScriptTokenizer::TK_MAX), 101);
	{
		ErrorCapture errors;
		EXPECT_STREQ(OXScriptTokenizer::get_token_name(OXScriptTokenizer::Token(101)), "<error>");
		EXPECT_EQ(errors.messages.size(), 1u);
	}

	// Each word: whether it is a name, a variable-safe name, and its spelling.
	struct LiteralCase {
		const char *word; // the source word
		bool literal; // is_token_literal(0, false)
		bool variable_safe; // is_token_literal(0, true)
		const char *spelling; // get_token_literal, "" when it fails
	};
	// The columns vary independently: slave has a spelling but is not a name, and self is a name
	// but not for a variable.
	const LiteralCase cases[] = {
		{ "foo", true, true, "foo" },
		{ "onready", true, true, "onready" },
		{ "remote", true, true, "remote" },
		{ "puppetsync", true, true, "puppetsync" },
		{ "slave", false, false, "slave" },
		{ "self", true, false, "self" },
		{ "Vector2", true, false, "Vector2" },
		{ "range", true, false, "range" },
		{ "in", true, false, "in" },
		{ "if", true, false, "if" },
		{ "class", true, false, "class" },
		{ "extends", true, false, "extends" },
		{ "yield", true, false, "yield" },
		{ "NAN", true, false, "NAN" },
		{ "null", true, true, "null" },
		{ "false", true, true, "false" },
		{ "class_name", false, false, "class_name" },
		{ "breakpoint", false, false, "breakpoint" },
		{ "not", false, false, "not" },
		{ "and", false, false, "" },
		{ "5", false, false, "" },
		{ "+", false, false, "" },
	};
	for (const LiteralCase &c : cases) {
		// A new capture for each word keeps the reports of one row out of the next.
		ErrorCapture errors;
		OXScriptTokenizerText tt;
		tt.set_code(utf8(c.word));
		EXPECT_EQ(tt.is_token_literal(0, false), c.literal) << c.word;
		EXPECT_EQ(tt.is_token_literal(0, true), c.variable_safe) << c.word;
		EXPECT_EQ(to_std(String(tt.get_token_literal())), c.spelling) << c.word;
		// The first character of the expected spelling is zero only for an empty string, so a word
		// with a spelling must report nothing and a word without one must report an error.
		EXPECT_EQ(errors.messages.empty(), *c.spelling != 0) << c.word;
	}
}

} // namespace
