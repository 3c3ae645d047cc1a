// Paths as text: "res://dir/file.ext", "user://...", "/abs/path", "C:/dir"
// or relative ones. Both '/' and '\' separate; the root (scheme, drive or
// leading separator) is never split off as a directory name.

#include "core/string_builder.h"
#include "core/ustring.h"

#include <climits>
#include <cstring>

// A drive name is short: one to a few characters.
static constexpr int MAX_DRIVE_NAME = 9;

static bool is_separator(CharType p_char) {
	return p_char == '/' || p_char == '\\';
}

// Length of a leading name and ':' followed by a separator (a drive such
// as "C:/" or the start of a scheme such as "res://"), the name being 1 to
// p_max_name characters without separators or ':'; 0 when there is none.
static int drive_length(const String &p_path, int p_max_name) {
	int len = p_path.length();
	for (int i = 0; i < len && i <= p_max_name; i++) {
		CharType c = p_path[i];
		if (c == ':') {
			return i > 0 && i + 1 < len && is_separator(p_path[i + 1]) ? i + 2 : 0;
		}
		if (is_separator(c)) {
			return 0;
		}
	}
	return 0;
}

// Length of the root a path starts with: a scheme ("res://", "user://",
// any "name://"), a drive ("C:/", "C:\") or one leading separator; 0 for a
// relative path.
static int root_length(const String &p_path) {
	if (!p_path.empty() && is_separator(p_path[0])) {
		return 1;
	}
	int drive = drive_length(p_path, INT_MAX);
	if (drive > 0 && drive < p_path.length() && p_path[drive - 1] == '/' && p_path[drive] == '/') {
		return drive + 1; // "name://" takes both slashes
	}
	return drive;
}

// Position of the last separator at or after p_from, or -1.
static int last_separator(const String &p_path, int p_from) {
	for (int i = p_path.length() - 1; i >= p_from; i--) {
		if (is_separator(p_path[i])) {
			return i;
		}
	}
	return -1;
}

// Position of the last '.' of the file name, or -1.
static int extension_dot(const String &p_path) {
	int sep = last_separator(p_path, 0);
	for (int i = p_path.length() - 1; i > sep; i--) {
		if (p_path[i] == '.') {
			return i;
		}
	}
	return -1;
}

bool String::is_abs_path() const {
	return root_length(*this) > 0;
}

bool String::is_rel_path() const {
	return !is_abs_path();
}

// A "::" marks a sub-resource inside a file, not a file.
bool String::is_resource_file() const {
	return begins_with("res://") && find("::") == -1;
}

String String::get_base_dir() const {
	int root = root_length(*this);
	int sep = last_separator(*this, root);
	return left(sep < 0 ? root : sep);
}

String String::get_file() const {
	int sep = last_separator(*this, 0);
	return sep < 0 ? *this : substr(sep + 1);
}

String String::get_basename() const {
	int dot = extension_dot(*this);
	return dot < 0 ? *this : left(dot);
}

String String::get_extension() const {
	int dot = extension_dot(*this);
	return dot < 0 ? String() : substr(dot + 1);
}

// Joins with exactly one "/" between the parts.
String String::plus_file(const String &p_file) const {
	if (empty()) {
		return p_file;
	}
	bool ends = ptr()[length() - 1] == '/';
	bool starts = !p_file.empty() && p_file[0] == '/';
	if (ends && starts) {
		return *this + p_file.substr(1);
	}
	return ends || starts ? *this + p_file : *this + "/" + p_file;
}

// The pieces of a path below its root: empty and "." pieces are dropped
// and each ".." cancels the name before it. A ".." with nothing to cancel
// stays in a relative path and is dropped at a root, which has no parent.
static Vector<String> path_pieces(const String &p_path, int p_root) {
	Vector<String> pieces;
	for (const String &piece : p_path.substr(p_root).replace("\\", "/").split("/", false)) {
		if (piece == ".") {
			continue;
		}
		if (piece == "..") {
			if (!pieces.empty() && pieces[pieces.size() - 1] != "..") {
				pieces.resize(pieces.size() - 1);
				continue;
			}
			if (p_root > 0) {
				continue;
			}
		}
		pieces.push_back(piece);
	}
	return pieces;
}

// The relative path, ending in "/", from directory p_from to directory
// p_to ("./" when they are the same). False when there is none: the roots
// differ, or p_from lies above a relative start by an unknown name.
static bool relative_dir(const String &p_from, const String &p_to, String &r_rel) {
	int from_root = root_length(p_from);
	int to_root = root_length(p_to);
	if (p_from.left(from_root).replace("\\", "/") != p_to.left(to_root).replace("\\", "/")) {
		return false;
	}
	Vector<String> from = path_pieces(p_from, from_root);
	Vector<String> to = path_pieces(p_to, to_root);
	int common = 0;
	while (common < from.size() && common < to.size() && from[common] == to[common]) {
		common++;
	}
	if (common < from.size() && from[common] == "..") {
		return false;
	}
	Vector<String> steps;
	for (int i = common; i < from.size(); i++) {
		steps.push_back("..");
	}
	for (int i = common; i < to.size(); i++) {
		steps.push_back(to[i]);
	}
	r_rel = steps.empty() ? String("./") : String("/").join(steps) + "/";
	return true;
}

// This text and p_path are directories. When no relative path exists,
// p_path comes back unchanged.
String String::path_to(const String &p_path) const {
	String rel;
	return relative_dir(*this, p_path, rel) ? rel : p_path;
}

// This text is a directory and p_path a file.
String String::path_to_file(const String &p_path) const {
	String rel;
	if (!relative_dir(*this, p_path.get_base_dir(), rel)) {
		return p_path;
	}
	String file = p_path.get_file();
	return rel == "./" ? file : rel + file;
}

// Length of the prefix simplify_path keeps apart: "local://", "res://",
// "user://", one leading '/' or '\', or a short drive such as "C:/".
static int simplify_prefix_length(const String &p_path) {
	static const char *const schemes[] = { "local://", "res://", "user://" };
	for (const char *scheme : schemes) {
		if (p_path.begins_with(scheme)) {
			return int(strlen(scheme));
		}
	}
	if (!p_path.empty() && is_separator(p_path[0])) {
		return 1;
	}
	return drive_length(p_path, MAX_DRIVE_NAME);
}

// Keeps the prefix; in the rest, '\' becomes '/', runs of '/' become one,
// "." pieces go and each ".." removes itself and the piece before it (one
// with nothing before it is dropped).
String String::simplify_path() const {
	int prefix = simplify_prefix_length(*this);
	StringBuilder rest(length() - prefix);
	CharType prev = 0;
	for (int i = prefix; i < length(); i++) {
		CharType c = ptr()[i] == '\\' ? '/' : ptr()[i];
		if (c != '/' || prev != '/') {
			rest.append(c);
		}
		prev = c;
	}
	Vector<String> kept;
	for (const String &piece : rest.finish().split("/")) {
		if (piece == "..") {
			if (!kept.empty()) {
				kept.resize(kept.size() - 1);
			}
		} else if (piece != ".") {
			kept.push_back(piece);
		}
	}
	return left(prefix) + String("/").join(kept);
}
