#pragma once

// A parsed path to a node, such as "../Player/Sprite:position:x": node names
// separated by "/" and property sub-names after ":". The data is shared and
// reference counted but not copied on write, so build paths before sharing.

#include "core/string_name.h"

class NodePath {
	struct Data {
		SafeRefCount refcount; // owners of this data
		Vector<StringName> path; // node names, "." and ".." included
		Vector<StringName> subpath; // property sub-names
		StringName concatenated_subpath; // cache of subpath joined by ":"
		bool absolute = false; // the text began with "/"
		bool has_slashes = false; // the text contained "/"
		mutable bool hash_cache_valid = false; // hash_cache holds the hash
		mutable uint32_t hash_cache = 0;
	};

	Data *data = nullptr; // null for the empty path

	void unref();

public:
	NodePath() {}
	NodePath(const String &p_path);
	NodePath(const char *p_path) : NodePath(String(p_path)) {}
	NodePath(const Vector<StringName> &p_path, bool p_absolute);
	NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute);
	NodePath(const NodePath &p_path);
	NodePath &operator=(const NodePath &p_path);
	~NodePath() { unref(); }

	bool is_absolute() const;
	int get_name_count() const;
	StringName get_name(int p_idx) const;
	int get_subname_count() const;
	StringName get_subname(int p_idx) const;
	Vector<StringName> get_names() const;
	Vector<StringName> get_subnames() const;
	StringName get_concatenated_subnames() const;
	NodePath get_as_property_path() const;
	NodePath rel_path_to(const NodePath &p_np) const;
	void simplify();
	NodePath simplified() const;
	void prepend_period();
	bool is_empty() const;

	operator String() const;
	uint32_t hash() const;
	bool operator==(const NodePath &p_path) const;
	bool operator!=(const NodePath &p_path) const { return !(*this == p_path); }
};
