#include "core/variant_format.h"

#include "core/error_macros.h"

static FormatArg _format_arg(const Variant &p_value) {
	FormatArg arg;
	switch (p_value.get_type()) {
		case Variant::INT:
			arg.kind = FormatArg::INT;
			arg.i = p_value;
			break;
		case Variant::REAL:
			arg.kind = FormatArg::REAL;
			arg.r = p_value;
			break;
		case Variant::STRING:
			arg.kind = FormatArg::STRING;
			break;
		default:
			arg.kind = FormatArg::OTHER;
			break;
	}
	arg.text = p_value;
	return arg;
}

Vector<FormatArg> variant_format_args(const Variant &p_values) {
	Vector<FormatArg> args;
	if (p_values.get_type() != Variant::ARRAY) {
		args.push_back(_format_arg(p_values));
		return args;
	}
	const Array values = p_values;
	for (int i = 0; i < values.size(); i++) {
		args.push_back(_format_arg(values[i]));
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
