// A ZIP archive from arbitrary bytes. Mounting never reads past the file,
// asks for a huge buffer or leaks; every file of an accepted archive is
// listed through the directory tree, and reading it gives exactly its
// stated length or reports it corrupt. Seeking back and forth inside it
// gives the same bytes as the first read.

#include "core/io/file_access_pack.h"
#include "core/io/zip_archive.h"
#include "fuzz/scratch_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

const int MAX_DEPTH = 64; // directories walked below the root
const size_t MAX_INPUT_BYTES = 1 << 16; // larger inputs are skipped
const uint64_t MAX_READ_BYTES = 1 << 22; // bytes read back from one entry at most

// Reads up to MAX_READ_BYTES bytes of p_path; a short read must come with an error.
void read_back(const String &p_path) {
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ));
	if (!f) {
		return;
	}
	uint64_t want = std::min(f->get_len(), MAX_READ_BYTES);
	if (want == 0) {
		return;
	}
	std::vector<uint8_t> data(want);
	uint64_t got = f->get_buffer(data.data(), want);
	if (got != want) {
		if (f->get_error() != ERR_FILE_CORRUPT) {
			abort();
		}
		return;
	}
	// Back to the middle, then the start: the same bytes again.
	for (uint64_t at : { want / 2, uint64_t(0) }) {
		f->seek(at);
		uint8_t buf[64];
		uint64_t n = std::min<uint64_t>(sizeof(buf), want - at);
		if (f->get_buffer(buf, n) != n || memcmp(buf, data.data() + at, n) != 0) {
			abort();
		}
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
	if (size > MAX_INPUT_BYTES) {
		return 0;
	}
	String file = scratch_harness().write("fuzz.zip", data, size);
	PackedData packs;
	packs.add_pack_source(new ZipArchive);
	if (packs.add_pack(file) == OK) {
		DirAccessPack dir;
		walk(dir, "res://", 0);
	}
	return 0;
}
