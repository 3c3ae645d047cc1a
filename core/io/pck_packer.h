#pragma once

// Writes packs in the native format: pck_start, add_file for each file,
// then flush.

#include "core/error_list.h"
#include "core/os/file_access.h"
#include "core/reference.h"
#include "core/ustring.h"

#include <memory>
#include <vector>

class PCKPacker : public Reference {
	OXCLASS(PCKPacker, Reference);

	// One file to be packed.
	struct Entry {
		String path; // the packed path
		String src_path; // where its bytes are read from
		uint64_t size = 0; // length of the source when added
		uint64_t offset_offset = 0; // position of the entry's offset field in the index
	};

	std::unique_ptr<FileAccess> file; // the pack being written, null when none
	int alignment = 0; // files start at multiples of this; 0 for no padding
	std::vector<Entry> files; // files added so far

	void _pad_to(uint64_t p_position);
	Error _copy_file(const Entry &p_entry);

protected:
	static void _bind_methods();

public:
	Error pck_start(const String &p_file, int p_alignment = 0);
	Error add_file(const String &p_file, const String &p_src);
	Error flush(bool p_verbose = false);
};
