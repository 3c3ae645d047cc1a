#pragma once

// The import redirection: a file with a sibling p_path + ".import" is
// loaded from the imported file that the ".import" file names in its
// "remap" section ("path", or "path." + a feature tag of this OS), with
// the type it gives as the type hint.

#include "core/io/resource_loader.h"

class ResourceFormatImporter : public ResourceFormatLoader {
	OXCLASS(ResourceFormatImporter, ResourceFormatLoader);

	// What one ".import" file says.
	struct PathAndType {
		String path; // the imported file to load
		String type; // the resource class
		String importer; // the importer's name
	};

	static ResourceFormatImporter *singleton; // the registered importer, or null

	// Reads p_path + ".import"; r_valid tells whether it says it is valid.
	Error _get_path_and_type(const String &p_path, PathAndType &r_path_and_type, bool *r_valid = nullptr) const;

protected:
	static void _bind_methods();

public:
	static ResourceFormatImporter *get_singleton() { return singleton; }

	Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	// Any path with a ".import" sibling.
	bool recognize_path(const String &p_path, const String &p_for_type = String()) const override;
	bool exists(const String &p_path) const override;
	bool handles_type(const String &) const override { return true; }
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types = false) override;
	bool is_import_valid(const String &p_path) const override;
	// The imported file's path; empty when the ".import" file is unusable.
	String get_internal_resource_path(const String &p_path) const;
	// "res://.import/" + file name + "-" + MD5 of the full source path.
	String get_import_base_path(const String &p_for_file) const;

	ResourceFormatImporter();
	~ResourceFormatImporter() override;
};
