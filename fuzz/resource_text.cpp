// A text resource file from arbitrary bytes, loaded as res://fuzz.tres of a
// scratch project that also holds a small dependency. Loading never
// crashes, leaks or leaves anything in the cache; a resource that loads
// saves to text that loads again.

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "platform/headless/os_server.h"
#include "scene/resources/resource_format_text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The platform, the registry with the core types and the text format, and
// a project directory as res://.
class ResourceTextHarness {
	OS_Server os; // the platform singleton
	ProjectSettings *settings = nullptr; // res:// is dir

public:
	std::filesystem::path dir; // the scratch project

	ResourceTextHarness() {
		StringName::setup();
		register_variant_methods();
		ClassDB::init();
		os.initialize_core();
		register_core_types();
		register_text_resource_format();
		_print_line_enabled = false;
		_print_error_enabled = false;
		char tmpl[] = "/tmp/oxbow_resource_fuzz_XXXXXX";
		if (!mkdtemp(tmpl)) {
			abort();
		}
		dir = tmpl;
		write("project.oxbow", "[application]\nconfig/name=\"fuzz\"\n");
		write("dep.tres", "[ox_resource type=\"Resource\" format=2]\n\n[resource]\nresource_name = \"dep\"\n");
		settings = memnew(ProjectSettings);
		if (settings->setup(String::utf8(dir.c_str()), "") != OK) {
			abort();
		}
	}
	~ResourceTextHarness() {
		memdelete(settings);
		std::filesystem::remove_all(dir);
		unregister_text_resource_format();
		unregister_core_types();
		os.finalize_core();
		unregister_variant_methods();
	}

	void write(const char *p_name, const std::string &p_bytes) const {
		FILE *f = fopen((dir / p_name).c_str(), "wb");
		if (!f || fwrite(p_bytes.data(), 1, p_bytes.size(), f) != p_bytes.size() || fclose(f) != 0) {
			abort();
		}
	}
};

ResourceTextHarness &harness() {
	static ResourceTextHarness h;
	return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	ResourceTextHarness &h = harness();
	if (size > (1 << 20)) {
		return 0;
	}
	h.write("fuzz.tres", std::string(reinterpret_cast<const char *>(data), size));
	{
		Error err = OK;
		Ref<Resource> res = ResourceLoader::load("res://fuzz.tres", "", true, &err);
		if (res.is_valid()) {
			res->set_path(String());
			// Scenes are saved as scene files.
			const char *out = res->is_class("PackedScene") ? "res://out.tscn" : "res://out.tres";
			if (ResourceSaver::save(out, res) != OK) {
				abort();
			}
			res.unref();
			if (ResourceLoader::load(out, "", true, &err).is_null()) {
				fprintf(stderr, "a saved resource does not load again (error %d)\n", int(err));
				abort();
			}
		}
	}
	if (ResourceCache::get_cached_resource_count() != 0) {
		fprintf(stderr, "resources stay cached after the load\n");
		abort();
	}
	return 0;
}
