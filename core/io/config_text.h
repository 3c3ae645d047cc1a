#pragma once

// The sectioned text files of settings and configuration: "[section]"
// lines open a section, "key=value" lines assign a value written in the
// text value notation, ";" starts a comment.

#include "core/variant_parser.h"

// Reads the entries of one file in order.
class ConfigTextReader {
	VariantParser::StreamFile stream; // the file's bytes
	String section; // the section opened last; "" before the first
	int line = 1; // line reached
	String error; // the parser's message after a failure

public:
	// One assignment.
	struct Entry {
		String section; // the section it stands in
		String key; // the key as written (quotes removed)
		Variant value; // the value read
	};

	// The next assignment, skipping section lines; ERR_FILE_EOF at the end,
	// another error (with get_error and get_line) when the text is bad.
	Error next(Entry &r_entry);
	int get_line() const { return line; }
	String get_error() const { return error; }

	explicit ConfigTextReader(FileAccess *p_file) { stream.f = p_file; }
};

// p_key as it must be written for the reader to give it back: quoted and
// escaped when it is empty or holds a character the reader would take as
// syntax (white space, a control character, ";", "=", a double quote, or a
// leading "[").
String config_text_key(const String &p_key);

// Whether p_section can be written as "[" + p_section + "]" and read back
// the same.
bool config_text_section_fits(const String &p_section);
