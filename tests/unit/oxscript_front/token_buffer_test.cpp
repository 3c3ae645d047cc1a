// Compiled token files: the round trip against the text tokenizer, the
// layout the writer produces, and the refusal of damaged files.

#include "core/io/marshalls.h"
#include "tests/unit/oxscript_front/front_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

// A script that uses every kind of token the writer stores, over many lines.
String generated_script(int p_functions) {
	std::string s = "extends Node\nclass_name Big\n\nconst PATH = @\"a/b:c\"\nvar table = {\"k\": null, 'q': true}\n";
	for (int i = 0; i < p_functions; i++) {
		std::string n = std::to_string(i);
		s += "# function " + n + "\n";
		s += "func f" + n + "(a, b = " + n + ".5):\n";
		s += "\tvar s = \"v\\t" + n + "\\u00e9\" # tail\n";
		// The decimal digits of n are valid hexadecimal digits as well, so the literal is well
		// formed for any count.
		s += "\tif a >= 0x" + n + " and not b:\n";
		s += "\t\treturn Vector2(a, b) * PI <<= " + std::to_string(i % 7) + "\n";
		s += "\telif a in [1e" + std::to_string(i % 5) + ", -2, false]: pass\n";
		// The backslash joins two physical lines into one statement, so the line count moves on
		// within it.
		s += "\tfor k in range(a): \\\n\t\tprint(k, $Node/Sub, self.x_" + std::to_string(i % 13) + ")\n";
		s += "\tmatch b:\n\t\t_: yield()\n";
		// One string token spans two physical lines here, so the tokens after it test that line
		// numbers stay right past a multi-line literal.
		s += "\treturn \"\"\"multi\nline " + n + "\"\"\"\n\n";
	}
	return String::utf8(s.c_str());
}

Vector<uint8_t> to_bytes(const std::vector<uint8_t> &p_bytes) {
	Vector<uint8_t> out;
	out.resize(int(p_bytes.size()));
	// An empty vector may give a null data pointer, which memcpy must not receive even for zero
	// bytes. The prefix of length 0 comes through here.
	if (!p_bytes.empty()) {
		memcpy(out.ptrw(), p_bytes.data(), p_bytes.size());
	}
	return out;
}

std::vector<uint8_t> from_bytes(const Vector<uint8_t> &p_bytes) {
	return std::vector<uint8_t>(p_bytes.ptr(), p_bytes.ptr() + p_bytes.size());
}

TEST(OXScriptTokenizerBuffer, RoundTripGivesTheTextTokens) {
	String code = generated_script(400);
	Vector<uint8_t> bytes = OXScriptTokenizerBuffer::parse_code_string(code);
	// The header alone takes 24 bytes, so a larger result means that sections follow it.
	ASSERT_GT(bytes.size(), 24);

	OXScriptTokenizerText text;
	text.set_code(code);
	OXScriptTokenizerBuffer buffer;
	ASSERT_EQ(buffer.set_code_buffer(bytes), OK);
	std::string from_text = dump_stream(text, false);
	std::string from_buffer = dump_stream(buffer, false);
	// Two empty or cut-off streams would also compare equal. The size floor makes sure the
	// comparison covers a long stream.
	EXPECT_GT(from_text.size(), 100000u);
	EXPECT_EQ(from_buffer, from_text);
	// The last token must carry the line after the final newline, which shows that no line was
	// lost on the way.
	EXPECT_EQ(from_text.substr(from_text.size() - 8), "EOF@5206");
}

TEST(OXScriptTokenizerBuffer, WriterLayout) {
	// "a = a + 1" then a newline: identifier 0, constant 0, a one-byte token
	// for each kind without payload, four bytes (bit 7 set) for the others.
	Vector<uint8_t> bytes = OXScriptTokenizerBuffer::parse_code_string(utf8("a = a + 1\n\tb"));
	std::vector<uint8_t> b = from_bytes(bytes);
	ASSERT_GE(b.size(), 24u);
	// The header is the four magic bytes and five 32-bit words: version, then the counts of
	// identifiers, constants, line entries and tokens. The sections follow from byte 24 in that
	// same order.
	EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "OXSC");
	EXPECT_EQ(decode_uint32(&b[4]), 13u);
	EXPECT_EQ(decode_uint32(&b[8]), 2u); // a, b
	EXPECT_EQ(decode_uint32(&b[12]), 1u); // 1
	EXPECT_EQ(decode_uint32(&b[16]), 2u); // lines 1 and 2
	// This counts tokens, not bytes: the 8 tokens here take 14 bytes, because two of them are
	// stored in four bytes.
	EXPECT_EQ(decode_uint32(&b[20]), 8u); // a = a + 1 NL b EOF
	// Identifier "a": padded length 4, bytes scrambled with one constant.
	EXPECT_EQ(decode_uint32(&b[24]), 4u);
	// The name is padded with zero bytes to a multiple of four, and zero XOR the constant is the
	// constant itself. Byte 29 therefore reveals it, and bytes 30 and 31 must match.
	uint8_t scramble = b[29];
	EXPECT_EQ(b[28] ^ scramble, 'a');
	EXPECT_EQ(b[30], scramble);
	EXPECT_EQ(b[31], scramble);
	// Tokens at the end: a = a + 1 (one byte each: payload 0), NL with
	// indentation 1 and b (identifier 1) in four bytes, EOF.
	const uint8_t *t = &b[b.size() - 14];
	// Both uses of "a" have identifier index 0 and the literal has constant index 0. A payload of
	// 0 needs no room, so these tokens shrink to their kind byte.
	const uint8_t short_kinds[] = { OXScriptTokenizer::TK_IDENTIFIER, OXScriptTokenizer::TK_OP_ASSIGN, OXScriptTokenizer::TK_IDENTIFIER,
		OXScriptTokenizer::TK_OP_ADD, OXScriptTokenizer::TK_CONSTANT };
	EXPECT_EQ(std::vector<uint8_t>(t, t + 5), std::vector<uint8_t>(short_kinds, short_kinds + 5));
	// The low seven bits hold the kind, bit 7 marks the four-byte form and the payload starts at
	// bit 8.
	EXPECT_EQ(decode_uint32(t + 5), 0x80u | OXScriptTokenizer::TK_NEWLINE | (1u << 8));
	EXPECT_EQ(decode_uint32(t + 9), 0x80u | OXScriptTokenizer::TK_IDENTIFIER | (1u << 8));
	EXPECT_EQ(t[13], OXScriptTokenizer::TK_EOF);
	// The line entries: (token 0, line 1), (token 6, line 2).
	const uint8_t *l = t - 16;
	EXPECT_EQ(decode_uint32(l), 0u);
	EXPECT_EQ(decode_uint32(l + 4), 1u);
	EXPECT_EQ(decode_uint32(l + 8), 5u);
	EXPECT_EQ(decode_uint32(l + 12), 2u);
}

TEST(OXScriptTokenizerBuffer, LexicalErrorWritesNothing) {
	ErrorCapture errors;
	EXPECT_TRUE(OXScriptTokenizerBuffer::parse_code_string(utf8("a = 1.2.3")).empty());
	EXPECT_EQ(errors.messages, std::vector<std::string>{ "Method/Function Failed, returning: Vector<uint8_t>()" });
}

// A hand-made file: header counts, then the sections as given.
std::vector<uint8_t> make_file(uint32_t p_version, uint32_t p_ids, uint32_t p_consts, uint32_t p_lines, uint32_t p_tokens,
		std::initializer_list<uint32_t> p_body_words, std::initializer_list<uint8_t> p_tail = {}) {
	// Nothing checks the counts against the sections passed in, so a test can announce more
	// entries than it supplies.
	std::vector<uint8_t> out = { 'O', 'X', 'S', 'C' };
	for (uint32_t v : { p_version, p_ids, p_consts, p_lines, p_tokens }) {
		uint8_t w[4];
		encode_uint32(v, w);
		out.insert(out.end(), w, w + 4);
	}
	for (uint32_t v : p_body_words) {
		uint8_t w[4];
		encode_uint32(v, w);
		out.insert(out.end(), w, w + 4);
	}
	out.insert(out.end(), p_tail.begin(), p_tail.end());
	return out;
}

// The identifier scramble byte, read from the padding of a written file.
uint8_t scramble_byte() {
	// A file holding only "a" has its length word at byte 24 and the name at 28, so byte 31 is
	// padding and shows the constant unmixed.
	Vector<uint8_t> bytes = OXScriptTokenizerBuffer::parse_code_string(utf8("a"));
	return bytes[31];
}

const uint32_t EOF_BYTE = OXScriptTokenizer::TK_EOF;
const uint32_t LONG = 0x80;

// The payload has 24 bits, and higher ones would be shifted out. A payload of 1 adds 0x100 to the
// kind and the flag.
uint32_t long_token(OXScriptTokenizer::Token p_kind, uint32_t p_payload) {
	return LONG | uint32_t(p_kind) | (p_payload << 8);
}

TEST(OXScriptTokenizerBuffer, RefusesDamagedFiles) {
	// An int constant 7 in the value encoding.
	const uint32_t INT_TYPE = 2;
	struct DamageCase {
		const char *what; // the damage
		std::vector<uint8_t> file; // the file
		const char *report; // the first error report
	};
	// Each file is damaged in one place, so the first report names the check that must catch it. A
	// null report only asks for some error. The identifier count 0x40000000 times 4 is 2^32, which
	// would wrap to 0 in 32-bit arithmetic and pass the length check.
	std::vector<DamageCase> cases = {
		{ "short", { 'O', 'X', 'S', 'C', 13, 0 }, nullptr },
		{ "magic", make_file(13, 0, 0, 0, 1, {}, { uint8_t(EOF_BYTE) }), nullptr },
		{ "version 14", make_file(14, 0, 0, 0, 1, {}, { uint8_t(EOF_BYTE) }), "Condition ' version > 13 ' is true. returned: ERR_INVALID_DATA" },
		{ "identifier count", make_file(13, 0x40000000, 0, 0, 1, {}, { uint8_t(EOF_BYTE) }), "Condition ' p_count * 4 > total_len ' is true. returned: ERR_INVALID_DATA" },
		{ "identifier length", make_file(13, 1, 0, 0, 1, { 8, 0x12345678 }, { uint8_t(EOF_BYTE) }), "Condition ' len > total_len ' is true. returned: ERR_INVALID_DATA" },
		{ "identifier length 0", make_file(13, 1, 0, 0, 1, { 0 }, { uint8_t(EOF_BYTE) }), "Condition ' len == 0 || len % 4 != 0 ' is true. returned: ERR_INVALID_DATA" },
		{ "constant count", make_file(13, 0, 9, 0, 1, {}, { uint8_t(EOF_BYTE) }), "Condition ' p_count * 4 > total_len ' is true. returned: ERR_INVALID_DATA" },
		{ "line count", make_file(13, 0, 0, 5, 1, { 0, 1 }, { uint8_t(EOF_BYTE) }), "Condition ' line_count * 8 > total_len ' is true. returned: ERR_INVALID_DATA" },
		{ "line past the tokens", make_file(13, 0, 0, 1, 1, { 1, 1 }, { uint8_t(EOF_BYTE) }), "Condition ' !lines.empty() && lines.back().token >= tokens.size() ' is true. returned: ERR_INVALID_DATA" },
		{ "token count", make_file(13, 0, 0, 0, 2, {}, { uint8_t(EOF_BYTE) }), "Condition ' p_count > total_len ' is true. returned: ERR_INVALID_DATA" },
		{ "long token cut", make_file(13, 0, 0, 0, 2, {}, { 0x81, 0 }), "Condition ' total_len < 4 ' is true. returned: ERR_INVALID_DATA" },
		{ "no tokens", make_file(13, 0, 0, 0, 0, {}), "Condition ' tokens.empty() || (tokens[tokens.size() - 1] & 0xFF) != TK_EOF ' is true. returned: ERR_INVALID_DATA" },
		{ "no end of file", make_file(13, 0, 0, 0, 1, {}, { uint8_t(OXScriptTokenizer::TK_KW_PASS) }), "Condition ' tokens.empty() || (tokens[tokens.size() - 1] & 0xFF) != TK_EOF ' is true. returned: ERR_INVALID_DATA" },
		{ "constant type", make_file(13, 0, 1, 0, 1, { 19, 0 }, { uint8_t(EOF_BYTE) }), "Condition ' !literal_type(w[i].get_type()) ' is true. returned: ERR_INVALID_DATA" },
		{ "trailing bytes", make_file(13, 0, 0, 0, 1, {}, { uint8_t(EOF_BYTE), 0 }), "Trailing bytes after the token stream." },
	};
	const char *bad_word = "Condition ' !token_word_valid(word, identifiers.size(), constants.size()) ' is true. returned: ERR_INVALID_DATA";
	// The tables built below hold one identifier and one constant, so index 1 is the first one out
	// of range. Values without bit 7 are written as a single byte.
	const std::pair<const char *, uint32_t> bad_words[] = {
		{ "kind 101", 101 },
		{ "kind 127", 127 },
		{ "error kind", OXScriptTokenizer::TK_ERROR },
		{ "identifier index", long_token(OXScriptTokenizer::TK_IDENTIFIER, 1) },
		{ "constant index", long_token(OXScriptTokenizer::TK_CONSTANT, 1) },
		{ "nil type", long_token(OXScriptTokenizer::TK_BUILT_IN_TYPE, 0) + 0 },
		{ "type 27", long_token(OXScriptTokenizer::TK_BUILT_IN_TYPE, 27) },
		{ "function 82", long_token(OXScriptTokenizer::TK_BUILT_IN_FUNC, 82) },
		{ "payload on a keyword", long_token(OXScriptTokenizer::TK_KW_PASS, 1) },
	};
	for (const auto &w : bad_words) {
		// One identifier "a", one constant 7, then the bad token and EOF.
		std::vector<uint8_t> file = make_file(13, 1, 1, 0, 2, { 4, 0, INT_TYPE, 7 });
		uint8_t scramble = scramble_byte();
		// Bytes 28 to 31 are the zero word after the length 4. They are filled with a properly
		// scrambled "a" so that the token word is the only damage in the file.
		file[28] = 'a' ^ scramble;
		file[29] = file[30] = file[31] = scramble;
		if (w.second & LONG) {
			uint8_t b[4];
			encode_uint32(w.second, b);
			file.insert(file.end(), b, b + 4);
		} else {
			file.push_back(uint8_t(w.second));
		}
		file.push_back(uint8_t(EOF_BYTE));
		cases.push_back({ w.first, file, bad_word });
	}
	// make_file always writes the right magic, so the "magic" case is spoiled here. The index ties
	// this line to the order of the table above.
	cases[1].file[3] = 'X';

	for (const DamageCase &c : cases) {
		ErrorCapture errors;
		OXScriptTokenizerBuffer buffer;
		EXPECT_NE(buffer.set_code_buffer(to_bytes(c.file)), OK) << c.what;
		// This must stop the test, since the next check reads messages[0].
		ASSERT_FALSE(errors.messages.empty()) << c.what;
		if (c.report) {
			EXPECT_EQ(errors.messages[0], c.report) << c.what;
		}
		// After a refused load the buffer must act as an empty stream: end of file as the token
		// and -1 as the line.
		EXPECT_EQ(buffer.get_token(), OXScriptTokenizer::TK_EOF) << c.what;
		EXPECT_EQ(buffer.get_token_line(), -1) << c.what;
	}
}

TEST(OXScriptTokenizerBuffer, AcceptsOlderVersionsAndKeepsTheLastLineWord) {
	// Two entries for token 0: the later one wins.
	std::vector<uint8_t> file = make_file(12, 0, 0, 2, 2, { 0, 3, 0, 9 }, { uint8_t(OXScriptTokenizer::TK_KW_PASS), uint8_t(EOF_BYTE) });
	OXScriptTokenizerBuffer buffer;
	ASSERT_EQ(buffer.set_code_buffer(to_bytes(file)), OK);
	EXPECT_EQ(buffer.get_token(), OXScriptTokenizer::TK_KW_PASS);
	EXPECT_EQ(buffer.get_token_line(), 9);
	// Token 1 has no line entry of its own and keeps the line of the last entry before it.
	EXPECT_EQ(buffer.get_token_line(1), 9);
	// Looking before the first token or past the last gives end of file instead of an error. The
	// error capture starts only after these calls.
	EXPECT_EQ(buffer.get_token(-1), OXScriptTokenizer::TK_EOF);
	EXPECT_EQ(buffer.get_token(2), OXScriptTokenizer::TK_EOF);

	ErrorCapture errors;
	// The target 0 + 2 equals the token count, so the move is refused and the position stays on
	// the first token, as the next check shows.
	buffer.advance(2);
	EXPECT_EQ(buffer.get_token(), OXScriptTokenizer::TK_KW_PASS);
	EXPECT_TRUE(buffer.get_token_error().empty());
	EXPECT_EQ(buffer.get_token_identifier(), StringName());
	EXPECT_EQ(errors.messages, (std::vector<std::string>{
									   "Index p_amount + token=2 out of size (tokens.size()=2)",
									   "Method/Function Failed, returning: String()",
									   "Index identifier=0 out of size ((uint32_t)identifiers.size()=0)",
							   }));
}

// Every prefix of a small file, and every byte of it flipped, fails to load
// or loads a well-formed stream; nothing reads out of bounds.
TEST(OXScriptTokenizerBuffer, TruncatedAndCorruptedFilesFailCleanly) {
	Vector<uint8_t> good = OXScriptTokenizerBuffer::parse_code_string(
			utf8("extends \"res://b.ox\"\nvar x = {\"k\": [1.5, @\"p\"]}\nfunc f():\n\treturn x if y else Vector2(1, 2)\n"));
	std::vector<uint8_t> bytes = from_bytes(good);
	ASSERT_GT(bytes.size(), 60u);
	for (size_t n = 0; n < bytes.size(); n++) {
		std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
		OXScriptTokenizerBuffer buffer;
		// The final byte is the end of file token, so even the longest prefix lacks a part of the
		// file and must be refused.
		EXPECT_NE(buffer.set_code_buffer(to_bytes(cut)), OK) << "prefix " << n;
		EXPECT_EQ(buffer.get_token(), OXScriptTokenizer::TK_EOF);
	}
	int loaded = 0;
	for (size_t i = 0; i < bytes.size(); i++) {
		// The masks flip the lowest bit, the highest bit, which in a token's first byte selects
		// the four-byte form, and all eight bits.
		for (uint8_t mask : { uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF) }) {
			std::vector<uint8_t> bad = bytes;
			bad[i] ^= mask;
			OXScriptTokenizerBuffer buffer;
			if (buffer.set_code_buffer(to_bytes(bad)) != OK) {
				EXPECT_EQ(buffer.get_token(), OXScriptTokenizer::TK_EOF);
				continue;
			}
			loaded++;
			// A stream that loads is read to its end without a failed check.
			ErrorCapture errors;
			dump_stream(buffer, false);
			EXPECT_TRUE(errors.messages.empty()) << "byte " << i;
		}
	}
	// Some changes, such as one inside a name or a number, can leave the file well formed. Without
	// a file that loads, the reading check above would never have run.
	EXPECT_GT(loaded, 0);
}

} // namespace
