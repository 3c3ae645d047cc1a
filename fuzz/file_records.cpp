// The file object's readers over arbitrary file content (the first byte
// chooses the order of the reads): lines, records, length-prefixed strings,
// encoded values and buffers never read past the file, never allocate for
// bytes the file lacks, and always come to its end.

#include "core/bind/core_bind_file.h"
#include "drivers/unix/file_access_unix.h"
#include "fuzz/plain_objects.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The scratch file that holds one input.
static const std::string &scratch_path() {
	static const std::string path = "/tmp/oxbow_fuzz_file_records_" + std::to_string(getpid());
	return path;
}

static bool set_up() {
	set_up_classes();
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	atexit([] { remove(scratch_path().c_str()); });
	return true;
}

// One read chosen by p_kind.
static void read_once(_File &p_file, int p_kind) {
	switch (p_kind) {
		case 0:
			p_file.get_line();
			break;
		case 1:
			p_file.get_csv_line();
			break;
		case 2:
			p_file.get_csv_line("\t");
			break;
		case 3:
			p_file.get_pascal_string();
			break;
		case 4:
			p_file.get_var();
			break;
		case 5:
			p_file.get_buffer(int64_t(p_file.get_32()));
			break;
		case 6:
			p_file.get_64();
			break;
		default:
			p_file.get_as_text();
			break;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool ready = set_up();
	(void)ready;
	if (size < 1 || size > (1 << 20)) {
		return 0;
	}
	FILE *out = fopen(scratch_path().c_str(), "wb");
	if (!out || fwrite(data + 1, 1, size - 1, out) != size - 1 || fclose(out) != 0) {
		abort();
	}
	Ref<_File> file = memnew(_File);
	if (file->open(String::utf8(scratch_path().c_str()), _File::READ) != OK) {
		abort();
	}
	file->set_endian_swap(data[0] & 0x80);
	uint64_t length = file->get_len();
	// All reads but get_as_text take at least one byte, so this many reads
	// nearly always reach the end.
	for (size_t i = 0; i <= size && !file->eof_reached(); i++) {
		read_once(*file.ptr(), (data[0] + int(i)) % 8);
		if (file->get_position() > length) {
			abort();
		}
	}
	return 0;
}
