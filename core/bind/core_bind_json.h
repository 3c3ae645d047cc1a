#pragma once

// The script-facing face of the JSON reader and writer, published to
// scripts as "JSON", and the record its parse gives back.

#include "core/object.h"
#include "core/reference.h"

// What one parse gave: the error code and message, the 0-based line where
// reading stopped, and the value read.
class JSONParseResult : public Reference {
	OXCLASS(JSONParseResult, Reference);

	Error error = OK; // OK or ERR_PARSE_ERROR
	String error_string; // the failure's message, possibly empty
	int error_line = 0; // 0-based line of the failure, 0 after a success
	Variant result; // the value read; nil after a failure

protected:
	static void _bind_methods();

public:
	void set_error(Error p_error) { error = p_error; }
	Error get_error() const { return error; }
	void set_error_string(const String &p_error_string) { error_string = p_error_string; }
	String get_error_string() const { return error_string; }
	void set_error_line(int p_error_line) { error_line = p_error_line; }
	int get_error_line() const { return error_line; }
	void set_result(const Variant &p_result) { result = p_result; }
	Variant get_result() const { return result; }
};

class _JSON : public Object {
	OXCLASS(_JSON, Object);

	static _JSON *singleton; // the published instance, or null

protected:
	static void _bind_methods();

public:
	static _JSON *get_singleton() { return singleton; }

	// The JSON text of p_value (keys in insertion order unless p_sort_keys).
	String print(const Variant &p_value, const String &p_indent = "", bool p_sort_keys = false);
	// A new result holding what reading p_json gave.
	Ref<JSONParseResult> parse(const String &p_json);

	_JSON();
	~_JSON() override;
};
