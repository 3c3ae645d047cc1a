/*
 * Turns a project folder into a pack, appends a pack to a copy of an executable, and lists what a
 * pack holds. The folder is first walked into a sorted list of source and packed paths, and the
 * pack is written from that list. Embedding writes the same standalone pack to a temporary file,
 * then copies it behind the executable while moving the offsets in its index. Failures come back
 * as an Error with a message, whereas skipped entries only leave a note and the walk goes on.
 */
#include "tools/mkpack/mkpack.h"

#include "core/io/file_access_pack.h"
#include "core/io/pck_packer.h"
#include "core/os/file_access.h"
#include "core/reference.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mkpack {
namespace {

// The one hidden folder that is packed: imported data that resources
// redirect to.
const char *const IMPORT_DIR = ".import";
const int MAX_DEPTH = 256; // folder nesting followed below the project
const uint64_t COPY_CHUNK = 65536; // bytes copied at a time
const uint8_t PACK_MAGIC[4] = { 'O', 'X', 'P', 'C' };
const uint64_t PACK_COUNT_OFFSET = 84; // the file count follows the header
const uint64_t MD5_SIZE = 16; // digest stored with each index entry

// The engine's form of a native path; false when it is not UTF-8.
bool to_engine(const std::string &p_native, String &r_path) {
	// parse_utf8 returns true when it fails, so the result is negated.
	return !r_path.parse_utf8(p_native.data(), int(p_native.size()));
}

// An absolute engine path for p_native, so that no prefix such as
// "res://" in a user's path changes which file is meant.
bool to_engine_absolute(const std::string &p_native, String &r_path) {
	std::error_code ec;
	fs::path absolute = fs::absolute(p_native, ec);
	return !ec && to_engine(absolute.string(), r_path);
}

// Whether p_path lies strictly below p_root (both canonical).
bool is_inside(const fs::path &p_root, const fs::path &p_path) {
	// With the root /a/proj, the path /a/proj/x gives "x" and passes, while /a/proj gives "." and
	// /a/proj2 gives "../proj2", which both fail. Comparing by path parts keeps /a/proj2 from
	// counting as a child just because its text begins the same way.
	fs::path rel = p_path.lexically_relative(p_root);
	return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// Walks a project folder, appending what goes into the pack.
struct Walker {
	fs::path root; // the canonical project folder
	// Both vectors belong to the caller and are appended to in place, so they must outlive the
	// Walker.
	std::vector<ProjectFile> &files; // files found so far
	std::vector<std::string> &notes; // one line per skipped entry
	std::string problem; // set when the walk cannot go on

	bool walk(const fs::path &p_dir, const std::string &p_rel, int p_depth);
	bool visit(const fs::directory_entry &p_entry, const std::string &p_rel, int p_depth);
	void add_link(const fs::directory_entry &p_entry, const std::string &p_rel);
	void add_file(const fs::path &p_source, const std::string &p_rel);
};

bool is_skipped_name(const std::string &p_name, bool p_top) {
	// The exception holds at the top level alone: an .import folder further down is skipped like
	// other dot names.
	return p_name[0] == '.' && !(p_top && p_name == IMPORT_DIR);
}

// p_rel is empty for the project folder itself, which is how the top level is recognised. A false
// result ends the whole walk, through visit() and every walk() above it, with the reason left in
// problem.
bool Walker::walk(const fs::path &p_dir, const std::string &p_rel, int p_depth) {
	// The project folder has depth 0, so a folder 256 levels down is still read and one at 257 is
	// refused. walk() and visit() call each other, and this bounds that recursion.
	if (p_depth > MAX_DEPTH) {
		problem = "folders nest deeper than " + std::to_string(MAX_DEPTH) + " levels at '" + p_dir.string() + "'";
		return false;
	}
	std::error_code ec;
	std::vector<fs::directory_entry> entries;
	// An error while opening or advancing ends the loop and is seen in ec below, so a half-read
	// folder is not taken for a complete one. The entries are gathered first so that the directory
	// is closed again before any subfolder is opened.
	for (fs::directory_iterator it(p_dir, ec), end; !ec && it != end; it.increment(ec)) {
		entries.push_back(*it);
	}
	if (ec) {
		problem = "cannot read the folder '" + p_dir.string() + "': " + ec.message();
		return false;
	}
	for (const fs::directory_entry &entry : entries) {
		std::string name = entry.path().filename().string();
		if (is_skipped_name(name, p_rel.empty())) {
			continue;
		}
		if (!visit(entry, p_rel.empty() ? name : p_rel + "/" + name, p_depth)) {
			return false;
		}
	}
	return true;
}

bool Walker::visit(const fs::directory_entry &p_entry, const std::string &p_rel, int p_depth) {
	std::error_code ec;
	// symlink_status() describes the entry itself and not what it leads to. With a status that
	// follows links, a link to a folder would look like a folder and be walked.
	fs::file_status status = p_entry.symlink_status(ec);
	if (fs::is_symlink(status)) {
		add_link(p_entry, p_rel);
	} else if (fs::is_directory(status)) {
		return walk(p_entry.path(), p_rel, p_depth + 1);
	} else if (fs::is_regular_file(status)) {
		add_file(p_entry.path(), p_rel);
	} else {
		notes.push_back("skipped '" + p_rel + "': not a regular file");
	}
	return true;
}

// A link is packed as the file it leads to, when that is a regular file
// inside the project; links to folders are not followed (no loops).
void Walker::add_link(const fs::directory_entry &p_entry, const std::string &p_rel) {
	std::error_code ec;
	// canonical() follows a whole chain of links and fails on a dangling or circular one. Its
	// result can be compared with root because both are free of links and "..".
	fs::path target = fs::canonical(p_entry.path(), ec);
	if (ec || !is_inside(root, target)) {
		notes.push_back("skipped link '" + p_rel + "': it leads outside the project");
	} else if (!fs::is_regular_file(target, ec)) {
		notes.push_back("skipped link '" + p_rel + "': it does not lead to a regular file");
	} else {
		// The bytes come from the target, but the pack path stays that of the link.
		add_file(target, p_rel);
	}
}

void Walker::add_file(const fs::path &p_source, const std::string &p_rel) {
	String check;
	// The converted text is thrown away: this check lets write_pack_file() convert the packed path
	// later without testing the result.
	if (!to_engine(p_rel, check)) {
		notes.push_back("skipped '" + p_rel + "': its name is not UTF-8");
		return;
	}
	files.push_back({ p_source.string(), "res://" + p_rel });
}

// Stores the lowest byte first, so 258 in 4 bytes becomes 2, 1, 0, 0. p_bytes may be at most 8,
// the size of the buffer.
void store_le(FileAccess *p_f, uint64_t p_value, int p_bytes) {
	uint8_t buf[8];
	for (int i = 0; i < p_bytes; i++) {
		buf[i] = uint8_t(p_value >> (8 * i));
	}
	p_f->store_buffer(buf, uint64_t(p_bytes));
}

bool read_le(FileAccess *p_f, int p_bytes, uint64_t &r_value) {
	uint8_t buf[8];
	if (p_f->get_buffer(buf, uint64_t(p_bytes)) != uint64_t(p_bytes)) {
		return false;
	}
	r_value = 0;
	// Goes from the last byte to the first: 2, 1, 0, 0 gives 0, 0, 1 and then 1 * 256 + 2 = 258.
	for (int i = p_bytes - 1; i >= 0; i--) {
		r_value = (r_value << 8) | buf[i];
	}
	return true;
}

bool copy_bytes(FileAccess *p_from, FileAccess *p_to, uint64_t p_count) {
	std::vector<uint8_t> buf(COPY_CHUNK);
	while (p_count > 0) {
		// A count of 150000 is asked for as 65536, 65536 and 18928 bytes. A short read just leads
		// to another round, and only a read of nothing before the count is reached is a failure.
		// Write errors are not seen here; write_embedded() asks the output for them at the end.
		uint64_t got = p_from->get_buffer(buf.data(), std::min(p_count, COPY_CHUNK));
		if (got == 0) {
			return false;
		}
		p_to->store_buffer(buf.data(), got);
		p_count -= got;
	}
	return true;
}

void pad_to(FileAccess *p_f, uint64_t p_position) {
	// At position 1000 with a target of 1024 this makes 24 zeros. The min() gives none when the
	// file is already past the target, where the unsigned subtraction would otherwise wrap round.
	std::vector<uint8_t> zeros(p_position - std::min(p_position, p_f->get_position()));
	p_f->store_buffer(zeros.data(), zeros.size());
}

Error open_file(const std::string &p_path, int p_mode, std::unique_ptr<FileAccess> &r_file) {
	String path;
	if (!to_engine_absolute(p_path, path)) {
		return ERR_FILE_BAD_PATH;
	}
	Error err = OK;
	r_file.reset(FileAccess::open(path, p_mode, &err));
	return r_file ? OK : err;
}

// Copies the pack p_pack to the end of p_out, where it starts at p_base:
// its index offsets, counted from the pack's own start, move by p_base.
// The trailer (the pack's length and the magic) closes the file.
bool append_moved_pack(FileAccess *p_pack, FileAccess *p_out, uint64_t p_base) {
	uint64_t len = p_pack->get_len();
	uint64_t count = 0;
	if (!copy_bytes(p_pack, p_out, PACK_COUNT_OFFSET) || !read_le(p_pack, 4, count)) {
		return false;
	}
	store_le(p_out, count, 4);
	for (uint64_t i = 0; i < count; i++) {
		uint64_t path_len = 0;
		uint64_t offset = 0;
		// The length comes from the file, so it is held against the bytes that remain before
		// anything of that size is copied.
		if (!read_le(p_pack, 4, path_len) || path_len > len - p_pack->get_position()) {
			return false;
		}
		store_le(p_out, path_len, 4);
		if (!copy_bytes(p_pack, p_out, path_len) || !read_le(p_pack, 8, offset)) {
			return false;
		}
		// With a base of 1024, a file at 200 in the pack is found at 1224 in the output. The base
		// is a multiple of the alignment, so an aligned offset stays aligned.
		store_le(p_out, p_base + offset, 8);
		if (!copy_bytes(p_pack, p_out, 8 + MD5_SIZE)) {
			return false;
		}
	}
	// The rest can be copied as it is because each index field was written back at its old width,
	// which leaves the data at the same distance from the pack's start.
	if (!copy_bytes(p_pack, p_out, len - p_pack->get_position())) {
		return false;
	}
	// The length is that of the pack alone, without these last 12 bytes. A pack of 5000 bytes at
	// 1024 has its trailer at 6024, and going back 5000 from there leads to its start.
	store_le(p_out, len, 8);
	p_out->store_buffer(PACK_MAGIC, 4);
	return true;
}

// Writes p_exe's bytes, zero padding up to the alignment, and the pack.
Error write_embedded(const std::string &p_exe, const std::string &p_pack, const std::string &p_out, int p_alignment, std::string &r_message) {
	std::unique_ptr<FileAccess> exe, pack, out;
	if (open_file(p_exe, FileAccess::READ, exe) != OK) {
		r_message = "cannot read the executable '" + p_exe + "'";
		return ERR_CANT_OPEN;
	}
	if (open_file(p_pack, FileAccess::READ, pack) != OK) {
		r_message = "cannot read back the pack '" + p_pack + "'";
		return ERR_CANT_OPEN;
	}
	if (open_file(p_out, FileAccess::WRITE, out) != OK) {
		r_message = "cannot write '" + p_out + "'";
		return ERR_CANT_CREATE;
	}
	uint64_t base = exe->get_len();
	// Rounds up to the next multiple: 1000 bytes with an alignment of 64 give 1063 / 64 = 16, and
	// 16 * 64 = 1024. An alignment of 0 means no padding and must not reach the division.
	if (p_alignment > 0) {
		base = (base + uint64_t(p_alignment) - 1) / uint64_t(p_alignment) * uint64_t(p_alignment);
	}
	bool ok = copy_bytes(exe.get(), out.get(), exe->get_len());
	pad_to(out.get(), base);
	ok = ok && append_moved_pack(pack.get(), out.get(), base);
	// Flushed before the error is asked for, so that a failure to write out buffered bytes counts
	// too.
	out->flush();
	if (!ok || out->get_error() != OK) {
		r_message = "writing '" + p_out + "' failed";
		return ERR_FILE_CANT_WRITE;
	}
	return OK;
}

// Writes the pack to p_path, the engine form of p_out.
Error write_pack_file(const std::vector<ProjectFile> &p_files, const String &p_path, const std::string &p_out, int p_alignment, std::string &r_message) {
	Ref<PCKPacker> packer = memnew(PCKPacker);
	if (packer->pck_start(p_path, p_alignment) != OK) {
		r_message = "cannot write '" + p_out + "'";
		return ERR_CANT_CREATE;
	}
	for (const ProjectFile &file : p_files) {
		String packed, source;
		to_engine(file.packed, packed);
		if (!to_engine(file.source, source) || packer->add_file(packed, source) != OK) {
			r_message = "cannot read '" + file.source + "'";
			return ERR_CANT_OPEN;
		}
	}
	Error err = packer->flush(false);
	if (err != OK) {
		r_message = "writing '" + p_out + "' failed";
	}
	return err;
}

// Collects "res://" + the path of every file below p_dir.
void collect_packed_paths(const PackedData::PackedDir *p_dir, const String &p_prefix, std::vector<String> &r_paths) {
	for (const String &name : p_dir->files) {
		r_paths.push_back(p_prefix + name);
	}
	for (const auto &sub : p_dir->subdirs) {
		collect_packed_paths(sub.second.get(), p_prefix + sub.first + "/", r_paths);
	}
}

} // namespace

Error collect_project_files(const std::string &p_project, std::vector<ProjectFile> &r_files, std::vector<std::string> &r_notes, std::string &r_message) {
	std::error_code ec;
	fs::path root = fs::canonical(p_project, ec);
	if (ec || !fs::is_directory(root, ec)) {
		r_message = "no project folder at '" + p_project + "'";
		return ERR_FILE_NOT_FOUND;
	}
	Walker walker{ root, r_files, r_notes, "" };
	if (!walker.walk(root, "", 0)) {
		r_message = walker.problem;
		return ERR_CANT_OPEN;
	}
	// Directory order is not defined, so sorting makes the order of the pack depend on the paths
	// alone.
	std::sort(r_files.begin(), r_files.end(), [](const ProjectFile &a, const ProjectFile &b) { return a.packed < b.packed; });
	return OK;
}

Error check_output(const std::string &p_project, const std::string &p_out, const std::string &p_exe, std::string &r_message) {
	std::error_code ec;
	fs::path root = fs::canonical(p_project, ec);
	if (ec || !fs::is_directory(root, ec)) {
		r_message = "no project folder at '" + p_project + "'";
		return ERR_FILE_NOT_FOUND;
	}
	// The output need not exist yet: weakly_canonical() resolves the part of the path that does,
	// so a link leading into the project is still noticed.
	fs::path out = fs::weakly_canonical(fs::absolute(p_out), ec);
	if (ec || out == root || is_inside(root, out)) {
		r_message = "the output '" + p_out + "' lies inside the project folder, which would pack it into itself";
		return ERR_INVALID_PARAMETER;
	}
	if (p_exe.empty()) {
		return OK;
	}
	if (!fs::is_regular_file(p_exe, ec)) {
		r_message = "no executable at '" + p_exe + "'";
		return ERR_FILE_NOT_FOUND;
	}
	// Compares the files themselves and not their names, so another link to the executable is
	// caught as well. When the output does not exist the answer is false.
	if (fs::equivalent(p_exe, p_out, ec)) {
		r_message = "the output '" + p_out + "' is the executable itself";
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

Error write_pack(const std::vector<ProjectFile> &p_files, const std::string &p_out, int p_alignment, std::string &r_message) {
	String path;
	if (!to_engine_absolute(p_out, path)) {
		r_message = "the output path '" + p_out + "' is not UTF-8";
		return ERR_FILE_BAD_PATH;
	}
	Error err = write_pack_file(p_files, path, p_out, p_alignment, r_message);
	// write_pack_file() returns ERR_CANT_CREATE when the pack could not be started, and whatever
	// stands at p_out is then left alone. After other failures the incomplete pack is removed.
	if (err != OK && err != ERR_CANT_CREATE) {
		std::error_code ec;
		fs::remove(p_out, ec);
	}
	return err;
}

Error embed_pack(const std::string &p_exe, const std::vector<ProjectFile> &p_files, const std::string &p_out, int p_alignment, std::string &r_message) {
	// The pack is first written beside the output, then appended.
	std::string part = p_out + ".part-XXXXXX";
	// mkstemp() replaces the X's in place and creates the file, so the name cannot clash with an
	// existing one. Only the name is needed, as the pack writer opens the file by path.
	int fd = mkstemp(part.data());
	if (fd < 0) {
		r_message = "cannot write '" + p_out + "'";
		return ERR_CANT_CREATE;
	}
	::close(fd);
	Error err = write_pack(p_files, part, p_alignment, r_message);
	if (err == OK) {
		err = write_embedded(p_exe, part, p_out, p_alignment, r_message);
	}
	std::error_code ec;
	fs::remove(part, ec);
	if (err == OK) {
		// Adds the execute bits to the mode the file already has. If this fails the finished
		// output stays, but the call still reports an error.
		fs::permissions(p_out, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
		if (ec) {
			r_message = "cannot make '" + p_out + "' executable: " + ec.message();
			err = ERR_FILE_NO_PERMISSION;
		}
	} else if (err == ERR_FILE_CANT_WRITE) {
		fs::remove(p_out, ec);
	}
	return err;
}

Error list_pack(const std::string &p_pack, std::vector<std::string> &r_lines, std::string &r_message) {
	std::error_code ec;
	String path;
	if (!fs::is_regular_file(p_pack, ec) || !to_engine_absolute(p_pack, path)) {
		r_message = "no pack at '" + p_pack + "'";
		return ERR_FILE_NOT_FOUND;
	}
	PackedData packs;
	if (packs.add_pack(path) != OK) {
		r_message = "'" + p_pack + "' is not a pack, or it is damaged";
		return ERR_FILE_UNRECOGNIZED;
	}
	std::vector<String> paths;
	collect_packed_paths(packs.get_root(), "res://", paths);
	std::sort(paths.begin(), paths.end());
	for (const String &packed : paths) {
		std::unique_ptr<FileAccess> f(packs.try_open_path(packed));
		uint64_t size = f ? f->get_len() : 0;
		r_lines.push_back(std::string(packed.utf8().get_data()) + " " + std::to_string(size));
	}
	return OK;
}

} // namespace mkpack
