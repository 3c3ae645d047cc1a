#include "core/io/pck_packer.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/version.h"

static const uint8_t PACK_MAGIC_BYTES[4] = { 'O', 'X', 'P', 'C' };
static const uint64_t COPY_CHUNK = 65536; // bytes copied at a time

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
	head = 0;
	alignment = p_alignment;
	files.clear();
	return _fail(_write_header());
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

// Drops the output when p_error is not OK; returns p_error.
Error PCKPacker::_fail(Error p_error) {
	if (p_error != OK) {
		file.reset();
	}
	return p_error;
}

void PCKPacker::_store(const uint8_t *p_bytes, uint64_t p_count) {
	file->store_buffer(p_bytes, p_count);
	head += p_count;
}

void PCKPacker::_store_le(uint64_t p_value, int p_bytes) {
	uint8_t buf[8];
	for (int i = 0; i < p_bytes; i++) {
		buf[i] = uint8_t(p_value >> (8 * i));
	}
	_store(buf, uint64_t(p_bytes));
}

// Whether every write so far went through; checked before each seek, so a
// failed write stops the packing at once.
Error PCKPacker::_check_written() {
	ERR_FAIL_COND_V(file->get_error() != OK, ERR_FILE_CANT_WRITE);
	return OK;
}

Error PCKPacker::_write_header() {
	_store(PACK_MAGIC_BYTES, 4);
	_store_le(1, 4);
	_store_le(VERSION_MAJOR, 4);
	_store_le(VERSION_MINOR, 4);
	_store_le(VERSION_PATCH, 4);
	for (int i = 0; i < 16; i++) {
		_store_le(0, 4);
	}
	return _check_written();
}

// Writes the count and the entries with zero offsets, remembering where
// each offset goes.
Error PCKPacker::_write_index() {
	_store_le(files.size(), 4);
	for (Entry &entry : files) {
		CharString utf8 = entry.path.utf8();
		_store_le(uint64_t(utf8.length()), 4);
		_store(reinterpret_cast<const uint8_t *>(utf8.get_data()), uint64_t(utf8.length()));
		entry.offset_offset = head;
		_store_le(0, 8);
		_store_le(entry.size, 8);
		_store_le(0, 8);
		_store_le(0, 8);
	}
	return _check_written();
}

Error PCKPacker::_pad_to(uint64_t p_position) {
	static const uint8_t zeros[256] = {};
	while (head < p_position) {
		_store(zeros, std::min(p_position - head, uint64_t(sizeof(zeros))));
	}
	return _check_written();
}

// A seek that did not land (its flush of pending bytes failed) is a write
// error.
Error PCKPacker::_seek_to(uint64_t p_position) {
	file->seek(p_position);
	head = p_position;
	ERR_FAIL_COND_V(file->get_error() != OK || file->get_position() != p_position, ERR_FILE_CANT_WRITE);
	return OK;
}

Error PCKPacker::_copy_file(const Entry &p_entry) {
	std::unique_ptr<FileAccess> src(FileAccess::open(p_entry.src_path, FileAccess::READ));
	ERR_FAIL_COND_V(!src, ERR_CANT_OPEN);
	std::vector<uint8_t> buf(COPY_CHUNK);
	uint64_t left = p_entry.size;
	while (left > 0) {
		uint64_t got = src->get_buffer(buf.data(), std::min(left, COPY_CHUNK));
		ERR_FAIL_COND_V(got == 0, ERR_FILE_CORRUPT);
		_store(buf.data(), got);
		left -= got;
		Error err = _check_written();
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Copies one file to p_offset, where the head is, and fills in its offset
// field; the head is left after the copy.
Error PCKPacker::_place_file(const Entry &p_entry, uint64_t p_offset) {
	Error err = _copy_file(p_entry);
	if (err != OK) {
		return err;
	}
	uint64_t end = head;
	err = _seek_to(p_entry.offset_offset);
	if (err != OK) {
		return err;
	}
	_store_le(p_offset, 8);
	err = _check_written();
	return err != OK ? err : _seek_to(end);
}

// Copies every file to its aligned offset.
Error PCKPacker::_write_data(bool p_verbose) {
	uint64_t ofs = align_up(head, alignment);
	Error err = _pad_to(ofs);
	int done = 0;
	for (const Entry &entry : files) {
		if (err != OK) {
			return err;
		}
		err = _place_file(entry, ofs);
		if (err != OK) {
			return err;
		}
		ofs = align_up(ofs + entry.size, alignment);
		err = _pad_to(ofs);
		done++;
		if (p_verbose && done % 100 == 0 && OS::get_singleton()) {
			OS::get_singleton()->print("%i/%i (%.2f)\r", done, int(files.size()), double(done) / double(files.size()) * 100.0);
		}
	}
	return err;
}

// Closes the output; the close writes the last buffered bytes, and the file
// keeps reporting a failure there after it is closed.
Error PCKPacker::_finish() {
	file->close();
	Error err = _check_written();
	file.reset();
	return err;
}

Error PCKPacker::flush(bool p_verbose) {
	ERR_FAIL_COND_V(!file, ERR_INVALID_PARAMETER);
	Error err = _write_index();
	if (err == OK) {
		err = _write_data(p_verbose);
	}
	if (err == OK && p_verbose && OS::get_singleton()) {
		OS::get_singleton()->print("\n");
	}
	if (err == OK) {
		err = _finish();
	}
	file.reset();
	return err;
}
