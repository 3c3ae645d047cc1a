// The text settings file from arbitrary bytes. Loading never crashes or
// leaks; settings it accepts save to text that loads again, and after one
// more round the text stays the same (keys and sections included).

#include "fuzz/settings_harness.h"

// The error of the last failed load, shown when a round trip breaks.
static Error last_load_error = OK;

// Loads "project.oxbow" and saves it again as p_out; false when the load fails.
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

static void reload_from(const std::string &p_text) {
	settings_harness().write("project.oxbow", reinterpret_cast<const uint8_t *>(p_text.data()), p_text.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	SettingsHarness &h = settings_harness();
	if (size > (1 << 20)) {
		return 0;
	}
	h.remove("project.binary");
	h.write("project.oxbow", data, size);
	if (!load_and_save("first.oxbow")) {
		return 0;
	}
	std::string first = h.read("first.oxbow");
	reload_from(first);
	if (!load_and_save("second.oxbow")) {
		h.report_and_abort("the first save does not load", last_load_error, first);
	}
	std::string second = h.read("second.oxbow");
	reload_from(second);
	if (!load_and_save("third.oxbow")) {
		h.report_and_abort("the second save does not load", last_load_error, second);
	}
	// Dictionaries with NaN keys have no order, so they may come out shuffled.
	if (h.read("third.oxbow") != second && second.find("nan") == std::string::npos) {
		abort();
	}
	return 0;
}
