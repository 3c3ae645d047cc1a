#include "core/io/pck_packer.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/version.h"

static const uint8_t PACK_MAGIC_BYTES[4] = { 'O', 'X', 'P', 'C' };
static const uint64_t COPY_CHUNK = 65536; // bytes copied at a time

static void store_le(FileAccess *p_f, uint64_t p_value, int p_bytes) {
	uint8_t buf[8];
	for (int i = 0; i < p_bytes; i++) {
		buf[i] = uint8_t(p_value >> (8 * i));
	}
	p_f->store_buffer(buf, uint64_t(p_bytes));
}

static uint64_t align_up(uint64_t p_position, int p_alignment) {
	if (p_alignment <= 0) {
		return p_position;
	}
	uint64_t a = uint64_t(p_alignment);
	return (p_position + a - 1) / a * a;
}

void PCKPacker::_bind_methods() {
	ClassDB::bind_method(D_METHOD("pck_start", "pck_name", "alignment"), &PCKPacker::pck_start, DEFVAL(0));
	ClassDB::bind_method(D_METHOD("add_file", "pck_path", "source_path"), &PCKPacker::add_file);
	ClassDB::bind_method(D_METHOD("flush", "verbose"), &PCKPacker::flush, DEFVAL(false));
}

Error PCKPacker::pck_start(const String &p_file, int p_alignment) {
	file.reset(FileAccess::open(p_file, FileAccess::WRITE));
	if (!file) {
		return ERR_CANT_CREATE;
	}
	alignment = p_alignment;
	file->store_buffer(PACK_MAGIC_BYTES, 4);
	store_le(file.get(), 1, 4);
	store_le(file.get(), VERSION_MAJOR, 4);
	store_le(file.get(), VERSION_MINOR, 4);
	store_le(file.get(), VERSION_PATCH, 4);
	for (int i = 0; i < 16; i++) {
		store_le(file.get(), 0, 4);
	}
	files.clear();
	return OK;
}

Error PCKPacker::add_file(const String &p_file, const String &p_src) {
	std::unique_ptr<FileAccess> f(FileAccess::open(p_src, FileAccess::READ));
	if (!f) {
		return ERR_CANT_OPEN;
	}
	Entry entry;
	entry.path = p_file;
	entry.src_path = p_src;
	entry.size = f->get_len();
	files.push_back(entry);
	return OK;
}

void PCKPacker::_pad_to(uint64_t p_position) {
	while (file->get_position() < p_position) {
		file->store_8(0);
	}
}

Error PCKPacker::_copy_file(const Entry &p_entry) {
	std::unique_ptr<FileAccess> src(FileAccess::open(p_entry.src_path, FileAccess::READ));
	ERR_FAIL_COND_V(!src, ERR_CANT_OPEN);
	std::vector<uint8_t> buf(COPY_CHUNK);
	uint64_t left = p_entry.size;
	while (left > 0) {
		uint64_t got = src->get_buffer(buf.data(), std::min(left, COPY_CHUNK));
		ERR_FAIL_COND_V(got == 0, ERR_FILE_CORRUPT);
		file->store_buffer(buf.data(), got);
		left -= got;
	}
	return OK;
}

Error PCKPacker::flush(bool p_verbose) {
	ERR_FAIL_COND_V(!file, ERR_INVALID_PARAMETER);
	store_le(file.get(), files.size(), 4);
	for (Entry &entry : files) {
		CharString utf8 = entry.path.utf8();
		store_le(file.get(), uint64_t(utf8.length()), 4);
		file->store_buffer(reinterpret_cast<const uint8_t *>(utf8.get_data()), uint64_t(utf8.length()));
		entry.offset_offset = file->get_position();
		store_le(file.get(), 0, 8);
		store_le(file.get(), entry.size, 8);
		store_le(file.get(), 0, 8);
		store_le(file.get(), 0, 8);
	}
	uint64_t ofs = align_up(file->get_position(), alignment);
	_pad_to(ofs);
	int done = 0;
	for (const Entry &entry : files) {
		Error err = _copy_file(entry);
		if (err != OK) {
			file.reset();
			return err;
		}
		uint64_t end = file->get_position();
		file->seek(entry.offset_offset);
		store_le(file.get(), ofs, 8);
		file->seek(end);
		ofs = align_up(ofs + entry.size, alignment);
		_pad_to(ofs);
		done++;
		if (p_verbose && done % 100 == 0 && OS::get_singleton()) {
			OS::get_singleton()->print("%i/%i (%.2f)\r", done, int(files.size()), double(done) / double(files.size()) * 100.0);
		}
	}
	if (p_verbose && OS::get_singleton()) {
		OS::get_singleton()->print("\n");
	}
	file.reset();
	return OK;
}
