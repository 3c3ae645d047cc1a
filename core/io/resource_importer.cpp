/*
 * Redirects a source file to the imported file named by its sibling ".import" file. Queries that
 * need the content parse it anew through _get_path_and_type, which picks a path and checks it, so
 * no parsed result is kept between calls. Loading and dependency listing then go back into
 * ResourceLoader with the imported path, where the registered loaders are asked again. The only
 * shared state is the singleton pointer.
 */
#include "core/io/resource_importer.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/variant_parser.h"

ResourceFormatImporter *ResourceFormatImporter::singleton = nullptr;

// The first one made is the registered one; others (such as an instance
// made to read default values) leave it in place.
ResourceFormatImporter::ResourceFormatImporter() {
	if (!singleton) {
		singleton = this;
	}
}

ResourceFormatImporter::~ResourceFormatImporter() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// The feature named by a "path.<feature>" key.
static String key_feature(const String &p_key) {
	// Slice 1 is the text after the first dot, so "path.etc2" gives "etc2".
	return p_key.get_slicec('.', 1);
}

Error ResourceFormatImporter::_get_path_and_type(const String &p_path, PathAndType &r_path_and_type, bool *r_valid) const {
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path + ".import", FileAccess::READ, &err);
	if (!f) {
		if (r_valid) {
			*r_valid = false;
		}
		return err == OK ? ERR_CANT_OPEN : err;
	}
	if (r_valid) {
		*r_valid = true;
	}
	VariantParser::StreamFile stream;
	stream.f = f;
	int line = 1;
	bool path_chosen = false;
	OS *os = OS::get_singleton();
	while (true) {
		VariantParser::Tag tag;
		String assign, err_text;
		Variant value;
		err = VariantParser::parse_tag_assign_eof(&stream, line, err_text, tag, assign, value);
		if (err == ERR_FILE_EOF) {
			err = OK;
			break;
		}
		if (err != OK) {
			ERR_PRINT("ResourceFormatImporter::load - " + p_path + ".import:" + itos(line) + " error: " + err_text);
			break;
		}
		// An empty assign means a tag was read. A tag other than "remap" ends the reading, so
		// later sections are not parsed.
		if (assign.empty()) {
			if (tag.name != "remap") {
				break;
			}
			continue;
		}
		// The first feature key this OS supports wins, and path_chosen then shuts out a later
		// plain "path". A plain "path" that comes first also wins, because feature keys need the
		// path to be still empty.
		if (!path_chosen && assign.begins_with("path.") && r_path_and_type.path.empty()) {
			if (os && os->has_feature(key_feature(assign))) {
				r_path_and_type.path = value;
				path_chosen = true;
			}
		} else if (!path_chosen && assign == "path") {
			r_path_and_type.path = value;
		} else if (assign == "type") {
			r_path_and_type.type = value;
		} else if (assign == "importer") {
			r_path_and_type.importer = value;
		} else if (assign == "valid" && r_valid) {
			*r_valid = value;
		}
	}
	delete f;
	if (err != OK) {
		return err;
	}
	if (r_path_and_type.path.empty() || r_path_and_type.type.empty()) {
		return ERR_FILE_CORRUPT;
	}
	if (!ResourceLoader::is_contained_path(r_path_and_type.path, false)) {
		ERR_PRINT("Remap target outside the project refused: " + r_path_and_type.path);
		return ERR_FILE_CORRUPT;
	}
	return OK;
}

Ref<Resource> ResourceFormatImporter::load(const String &p_path, const String &p_original_path, Error *r_error) {
	PathAndType pat;
	Error err = _get_path_and_type(p_path, pat);
	if (err != OK) {
		if (r_error) {
			*r_error = err;
		}
		return RES();
	}
	// _load leaves the error alone when no loader recognises the path, so this start value is what
	// the caller then sees. It also writes through the pointer without a null check, hence the
	// local variable.
	Error load_error = ERR_CANT_OPEN;
	Ref<Resource> res = ResourceLoader::_load(pat.path, p_original_path, pat.type, &load_error);
	if (r_error) {
		*r_error = load_error;
	}
	return res;
}

bool ResourceFormatImporter::recognize_path(const String &p_path, const String &) const {
	return FileAccess::exists(p_path + ".import");
}

bool ResourceFormatImporter::exists(const String &p_path) const {
	return FileAccess::exists(p_path + ".import");
}

String ResourceFormatImporter::get_resource_type(const String &p_path) const {
	PathAndType pat;
	return _get_path_and_type(p_path, pat) == OK ? pat.type : String();
}

String ResourceFormatImporter::get_internal_resource_path(const String &p_path) const {
	PathAndType pat;
	return _get_path_and_type(p_path, pat) == OK ? pat.path : String();
}

void ResourceFormatImporter::get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types) {
	PathAndType pat;
	if (_get_path_and_type(p_path, pat) == OK) {
		ResourceLoader::get_dependencies(pat.path, p_dependencies, p_add_types);
	}
}

bool ResourceFormatImporter::is_import_valid(const String &p_path) const {
	PathAndType pat;
	// Stays true unless the file cannot be opened or its "valid" key says otherwise; the returned
	// error is not used.
	bool valid = true;
	_get_path_and_type(p_path, pat, &valid);
	return valid;
}

String ResourceFormatImporter::get_import_base_path(const String &p_for_file) const {
	// The hash covers the whole path, so files of the same name in different folders get different
	// base paths.
	return "res://.import/" + p_for_file.get_file() + "-" + p_for_file.md5_text();
}

void ResourceFormatImporter::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_internal_resource_path", "path"), &ResourceFormatImporter::get_internal_resource_path);
}
