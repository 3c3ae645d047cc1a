// The binary settings file from arbitrary bytes. Loading never reads past
// the file, asks for a huge buffer or leaks; settings it accepts save to a
// binary file that loads again and saves to the same bytes.

#include "fuzz/settings_harness.h"

// The error of the last failed load, shown when a round trip breaks.
static Error last_load_error = OK;

// Loads "project.binary" and saves it again as p_out; false when the load fails.
static bool load_and_save(const char *p_out) {
	SettingsHarness &h = settings_harness();
	CollectingSettings settings;
	Error err = h.load(settings);
	if (err != OK) {
		last_load_error = err;
		return false;
	}
	if (settings.save_custom(h.path(p_out)) != OK) {
		abort();
	}
	return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	SettingsHarness &h = settings_harness();
	if (size > (1 << 20)) {
		return 0;
	}
	h.remove("project.oxbow");
	h.write("project.binary", data, size);
	if (!load_and_save("first.binary")) {
		return 0;
	}
	std::string first = h.read("first.binary");
	h.write("project.binary", reinterpret_cast<const uint8_t *>(first.data()), first.size());
	if (!load_and_save("second.binary")) {
		h.report_and_abort("the first save does not load", last_load_error, first);
	}
	if (h.read("second.binary") != first) {
		h.report_and_abort("the second save differs", OK, first);
	}
	return 0;
}
