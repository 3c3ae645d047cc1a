#include "core/io/config_text.h"

Error ConfigTextReader::next(Entry &r_entry) {
	while (true) {
		// A tag replaces the whole Tag, fields included, while an
		// assignment leaves it alone: the marker field tells the two apart
		// even when the key is empty.
		VariantParser::Tag tag;
		tag.fields[""] = true;
		String key;
		Variant value;
		Error err = VariantParser::parse_tag_assign_eof(&stream, line, error, tag, key, value, nullptr, true, true);
		if (err != OK) {
			return err;
		}
		if (tag.fields.count("")) {
			r_entry.section = section;
			r_entry.key = key;
			r_entry.value = value;
			return OK;
		}
		section = tag.name;
	}
}

static bool needs_quotes(CharType p_char) {
	return p_char <= 32 || p_char == ';' || p_char == '=' || p_char == '"';
}

String config_text_key(const String &p_key) {
	bool quote = p_key.empty() || p_key[0] == '[';
	for (int i = 0; i < p_key.length() && !quote; i++) {
		quote = needs_quotes(p_key[i]);
	}
	return quote ? "\"" + p_key.c_escape_multiline() + "\"" : p_key;
}

bool config_text_section_fits(const String &p_section) {
	if (p_section.strip_edges() != p_section) {
		return false;
	}
	for (int i = 0; i < p_section.length(); i++) {
		if (p_section[i] == ']' || p_section[i] == 0) {
			return false;
		}
	}
	return true;
}
