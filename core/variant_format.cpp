/*
 * Turns dynamic values into the plain argument lists that the string formatters read, and runs
 * String::format on the result. The two paths are separate: variant_format_args serves `text %
 * values` with positional arguments, while variant_format_pairs collects key and value
 * replacements that variant_format passes on. Pairs are appended to the caller's vector, which is
 * not cleared first.
 */
#include "core/variant_format.h"

#include "core/error_macros.h"

// Numbers carry no text: the formatter makes it when %s asks for it.
static void _format_arg(const Variant &p_value, FormatArg &r_arg) {
	switch (p_value.get_type()) {
		case Variant::INT:
			r_arg.kind = FormatArg::INT;
			r_arg.i = p_value;
			return;
		case Variant::REAL:
			r_arg.kind = FormatArg::REAL;
			r_arg.r = p_value;
			return;
		case Variant::STRING:
			r_arg.kind = FormatArg::STRING;
			break;
		default:
			r_arg.kind = FormatArg::OTHER;
			break;
	}
	// Strings and other types get their text now, through the conversion to String.
	r_arg.text = p_value;
}

// The vector is sized once and filled in place.
Vector<FormatArg> variant_format_args(const Variant &p_values) {
	Vector<FormatArg> args;
	// A value that is not an Array becomes one argument, even a Dictionary or a pool array. To
	// format an array as one value, wrap it: [[1, 2]] gives a single argument of kind OTHER.
	if (p_values.get_type() != Variant::ARRAY) {
		if (args.resize(1) == OK) {
			_format_arg(p_values, args.ptrw()[0]);
		}
		return args;
	}
	const Array values = p_values;
	if (args.resize(values.size()) != OK) {
		return args;
	}
	FormatArg *w = args.ptrw();
	for (int i = 0; i < values.size(); i++) {
		_format_arg(values[i], w[i]);
	}
	return args;
}

static FormatPair _keyed_pair(const Variant &p_key, const Variant &p_value) {
	FormatPair pair;
	pair.keyed = true;
	pair.key = p_key;
	pair.value = p_value;
	return pair;
}

static void _array_pairs(const Array &p_values, Vector<FormatPair> &r_pairs) {
	for (int i = 0; i < p_values.size(); i++) {
		const Variant &element = p_values[i];
		if (element.get_type() != Variant::ARRAY) {
			FormatPair pair;
			// The key is the position in the whole array, counting pairs and skipped entries: in
			// [["x", 1], "b"] the "b" gets key "1".
			pair.key = itos(i);
			pair.value = element;
			r_pairs.push_back(pair);
			continue;
		}
		const Array inner = element;
		if (inner.size() != 2) {
			ERR_PRINT("STRING.format Inner Array size != 2 ");
			continue;
		}
		r_pairs.push_back(_keyed_pair(inner[0], inner[1]));
	}
}

// Taking the texts of keys and values runs no script code, so the
// dictionary cannot change under the walk.
static void _dictionary_pairs(const Dictionary &p_values, Vector<FormatPair> &r_pairs) {
	for (const Dictionary::Entry &e : p_values) {
		r_pairs.push_back(_keyed_pair(e.key(), e.value()));
	}
}

bool variant_format_pairs(const Variant &p_values, Vector<FormatPair> &r_pairs) {
	switch (p_values.get_type()) {
		case Variant::ARRAY:
			_array_pairs(p_values, r_pairs);
			return true;
		case Variant::DICTIONARY:
			_dictionary_pairs(p_values, r_pairs);
			return true;
		default:
			ERR_PRINT("Invalid type: use Array or Dictionary.");
			return false;
	}
}

String variant_format(const String &p_text, const Variant &p_values, const String &p_placeholder) {
	Vector<FormatPair> pairs;
	if (!variant_format_pairs(p_values, pairs)) {
		return p_text;
	}
	return p_text.format(pairs, p_placeholder);
}
