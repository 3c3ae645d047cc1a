#pragma once

// Sectioned key-value files in the text value notation, for scripts and
// tools: "[section]" lines, then "key=value" lines. Sections and the keys
// of each section keep the order in which they were first set.

#include "core/reference.h"
#include "core/ordered_hash_map.h"
#include "core/variant.h"

class ConfigFile : public Reference {
	OXCLASS(ConfigFile, Reference);

	struct KeyHasher {
		static uint32_t hash(const String &p_key) { return p_key.hash(); }
	};
	struct KeyComparator {
		static bool compare(const String &p_a, const String &p_b) { return p_a == p_b; }
	};
	typedef OrderedHashMap<String, Variant, KeyHasher, KeyComparator> Section;

	OrderedHashMap<String, Section, KeyHasher, KeyComparator> values; // section -> key -> value

protected:
	static void _bind_methods();

public:
	// A null value erases the key, and the section once it is empty.
	void set_value(const String &p_section, const String &p_key, const Variant &p_value);
	// The stored value, else p_default (reported when that is null).
	Variant get_value(const String &p_section, const String &p_key, const Variant &p_default = Variant()) const;

	bool has_section(const String &p_section) const;
	bool has_section_key(const String &p_section, const String &p_key) const;
	Vector<String> get_sections() const;
	Vector<String> get_section_keys(const String &p_section) const;
	void erase_section(const String &p_section);
	void erase_section_key(const String &p_section, const String &p_key);

	// Writes every section; the error of opening the file, else OK.
	Error save(const String &p_path);
	// Adds the file's entries to what is held; ERR_CANT_OPEN when it cannot
	// be opened, the parser's error (printed) when it is malformed.
	Error load(const String &p_path);
};
