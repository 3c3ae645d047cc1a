#pragma once

// The text notation of values: numbers, quoted strings, constructor forms
// such as Vector2( 1, 2 ), arrays, dictionaries, inline objects and
// resource references. VariantWriter writes it and VariantParser reads it
// back, together with the two line kinds of the files built on it: tags in
// square brackets ([name key=value ...]) and assignments (key = value).
//
// Non-finite reals are written inf, -inf and nan, and the reader takes
// those words as reals wherever it takes a number.

#include "core/variant.h"

#include <map>

class FileAccess;

class VariantParser {
public:
	// A source of characters with one character of push-back.
	struct Stream {
		// The character pushed back by the tokenizer, 0 when none.
		CharType saved = 0;

		// The next character; 0 at the end of input.
		virtual CharType get_char() = 0;
		// True once a read went past the end.
		virtual bool is_eof() const = 0;
		// True when the characters are raw bytes of UTF-8 text.
		virtual bool is_utf8() const = 0;
		virtual ~Stream() {}
	};

	// The bytes of an open file, one at a time; they still need UTF-8
	// decoding.
	struct StreamFile : public Stream {
		FileAccess *f = nullptr; // the file read; the caller opens and closes it

		CharType get_char() override;
		bool is_eof() const override;
		bool is_utf8() const override;
	};

	// The characters of a String, by position.
	struct StreamString : public Stream {
		String s; // the text read
		int pos = 0; // index of the next character; past the end once eof

		CharType get_char() override;
		bool is_eof() const override;
		bool is_utf8() const override;
	};

	// Reads the arguments of a resource form up to and including the
	// closing parenthesis and gives the resource (user data, stream,
	// resource out, line in/out, error text out).
	typedef Error (*ParseResourceFunc)(void *p_self, Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str);

	// Callbacks for the three resource forms; a missing one falls back to
	// loading by path.
	struct ResourceParser {
		void *userdata = nullptr; // handed back to every callback
		ParseResourceFunc resource_func = nullptr; // Resource( ... )
		ParseResourceFunc external_func = nullptr; // ExtResource( ... )
		ParseResourceFunc internal_func = nullptr; // SubResource( ... )
	};

	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_IDENTIFIER,
		TK_STRING,
		TK_NUMBER,
		TK_COLOR,
		TK_COLON,
		TK_COMMA,
		TK_PERIOD,
		TK_EQUAL,
		TK_EOF,
		TK_ERROR,
		TK_MAX,
	};

	// One lexical token.
	struct Token {
		TokenType type = TK_EOF; // the kind
		Variant value; // identifier or string text, number, or colour
	};

	// A line in square brackets: a name and its key=value fields.
	struct Tag {
		String name; // may hold "." and ":" between identifiers
		std::map<String, Variant> fields; // iterates in String order
	};

	// The name of each token kind, as error messages show it.
	static const char *tk_name[TK_MAX];

	// Longest string, identifier or number token, in characters.
	static constexpr int MAX_TOKEN_LENGTH = 16 * 1024 * 1024;
	// Nesting of arrays, dictionaries and Object forms.
	static constexpr int MAX_DEPTH = 256;

	static Error get_token(Stream *p_stream, Token &r_token, int &r_line, String &r_err_str);

	// The functions below read values. p_allow_objects permits the
	// Object(...) form, which creates an object by class name; the
	// engine's own settings and resource files allow it. When refused, the
	// form reads as null and a warning is printed. On failure the outputs
	// keep their earlier values.

	// Reads one value; ERR_FILE_EOF at a clean end of input.
	static Error parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line, ResourceParser *p_res_parser = nullptr, bool p_allow_objects = false);
	// The value that starts with p_token.
	static Error parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &r_line, String &r_err_str, ResourceParser *p_res_parser = nullptr, bool p_allow_objects = false);
	// A tag; in simple mode every character up to "]" is the name.
	static Error parse_tag(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false, bool p_allow_objects = false);
	// The next tag or assignment of a file; ERR_FILE_EOF at the end. A tag
	// leaves r_assign empty.
	static Error parse_tag_assign_eof(Stream *p_stream, int &r_line, String &r_err_str, Tag &r_tag, String &r_assign, Variant &r_value, ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false, bool p_allow_objects = false);
};

class VariantWriter {
public:
	// Receives the output piece by piece; an error stops the writer.
	typedef Error (*StoreStringFunc)(void *p_ud, const String &p_string);
	// The text for a resource, or "" to let the writer decide.
	typedef String (*EncodeResourceFunc)(void *p_ud, Object *p_resource);

	// Fails only when the store function fails, or with ERR_INVALID_DATA
	// for a container nested in itself or deeper than the depth limit.
	static Error write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud, EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);
	static Error write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);
};
