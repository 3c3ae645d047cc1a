/*
 * Gives scripts file and directory objects on top of FileAccess and DirAccess. A _File owns at
 * most one open file in f: the open methods close the old file, build a plain, compressed or
 * encrypted one and hand it to _adopt, and the read and write methods report an error and return a
 * neutral value while f is null. A _Directory owns a directory access in d, which is replaced only
 * when open succeeds. Its path-taking operations first pass through _check_path, which refuses
 * paths that climb out of the project folder, and listings run from list_dir_begin through
 * get_next to list_dir_end.
 */
#include "core/bind/core_bind_file.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/marshalls.h"
#include "core/os/os.h"
#include "core/project_settings.h"

#include <algorithm>
#include <climits>
#include <filesystem>

// --- _File ---

// Bytes between the position and the end of p_file.
static uint64_t bytes_left(const FileAccess *p_file) {
	// A position beyond the end gives 0. A plain subtraction would wrap around: length 10 and
	// position 12 would yield a huge unsigned number and defeat the size checks in get_buffer and
	// get_var.
	uint64_t position = p_file->get_position();
	uint64_t length = p_file->get_len();
	return position < length ? length - position : 0;
}

// Takes p_file (null or open) as the file of this object.
Error _File::_adopt(FileAccess *p_file) {
	// Ownership passes to f here, and a file still held is destroyed.
	f.reset(p_file);
	if (f) {
		// The swap setting belongs to this object, not to the file, so it is applied again to each
		// newly opened file. A script can therefore set it before opening.
		f->set_endian_swap(endian_swap);
	}
	return OK;
}

Error _File::open(const String &p_path, ModeFlags p_mode_flags) {
	// The old file is closed first, so that anything it still has to write is on its way before
	// the same path is opened again. It stays closed even if the new open fails.
	close();
	Error err = OK;
	FileAccess *file = FileAccess::open(p_path, p_mode_flags, &err);
	if (!file) {
		return err;
	}
	return _adopt(file);
}

// The mode is checked before close, so a bad mode leaves the current file open. Later failures do
// not: the old file is gone by then.
Error _File::open_compressed(const String &p_path, ModeFlags p_mode_flags, CompressionMode p_compress_mode) {
	// An unknown mode would only fail when the container is written.
	ERR_FAIL_INDEX_V(int(p_compress_mode), COMPRESSION_GZIP + 1, ERR_INVALID_PARAMETER);
	close();
	FileAccessCompressed *file = new FileAccessCompressed;
	// The container is configured before _open, so that the settings are in place when the file is
	// opened.
	file->configure("OCPF", Compression::Mode(p_compress_mode), 4096);
	Error err = file->_open(p_path, p_mode_flags);
	if (err != OK) {
		// Nothing else owns the container until _adopt takes it, so a failed open has to free it
		// here.
		delete file;
		return err;
	}
	return _adopt(file);
}

// Wraps the file at p_path in an encrypted container, opened by p_parse
// with the container's mode.
template <class P>
static Error open_encrypted_file(const String &p_path, int p_mode_flags, FileAccess *&r_file, P p_parse) {
	// Shared by the key and password variants, which differ only in p_parse. r_file is set on
	// success only.
	Error err = OK;
	FileAccess *base = FileAccess::open(p_path, p_mode_flags, &err);
	if (!base) {
		return err;
	}
	FileAccessEncrypted *file = new FileAccessEncrypted;
	// Only a flag value of exactly WRITE selects the writing mode; the other values, including the
	// combined ones, select reading.
	FileAccessEncrypted::Mode mode = p_mode_flags == FileAccess::WRITE ? FileAccessEncrypted::MODE_WRITE_AES256 : FileAccessEncrypted::MODE_READ;
	err = p_parse(file, base, mode);
	if (err != OK) {
		// Both objects are freed here, which requires that p_parse has not taken ownership of the
		// base file when it returns an error. On success only the container is passed on, and the
		// base must stay alive beneath it.
		delete file;
		delete base;
		return err;
	}
	r_file = file;
	return OK;
}

// AES-256 takes a key of 256 bits, hence exactly 32 bytes. A key of another size is refused before
// close, so the file already open is kept.
Error _File::open_encrypted(const String &p_path, ModeFlags p_mode_flags, const Vector<uint8_t> &p_key) {
	// Checked before opening, so that a wrong key never truncates the file.
	ERR_FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);
	close();
	FileAccess *file = nullptr;
	Error err = open_encrypted_file(p_path, p_mode_flags, file, [&](FileAccessEncrypted *p_file, FileAccess *p_base, FileAccessEncrypted::Mode p_mode) {
		// The lambda captures by reference, which works because open_encrypted_file calls it
		// before returning and does not store it.
		return p_file->open_and_parse(p_base, p_key, p_mode);
	});
	return err == OK ? _adopt(file) : err;
}

// The password is handed on without a length check, so unlike open_encrypted this closes the
// current file in every case.
Error _File::open_encrypted_with_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass) {
	close();
	FileAccess *file = nullptr;
	Error err = open_encrypted_file(p_path, p_mode_flags, file, [&](FileAccessEncrypted *p_file, FileAccess *p_base, FileAccessEncrypted::Mode p_mode) {
		return p_file->open_and_parse_password(p_base, p_pass, p_mode);
	});
	return err == OK ? _adopt(file) : err;
}

// Closing an object that has no file open does nothing, so the open methods and the destructor
// call this without asking.
void _File::close() {
	// Containers write their content when they are destroyed.
	f.reset();
}

bool _File::is_open() const {
	return f != nullptr;
}

String _File::get_path() const {
	ERR_FAIL_COND_V(!f, String());
	return f->get_path();
}

void _File::seek(int64_t p_position) {
	ERR_FAIL_COND(!f);
	// Rejected before the cast to unsigned, where -1 would turn into 18446744073709551615.
	ERR_FAIL_COND(p_position < 0);
	f->seek(uint64_t(p_position));
}

void _File::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);
	// The offset stays signed and is passed on unchanged, so negative values are allowed here,
	// unlike in seek.
	f->seek_end(p_position);
}

uint64_t _File::get_position() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_position();
}

uint64_t _File::get_len() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_len();
}

bool _File::eof_reached() const {
	ERR_FAIL_COND_V(!f, false);
	return f->eof_reached();
}

Error _File::get_error() const {
	// Without a file the answer is ERR_UNCONFIGURED, which keeps that case apart from an open file
	// without errors.
	ERR_FAIL_COND_V(!f, ERR_UNCONFIGURED);
	return f->get_error();
}

void _File::set_endian_swap(bool p_swap) {
	// Remembered even with no file open; _adopt applies it to the next one.
	endian_swap = p_swap;
	if (f) {
		f->set_endian_swap(p_swap);
	}
}

bool _File::get_endian_swap() const {
	return endian_swap;
}

// A result of 0 can be a stored zero or the fallback for having no file; is_open tells the two
// apart. The same holds for the other numeric readers.
uint8_t _File::get_8() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_8();
}

uint16_t _File::get_16() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_16();
}

uint32_t _File::get_32() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_32();
}

uint64_t _File::get_64() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_64();
}

float _File::get_float() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_float();
}

double _File::get_double() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_double();
}

real_t _File::get_real() const {
	ERR_FAIL_COND_V(!f, 0);
	return f->get_real();
}

// The result can be shorter than p_length and is empty for a missing file or a negative length.
// With 10 bytes left, a request for 4 asks for 4. A request for 25 asks for 11, gets 10 and
// returns 10, and the attempt at the eleventh byte makes the file notice its end.
Vector<uint8_t> _File::get_buffer(int64_t p_length) const {
	Vector<uint8_t> data;
	ERR_FAIL_COND_V(!f, data);
	ERR_FAIL_COND_V(p_length < 0, data);
	// Room only for what the file still holds. When more was asked for,
	// one byte more is read, which meets the end as the full request would.
	uint64_t fits = std::min<uint64_t>(bytes_left(f.get()), INT_MAX - 1);
	// The limit of INT_MAX - 1 leaves room for the extra byte, so that asked still fits the int
	// that resize takes.
	uint64_t wanted = std::min<uint64_t>(uint64_t(p_length), fits);
	uint64_t asked = wanted < uint64_t(p_length) ? wanted + 1 : wanted;
	ERR_FAIL_COND_V(data.resize(int(asked)) != OK, data);
	// A request for zero bytes does not touch the file, so it cannot trigger the end-of-file
	// state.
	uint64_t got = asked > 0 ? f->get_buffer(data.ptrw(), asked) : 0;
	// Cuts the buffer to the bytes actually read, which drops the extra one and any shortfall.
	data.resize(int(got));
	return data;
}

String _File::get_line() const {
	ERR_FAIL_COND_V(!f, String());
	return f->get_line();
}

Vector<String> _File::get_csv_line(const String &p_delim) const {
	ERR_FAIL_COND_V(!f, Vector<String>());
	return f->get_csv_line(p_delim);
}

String _File::get_as_text() const {
	ERR_FAIL_COND_V(!f, String());
	// The whole file is read from its start whatever the position was. The position is put back
	// afterwards, so a script that is reading piece by piece can go on where it stopped.
	uint64_t position = f->get_position();
	f->seek(0);
	String text = f->get_as_utf8_string();
	f->seek(position);
	return text;
}

String _File::get_pascal_string() const {
	ERR_FAIL_COND_V(!f, String());
	return f->get_pascal_string();
}

// Reads what store_var writes: a 32-bit byte count followed by the encoded value. A failure
// returns a null Variant, but the position has already moved past the count and is not put back.
Variant _File::get_var(bool p_allow_objects) const {
	ERR_FAIL_COND_V(!f, Variant());
	// Read before bytes_left is called, so the count's own four bytes are no longer included. In a
	// 20-byte file read from the start, a count of 16 passes and 17 is refused.
	uint32_t len = f->get_32();
	// The length comes from the file: nothing is allocated for bytes it lacks.
	ERR_FAIL_COND_V(len > bytes_left(f.get()), Variant());
	// The buffer size and the decoder's length are ints, and a larger count would not survive the
	// casts below.
	ERR_FAIL_COND_V(len > uint32_t(INT_MAX), Variant());
	Vector<uint8_t> bytes;
	ERR_FAIL_COND_V(bytes.resize(int(len)) != OK, Variant());
	// A short read is an error here, as a partly filled buffer must not reach the decoder.
	ERR_FAIL_COND_V(f->get_buffer(bytes.ptrw(), len) != len, Variant());
	Variant value;
	Error err = decode_variant(value, bytes.ptr(), int(len), nullptr, p_allow_objects);
	ERR_FAIL_COND_V(err != OK, Variant());
	return value;
}

// The store methods return nothing; a script learns of a failed write through get_error.
void _File::store_8(uint8_t p_value) {
	ERR_FAIL_COND(!f);
	f->store_8(p_value);
}

void _File::store_16(uint16_t p_value) {
	ERR_FAIL_COND(!f);
	f->store_16(p_value);
}

void _File::store_32(uint32_t p_value) {
	ERR_FAIL_COND(!f);
	f->store_32(p_value);
}

void _File::store_64(uint64_t p_value) {
	ERR_FAIL_COND(!f);
	f->store_64(p_value);
}

void _File::store_float(float p_value) {
	ERR_FAIL_COND(!f);
	f->store_float(p_value);
}

void _File::store_double(double p_value) {
	ERR_FAIL_COND(!f);
	f->store_double(p_value);
}

void _File::store_real(real_t p_value) {
	ERR_FAIL_COND(!f);
	f->store_real(p_value);
}

void _File::store_buffer(const Vector<uint8_t> &p_buffer) {
	ERR_FAIL_COND(!f);
	f->store_buffer(p_buffer.ptr(), uint64_t(p_buffer.size()));
}

void _File::store_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_string(p_string);
}

void _File::store_line(const String &p_line) {
	ERR_FAIL_COND(!f);
	f->store_line(p_line);
}

void _File::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
	ERR_FAIL_COND(!f);
	f->store_csv_line(p_values, p_delim);
}

void _File::store_pascal_string(const String &p_string) {
	ERR_FAIL_COND(!f);
	f->store_pascal_string(p_string);
}

void _File::store_var(const Variant &p_var, bool p_full_objects) {
	ERR_FAIL_COND(!f);
	Vector<uint8_t> bytes;
	// The encoder's flag has the opposite sense of p_full_objects, hence the negation. Encoding is
	// finished before the first write, so a value that cannot be encoded leaves the file
	// unchanged.
	Error err = encode_variant(p_var, bytes, !p_full_objects);
	ERR_FAIL_COND(err != OK);
	// The count goes first because get_var needs it to know how much to read. Both calls must keep
	// the same width and order.
	f->store_32(uint32_t(bytes.size()));
	f->store_buffer(bytes.ptr(), uint64_t(bytes.size()));
}

// Asks about a path, not about the file held in f, so it works with nothing open.
// get_modified_time does the same.
bool _File::file_exists(const String &p_path) const {
	return FileAccess::exists(p_path);
}

uint64_t _File::get_modified_time(const String &p_file) const {
	return FileAccess::get_modified_time(p_file);
}

_File::~_File() {
	close();
}

void _File::_bind_methods() {
	ClassDB::bind_method(D_METHOD("open", "path", "flags"), &_File::open);
	// The default of 0 is the lowest mode that the range check in open_compressed accepts.
	ClassDB::bind_method(D_METHOD("open_compressed", "path", "mode_flags", "compression_mode"), &_File::open_compressed, DEFVAL(0));
	ClassDB::bind_method(D_METHOD("open_encrypted", "path", "mode_flags", "key"), &_File::open_encrypted);
	ClassDB::bind_method(D_METHOD("open_encrypted_with_pass", "path", "mode_flags", "pass"), &_File::open_encrypted_with_pass);
	ClassDB::bind_method(D_METHOD("close"), &_File::close);
	ClassDB::bind_method(D_METHOD("is_open"), &_File::is_open);
	ClassDB::bind_method(D_METHOD("get_path"), &_File::get_path);
	ClassDB::bind_method(D_METHOD("seek", "position"), &_File::seek);
	ClassDB::bind_method(D_METHOD("seek_end", "position"), &_File::seek_end, DEFVAL(0));
	ClassDB::bind_method(D_METHOD("get_position"), &_File::get_position);
	ClassDB::bind_method(D_METHOD("get_len"), &_File::get_len);
	ClassDB::bind_method(D_METHOD("eof_reached"), &_File::eof_reached);
	ClassDB::bind_method(D_METHOD("get_error"), &_File::get_error);
	ClassDB::bind_method(D_METHOD("set_endian_swap", "enable"), &_File::set_endian_swap);
	ClassDB::bind_method(D_METHOD("get_endian_swap"), &_File::get_endian_swap);

	ClassDB::bind_method(D_METHOD("get_8"), &_File::get_8);
	ClassDB::bind_method(D_METHOD("get_16"), &_File::get_16);
	ClassDB::bind_method(D_METHOD("get_32"), &_File::get_32);
	ClassDB::bind_method(D_METHOD("get_64"), &_File::get_64);
	ClassDB::bind_method(D_METHOD("get_float"), &_File::get_float);
	ClassDB::bind_method(D_METHOD("get_double"), &_File::get_double);
	ClassDB::bind_method(D_METHOD("get_real"), &_File::get_real);
	ClassDB::bind_method(D_METHOD("get_buffer", "len"), &_File::get_buffer);
	ClassDB::bind_method(D_METHOD("get_line"), &_File::get_line);
	ClassDB::bind_method(D_METHOD("get_csv_line", "delim"), &_File::get_csv_line, DEFVAL(","));
	ClassDB::bind_method(D_METHOD("get_as_text"), &_File::get_as_text);
	ClassDB::bind_method(D_METHOD("get_pascal_string"), &_File::get_pascal_string);
	// Objects are off by default both here and in store_var, so a script has to ask for them on
	// each side.
	ClassDB::bind_method(D_METHOD("get_var", "allow_objects"), &_File::get_var, DEFVAL(false));

	ClassDB::bind_method(D_METHOD("store_8", "value"), &_File::store_8);
	ClassDB::bind_method(D_METHOD("store_16", "value"), &_File::store_16);
	ClassDB::bind_method(D_METHOD("store_32", "value"), &_File::store_32);
	ClassDB::bind_method(D_METHOD("store_64", "value"), &_File::store_64);
	ClassDB::bind_method(D_METHOD("store_float", "value"), &_File::store_float);
	ClassDB::bind_method(D_METHOD("store_double", "value"), &_File::store_double);
	ClassDB::bind_method(D_METHOD("store_real", "value"), &_File::store_real);
	ClassDB::bind_method(D_METHOD("store_buffer", "buffer"), &_File::store_buffer);
	ClassDB::bind_method(D_METHOD("store_string", "string"), &_File::store_string);
	ClassDB::bind_method(D_METHOD("store_line", "line"), &_File::store_line);
	ClassDB::bind_method(D_METHOD("store_csv_line", "values", "delim"), &_File::store_csv_line, DEFVAL(","));
	ClassDB::bind_method(D_METHOD("store_pascal_string", "string"), &_File::store_pascal_string);
	ClassDB::bind_method(D_METHOD("store_var", "value", "full_objects"), &_File::store_var, DEFVAL(false));

	ClassDB::bind_method(D_METHOD("file_exists", "path"), &_File::file_exists);
	ClassDB::bind_method(D_METHOD("get_modified_time", "file"), &_File::get_modified_time);

	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "endian_swap"), "set_endian_swap", "get_endian_swap");

	BIND_ENUM_CONSTANT(ModeFlags, READ);
	BIND_ENUM_CONSTANT(ModeFlags, WRITE);
	BIND_ENUM_CONSTANT(ModeFlags, READ_WRITE);
	BIND_ENUM_CONSTANT(ModeFlags, WRITE_READ);
	BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_FASTLZ);
	BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_DEFLATE);
	BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_ZSTD);
	// This mode is also the upper bound of the check in open_compressed, so adding a mode with a
	// higher value means raising that bound.
	BIND_ENUM_CONSTANT(CompressionMode, COMPRESSION_GZIP);
}

// --- _Directory ---

// Whether the native path p_path is p_root or lies below it.
static bool is_inside(const String &p_path, const String &p_root) {
	// The slash keeps sibling folders apart: with the root "/srv/game", the path "/srv/game/art"
	// is inside but "/srv/game2" is not. A root that already ends in a slash is not given a second
	// one.
	String prefix = p_root.ends_with("/") ? p_root : p_root + "/";
	return p_path == p_root || p_path.begins_with(prefix);
}

// p_path in the "res://" or "user://" form when it lies below the native
// directory that root stands for, else unchanged.
static String virtual_form(const String &p_path, DirAccess::AccessType p_access) {
	String root;
	String scheme;
	if (p_access == DirAccess::ACCESS_RESOURCES && ProjectSettings::get_singleton()) {
		root = ProjectSettings::get_singleton()->get_resource_path();
		scheme = "res://";
	} else if (p_access == DirAccess::ACCESS_USERDATA && OS::get_singleton()) {
		root = OS::get_singleton()->get_user_data_dir();
		scheme = "user://";
	}
	// An empty root means that no scheme applies to this access type, and it has to be tested
	// first because scheme is empty too in that case.
	if (root.empty() || p_path.begins_with(scheme) || !is_inside(p_path, root)) {
		return p_path;
	}
	String rest = p_path.substr(root.length());
	return scheme + (rest.begins_with("/") ? rest.substr(1) : rest);
}

_Directory::_Directory() {
	// Starts in the project's resources, so a script can use the object without calling open
	// first.
	d.reset(DirAccess::create(DirAccess::ACCESS_RESOURCES));
}

// The native project folder that relative paths may not leave, or empty
// when no such limit applies.
String _Directory::_native_resource_root() const {
	// The test for a null d comes first, so _check_path can be called even when no directory
	// access exists.
	if (!d || d->get_access_type() != DirAccess::ACCESS_RESOURCES || !ProjectSettings::get_singleton()) {
		return String();
	}
	// A pack's directory tree has no way out of itself.
	if (d->get_current_dir().begins_with("res://")) {
		return String();
	}
	return ProjectSettings::get_singleton()->get_resource_path();
}

// ERR_FILE_BAD_PATH when p_path leads from inside the project folder to
// above it, else OK.
Error _Directory::_check_path(const String &p_path) const {
	// Backslashes are turned into slashes first, so that "..\.." is judged like "../..". Only this
	// local copy changes; the callers pass the original path on.
	String path = p_path.replace("\\", "/");
	if (path.begins_with("res://")) {
		return FileAccess::escapes_resources(path) ? ERR_FILE_BAD_PATH : OK;
	}
	String root = _native_resource_root();
	if (root.empty() || path.begins_with("user://") || path.begins_with("/")) {
		return OK;
	}
	String current = d->get_current_dir();
	// From a current folder outside the project there is nothing to climb out of, so relative
	// paths are left alone.
	if (!is_inside(current, root)) {
		return OK;
	}
	// Rebuilds the path as seen from the project root. With the root "/srv/game" and the current
	// folder "/srv/game/art", "../a.txt" stays within the project, while "../../a.txt" takes two
	// steps up from one level deep and leads above it.
	String relative = "res://" + current.substr(root.length()) + "/" + path;
	return FileAccess::escapes_resources(relative) ? ERR_FILE_BAD_PATH : OK;
}

Error _Directory::open(const String &p_path) {
	Error err = _check_path(p_path);
	if (err != OK) {
		return err;
	}
	DirAccess *dir = DirAccess::open(p_path, &err);
	if (!dir) {
		return err;
	}
	// Reached only on success, so a failed open keeps the previous directory, unlike _File::open.
	d.reset(dir);
	return OK;
}

Error _Directory::list_dir_begin(bool p_skip_navigational, bool p_skip_hidden) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	// Ends a listing that may still be running, so that its leftover state does not mix with the
	// new one.
	list_dir_end();
	skip_navigational = p_skip_navigational;
	skip_hidden = p_skip_hidden;
	Error err = d->list_dir_begin();
	// The directory accesses never list "." and "..": they come first here.
	navigational_left = err == OK && !skip_navigational ? 2 : 0;
	return err;
}

String _Directory::get_next() {
	ERR_FAIL_COND_V(!d, String());
	if (navigational_left > 0) {
		navigational_current = true;
		// The counter is compared before it drops: 2 returns ".", 1 returns "..", and at 0 the
		// real entries follow.
		return navigational_left-- == 2 ? "." : "..";
	}
	navigational_current = false;
	String name = d->get_next();
	// The empty name marks the end and is tested first, so the loop stops there. The filter covers
	// only real entries; "." and ".." depend on skip_navigational alone.
	while (!name.empty() && skip_hidden && d->current_is_hidden()) {
		name = d->get_next();
	}
	return name;
}

bool _Directory::current_is_dir() const {
	ERR_FAIL_COND_V(!d, false);
	// For "." and ".." the directory access has no current entry to ask, so the flag set by
	// get_next answers for it.
	return navigational_current || d->current_is_dir();
}

void _Directory::list_dir_end() {
	ERR_FAIL_COND(!d);
	navigational_left = 0;
	navigational_current = false;
	d->list_dir_end();
}

int _Directory::get_drive_count() {
	// Paths on this platform have no drives.
	return 0;
}

String _Directory::get_drive(int p_drive) {
	// With a drive count of 0 no index is in range, so a call reports an error and gives an empty
	// string.
	ERR_FAIL_INDEX_V(p_drive, get_drive_count(), String());
	return String();
}

// A successful change also moves the starting point from which _check_path judges later relative
// paths.
Error _Directory::change_dir(const String &p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	Error err = _check_path(p_dir);
	return err == OK ? d->change_dir(p_dir) : err;
}

String _Directory::get_current_dir() {
	ERR_FAIL_COND_V(!d, String());
	return virtual_form(d->get_current_dir(), d->get_access_type());
}

Error _Directory::make_dir(const String &p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	Error err = _check_path(p_dir);
	return err == OK ? d->make_dir(p_dir) : err;
}

Error _Directory::make_dir_recursive(const String &p_dir) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	Error err = _check_path(p_dir);
	return err == OK ? d->make_dir_recursive(p_dir) : err;
}

bool _Directory::file_exists(const String &p_file) {
	ERR_FAIL_COND_V(!d, false);
	// A refused path gives false, just like a missing file; dir_exists behaves the same way.
	return _check_path(p_file) == OK && d->file_exists(p_file);
}

bool _Directory::dir_exists(const String &p_dir) {
	ERR_FAIL_COND_V(!d, false);
	return _check_path(p_dir) == OK && d->dir_exists(p_dir);
}

uint64_t _Directory::get_space_left() {
	ERR_FAIL_COND_V(!d, 0);
	String current = d->get_current_dir();
	// A directory inside a pack has no native path to measure, so 0 is returned.
	if (current.begins_with("res://")) {
		return 0;
	}
	std::error_code error;
	// The overload with an error code is used because the other one throws. The result is the
	// space available to an ordinary process, which can be less than the free space.
	std::filesystem::space_info info = std::filesystem::space(current.utf8().get_data(), error);
	return error ? 0 : uint64_t(info.available);
}

Error _Directory::copy(const String &p_from, const String &p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	Error err = _check_path(p_from);
	// The target is checked only if the source passed, so the first error is the one returned, and
	// nothing is copied unless both paths are accepted. rename follows the same order.
	err = err == OK ? _check_path(p_to) : err;
	return err == OK ? d->copy(p_from, p_to) : err;
}

Error _Directory::rename(const String &p_from, const String &p_to) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	Error err = _check_path(p_from);
	err = err == OK ? _check_path(p_to) : err;
	return err == OK ? d->rename(p_from, p_to) : err;
}

Error _Directory::remove(const String &p_path) {
	ERR_FAIL_COND_V(!d, ERR_UNCONFIGURED);
	Error err = _check_path(p_path);
	return err == OK ? d->remove(p_path) : err;
}

void _Directory::_bind_methods() {
	ClassDB::bind_method(D_METHOD("open", "path"), &_Directory::open);
	// With both defaults false, a script that gives no arguments also receives ".", ".." and
	// hidden entries.
	ClassDB::bind_method(D_METHOD("list_dir_begin", "skip_navigational", "skip_hidden"), &_Directory::list_dir_begin, DEFVAL(false), DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_next"), &_Directory::get_next);
	ClassDB::bind_method(D_METHOD("current_is_dir"), &_Directory::current_is_dir);
	ClassDB::bind_method(D_METHOD("list_dir_end"), &_Directory::list_dir_end);
	ClassDB::bind_method(D_METHOD("get_drive_count"), &_Directory::get_drive_count);
	ClassDB::bind_method(D_METHOD("get_drive", "idx"), &_Directory::get_drive);
	ClassDB::bind_method(D_METHOD("change_dir", "todir"), &_Directory::change_dir);
	ClassDB::bind_method(D_METHOD("get_current_dir"), &_Directory::get_current_dir);
	ClassDB::bind_method(D_METHOD("make_dir", "path"), &_Directory::make_dir);
	ClassDB::bind_method(D_METHOD("make_dir_recursive", "path"), &_Directory::make_dir_recursive);
	ClassDB::bind_method(D_METHOD("file_exists", "path"), &_Directory::file_exists);
	ClassDB::bind_method(D_METHOD("dir_exists", "path"), &_Directory::dir_exists);
	ClassDB::bind_method(D_METHOD("get_space_left"), &_Directory::get_space_left);
	ClassDB::bind_method(D_METHOD("copy", "from", "to"), &_Directory::copy);
	ClassDB::bind_method(D_METHOD("rename", "from", "to"), &_Directory::rename);
	ClassDB::bind_method(D_METHOD("remove", "path"), &_Directory::remove);
}
