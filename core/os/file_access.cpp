#include "core/os/file_access.h"

#include "core/io/file_access_pack.h"
#include "core/os/os.h"
#include "core/project_settings.h"

#include <algorithm>
#include <bit>

FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = {};

String FileAccess::fix_path_for_access(const String &p_path, AccessType p_access) {
	if (p_access == FileAccess::ACCESS_RESOURCES && p_path.begins_with("res://")) {
		ProjectSettings *settings = ProjectSettings::get_singleton();
		String resource_path = settings ? settings->get_resource_path() : String();
		String rest = p_path.substr(6);
		return resource_path.empty() ? rest : resource_path.plus_file(rest);
	}
	if (p_access == FileAccess::ACCESS_USERDATA && p_path.begins_with("user://")) {
		OS *os = OS::get_singleton();
		String data_dir = os ? os->get_user_data_dir() : String();
		String rest = p_path.substr(7);
		return data_dir.empty() ? rest : data_dir.plus_file(rest);
	}
	return p_path;
}

String FileAccess::fix_path(const String &p_path) const {
	return fix_path_for_access(p_path.replace("\\", "/"), access_type);
}

FileAccess *FileAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access]) {
		return nullptr;
	}
	FileAccess *f = create_func[p_access]();
	// The factory takes no arguments, so the type is set afterwards; until then the object counts
	// as a file system one.
	f->access_type = p_access;
	return f;
}

FileAccess::AccessType FileAccess::get_access_type_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return ACCESS_RESOURCES;
	}
	if (p_path.begins_with("user://")) {
		return ACCESS_USERDATA;
	}
	return ACCESS_FILESYSTEM;
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	return create(get_access_type_for_path(p_path));
}

bool FileAccess::escapes_resources(const String &p_path) {
	int depth = 0;
	for (const String &part : p_path.substr(6).replace("\\", "/").split("/")) {
		if (part == "..") {
			depth--;
		} else if (!part.empty() && part != ".") {
			depth++;
		}
		if (depth < 0) {
			return true;
		}
	}
	return false;
}

// Why a "res://" path may not reach the file system, or OK.
static Error check_resource_path(const String &p_path) {
	if (!p_path.begins_with("res://")) {
		return OK;
	}
	if (FileAccess::escapes_resources(p_path)) {
		return ERR_FILE_BAD_PATH;
	}
	// Running from a pack, the resource path is empty: a path the packs do
	// not hold must not be looked up in the working directory instead.
	PackedData *packs = PackedData::get_singleton();
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (packs && packs->is_active() && settings && settings->get_resource_path().empty()) {
		return ERR_FILE_NOT_FOUND;
	}
	return OK;
}

FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	PackedData *packs = PackedData::get_singleton();
	// READ_WRITE and WRITE_READ both contain the WRITE bit, so any mode that writes bypasses the
	// packs.
	if (!(p_mode_flags & WRITE) && packs && !packs->is_disabled()) {
		if (FileAccess *packed = packs->try_open_path(p_path)) {
			if (r_error) {
				*r_error = OK;
			}
			return packed;
		}
	}
	Error err = check_resource_path(p_path);
	FileAccess *f = err == OK ? create_for_path(p_path) : nullptr;
	if (err == OK) {
		// Each way of failing leaves its own code in err: a rejected path, no installed
		// implementation, or the reason _open gives.
		err = f ? f->_open(p_path, p_mode_flags) : ERR_UNAVAILABLE;
	}
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		delete f;
		return nullptr;
	}
	return f;
}

bool FileAccess::exists(const String &p_name) {
	PackedData *packs = PackedData::get_singleton();
	// The pack index answers without opening anything. Other paths are tested by opening them, so
	// a file that cannot be opened for reading counts as absent.
	if (packs && !packs->is_disabled() && packs->has_path(p_name)) {
		return true;
	}
	FileAccess *f = open(p_name, READ);
	if (!f) {
		return false;
	}
	delete f;
	return true;
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
	FileAccess *f = create_for_path(p_file);
	if (!f) {
		return 0;
	}
	// The object is never opened; it only gives access to the implementation for this kind of
	// path.
	uint64_t mtime = f->_get_modified_time(p_file);
	delete f;
	return mtime;
}

// --- Typed reads and writes ---

// Reads one number of p_bytes bytes; missing bytes read as zero.
uint64_t FileAccess::get_number(int p_bytes) const {
	// Zeroed because a short read fills only the front. Eight bytes is the widest number, so
	// p_bytes must not exceed 8.
	uint8_t bytes[8] = {};
	get_buffer(bytes, uint64_t(p_bytes));
	uint64_t value = 0;
	for (int i = 0; i < p_bytes; i++) {
		// Takes the most significant byte first, whatever the byte order of the machine. The bytes
		// 34 12 (hex) give 0x1234, or 0x3412 with endian_swap.
		value = (value << 8) | bytes[endian_swap ? i : p_bytes - 1 - i];
	}
	return value;
}

void FileAccess::store_number(uint64_t p_value, int p_bytes) {
	uint8_t bytes[8] = {};
	for (int i = 0; i < p_bytes; i++) {
		// Mirrors get_number: byte i of the value, counted from the lowest, goes to place i, or to
		// the mirrored place with endian_swap. 0x1234 in two bytes is stored as 34 12, or swapped
		// as 12 34.
		bytes[endian_swap ? p_bytes - 1 - i : i] = uint8_t(p_value >> (8 * i));
	}
	store_buffer(bytes, uint64_t(p_bytes));
}

uint16_t FileAccess::get_16() const {
	return uint16_t(get_number(2));
}

uint32_t FileAccess::get_32() const {
	return uint32_t(get_number(4));
}

uint64_t FileAccess::get_64() const {
	return get_number(8);
}

float FileAccess::get_float() const {
	// Reinterprets the bits instead of converting the number, so what store_float wrote comes back
	// exactly.
	return std::bit_cast<float>(get_32());
}

double FileAccess::get_double() const {
	return std::bit_cast<double>(get_64());
}

real_t FileAccess::get_real() const {
	// A real_t takes 4 bytes in a file, whatever its size in memory; store_real does the same.
	return get_float();
}

void FileAccess::store_16(uint16_t p_value) {
	store_number(p_value, 2);
}

void FileAccess::store_32(uint32_t p_value) {
	store_number(p_value, 4);
}

void FileAccess::store_64(uint64_t p_value) {
	store_number(p_value, 8);
}

void FileAccess::store_float(float p_value) {
	store_32(std::bit_cast<uint32_t>(p_value));
}

void FileAccess::store_double(double p_value) {
	store_64(std::bit_cast<uint64_t>(p_value));
}

void FileAccess::store_real(real_t p_value) {
	store_float(p_value);
}

String FileAccess::decode_text(const char *p_bytes, uint64_t p_length) {
	String text;
	// parse_utf8 takes an int length and returns true on bad input, so oversized or invalid text
	// falls through to the loop below.
	if (p_length < uint64_t(INT32_MAX) && !text.parse_utf8(p_bytes, int(p_length))) {
		return text;
	}
	text = String();
	for (uint64_t i = 0; i < p_length; i++) {
		// The cast to uint8_t keeps bytes above 127 from turning negative: the byte E9 (hex)
		// becomes character U+00E9.
		text += CharType(uint8_t(p_bytes[i]));
	}
	return text;
}

// Appends the bytes up to the next "\n" or the end to r_line, without the
// "\n". False when the bytes ran out first: at the end, or in a file that
// cannot be read at all.
bool FileAccess::get_line_bytes(std::string &r_line) const {
	uint8_t c = 0;
	while (get_buffer(&c, 1) == 1) {
		if (c == '\n') {
			return true;
		}
		r_line.push_back(char(c));
	}
	return false;
}

static void drop_carriage_return(std::string &r_line) {
	if (!r_line.empty() && r_line.back() == '\r') {
		r_line.pop_back();
	}
}

String FileAccess::get_line() const {
	std::string line;
	// The result is ignored because a last line without "\n" is still a line. At the end the text
	// is empty, just like a blank line; eof_reached tells them apart.
	get_line_bytes(line);
	drop_carriage_return(line);
	return decode_text(line.data(), line.size());
}

// Splits one record; quotes open and close quoted runs, and a doubled
// quote inside a run stands for one quote.
static Vector<String> split_csv_record(const String &p_record, CharType p_delim) {
	Vector<String> fields;
	String field;
	bool quoted = false;
	for (int i = 0; i < p_record.length(); i++) {
		CharType c = p_record[i];
		// Tested before the single quote, which would otherwise end the run. In "a""b",c the
		// middle pair adds one quote and i skips its second half, giving the fields a"b and c.
		if (c == '"' && quoted && i + 1 < p_record.length() && p_record[i + 1] == '"') {
			field += c;
			i++;
		} else if (c == '"') {
			quoted = !quoted;
		} else if (c == p_delim && !quoted) {
			fields.push_back(field);
			field = String();
		} else {
			field += c;
		}
	}
	// The last field has no delimiter after it, so it is added here; an empty record gives one
	// empty field.
	fields.push_back(field);
	return fields;
}

Vector<String> FileAccess::get_csv_line(const String &p_delim) const {
	ERR_FAIL_COND_V(p_delim.length() != 1, Vector<String>());
	// Gathered as raw bytes and decoded once complete. This is sound for UTF-8, where the bytes of
	// a quote or "\n" never occur inside a longer character.
	std::string record;
	bool more = get_line_bytes(record);
	// An odd number of quotes leaves a quoted field open: it goes on
	// over the line break.
	while (more && std::count(record.begin(), record.end(), '"') % 2 == 1) {
		// get_line_bytes dropped this break, but it belongs to the field. Doubled quotes add two
		// to the count and leave its parity alone. A quote never closed ends the loop at the end
		// of the file, through more.
		record += '\n';
		more = get_line_bytes(record);
	}
	drop_carriage_return(record);
	return split_csv_record(decode_text(record.data(), record.size()), p_delim[0]);
}

String FileAccess::get_pascal_string() const {
	uint32_t length = get_32();
	uint64_t position = get_position();
	// The sizes are unsigned, so a position past the end would wrap to a huge number without this
	// test.
	uint64_t left = position < get_len() ? get_len() - position : 0;
	// Checked before the buffer is made, so a damaged count cannot request up to 4 GiB. With 6
	// bytes left, a count of 7 is refused.
	ERR_FAIL_COND_V(length > left, String());
	std::string bytes(length, '\0');
	bytes.resize(size_t(get_buffer(reinterpret_cast<uint8_t *>(bytes.data()), length)));
	return decode_text(bytes.data(), bytes.size());
}

String FileAccess::get_as_utf8_string() const {
	uint64_t position = get_position();
	uint64_t left = position < get_len() ? get_len() - position : 0;
	std::string bytes(size_t(left), '\0');
	// Cut to what was really read, so a short read leaves no zero bytes in the text.
	bytes.resize(size_t(get_buffer(reinterpret_cast<uint8_t *>(bytes.data()), left)));
	return decode_text(bytes.data(), bytes.size());
}

void FileAccess::store_string(const String &p_text) {
	CharString bytes = p_text.utf8();
	store_buffer(reinterpret_cast<const uint8_t *>(bytes.get_data()), uint64_t(bytes.length()));
}

void FileAccess::store_line(const String &p_text) {
	store_string(p_text);
	store_8('\n');
}

void FileAccess::store_pascal_string(const String &p_text) {
	CharString bytes = p_text.utf8();
	// Counts UTF-8 bytes, not characters: "é" stores 2. The count follows endian_swap through
	// store_32; the text bytes do not.
	store_32(uint32_t(bytes.length()));
	store_buffer(reinterpret_cast<const uint8_t *>(bytes.get_data()), uint64_t(bytes.length()));
}

void FileAccess::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
	ERR_FAIL_COND(p_delim.length() != 1);
	String line;
	for (int i = 0; i < p_values.size(); i++) {
		String value = p_values[i];
		// A "\r" needs quotes too: at the end of the record, get_csv_line would otherwise drop it
		// as part of the line ending.
		bool quote = value.find(p_delim) != -1 || value.find("\"") != -1 || value.find("\n") != -1 || value.find("\r") != -1;
		if (i > 0) {
			line += p_delim;
		}
		// Inner quotes are doubled before the outer ones are added: a"b is written as "a""b",
		// which split_csv_record turns back into a"b.
		line += quote ? "\"" + value.replace("\"", "\"\"") + "\"" : value;
	}
	store_line(line);
}
