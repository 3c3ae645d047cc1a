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
	uint64_t head = 0; // where the next byte goes, counted by the packer itself
	int alignment = 0; // files start at multiples of this; 0 for no padding
	std::vector<Entry> files; // files added so far

	void _store(const uint8_t *p_bytes, uint64_t p_count);
	void _store_le(uint64_t p_value, int p_bytes);
	Error _check_written();
	Error _write_header();
	Error _write_index();
	Error _pad_to(uint64_t p_position);
	Error _seek_to(uint64_t p_position);
	Error _copy_file(const Entry &p_entry);
	Error _place_file(const Entry &p_entry, uint64_t p_offset);
	Error _write_data(bool p_verbose);
	Error _finish();
	Error _fail(Error p_error);

protected:
	static void _bind_methods();

public:
	// A failed write (a full disk) is an error from the call that made it,
	// or from flush, which also checks the closed pack's length; the output
	// is dropped after an error.
	Error pck_start(const String &p_file, int p_alignment = 0);
	Error add_file(const String &p_file, const String &p_src);
	Error flush(bool p_verbose = false);
};
