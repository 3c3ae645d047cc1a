/*
 * Keeps values in memory as an ordered map of sections, each an ordered map of keys, and moves
 * them to and from text. Loading passes each parsed entry through set_value, so entries from a
 * file follow the same rules as those set by a script. Saving walks the maps in order and builds
 * the full text before it opens the file.
 */
#include "core/io/config_file.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/config_text.h"
#include "core/os/file_access.h"
#include "core/variant_parser.h"

#include <memory>

void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
	// Storing null means erasing, also during load: a file line that assigns null removes a key
	// held from before. The erasing path uses find, so it does not create a missing section.
	if (p_value.get_type() != Variant::NIL) {
		values[p_section][p_key] = p_value;
		return;
	}
	auto section = values.find(p_section);
	if (!section) {
		return;
	}
	section.value().erase(p_key);
	if (section.value().empty()) {
		values.erase(section);
	}
}

Variant ConfigFile::get_value(const String &p_section, const String &p_key, const Variant &p_default) const {
	auto section = values.find(p_section);
	if (section) {
		auto key = section.value().find(p_key);
		if (key) {
			return key.value();
		}
	}
	// A null default counts as no default given, so an absent key is reported as an error; any
	// other default makes the lookup quiet.
	if (p_default.get_type() == Variant::NIL) {
		ERR_FAIL_V(p_default);
	}
	return p_default;
}

bool ConfigFile::has_section(const String &p_section) const {
	return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
	auto section = values.find(p_section);
	return section && section.value().has(p_key);
}

Vector<String> ConfigFile::get_sections() const {
	Vector<String> sections;
	for (auto e = values.front(); e; e = e.next()) {
		sections.push_back(e.key());
	}
	return sections;
}

Vector<String> ConfigFile::get_section_keys(const String &p_section) const {
	Vector<String> keys;
	auto section = values.find(p_section);
	ERR_FAIL_COND_V(!section, keys);
	for (auto e = section.value().front(); e; e = e.next()) {
		keys.push_back(e.key());
	}
	return keys;
}

void ConfigFile::erase_section(const String &p_section) {
	values.erase(p_section);
}

void ConfigFile::erase_section_key(const String &p_section, const String &p_key) {
	auto section = values.find(p_section);
	ERR_FAIL_COND(!section);
	// The section stays even when this was its last key, so has_section remains true; set_value
	// with null drops it instead.
	section.value().erase(p_key);
}

static Error append_text(void *p_text, const String &p_piece) {
	*static_cast<String *>(p_text) += p_piece;
	return OK;
}

Error ConfigFile::save(const String &p_path) {
	String text;
	for (auto section = values.front(); section; section = section.next()) {
		if (section != values.front()) {
			text += "\n";
		}
		text += "[" + section.key() + "]\n\n";
		for (auto e = section.value().front(); e; e = e.next()) {
			// A key such as "my key" is written in quotes because of its space, so that the reader
			// gives it back whole.
			text += config_text_key(e.key()) + "=";
			Error err = VariantWriter::write(e.value(), append_text, &text);
			// Returning here, before the file is opened, leaves an existing file as it was.
			ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);
			text += "\n";
		}
	}
	Error err;
	std::unique_ptr<FileAccess> file(FileAccess::open(p_path, FileAccess::WRITE, &err));
	if (!file) {
		return err;
	}
	CharString utf8 = text.utf8();
	file->store_buffer(reinterpret_cast<const uint8_t *>(utf8.get_data()), uint64_t(utf8.length()));
	file->close();
	return file->get_error() == OK ? OK : ERR_FILE_CANT_WRITE;
}

Error ConfigFile::load(const String &p_path) {
	std::unique_ptr<FileAccess> file(FileAccess::open(p_path, FileAccess::READ));
	if (!file) {
		return ERR_CANT_OPEN;
	}
	// The reader only borrows the file pointer; file is declared first and so outlives it.
	ConfigTextReader reader(file.get());
	while (true) {
		ConfigTextReader::Entry entry;
		Error err = reader.next(entry);
		if (err == ERR_FILE_EOF) {
			return OK;
		}
		if (err != OK) {
			ERR_PRINT("ConfgFile::load - " + p_path + ":" + itos(reader.get_line()) + " error: " + reader.get_error());
			return err;
		}
		// Nothing is cleared beforehand or undone on error: a file that is malformed at its third
		// entry leaves the first two set.
		set_value(entry.section, entry.key, entry.value);
	}
}

void ConfigFile::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_value", "section", "key", "value"), &ConfigFile::set_value);
	ClassDB::bind_method(D_METHOD("get_value", "section", "key", "default"), &ConfigFile::get_value, DEFVAL(Variant()));
	ClassDB::bind_method(D_METHOD("has_section", "section"), &ConfigFile::has_section);
	ClassDB::bind_method(D_METHOD("has_section_key", "section", "key"), &ConfigFile::has_section_key);
	ClassDB::bind_method(D_METHOD("get_sections"), &ConfigFile::get_sections);
	ClassDB::bind_method(D_METHOD("get_section_keys", "section"), &ConfigFile::get_section_keys);
	ClassDB::bind_method(D_METHOD("erase_section", "section"), &ConfigFile::erase_section);
	ClassDB::bind_method(D_METHOD("erase_section_key", "section", "key"), &ConfigFile::erase_section_key);
	ClassDB::bind_method(D_METHOD("load", "path"), &ConfigFile::load);
	ClassDB::bind_method(D_METHOD("save", "path"), &ConfigFile::save);
}
