/*
 * Passes script calls on to the engine's JSON reader and writer and registers both script-visible
 * classes with ClassDB. A parse gathers the reader's out-parameters into one reference-counted
 * result, which scripts then read through four properties.
 */
#include "core/bind/core_bind_json.h"

#include "core/class_db.h"
#include "core/io/json.h"

// --- JSONParseResult ---

void JSONParseResult::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_error"), &JSONParseResult::get_error);
	ClassDB::bind_method(D_METHOD("get_error_string"), &JSONParseResult::get_error_string);
	ClassDB::bind_method(D_METHOD("get_error_line"), &JSONParseResult::get_error_line);
	ClassDB::bind_method(D_METHOD("get_result"), &JSONParseResult::get_result);
	ClassDB::bind_method(D_METHOD("set_error", "error"), &JSONParseResult::set_error);
	ClassDB::bind_method(D_METHOD("set_error_string", "error_string"), &JSONParseResult::set_error_string);
	ClassDB::bind_method(D_METHOD("set_error_line", "error_line"), &JSONParseResult::set_error_line);
	ClassDB::bind_method(D_METHOD("set_result", "result"), &JSONParseResult::set_result);

	// The accessors are bound above first because add_property looks their binders up at once and
	// caches them. The NIL type on "result" leaves it open to a value of whatever type the text
	// held.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "error"), "set_error", "get_error");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "error_string"), "set_error_string", "get_error_string");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "error_line"), "set_error_line", "get_error_line");
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "result"), "set_result", "get_result");
}

// --- _JSON ---

_JSON *_JSON::singleton = nullptr;

_JSON::_JSON() {
	singleton = this;
}

_JSON::~_JSON() {
	// Only the published instance clears the pointer, so destroying an older one leaves a newer
	// one reachable.
	if (singleton == this) {
		singleton = nullptr;
	}
}

String _JSON::print(const Variant &p_value, const String &p_indent, bool p_sort_keys) {
	return JSON::print(p_value, p_indent, p_sort_keys);
}

Ref<JSONParseResult> _JSON::parse(const String &p_json) {
	Ref<JSONParseResult> result = memnew(JSONParseResult);
	Variant value;
	String error_string;
	int error_line = 0;
	// A failed parse still gives an object, so callers test its error, not the reference.
	result->set_error(JSON::parse(p_json, value, error_string, error_line));
	result->set_error_string(error_string);
	result->set_error_line(error_line);
	result->set_result(value);
	return result;
}

void _JSON::_bind_methods() {
	ClassDB::bind_method(D_METHOD("print", "value", "indent", "sort_keys"), &_JSON::print, DEFVAL(String()), DEFVAL(false));
	ClassDB::bind_method(D_METHOD("parse", "json"), &_JSON::parse);
}
