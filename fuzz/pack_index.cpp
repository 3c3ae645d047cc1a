// A pack file from arbitrary bytes. Mounting never reads past the file,
// asks for a huge buffer or leaks; every file of an accepted pack is listed
// through the directory tree and reads back exactly its stated length.

#include "core/io/file_access_pack.h"
#include "fuzz/scratch_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

const int MAX_DEPTH = 64; // directories walked below the root

// Reads p_path in full; its length must be what the index promised. An
// erased entry (offset 0) does not open.
void read_back(const String &p_path) {
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ));
	if (!f) {
		return;
	}
	std::vector<uint8_t> buf(4096);
	uint64_t total = 0;
	for (uint64_t n = f->get_buffer(buf.data(), buf.size()); n > 0; n = f->get_buffer(buf.data(), buf.size())) {
		total += n;
	}
	if (total != f->get_len()) {
		abort();
	}
}

void walk(DirAccessPack &p_dir, const String &p_path, int p_depth) {
	if (p_depth > MAX_DEPTH || p_dir.change_dir(p_path) != OK) {
		return;
	}
	std::vector<std::pair<String, bool>> entries;
	p_dir.list_dir_begin();
	for (String name = p_dir.get_next(); !name.empty(); name = p_dir.get_next()) {
		entries.push_back({ name, p_dir.current_is_dir() });
	}
	p_dir.list_dir_end();
	for (const auto &entry : entries) {
		String child = p_path.ends_with("/") ? p_path + entry.first : p_path + "/" + entry.first;
		if (entry.second) {
			walk(p_dir, child, p_depth + 1);
		} else {
			read_back(child);
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size > (1 << 20)) {
		return 0;
	}
	String file = scratch_harness().write("fuzz.pck", data, size);
	PackedData packs;
	if (packs.add_pack(file) == OK) {
		DirAccessPack dir;
		walk(dir, "res://", 0);
	}
	return 0;
}
