// Finding the project, and reading and writing the settings files.

#include "core/project_settings.h"

#include "core/error_macros.h"
#include "core/io/config_text.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/variant_parser.h"

#include <algorithm>
#include <memory>
#include <vector>

// --- Finding the project

// Mounts a pack; the project then runs from it, so the resource path is
// empty.
bool ProjectSettings::_load_resource_pack(const String &p_pack) {
	PackedData *packs = PackedData::get_singleton();
	if (!packs || packs->is_disabled() || packs->add_pack(p_pack) != OK) {
		return false;
	}
	resource_path = "";
	return true;
}

// STAND-IN until the remote file system exists (see STUBS.md): no remote
// client is connected.
bool ProjectSettings::_has_remote_fs_client() const {
	return false;
}

Error ProjectSettings::_load_res_settings(const String &p_override) {
	Error err = _load_settings_text_or_binary("res://project.oxbow", "res://project.binary");
	if (err == OK) {
		_load_settings_text(p_override);
	}
	return err;
}

Error ProjectSettings::_setup_from_pack(const String &p_main_pack) {
	bool ok = _load_resource_pack(p_main_pack);
	ERR_FAIL_COND_V(!ok, ERR_CANT_OPEN);
	return _load_res_settings(p_main_pack.get_base_dir().plus_file("override.cfg"));
}

// A pack appended to the executable itself (a server shipped as one file),
// then packs named after the executable, next to it and then in the
// working directory. A plain executable is refused by its trailing bytes.
// r_found tells whether one mounted.
Error ProjectSettings::_setup_from_executable_pack(bool &r_found) {
	r_found = false;
	OS *os = OS::get_singleton();
	String exec_path = os ? os->get_executable_path() : String();
	if (exec_path.empty()) {
		return OK;
	}
	String exec_dir = exec_path.get_base_dir();
	String exec_file = exec_path.get_file();
	String exec_base = exec_file.get_basename();
	const String candidates[] = {
		exec_path,
		exec_dir.plus_file(exec_base + ".pck"),
		exec_dir.plus_file(exec_file + ".pck"),
		exec_base + ".pck",
		exec_file + ".pck",
	};
	for (const String &pack : candidates) {
		if (_load_resource_pack(pack)) {
			r_found = true;
			return _load_res_settings(exec_dir.plus_file("override.cfg"));
		}
	}
	return OK;
}

// p_path, then with p_upwards each parent up to the root.
Error ProjectSettings::_setup_from_directory(const String &p_path, bool p_upwards) {
	std::unique_ptr<DirAccess> d(DirAccess::create(DirAccess::ACCESS_FILESYSTEM));
	ERR_FAIL_COND_V(!d, ERR_CANT_CREATE);
	// A directory that cannot be entered holds no project; searching from
	// wherever the access happens to stand would load some other project.
	if (d->change_dir(p_path) != OK) {
		resource_path = p_path.replace("\\", "/");
		return ERR_FILE_NOT_FOUND;
	}
	String current_dir = d->get_current_dir();
	String candidate = current_dir;
	bool found = false;
	Error err = OK;
	while (true) {
		err = _load_settings_text_or_binary(current_dir.plus_file("project.oxbow"), current_dir.plus_file("project.binary"));
		if (err == OK) {
			_load_settings_text(current_dir.plus_file("override.cfg"));
			candidate = current_dir;
			found = true;
			break;
		}
		if (!p_upwards) {
			break;
		}
		d->change_dir("..");
		if (d->get_current_dir() == current_dir) {
			break;
		}
		current_dir = d->get_current_dir();
	}
	resource_path = candidate.replace("\\", "/");
	if (found && resource_path.ends_with("/")) {
		resource_path = resource_path.substr(0, resource_path.length() - 1);
	}
	return found ? OK : err;
}

Error ProjectSettings::_setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	if (_has_remote_fs_client()) {
		return _load_res_settings("res://override.cfg");
	}
	if (!p_main_pack.empty()) {
		return _setup_from_pack(p_main_pack);
	}
	bool found = false;
	Error err = _setup_from_executable_pack(found);
	if (found) {
		return err;
	}
	if (!resource_path.empty()) {
		resource_path = resource_path.replace("\\", "/");
		if (resource_path.ends_with("/")) {
			resource_path = resource_path.substr(0, resource_path.length() - 1);
		}
		return _load_res_settings("res://override.cfg");
	}
	return _setup_from_directory(p_path, p_upwards);
}

Error ProjectSettings::setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
	Error err = _setup(p_path, p_main_pack, p_upwards);
	if (err == OK) {
		String custom_settings = _GLOBAL_DEF("application/config/project_settings_override", "");
		if (!custom_settings.empty()) {
			_load_settings_text(custom_settings);
		}
	}
	return err;
}

// --- Loading

Error ProjectSettings::_load_settings_text_or_binary(const String &p_text_path, const String &p_bin_path) {
	Error err = _load_settings_text(p_text_path);
	if (err == OK) {
		return OK;
	}
	if (err == ERR_FILE_NOT_FOUND) {
		return _load_settings_binary(p_bin_path);
	}
	ERR_PRINT("Couldn't load file '" + p_text_path + "', error code " + itos(err) + ".");
	return err;
}

Error ProjectSettings::_load_settings_text(const String &p_path) {
	Error err;
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ, &err));
	if (!f) {
		return err;
	}
	int64_t config_version = 0;
	ConfigTextReader reader(f.get());
	while (true) {
		ConfigTextReader::Entry entry;
		err = reader.next(entry);
		if (err == ERR_FILE_EOF) {
			break;
		}
		if (err != OK) {
			ERR_PRINT("Error parsing " + p_path + " at line " + itos(reader.get_line()) + ": " + reader.get_error() + " File might be corrupted.");
			return err;
		}
		if (entry.section.empty() && entry.key == "config_version") {
			config_version = entry.value;
			ERR_FAIL_COND_V(config_version > CONFIG_VERSION, ERR_FILE_CANT_OPEN);
			continue;
		}
		set(entry.section.empty() ? entry.key : entry.section + "/" + entry.key, entry.value);
	}
	_convert_to_last_version(config_version);
	return OK;
}

// Input actions stored as a bare list of events become a dead zone and
// the events.
void ProjectSettings::_convert_to_last_version(int64_t p_from_version) {
	if (p_from_version > 3) {
		return;
	}
	std::lock_guard<std::recursive_mutex> lock(mutex);
	for (auto &entry : props) {
		Variant &value = entry.second.variant;
		if (String(entry.first).begins_with("input/") && value.get_type() == Variant::ARRAY) {
			Dictionary action;
			action["deadzone"] = 0.5;
			action["events"] = value;
			value = action;
		}
	}
}

// Reads the little-endian 32-bit number at the file's position; false when
// fewer than four bytes are left.
static bool read_u32(FileAccess *p_file, uint64_t p_end, uint32_t &r_value) {
	uint8_t bytes[4];
	if (p_end - p_file->get_position() < 4 || p_file->get_buffer(bytes, 4) != 4) {
		return false;
	}
	r_value = decode_uint32(bytes);
	return true;
}

// Reads p_length bytes that the caller checked are there.
static bool read_bytes(FileAccess *p_file, uint32_t p_length, std::vector<uint8_t> &r_bytes) {
	r_bytes.resize(p_length);
	return p_file->get_buffer(r_bytes.data(), p_length) == p_length;
}

Error ProjectSettings::_load_settings_binary(const String &p_path) {
	Error err;
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ, &err));
	if (!f) {
		return err;
	}
	uint8_t magic[4] = {};
	f->get_buffer(magic, 4);
	if (magic[0] != 'E' || magic[1] != 'C' || magic[2] != 'F' || magic[3] != 'G') {
		f->close();
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: ERR_FILE_CORRUPT;");
		return ERR_FILE_CORRUPT;
	}
	// Every count and length is checked against the bytes left, so a cut
	// or forged file ends the read instead of asking for a huge buffer.
	uint64_t end = f->get_len();
	uint32_t count = 0;
	bool ok = read_u32(f.get(), end, count);
	ERR_FAIL_COND_V(!ok, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(count > (end - f->get_position()) / 8, ERR_FILE_CORRUPT);
	std::vector<uint8_t> key_bytes;
	std::vector<uint8_t> value_bytes;
	for (uint32_t i = 0; i < count; i++) {
		uint32_t key_len = 0;
		ok = read_u32(f.get(), end, key_len) && key_len <= end - f->get_position() && read_bytes(f.get(), key_len, key_bytes);
		ERR_FAIL_COND_V(!ok, ERR_FILE_CORRUPT);
		uint32_t value_len = 0;
		ok = read_u32(f.get(), end, value_len) && value_len <= end - f->get_position() && value_len <= uint32_t(INT32_MAX) && read_bytes(f.get(), value_len, value_bytes);
		ERR_FAIL_COND_V(!ok, ERR_FILE_CORRUPT);
		String key;
		err = key_len > 0 && key.parse_utf8(reinterpret_cast<const char *>(key_bytes.data()), int(key_len)) ? ERR_FILE_CORRUPT : OK;
		ERR_CONTINUE(err != OK);
		Variant value;
		err = decode_variant(value, value_bytes.data(), int(value_len), nullptr, true);
		ERR_CONTINUE(err != OK);
		set(key, value);
	}
	return OK;
}

// --- Saving

Variant ProjectSettings::_saved_value(const String &p_key, const CustomMap &p_custom) const {
	auto custom = p_custom.find(p_key);
	if (custom != p_custom.end()) {
		return custom->second;
	}
	auto setting = props.find(p_key);
	ERR_FAIL_COND_V(setting == props.end(), Variant());
	return setting->second.variant;
}

Error ProjectSettings::save() {
	return save_custom(get_resource_path().plus_file("project.oxbow"));
}

namespace {

// A key chosen for saving, sorted by order and then key.
struct SavedKey {
	String key; // the setting's key
	int order = 0; // its order number

	bool operator<(const SavedKey &p_other) const {
		return order == p_other.order ? key < p_other.key : order < p_other.order;
	}
};

// Appends the text to r_text (the text writer's store function).
Error append_text(void *p_text, const String &p_piece) {
	*static_cast<String *>(p_text) += p_piece;
	return OK;
}

void append_u32(std::vector<uint8_t> &r_out, uint32_t p_value) {
	uint8_t bytes[4];
	encode_uint32(p_value, bytes);
	r_out.insert(r_out.end(), bytes, bytes + 4);
}

// One binary entry: the key's UTF-8 length and bytes, the value's encoded
// length and bytes.
Error append_entry(std::vector<uint8_t> &r_out, const String &p_key, const Variant &p_value) {
	Vector<uint8_t> value;
	Error err = encode_variant(p_value, value);
	if (err != OK) {
		return err;
	}
	CharString key = p_key.utf8();
	append_u32(r_out, uint32_t(key.length()));
	r_out.insert(r_out.end(), key.get_data(), key.get_data() + key.length());
	append_u32(r_out, uint32_t(value.size()));
	r_out.insert(r_out.end(), value.ptr(), value.ptr() + value.size());
	return OK;
}

Error write_file(const String &p_path, const uint8_t *p_data, size_t p_len) {
	Error err;
	std::unique_ptr<FileAccess> file(FileAccess::open(p_path, FileAccess::WRITE, &err));
	ERR_FAIL_COND_V(err, err);
	file->store_buffer(p_data, p_len);
	file->close();
	return file->get_error() == OK ? OK : ERR_FILE_CANT_WRITE;
}

} // namespace

Error ProjectSettings::_save_settings_text(const String &p_file, const std::map<String, Vector<String>> &p_props, const CustomMap &p_custom, const String &p_custom_features) {
	String text;
	text += "; Engine configuration file.\n";
	text += "; It's best edited using the editor UI and not directly,\n";
	text += "; since the parameters that go here are not all obvious.\n";
	text += ";\n";
	text += "; Format:\n";
	text += ";   [section] ; section goes between []\n";
	text += ";   param=value ; assign values to parameters\n";
	text += "\n";
	text += "config_version=" + itos(CONFIG_VERSION) + "\n";
	if (!p_custom_features.empty()) {
		String features;
		VariantWriter::write_to_string(p_custom_features, features);
		text += "custom_features=" + features + "\n";
	}
	text += "\n";
	bool first = true;
	for (const auto &category : p_props) {
		if (!first) {
			text += "\n";
		}
		first = false;
		if (!category.first.empty()) {
			text += "[" + category.first + "]\n\n";
		}
		for (const String &name : category.second) {
			String key = category.first.empty() ? name : category.first + "/" + name;
			text += config_text_key(name) + "=";
			Error err = VariantWriter::write(_saved_value(key, p_custom), append_text, &text);
			ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);
			text += "\n";
		}
	}
	CharString utf8 = text.utf8();
	return write_file(p_file, reinterpret_cast<const uint8_t *>(utf8.get_data()), size_t(utf8.length()));
}

Error ProjectSettings::_save_settings_binary(const String &p_file, const std::map<String, Vector<String>> &p_props, const CustomMap &p_custom, const String &p_custom_features) {
	uint32_t count = 0;
	for (const auto &category : p_props) {
		count += uint32_t(category.second.size());
	}
	std::vector<uint8_t> out = { 'E', 'C', 'F', 'G' };
	append_u32(out, count + (p_custom_features.empty() ? 0 : 1));
	if (!p_custom_features.empty()) {
		Error err = append_entry(out, "_custom_features", p_custom_features);
		if (err != OK) {
			ERR_FAIL_V(err);
		}
	}
	for (const auto &category : p_props) {
		for (const String &name : category.second) {
			String key = category.first.empty() ? name : category.first + "/" + name;
			Error err = append_entry(out, key, _saved_value(key, p_custom));
			ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);
		}
	}
	return write_file(p_file, out.data(), out.size());
}

// Splits each key at its first "/" into category and name, categories in
// text order, names in the order given. A key whose category is empty or
// cannot stand as a section line, or whose name is empty, goes whole into
// the first (unnamed) category so that it reads back unchanged.
static std::map<String, Vector<String>> group_by_category(const std::vector<SavedKey> &p_keys) {
	std::map<String, Vector<String>> groups;
	for (const SavedKey &saved : p_keys) {
		int slash = saved.key.find("/");
		String category = slash == -1 ? String() : saved.key.substr(0, slash);
		String name = slash == -1 ? saved.key : saved.key.substr(slash + 1);
		if (category.empty() || name.empty() || !config_text_section_fits(category)) {
			category = String();
			name = saved.key;
		}
		groups[category].push_back(name);
	}
	return groups;
}

Error ProjectSettings::save_custom(const String &p_path, const CustomMap &p_custom, const Vector<String> &p_custom_features, bool p_merge_with_current) {
	ERR_FAIL_COND_V(p_path == "", ERR_INVALID_PARAMETER);
	std::lock_guard<std::recursive_mutex> lock(mutex);
	std::vector<SavedKey> keys;
	if (p_merge_with_current) {
		for (const auto &entry : props) {
			const VariantContainer &setting = entry.second;
			String key = entry.first;
			if (!setting.hide_from_editor && !p_custom.count(key) && setting.variant != setting.initial) {
				keys.push_back({ key, setting.order });
			}
		}
	}
	for (const auto &custom : p_custom) {
		auto setting = props.find(custom.first);
		keys.push_back({ custom.first, setting != props.end() ? setting->second.order : CUSTOM_ORDER });
	}
	std::sort(keys.begin(), keys.end());
	std::map<String, Vector<String>> groups = group_by_category(keys);

	String features;
	for (int i = 0; i < p_custom_features.size(); i++) {
		if (i > 0) {
			features += ",";
		}
		features += p_custom_features[i].strip_edges().replace("\"", "");
	}

	if (p_path.ends_with(".oxbow")) {
		return _save_settings_text(p_path, groups, p_custom, features);
	}
	if (p_path.ends_with(".binary")) {
		return _save_settings_binary(p_path, groups, p_custom, features);
	}
	ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
}
