#pragma once

// A headless OS for file access and a scratch directory, shared by the fuzz
// targets that hand their input to a reader as a file.

#include "core/print_string.h"
#include "platform/headless/os_server.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct ScratchHarness {
	OS_Server os; // the platform singleton
	std::filesystem::path dir; // scratch directory, removed at exit

	ScratchHarness() {
		os.initialize_core();
		_print_line_enabled = false;
		_print_error_enabled = false;
		char tmpl[] = "/tmp/oxbow_fuzz_XXXXXX";
		if (!mkdtemp(tmpl)) {
			abort();
		}
		dir = tmpl;
	}
	~ScratchHarness() {
		std::filesystem::remove_all(dir);
		os.finalize_core();
	}

	// Writes the input to p_name in the scratch directory; its native path.
	String write(const char *p_name, const uint8_t *p_data, size_t p_size) const {
		std::filesystem::path file = dir / p_name;
		FILE *f = fopen(file.c_str(), "wb");
		if (!f || fwrite(p_data, 1, p_size, f) != p_size || fclose(f) != 0) {
			abort();
		}
		return String::utf8(file.c_str());
	}
};

// The one harness of the process, made on first use.
inline ScratchHarness &scratch_harness() {
	static ScratchHarness h;
	return h;
}
