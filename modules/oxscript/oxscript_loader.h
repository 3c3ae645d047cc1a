#pragma once

// Loading scripts from ".ox" sources, ".oxc" token buffers and ".oxe"
// encrypted token buffers, and saving their source text.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

class ResourceFormatLoaderOXScript : public ResourceFormatLoader {
	OXCLASS(ResourceFormatLoaderOXScript, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(Vector<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &, Vector<String> *, bool = false) override {}

	// The 32-byte key that opens ".oxe" files. It comes from the environment
	// variable named by SCRIPT_KEY_VARIABLE as 64 hexadecimal digits; empty
	// (so no ".oxe" file opens) when the variable is unset or malformed.
	static Vector<uint8_t> get_script_encryption_key();
	static constexpr const char *SCRIPT_KEY_VARIABLE = "OXBOW_SCRIPT_ENCRYPTION_KEY";
};

class ResourceFormatSaverOXScript : public ResourceFormatSaver {
	OXCLASS(ResourceFormatSaverOXScript, ResourceFormatSaver);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) const override;
};
