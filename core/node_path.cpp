/*
 * Parses, stores, edits and prints paths of names and sub-names, such as a/b:c. Copies share one
 * reference-counted Data block, and a null data pointer is the empty path. The constructors from
 * names or text build a fresh block, while simplify and prepend_period edit the block in place, so
 * copies sharing it see the change. The hash and the joined sub-names are computed on first
 * request and kept in the block.
 */
#include "core/node_path.h"

// Drops this path's share; the last holder deletes the block. Clearing the pointer leaves a valid
// empty path.
void NodePath::unref() {
	if (data && data->refcount.unref()) {
		delete data;
	}
	data = nullptr;
}

NodePath::NodePath(const NodePath &p_path) {
	if (p_path.data && p_path.data->refcount.ref()) {
		data = p_path.data;
	}
}

NodePath &NodePath::operator=(const NodePath &p_path) {
	// Self-assignment must stop here, as unref would clear the source's own pointer before it is
	// read.
	if (this == &p_path || data == p_path.data) {
		return *this;
	}
	unref();
	if (p_path.data && p_path.data->refcount.ref()) {
		data = p_path.data;
	}
	return *this;
}

NodePath::NodePath(const Vector<StringName> &p_path, bool p_absolute) : NodePath(p_path, Vector<StringName>(), p_absolute) {}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute) {
	// Data stays null when there is nothing to store; a lone slash still needs a block to hold the
	// absolute flag.
	if (p_path.empty() && p_subpath.empty() && !p_absolute) {
		return;
	}
	data = new Data;
	data->refcount.init(1);
	data->path = p_path;
	data->subpath = p_subpath;
	data->absolute = p_absolute;
	data->has_slashes = p_absolute || p_path.size() > 1;
}

// Splits p_text[p_from, p_to) at p_sep, skipping empty pieces.
static void split_names(const CharType *p_text, int p_from, int p_to, CharType p_sep, Vector<StringName> &r_names) {
	int start = p_from;
	for (int i = p_from; i <= p_to; i++) {
		if (i == p_to || p_text[i] == p_sep) {
			if (i > start) {
				r_names.push_back(StringName(String(p_text + start, i - start)));
			}
			start = i + 1;
		}
	}
}

NodePath::NodePath(const String &p_path) {
	int len = p_path.length();
	if (len == 0) {
		return;
	}
	const CharType *text = p_path.c_str();
	bool absolute = text[0] == '/';
	int names_end = len;
	Vector<StringName> subpath;
	for (int i = 0; i < len; i++) {
		if (text[i] != ':') {
			continue;
		}
		// Names end at the first colon: in a/b:c:d that is offset 3, leaving a and b as names, c
		// and d as sub-names.
		names_end = i;
		// Sub-names: a trailing empty piece is allowed, an inner one is not.
		int start = i + 1;
		for (int j = start; j <= len; j++) {
			if (j < len && text[j] != ':') {
				continue;
			}
			if (j == start) {
				if (j == len) {
					break;
				}
				// Text such as a::b gets here while data is still null, so it becomes the empty
				// path.
				ERR_FAIL();
			}
			subpath.push_back(StringName(String(text + start, j - start)));
			start = j + 1;
		}
		break;
	}
	bool has_slashes = false;
	for (int i = 0; i < names_end; i++) {
		if (text[i] == '/') {
			has_slashes = true;
			break;
		}
	}
	Vector<StringName> path;
	split_names(text, 0, names_end, '/', path);
	if (path.empty() && subpath.empty() && !absolute) {
		return;
	}
	data = new Data;
	data->refcount.init(1);
	data->path = path;
	data->subpath = subpath;
	data->absolute = absolute;
	data->has_slashes = has_slashes;
}

bool NodePath::is_absolute() const {
	return data && data->absolute;
}

int NodePath::get_name_count() const {
	return data ? data->path.size() : 0;
}

StringName NodePath::get_name(int p_idx) const {
	ERR_FAIL_COND_V(!data, StringName());
	ERR_FAIL_INDEX_V(p_idx, data->path.size(), StringName());
	return data->path[p_idx];
}

int NodePath::get_subname_count() const {
	return data ? data->subpath.size() : 0;
}

StringName NodePath::get_subname(int p_idx) const {
	ERR_FAIL_COND_V(!data, StringName());
	ERR_FAIL_INDEX_V(p_idx, data->subpath.size(), StringName());
	return data->subpath[p_idx];
}

Vector<StringName> NodePath::get_names() const {
	return data ? data->path : Vector<StringName>();
}

Vector<StringName> NodePath::get_subnames() const {
	return data ? data->subpath : Vector<StringName>();
}

static String join_names(const Vector<StringName> &p_names, const char *p_sep) {
	String out;
	for (int i = 0; i < p_names.size(); i++) {
		if (i > 0) {
			out += p_sep;
		}
		out += String(p_names[i]);
	}
	return out;
}

StringName NodePath::get_concatenated_subnames() const {
	ERR_FAIL_COND_V(!data, StringName());
	// Joined once and then reused; the methods here leave subpath alone after construction, so the
	// cached name needs no reset.
	if (data->concatenated_subpath.empty() && !data->subpath.empty()) {
		data->concatenated_subpath = StringName(join_names(data->subpath, ":"));
	}
	return data->concatenated_subpath;
}

NodePath NodePath::get_as_property_path() const {
	if (!data || data->path.empty()) {
		return *this;
	}
	// The names collapse into a single leading sub-name: a/b:c becomes :a/b:c, with sub-names a/b
	// and c.
	Vector<StringName> subpath;
	subpath.push_back(StringName(join_names(data->path, "/")));
	subpath.append_array(data->subpath);
	return NodePath(Vector<StringName>(), subpath, false);
}

NodePath NodePath::rel_path_to(const NodePath &p_np) const {
	ERR_FAIL_COND_V(!is_absolute(), NodePath());
	ERR_FAIL_COND_V(!p_np.is_absolute(), NodePath());
	Vector<StringName> from = get_names();
	Vector<StringName> to = p_np.get_names();
	int common = 0;
	// From /a/b to /a/c:x one name is shared, so one .. climbs out of b and c follows, giving
	// ../c:x.
	while (common < from.size() && common < to.size() && from[common] == to[common]) {
		common++;
	}
	Vector<StringName> rel;
	for (int i = common; i < from.size(); i++) {
		rel.push_back(SNAME(".."));
	}
	for (int i = common; i < to.size(); i++) {
		rel.push_back(to[i]);
	}
	if (rel.empty()) {
		rel.push_back(SNAME("."));
	}
	return NodePath(rel, p_np.get_subnames(), false);
}

void NodePath::simplify() {
	if (!data) {
		return;
	}
	Vector<StringName> &path = data->path;
	for (int i = 0; i < path.size(); i++) {
		// The last remaining name is kept, even when it is . or .. itself.
		if (path.size() == 1) {
			break;
		}
		if (path[i] == ".") {
			path.remove(i);
			i--;
		} else if (path[i] == ".." && i > 0 && path[i - 1] != "." && path[i - 1] != "..") {
			path.remove(i - 1);
			path.remove(i - 1);
			// In a/b/../c, i drops from 2 to 0 once b and .. are gone, and the loop's increment
			// then lands on c, now at 1.
			i -= 2;
			if (path.empty()) {
				path.push_back(SNAME("."));
				break;
			}
		}
	}
	data->hash_cache_valid = false;
}

NodePath NodePath::simplified() const {
	NodePath np;
	if (data) {
		// Builds a separate block first, so simplifying leaves this path and its copies unchanged.
		np = NodePath(data->path, data->subpath, data->absolute);
		np.simplify();
	}
	return np;
}

void NodePath::prepend_period() {
	if (data && !data->path.empty() && data->path[0] != ".") {
		data->path.insert(0, SNAME("."));
		data->hash_cache_valid = false;
	}
}

bool NodePath::is_empty() const {
	return !data;
}

NodePath::operator String() const {
	if (!data) {
		return String();
	}
	String out = data->absolute ? "/" : "";
	out += join_names(data->path, "/");
	for (int i = 0; i < data->subpath.size(); i++) {
		out += ":";
		out += String(data->subpath[i]);
	}
	return out;
}

uint32_t NodePath::hash() const {
	if (!data) {
		return 0;
	}
	if (!data->hash_cache_valid) {
		uint32_t h = data->absolute ? 1 : 0;
		for (const StringName &name : data->path) {
			// XOR ignores order and kind, so a/b, b/a and a:b share a hash; operator== tells them
			// apart.
			h ^= name.hash();
		}
		for (const StringName &name : data->subpath) {
			h ^= name.hash();
		}
		data->hash_cache = h;
		data->hash_cache_valid = true;
	}
	return data->hash_cache;
}

bool NodePath::operator==(const NodePath &p_path) const {
	if (data == p_path.data) {
		return true;
	}
	if (!data || !p_path.data) {
		return false;
	}
	if (data->absolute != p_path.data->absolute) {
		return false;
	}
	// The has_slashes flag is not compared: a/ and a are equal although it differs between them.
	return data->path == p_path.data->path && data->subpath == p_path.data->subpath;
}
