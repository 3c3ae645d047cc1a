// Script text from arbitrary bytes (each byte one character, 0xFF the
// completion cursor). Scanning ends in EOF or an error that then repeats;
// a text without errors writes a compiled token file that reads back to the
// same tokens, identifiers, constants, indentations and lines. The parser
// gives the same outcome (tree, or error message and line) for the text and
// for its compiled tokens.

#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/oxscript/oxscript_parser.h"
#include "modules/oxscript/oxscript_tokenizer.h"

#include <cstdlib>

namespace {

// Lines, kinds and payloads of every token up to EOF or the first error.
struct Stream {
	std::vector<int> kinds; // token kinds
	std::vector<int> lines; // token lines
	std::vector<Variant> payloads; // identifier, constant, type, function or indentation
};

Variant payload_of(const OXScriptTokenizer &p_tk) {
	switch (p_tk.get_token()) {
		case OXScriptTokenizer::TK_IDENTIFIER:
			return p_tk.get_token_identifier();
		case OXScriptTokenizer::TK_CONSTANT:
			return p_tk.get_token_constant();
		case OXScriptTokenizer::TK_BUILT_IN_TYPE:
			return int(p_tk.get_token_type());
		case OXScriptTokenizer::TK_BUILT_IN_FUNC:
			return p_tk.get_token_built_in_func();
		case OXScriptTokenizer::TK_NEWLINE:
			return p_tk.get_token_line_indent();
		case OXScriptTokenizer::TK_ERROR:
			return p_tk.get_token_error();
		default:
			return Variant();
	}
}

// A lone UTF-16 surrogate (from a \u escape) has no UTF-8 form, so a
// string holding one cannot come back unchanged from the value encoding.
bool has_surrogate(const Variant &p_value) {
	if (p_value.get_type() != Variant::STRING && p_value.get_type() != Variant::NODE_PATH) {
		return false;
	}
	String text = p_value;
	for (int i = 0; i < text.length(); i++) {
		if (text[i] >= 0xD800 && text[i] <= 0xDFFF) {
			return true;
		}
	}
	return false;
}

// Reads to EOF or the first error; false when the stream never ends.
bool read_stream(OXScriptTokenizer &p_tk, int p_limit, Stream &r_stream) {
	for (int i = 0; i < p_limit; i++) {
		OXScriptTokenizer::Token t = p_tk.get_token();
		r_stream.kinds.push_back(t);
		r_stream.lines.push_back(p_tk.get_token_line());
		r_stream.payloads.push_back(payload_of(p_tk));
		if (t == OXScriptTokenizer::TK_EOF || t == OXScriptTokenizer::TK_ERROR) {
			return true;
		}
		p_tk.advance();
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool ready = [] {
		StringName::setup();
		register_variant_methods();
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;
	if (size > (1 << 16)) {
		return 0;
	}
	String code;
	code.resize(int(size) + 1);
	CharType *w = code.ptrw();
	for (size_t i = 0; i < size; i++) {
		w[i] = data[i] == 0xFF ? CharType(0xFFFF) : CharType(data[i]);
	}
	w[size] = 0;

	OXScriptParser from_text;
	Error parsed = from_text.parse(code);

	OXScriptTokenizerText text;
	text.set_code(code);
	Stream scanned;
	// Every token takes at least one character, and one EOF or error follows.
	if (!read_stream(text, int(size) + 2, scanned)) {
		abort();
	}
	if (scanned.kinds.back() == OXScriptTokenizer::TK_ERROR) {
		for (int i = 0; i < 3; i++) {
			text.advance();
			if (text.get_token() != OXScriptTokenizer::TK_ERROR || text.get_token_error() != String(scanned.payloads.back())) {
				abort();
			}
		}
		return 0;
	}

	Vector<uint8_t> bytes = OXScriptTokenizerBuffer::parse_code_string(code);
	OXScriptTokenizerBuffer buffer;
	if (bytes.empty() || buffer.set_code_buffer(bytes) != OK) {
		abort();
	}
	Stream loaded;
	if (!read_stream(buffer, int(scanned.kinds.size()), loaded) || loaded.kinds != scanned.kinds || loaded.lines != scanned.lines) {
		abort();
	}
	bool lossy = false; // a constant that the value encoding cannot keep
	for (size_t i = 0; i < loaded.payloads.size(); i++) {
		lossy = lossy || has_surrogate(scanned.payloads[i]);
		if (!loaded.payloads[i].hash_compare(scanned.payloads[i]) && !has_surrogate(scanned.payloads[i])) {
			abort();
		}
	}

	OXScriptParser from_tokens;
	if (from_tokens.parse_bytecode(bytes) != parsed || from_tokens.get_error() != from_text.get_error()) {
		abort();
	}
	if (lossy) {
		return 0;
	}
	if (parsed == OK ? OXScriptParser::print_tree(from_tokens.get_parse_tree()) != OXScriptParser::print_tree(from_text.get_parse_tree())
					 : from_tokens.get_error_line() != from_text.get_error_line()) {
		abort();
	}
	return 0;
}
