#pragma once

// Shared by the settings fuzz targets: a headless OS (for file access), a
// scratch directory that holds the file under test, and a registry that
// keeps every plain object a settings file hands it, so that one run frees
// them all (a plain object in a value belongs to whoever holds it, and a
// later entry of the same key replaces it).

#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "fuzz/plain_objects.h"
#include "platform/headless/os_server.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class CollectingSettings : public ProjectSettings {
	std::vector<Object *> plain; // every plain object set so far

public:
	void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr) override {
		collect_plain_objects(p_value, plain);
		ProjectSettings::set(p_name, p_value, r_valid);
	}
	~CollectingSettings() {
		for (Object *obj : plain) {
			memdelete(obj);
		}
	}
};

class SettingsHarness {
	OS_Server os; // the platform singleton

public:
	std::filesystem::path dir; // scratch directory for the files under test

	SettingsHarness() {
		StringName::setup();
		os.initialize_core();
		_print_line_enabled = false;
		_print_error_enabled = false;
		char tmpl[] = "/tmp/oxbow_settings_fuzz_XXXXXX";
		if (!mkdtemp(tmpl)) {
			abort();
		}
		dir = tmpl;
	}
	~SettingsHarness() { std::filesystem::remove_all(dir); }

	String path(const char *p_name) const { return String::utf8((dir / p_name).c_str()); }

	void write(const char *p_name, const uint8_t *p_data, size_t p_size) const {
		FILE *f = fopen((dir / p_name).c_str(), "wb");
		if (!f || fwrite(p_data, 1, p_size, f) != p_size || fclose(f) != 0) {
			abort();
		}
	}

	std::string read(const char *p_name) const {
		std::string bytes;
		FILE *f = fopen((dir / p_name).c_str(), "rb");
		if (!f) {
			abort();
		}
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
			bytes.append(buf, n);
		}
		fclose(f);
		return bytes;
	}

	// Prints what broke, with the error and the file that was loaded, and aborts.
	[[noreturn]] void report_and_abort(const char *p_what, Error p_err, const std::string &p_file) const {
		fprintf(stderr, "%s (error %d); file:\n%s\n", p_what, int(p_err), p_file.c_str());
		abort();
	}

	void remove(const char *p_name) const { std::filesystem::remove(dir / p_name); }

	// A fresh registry loaded from the project file in the scratch directory.
	Error load(CollectingSettings &r_settings) const { return r_settings.setup(String::utf8(dir.c_str()), ""); }
};

inline SettingsHarness &settings_harness() {
	static SettingsHarness harness;
	return harness;
}
