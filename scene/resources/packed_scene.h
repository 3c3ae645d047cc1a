#pragma once

// Packed scenes. A SceneState keeps a tree of nodes as flat tables: names,
// values and node paths referred to by index, one record per node (in tree
// order, the root first) and one per persistent connection. Packing turns a
// live tree into these tables, keeping only what differs from the class
// defaults and from instanced or inherited scenes; instancing makes new
// nodes from them. A PackedScene is the resource that holds one state.

#include "core/resource.h"
#include "scene/main/node.h"

#include <map>
#include <vector>

class PackedScene;

class SceneState : public Reference {
	OXCLASS(SceneState, Reference);

public:
	enum {
		// On a parent, owner or connection end: an index into node_paths.
		FLAG_ID_IS_PATH = 1 << 30,
		// The node comes from an instanced or inherited scene.
		TYPE_INSTANCED = 0x7FFFFFFF,
		// On an instance: the value is the path of a scene loaded later.
		FLAG_INSTANCE_IS_PLACEHOLDER = 1 << 30,
		// The index part of a flagged value.
		FLAG_MASK = (1 << 24) - 1,
		// Bits of the bundle's name word that hold the name index.
		NAME_INDEX_BITS = 18,
		// Nodes with an index this high or higher are bundled without it.
		NAME_INDEX_LIMIT = (1 << (32 - NAME_INDEX_BITS - 1)) - 1,
		// Highest bundle version understood.
		PACK_VERSION = 2,
	};

	enum GenEditState {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

private:
	// One stored property: indices into names and variants.
	struct PropertyData {
		int name = 0; // names index
		int value = 0; // variants index
	};
	// One node record.
	struct NodeData {
		int parent = -1; // node index, path-flagged index or -1 for the root
		int owner = -1; // the same kinds as parent
		int type = TYPE_INSTANCED; // names index of the class, or TYPE_INSTANCED
		int name = 0; // names index
		int instance = -1; // variants index (placeholder-flagged or not), or -1
		int index = -1; // position among the parent's children, or -1
		std::vector<PropertyData> properties; // in set order
		std::vector<int> groups; // names indices
	};
	// One persistent connection record.
	struct ConnectionData {
		int from = 0; // node index or path-flagged index
		int to = 0; // node index or path-flagged index
		int signal = 0; // names index
		int method = 0; // names index
		int flags = 0; // Object::ConnectFlags as saved
		std::vector<int> binds; // variants indices
	};
	// A scene state met while packing, with the node its paths start from.
	struct PackState {
		Ref<SceneState> state; // an instanced or inherited state
		Node *node = nullptr; // the live node that state's root became
	};
	// The tables being collected while packing.
	struct PackTables;

	Vector<StringName> names; // every name used
	Vector<Variant> variants; // property values, bind values and instanced scenes
	Vector<NodePath> node_paths; // paths from the root, for path-flagged ends
	Vector<NodePath> editable_instances; // instanced sub-scenes with editable children
	std::vector<NodeData> nodes; // node records in tree order
	std::vector<ConnectionData> connections; // connection records
	mutable std::map<String, int> node_path_cache; // node path from the root to node index
	mutable bool node_path_cache_valid = false; // node_path_cache matches nodes
	int base_scene_index = -1; // variants index of the inherited scene, or -1
	String path; // the scene's file
	uint64_t last_modified_time = 0; // the file's modification time when loaded
	static bool disable_placeholders; // placeholders are loaded at once

	Error _parse_node(Node *p_owner, Node *p_node, int p_parent_idx, PackTables &r_tables);
	Error _parse_connections(Node *p_owner, Node *p_node, PackTables &r_tables);
	// The states the node's values are compared with, innermost first.
	static std::vector<PackState> _pack_states(Node *p_owner, Node *p_node);
	// The state a record's values come from when it has none of its own.
	Ref<SceneState> _get_base_scene_state() const;
	// Checks every index of the tables; r_error names the first bad one.
	bool _validate(String &r_error) const;
	// The node a record's parent, owner or connection end refers to.
	Node *_resolve(int p_id, const std::vector<Node *> &p_made, Node *p_root) const;
	Node *_make_node(int p_index, Node *p_parent, std::vector<Node *> &p_made, GenEditState p_edit_state, bool &r_existing) const;
	void _apply_properties(Node *p_node, const NodeData &p_data, GenEditState p_edit_state, std::map<Ref<Resource>, Ref<Resource>> &r_local) const;
	void _connect_all(const std::vector<Node *> &p_made, Node *p_root) const;
	void _rebuild_path_cache() const;
	Vector<String> _get_node_groups_bind(int p_idx) const;

protected:
	static void _bind_methods();

public:
	static void set_disable_placeholders(bool p_disable) { disable_placeholders = p_disable; }
	static bool is_disable_placeholders() { return disable_placeholders; }

	// --- Building.
	int add_name(const StringName &p_name);
	int add_value(const Variant &p_value);
	int add_node_path(const NodePath &p_path);
	int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index);
	void add_node_property(int p_node, int p_name, int p_value);
	void add_node_group(int p_node, int p_group);
	void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds);
	void add_editable_instance(const NodePath &p_path);
	void set_base_scene(int p_idx);
	// The inherited scene, or null.
	Ref<PackedScene> get_base_scene() const;
	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }
	void set_last_modified_time(uint64_t p_time) { last_modified_time = p_time; }
	uint64_t get_last_modified_time() const { return last_modified_time; }
	void clear();

	// --- Packing and instancing.
	Error pack(Node *p_scene);
	Node *instance(GenEditState p_edit_state) const;
	bool can_instance() const { return !nodes.empty(); }
	Dictionary get_bundled_scene() const;
	// Replaces the tables with the bundle's after checking every index;
	// an invalid bundle leaves the state as it was.
	Error set_bundled_scene(const Dictionary &p_dictionary);

	// --- Queries.
	int get_node_count() const { return int(nodes.size()); }
	StringName get_node_type(int p_idx) const;
	StringName get_node_name(int p_idx) const;
	NodePath get_node_path(int p_idx, bool p_for_parent = false) const;
	NodePath get_node_owner_path(int p_idx) const;
	bool is_node_instance_placeholder(int p_idx) const;
	String get_node_instance_placeholder(int p_idx) const;
	Ref<PackedScene> get_node_instance(int p_idx) const;
	Vector<StringName> get_node_groups(int p_idx) const;
	int get_node_index(int p_idx) const;
	int get_node_property_count(int p_idx) const;
	StringName get_node_property_name(int p_idx, int p_prop) const;
	Variant get_node_property_value(int p_idx, int p_prop) const;
	int get_connection_count() const { return int(connections.size()); }
	NodePath get_connection_source(int p_idx) const;
	StringName get_connection_signal(int p_idx) const;
	NodePath get_connection_target(int p_idx) const;
	StringName get_connection_method(int p_idx) const;
	int get_connection_flags(int p_idx) const;
	Array get_connection_binds(int p_idx) const;
	Vector<NodePath> get_editable_instances() const { return editable_instances; }
	// The node index for a path from the root; -1 when absent. A node that
	// only the base scene has is its index there with FLAG_ID_IS_PATH set.
	int find_node_by_path(const NodePath &p_path) const;
	// The value the record (or the scene it instances or inherits) gives.
	Variant get_property_value(int p_node, const StringName &p_property, bool &r_found) const;
	bool is_node_in_group(int p_node, const StringName &p_group) const;
	bool is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const;
	bool has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to, const StringName &p_method) const;
};

class PackedScene : public Resource {
	OXCLASS(PackedScene, Resource);

	Ref<SceneState> state; // the scene's tables

	void _set_bundled_scene(const Dictionary &p_dictionary);
	Dictionary _get_bundled_scene() const { return state->get_bundled_scene(); }

protected:
	static void _bind_methods();

public:
	enum GenEditState {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	Error pack(Node *p_scene);
	// A new tree of nodes, or null when the scene cannot be instanced.
	virtual Node *instance(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
	bool can_instance() const { return state->can_instance(); }
	Ref<SceneState> get_state() const { return state; }
	void replace_state(const Ref<SceneState> &p_state);
	void recreate_state();
	void clear() { state->clear(); }
	void set_path(const String &p_path, bool p_take_over = false) override;
	void set_last_modified_time(uint64_t p_time) { state->set_last_modified_time(p_time); }

	PackedScene();
};

// Stands in for an instanced scene that is loaded later: it keeps the
// scene's path and, when asked, replaces itself by an instance of it.
class InstancePlaceholder : public Node {
	OXCLASS(InstancePlaceholder, Node);

	String instance_path; // the scene loaded on replacement

protected:
	static void _bind_methods();

public:
	void set_instance_path(const String &p_path) { instance_path = p_path; }
	String get_instance_path() const { return instance_path; }
	// Instances p_custom (or the scene at the path) in this node's place and
	// deletes this node at the end of the frame; null when that fails.
	Node *replace_by_instance(const Ref<PackedScene> &p_custom = Ref<PackedScene>());
};

// Loads a scene through the resource loader: the scene tree's loader.
Ref<PackedScene> load_packed_scene(const String &p_path);
