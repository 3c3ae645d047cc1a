#pragma once

// The element of the scene tree: an Object with a name, ordered children, a
// parent, an owner, group memberships, processing switches and a pause mode.
// A node is outside any tree or inside exactly one SceneTree; entering,
// becoming ready, leaving, being parented, moved and unparented are told to
// the node, its script and its signal listeners in fixed orders.
//
// Script callbacks across script inheritance: "_enter_tree" and "_ready" run
// through call_multilevel_reversed (the base script first, so a base is set
// up before its subclass runs); "_process", "_physics_process", "_exit_tree"
// and the input callbacks run through call_multilevel (the most-derived
// script first).

#include "core/node_path.h"
#include "core/object.h"
#include "core/reference.h"

#include <list>
#include <map>
#include <unordered_map>
#include <vector>

class SceneTree;
class SceneTreeGroup;
class Viewport;

class Resource;
class SceneState;

class Node : public Object {
	OXCLASS(Node, Object);

public:
	enum PauseMode {
		PAUSE_MODE_INHERIT,
		PAUSE_MODE_STOP,
		PAUSE_MODE_PROCESS,
	};

	enum DuplicateFlags {
		DUPLICATE_SIGNALS = 1,
		DUPLICATE_GROUPS = 2,
		DUPLICATE_SCRIPTS = 4,
		DUPLICATE_USE_INSTANCING = 8,
	};

	// Who may call a method or set a property remotely.
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_SYNC,
		RPC_MODE_MASTER,
		RPC_MODE_SLAVE,
		RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC,
		RPC_MODE_PUPPETSYNC,
	};

	enum {
		NOTIFICATION_ENTER_TREE = 10,
		NOTIFICATION_EXIT_TREE = 11,
		NOTIFICATION_MOVED_IN_PARENT = 12,
		NOTIFICATION_READY = 13,
		NOTIFICATION_PAUSED = 14,
		NOTIFICATION_UNPAUSED = 15,
		NOTIFICATION_PHYSICS_PROCESS = 16,
		NOTIFICATION_PROCESS = 17,
		NOTIFICATION_PARENTED = 18,
		NOTIFICATION_UNPARENTED = 19,
		NOTIFICATION_INSTANCED = 20,
		NOTIFICATION_DRAG_BEGIN = 21,
		NOTIFICATION_DRAG_END = 22,
		NOTIFICATION_PATH_CHANGED = 23,
		NOTIFICATION_TRANSLATION_CHANGED = 24,
		NOTIFICATION_INTERNAL_PROCESS = 25,
		NOTIFICATION_INTERNAL_PHYSICS_PROCESS = 26,
		NOTIFICATION_ENTER_DONE = 27, // sent on every entry, after the children are ready
	};

	// The name separators of "node/name_num_separator".
	enum NameNumSeparator {
		NAME_NUM_SEPARATOR_NONE,
		NAME_NUM_SEPARATOR_SPACE,
		NAME_NUM_SEPARATOR_UNDERSCORE,
		NAME_NUM_SEPARATOR_DASH,
	};

	// The casings of "node/name_casing".
	enum NameCasing {
		NAME_CASING_PASCAL_CASE,
		NAME_CASING_CAMEL_CASE,
		NAME_CASING_SNAKE_CASE,
	};

	// One group membership as the node keeps it.
	struct GroupData {
		SceneTreeGroup *group = nullptr; // the tree's record while inside a tree, else null
		bool persistent = false; // saved with scenes
	};

	// The memberships of one node, by group name.
	struct GroupMap : std::map<StringName, GroupData> {
		bool has(const StringName &p_name) const { return count(p_name) != 0; }
	};

private:
	// Reads one of a viewport's input group names.
	typedef StringName (Viewport::*InputGroupGetter)() const;

	// A walk over the children in progress. Deleting a child during the walk
	// removes it at once and moves the walk's index so that no child is
	// skipped or visited twice.
	struct ChildWalk {
		int index = 0; // the child being visited
		bool reverse = false; // walking from the last child to the first
		ChildWalk *outer = nullptr; // the walk this one is nested in
	};

	// Registers a walk on p_node's children for its lifetime.
	class ChildWalkScope {
		Node *node; // whose children are walked
		ChildWalk walk; // the walk's state

	public:
		ChildWalkScope(Node *p_node, bool p_reverse);
		~ChildWalkScope();
		ChildWalkScope(const ChildWalkScope &) = delete;
		ChildWalkScope &operator=(const ChildWalkScope &) = delete;
		// The next child, or null at the end.
		Node *next();
	};

	struct Data {
		String filename; // the scene file this node is the root of
		StringName name; // unique among siblings once parented
		Node *parent = nullptr; // null for a root or a detached node
		Node *owner = nullptr; // an ancestor that saved this node, or null
		std::list<Node *> owned; // nodes whose owner is this node, in owning order
		std::list<Node *>::iterator owned_pos; // this node's entry in its owner's list, while it has an owner
		std::vector<Node *> children; // owned; in order
		std::unordered_map<StringName, Node *, StringNameHasher> child_names; // child name to child
		ChildWalk *walks = nullptr; // the innermost walk over the children, or null
		int pos = -1; // index in the parent's children
		int depth = -1; // 1 for the tree's root; -1 outside a tree
		int blocked = 0; // > 0 while the children are walked: no adding, moving or removing
		SceneTree *tree = nullptr; // set while inside a tree
		Viewport *viewport = nullptr; // nearest viewport (or this) while inside a tree
		bool inside_tree = false; // between the enter and exit sequences
		bool ready_notified = false; // the ready sequence ran since the last entry
		bool ready_first = true; // NOTIFICATION_READY is still due
		bool in_constructor = true; // cleared by the post-initialise notification
		bool parent_owned = false; // added while the parent was being constructed
		GroupMap grouped; // group name to membership, in name order
		PauseMode pause_mode = PAUSE_MODE_INHERIT; // how pausing applies
		Node *pause_owner = nullptr; // nearest node (this or an ancestor) not inheriting the pause mode
		int network_master = 1; // peer id controlling this node
		std::map<StringName, RPCMode> rpc_methods; // remote call modes by method
		std::map<StringName, RPCMode> rpc_properties; // remote set modes by property
		bool physics_process = false; // NOTIFICATION_PHYSICS_PROCESS switch
		bool idle_process = false; // NOTIFICATION_PROCESS switch
		bool physics_process_internal = false; // NOTIFICATION_INTERNAL_PHYSICS_PROCESS switch
		bool idle_process_internal = false; // NOTIFICATION_INTERNAL_PROCESS switch
		bool input = false; // "_input" switch
		bool unhandled_input = false; // "_unhandled_input" switch
		bool unhandled_key_input = false; // "_unhandled_key_input" switch
		int process_priority = 0; // lower processes first
		NodePath *path_cache = nullptr; // owned; the absolute path, computed on demand
		bool display_folded = false; // editor data, stored only
		NodePath import_path; // editor data, stored only
		Ref<Reference> instance_state; // the SceneState this node was instanced from, when a scene root
		Ref<Reference> inherited_state; // the SceneState of the scene this root inherits
		bool instance_load_placeholder = false; // stands for (or came from) a scene loaded later
		std::vector<NodePath> editable_instances; // paths from here of instanced scenes with editable children
	};

	Data data; // everything above

	// Characters a name may not hold.
	static const char *const invalid_character_list;

	void _propagate_enter_tree();
	void _propagate_ready();
	void _propagate_exit_tree();
	void _propagate_after_exit_tree();
	void _propagate_validate_owner();
	void _propagate_pause_owner(Node *p_owner);
	void _propagate_groups_changed();
	void _set_tree(SceneTree *p_tree);
	void _print_tree(const Node *p_node) const;
	void _print_tree_pretty(const String &p_prefix, bool p_last) const;
	Node *_duplicate(int p_flags, std::map<const Node *, Node *> *r_copies) const;
	void _duplicate_signals(const std::map<const Node *, Node *> &p_copies) const;
	void _remove_child_now(Node *p_child);
	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void _validate_child_name(Node *p_child, bool p_legible);
	String _legible_name(const Node *p_child, const String &p_base) const;
	bool _has_child_named(const StringName &p_name, const Node *p_except) const;
	void _rename_child(Node *p_child, const StringName &p_old);
	void _set_owner_nocheck(Node *p_owner);
	void _release_owned();
	void _update_input_groups(bool p_join);
	void _set_process_group(bool &r_flag, bool p_enable, const StringName &p_group);
	void _set_input_group(bool &r_flag, bool p_enable, InputGroupGetter p_group);
	void _call_script(const StringName &p_method, bool p_base_first, const Variant **p_args = nullptr, int p_argcount = 0);
	void _renumber_children(int p_from, int p_to);

	// Bound forms.
	Array _get_children() const;
	Array _get_groups() const;
	Node *_get_node_bind(const NodePath &p_path) const { return get_node(p_path); }
	void _add_child_bind(Node *p_child, bool p_legible) { add_child(p_child, p_legible); }
	Variant _propagate_call_bind(const StringName &p_method, const Array &p_args, bool p_parent_first);
	Array _get_node_and_resource_bind(const NodePath &p_path);
	// The child called p_name, or null.
	Node *_get_child_by_name(const StringName &p_name) const;
	// A fresh node for a copy: a placeholder, a new instance of the scene
	// file (with DUPLICATE_USE_INSTANCING) or an object of the same class.
	Node *_duplicate_base(int p_flags) const;

protected:
	void _notification(int p_notification);
	static void _bind_methods();

	// Told after a child was added, before it is removed, and after it moved.
	virtual void add_child_notify(Node *) {}
	virtual void remove_child_notify(Node *) {}
	virtual void move_child_notify(Node *) {}

	friend class SceneTree;
	friend class SceneState;

public:
	// --- Names and paths.
	void set_name(const String &p_name);
	StringName get_name() const { return data.name; }
	Node *get_node(const NodePath &p_path) const;
	// The same search as get_node, without the report when nothing is found.
	Node *get_node_or_null(const NodePath &p_path) const;
	bool has_node(const NodePath &p_path) const { return get_node_or_null(p_path) != nullptr; }
	NodePath get_path() const;
	NodePath get_path_to(const Node *p_node) const;
	void print_tree();
	void print_tree_pretty();
	static void set_human_readable_names(bool p_enabled);

	// --- Tree structure.
	void add_child(Node *p_child, bool p_legible_unique_name = false);
	void add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name = false);
	void remove_child(Node *p_child);
	void move_child(Node *p_child, int p_pos);
	void raise();
	int get_child_count() const { return int(data.children.size()); }
	Node *get_child(int p_index) const;
	Node *get_parent() const { return data.parent; }
	int get_index() const { return data.pos; }
	int get_position_in_parent() const { return data.pos; }
	bool is_a_parent_of(const Node *p_node) const;
	// Later in a depth-first walk with children in order.
	bool is_greater_than(const Node *p_node) const;
	Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
	Node *find_parent(const String &p_mask) const;
	void remove_and_skip();
	void replace_by(Node *p_node, bool p_keep_data = false);
	// Deletes this node at the end of the frame.
	void queue_delete();
	int get_depth() const { return data.depth; }

	// --- Ownership.
	void set_owner(Node *p_owner);
	Node *get_owner() const { return data.owner; }
	// This node and its descendants whose owner is p_owner, depth first.
	void get_owned_by(Node *p_owner, Vector<Node *> *r_owned);
	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }

	// --- Scene data.
	void set_scene_instance_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_instance_state() const;
	void set_scene_inherited_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_inherited_state() const;
	void set_scene_instance_load_placeholder(bool p_enable) { data.instance_load_placeholder = p_enable; }
	bool get_scene_instance_load_placeholder() const { return data.instance_load_placeholder; }
	// Marks p_node, an instanced scene below this node, as having editable children.
	void set_editable_instance(Node *p_node, bool p_editable);
	bool is_editable_instance(const Node *p_node) const;
	const std::vector<NodePath> &get_editable_instance_paths() const { return data.editable_instances; }
	// The node on the path's names and, through the path's property
	// sub-names, the last resource met; r_leftover keeps the sub-names
	// after it. Null when no node is there.
	Node *get_node_and_resource(const NodePath &p_path, Ref<Resource> &r_res, Vector<StringName> &r_leftover, bool p_last_is_property = true) const;
	bool has_node_and_resource(const NodePath &p_path) const;

	// --- Groups.
	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const { return data.grouped.count(p_identifier) != 0; }
	bool is_group_persistent(const StringName &p_identifier) const;
	// Each group with its persistent flag, in name order.
	void get_groups(Vector<StringName> *r_groups) const;
	bool has_persistent_groups() const;

	// --- Processing and pause.
	void set_process(bool p_process);
	bool is_processing() const { return data.idle_process; }
	void set_physics_process(bool p_process);
	bool is_physics_processing() const { return data.physics_process; }
	void set_process_internal(bool p_process);
	bool is_processing_internal() const { return data.idle_process_internal; }
	void set_physics_process_internal(bool p_process);
	bool is_physics_processing_internal() const { return data.physics_process_internal; }
	void set_process_input(bool p_enable);
	bool is_processing_input() const { return data.input; }
	void set_process_unhandled_input(bool p_enable);
	bool is_processing_unhandled_input() const { return data.unhandled_input; }
	void set_process_unhandled_key_input(bool p_enable);
	bool is_processing_unhandled_key_input() const { return data.unhandled_key_input; }
	void set_process_priority(int p_priority);
	int get_process_priority() const { return data.process_priority; }
	float get_process_delta_time() const;
	float get_physics_process_delta_time() const;
	void set_pause_mode(PauseMode p_mode);
	PauseMode get_pause_mode() const { return data.pause_mode; }
	// Not stopped by the tree's pause.
	bool can_process() const;
	// The matching switch is on for the four process notifications.
	bool can_process_notification(int p_what) const;

	// --- Notifications and calls.
	void propagate_notification(int p_notification);
	void propagate_call(const StringName &p_method, const Array &p_args = Array(), bool p_parent_first = false);
	// Makes the next entry send NOTIFICATION_READY again.
	void request_ready() { data.ready_first = true; }
	bool is_node_ready() const { return !data.ready_first; }

	// --- Duplication.
	Node *duplicate(int p_flags = DUPLICATE_GROUPS | DUPLICATE_SIGNALS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING) const;

	// --- Multiplayer data.
	void set_network_master(int p_peer_id, bool p_recursive = true);
	int get_network_master() const { return data.network_master; }
	bool is_network_master() const;
	void rpc_config(const StringName &p_method, RPCMode p_mode);
	void rset_config(const StringName &p_property, RPCMode p_mode);
	// RPC_MODE_DISABLED when nothing was configured.
	RPCMode get_node_rpc_mode(const StringName &p_method) const;
	RPCMode get_node_rset_mode(const StringName &p_property) const;

	// --- Tree access.
	SceneTree *get_tree() const;
	bool is_inside_tree() const { return data.inside_tree; }
	Viewport *get_viewport() const { return data.viewport; }

	// --- Editor data, stored only.
	void set_display_folded(bool p_folded) { data.display_folded = p_folded; }
	bool is_displayed_folded() const { return data.display_folded; }
	void set_import_path(const NodePath &p_path) { data.import_path = p_path; }
	NodePath get_import_path() const { return data.import_path; }

	virtual String get_configuration_warning() const { return String(); }

	// Names of nodes that take the class's setting (used when registering).
	static void init_node_settings();

	Node();
	~Node() override;
};
