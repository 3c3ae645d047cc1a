/*
 * Turns tokens and error reports into plain strings that a test can compare with a literal.
 * dump_tokens loads source text into a text tokenizer and passes it to dump_stream, which writes
 * the current token through dump_token, then advances, until EOF or an error has been written.
 * Constants take a further step through dump_constant, which keeps their type visible.
 * ErrorCapture works apart from this: it stays on the engine's list of error handlers for its
 * lifetime and gathers the messages reported meanwhile.
 */
#pragma once

// Helpers of the front-end tests: token dumps and captured error reports.

#include "core/error_macros.h"
#include "core/node_path.h"
#include "core/ustring.h"
#include "modules/oxscript/oxscript_tokenizer.h"

#include <cstdio>
#include <string>
#include <vector>

inline String utf8(const char *p_text) {
	return String::utf8(p_text);
}

inline std::string to_std(const String &p_text) {
	return p_text.utf8().get_data();
}

// Control characters as \t, \n, \b, \f, \r or \uXXXX.
inline std::string escape_controls(const String &p_text) {
	std::string out;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		const char *named = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\b' ? "\\b" : c == '\f' ? "\\f" : c == '\r' ? "\\r" : nullptr;
		if (named) {
			out += named;
		} else if (c < 32) {
			char buf[8];
			snprintf(buf, sizeof(buf), "\\u%04x", unsigned(c));
			out += buf;
		} else {
			out += to_std(String(c));
		}
	}
	return out;
}

inline std::string dump_constant(const Variant &p_value) {
	char buf[64];
	switch (p_value.get_type()) {
		case Variant::NIL:
			return "nil";
		case Variant::BOOL:
			return bool(p_value) ? "bool(true)" : "bool(false)";
		case Variant::INT:
			return "int(" + std::to_string(int64_t(p_value)) + ")";
		case Variant::REAL:
			// %g drops a trailing ".0" and keeps six significant digits, so 1.0 gives float(1);
			// the prefix is what sets it apart from int(1).
			snprintf(buf, sizeof(buf), "float(%g)", double(p_value));
			return buf;
		case Variant::STRING:
			return "str(" + escape_controls(p_value) + ")";
		case Variant::NODE_PATH:
			return "path(" + to_std(String(NodePath(p_value))) + ")";
		default:
			return "value(" + to_std(Variant::get_type_name(p_value.get_type())) + ")";
	}
}

// The current token as "kind(payload)", followed by "@line:col" when asked.
inline std::string dump_token(const OXScriptTokenizer &p_tk, bool p_columns = true) {
	std::string out;
	switch (p_tk.get_token()) {
		case OXScriptTokenizer::TK_IDENTIFIER:
			out = "id(" + to_std(String(p_tk.get_token_identifier())) + ")";
			break;
		case OXScriptTokenizer::TK_CONSTANT:
			out = dump_constant(p_tk.get_token_constant());
			break;
		case OXScriptTokenizer::TK_NEWLINE:
			out = "nl(" + std::to_string(p_tk.get_token_line_indent()) + ")";
			break;
		case OXScriptTokenizer::TK_BUILT_IN_TYPE:
			out = "type(" + std::to_string(int(p_tk.get_token_type())) + ")";
			break;
		case OXScriptTokenizer::TK_BUILT_IN_FUNC:
			out = "func(" + std::to_string(p_tk.get_token_built_in_func()) + ")";
			break;
		case OXScriptTokenizer::TK_ERROR:
			out = "error(" + to_std(p_tk.get_token_error()) + ")";
			break;
		default:
			out = OXScriptTokenizer::get_token_name(p_tk.get_token());
			break;
	}
	out += "@" + std::to_string(p_tk.get_token_line());
	if (p_columns) {
		out += ":" + std::to_string(p_tk.get_token_column());
	}
	return out;
}

// Every token up to and including EOF or the first error, space-separated.
inline std::string dump_stream(OXScriptTokenizer &p_tk, bool p_columns = true) {
	std::string out;
	while (true) {
		if (!out.empty()) {
			out += " ";
		}
		out += dump_token(p_tk, p_columns);
		OXScriptTokenizer::Token t = p_tk.get_token();
		if (t == OXScriptTokenizer::TK_EOF || t == OXScriptTokenizer::TK_ERROR) {
			return out;
		}
		p_tk.advance();
	}
}

inline std::string dump_tokens(const String &p_code) {
	OXScriptTokenizerText tt;
	tt.set_code(p_code);
	return dump_stream(tt);
}

// Collects the messages of every error report made while it lives.
class ErrorCapture {
	ErrorHandlerList handler; // registered on construction

	// Static because the handler list stores a plain function pointer; userdata carries the object
	// back in.
	static void _receive(void *p_self, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
		static_cast<ErrorCapture *>(p_self)->messages.push_back(p_error);
	}

public:
	std::vector<std::string> messages; // the reports, oldest first

	ErrorCapture() {
		handler.errfunc = _receive;
		handler.userdata = this;
		add_error_handler(&handler);
	}
	~ErrorCapture() { remove_error_handler(&handler); }
	// The list holds the address of handler, and handler the address of this object, so a copy
	// would carry pointers to the original and remove a handler that was not added.
	ErrorCapture(const ErrorCapture &) = delete;
	ErrorCapture &operator=(const ErrorCapture &) = delete;
};
