#pragma once

// Saving resources: the registry of format savers, chosen by the resource
// and the extension of the target path.

#include "core/resource.h"

// A file format's saver; a script attached to it may implement it instead.
class ResourceFormatSaver : public Reference {
	OXCLASS(ResourceFormatSaver, Reference);

protected:
	static void _bind_methods();
	bool _script_has(const StringName &p_method) const;

public:
	virtual Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
	virtual bool recognize(const Ref<Resource> &p_resource) const;
	virtual void get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) const;
};

class ResourceSaver {
public:
	static constexpr int MAX_SAVERS = 64;

	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
	};

	// Called after every successful save to a res:// path.
	typedef void (*SaveCallback)(const Ref<Resource> &p_resource, const String &p_path);

private:
	static Ref<ResourceFormatSaver> savers[MAX_SAVERS]; // consulted in order
	static int saver_count; // entries of savers in use
	static SaveCallback save_callback; // or null

	static bool _saver_fits(const Ref<ResourceFormatSaver> &p_saver, const Ref<Resource> &p_resource, const String &p_extension);

public:
	static Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
	static void get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions);
	static void add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front = false);
	static void remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver);
	static bool add_custom_resource_format_saver(const String &p_script_path);
	static void remove_custom_resource_format_saver(const String &p_script_path);
	static void add_custom_savers();
	static void remove_custom_savers();
	static void set_save_callback(SaveCallback p_callback) { save_callback = p_callback; }
	// Drops every saver (at clean-up).
	static void clear_savers();
};

// Writes a file through a temporary sibling that replaces the target only
// once everything was written, so a failure never leaves half a file.
class AtomicFileWriter {
	String target; // the path finally written
	String temp; // the sibling written first
	class FileAccess *file = nullptr; // the open temporary file, or null

public:
	// Opens the temporary file; ERR_CANT_OPEN when that fails.
	Error open(const String &p_path);
	FileAccess *get_file() const { return file; }
	// Closes the temporary file and renames it over the target; on a write
	// error the temporary file is removed and ERR_FILE_CANT_WRITE returned.
	Error commit();
	// Closes and removes the temporary file, leaving the target alone.
	void abandon();
	~AtomicFileWriter() { abandon(); }
};
