/*
 * Implements the tree of nodes that scenes are made of. A node joins through add_child, which
 * settles its name, links it into the parent's child list and name map and, when the parent is
 * inside a tree, sends the enter sequence down and the ready sequence back up; removal runs the
 * exit sequence before unlinking. Walks over children are registered on the node, so a child can
 * be deleted during a walk, while ordinary adding, removing and moving are refused. Group
 * membership, pause owners, input groups and cached paths follow a node's place in the tree and
 * are renewed as it changes.
 */
#include "scene/main/node.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/object_db.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/resource.h"
#include "core/script_instance.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

#include <algorithm>
#include <atomic>

// Characters that set_name strips. The dot, colon and slash have a meaning in node paths, and "@"
// marks generated names, so a name that went through set_name cannot equal a generated one such as
// "@Enemy@2".
const char *const Node::invalid_character_list = ".:@/\"";

// The process-wide counter of generated names; the first number used is 2.
static std::atomic<uint32_t> generated_name_counter{ 1 };
// Every added child gets a legible name, as if asked for one.
static bool human_readable_names = false;

// Names compared on hot paths, interned once.
struct NodeNames {
	// The first four are the groups joined by set_process and its siblings, the underscored texts
	// are script callbacks, and the last five are signals.
	StringName idle_process = SNAME("idle_process");
	StringName physics_process = SNAME("physics_process");
	StringName idle_process_internal = SNAME("idle_process_internal");
	StringName physics_process_internal = SNAME("physics_process_internal");
	StringName enter_tree = SNAME("_enter_tree");
	StringName exit_tree = SNAME("_exit_tree");
	StringName ready = SNAME("_ready");
	StringName process = SNAME("_process");
	StringName physics_process_cb = SNAME("_physics_process");
	StringName input = SNAME("_input");
	StringName unhandled_input = SNAME("_unhandled_input");
	StringName unhandled_key_input = SNAME("_unhandled_key_input");
	StringName ready_signal = SNAME("ready");
	StringName renamed = SNAME("renamed");
	StringName tree_entered = SNAME("tree_entered");
	StringName tree_exiting = SNAME("tree_exiting");
	StringName tree_exited = SNAME("tree_exited");
};

// The names are built on the first call, not during static initialization at program start. A
// function-local static is initialized once even when several threads arrive together.
static const NodeNames &names() {
	static const NodeNames node_names;
	return node_names;
}

// A value converts to a node when it holds a live object of a node class.
Variant::operator Node *() const {
	return Object::cast_to<Node>(get_object());
}

// --- Walks over the children ---

Node::ChildWalkScope::ChildWalkScope(Node *p_node, bool p_reverse) : node(p_node) {
	// The walk starts one step outside the list, at -1 going forward or at the child count going
	// backward, since next() steps before it reads. It is linked in front of any outer walk on the
	// same node so that _remove_child_now can correct the index of each. The blocked count makes
	// add_child, remove_child and move_child refuse until the scope ends.
	walk.reverse = p_reverse;
	walk.index = p_reverse ? int(node->data.children.size()) : -1;
	walk.outer = node->data.walks;
	node->data.walks = &walk;
	node->data.blocked++;
}

// Scopes on one node must end in the reverse order of their creation, because the list head is
// simply set back to the enclosing walk.
Node::ChildWalkScope::~ChildWalkScope() {
	node->data.blocked--;
	node->data.walks = walk.outer;
}

// Returns null past either end. The child count is read afresh on each call because
// _remove_child_now can shorten the list between two steps.
Node *Node::ChildWalkScope::next() {
	walk.index += walk.reverse ? -1 : 1;
	if (walk.index < 0 || walk.index >= int(node->data.children.size())) {
		return nullptr;
	}
	return node->data.children[walk.index];
}

// --- Construction ---

Node::Node() {
}

Node::~Node() {
	delete data.path_cache;
	data.path_cache = nullptr;
}

void Node::init_node_settings() {
	// The order of the hint texts matters: _legible_name uses the separator number as an index
	// into its own table and compares the casing number with the NAME_CASING constants.
	GLOBAL_DEF("node/name_num_separator", 0);
	ProjectSettings::get_singleton()->set_custom_property_info("node/name_num_separator", PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));
	GLOBAL_DEF("node/name_casing", NAME_CASING_PASCAL_CASE);
	ProjectSettings::get_singleton()->set_custom_property_info("node/name_casing", PropertyInfo(Variant::INT, "node/name_casing", PROPERTY_HINT_ENUM, "PascalCase,camelCase,snake_case"));
}

// --- Script callbacks ---

void Node::_call_script(const StringName &p_method, bool p_base_first, const Variant **p_args, int p_argcount) {
	// p_base_first picks the order in which the levels of an inherited script are called.
	// _enter_tree and _ready ask for the base first; _exit_tree and the frame callbacks do not. A
	// node without a script instance is left alone.
	ScriptInstance *instance = get_script_instance();
	if (!instance) {
		return;
	}
	if (p_base_first) {
		instance->call_multilevel_reversed(p_method, p_args, p_argcount);
	} else {
		instance->call_multilevel(p_method, p_args, p_argcount);
	}
}

// --- Notifications ---

void Node::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_POSTINITIALIZE:
			// Children added before this point are marked parent_owned by _add_child_nocheck, as
			// part of what the constructor builds. Later ones are ordinary children.
			data.in_constructor = false;
			break;
		case NOTIFICATION_PREDELETE: {
			// Ownership is untied in both directions first, so neither the owner's list nor the
			// owned nodes keep a pointer to this one. Then the node leaves its parent, and its
			// children are deleted last.
			if (data.owner) {
				_set_owner_nocheck(nullptr);
			}
			_release_owned();
			if (data.parent) {
				// Removed at once even while the parent walks its children:
				// the walk steps over it instead of reaching freed memory.
				data.parent->_remove_child_now(this);
			}
			// Taking the last child each time spares the renumbering of its siblings. It is
			// unlinked before memdelete, so its own predelete step finds no parent to leave.
			while (!data.children.empty()) {
				Node *child = data.children.back();
				_remove_child_now(child);
				memdelete(child);
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// A node with its own pause mode is its own pause owner. An inheriting node copies the
			// parent's, which is already set because parents enter before their children; null
			// means that no ancestor chose a mode.
			if (data.pause_mode != PAUSE_MODE_INHERIT) {
				data.pause_owner = this;
			} else {
				data.pause_owner = data.parent ? data.parent->data.pause_owner : nullptr;
			}
			_update_input_groups(true);
			data.tree->node_count_changed(1);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// These steps need data.tree and data.viewport, which _propagate_exit_tree clears
			// after this notification.
			data.tree->node_count_changed(-1);
			_update_input_groups(false);
			data.pause_owner = nullptr;
			delete data.path_cache;
			data.path_cache = nullptr;
		} break;
		case NOTIFICATION_PATH_CHANGED:
			delete data.path_cache;
			data.path_cache = nullptr;
			break;
		case NOTIFICATION_READY: {
			ScriptInstance *instance = get_script_instance();
			if (!instance) {
				break;
			}
			// Defining a callback in the script is enough to switch on the matching processing.
			// This comes before the call to _ready, so a script can still switch it off there.
			if (instance->has_method(names().input)) {
				set_process_input(true);
			}
			if (instance->has_method(names().unhandled_input)) {
				set_process_unhandled_input(true);
			}
			if (instance->has_method(names().unhandled_key_input)) {
				set_process_unhandled_key_input(true);
			}
			if (instance->has_method(names().process)) {
				set_process(true);
			}
			if (instance->has_method(names().physics_process_cb)) {
				set_physics_process(true);
			}
			_call_script(names().ready, true);
		} break;
		case NOTIFICATION_PHYSICS_PROCESS: {
			Variant time = get_physics_process_delta_time();
			const Variant *args[1] = { &time };
			_call_script(names().physics_process_cb, false, args, 1);
		} break;
		case NOTIFICATION_PROCESS: {
			Variant time = get_process_delta_time();
			const Variant *args[1] = { &time };
			_call_script(names().process, false, args, 1);
		} break;
		default:
			break;
	}
}

// --- Entering and leaving the tree ---

void Node::_propagate_enter_tree() {
	// Tree, depth and viewport are settled before anything is notified, because the handlers rely
	// on them. A root gets depth 1, its child 2 and so on, which is_greater_than uses. A root
	// keeps the tree that _set_tree stored.
	if (data.parent) {
		data.tree = data.parent->data.tree;
		data.depth = data.parent->data.depth + 1;
	} else {
		data.depth = 1;
	}
	data.viewport = Object::cast_to<Viewport>(this);
	if (!data.viewport && data.parent) {
		data.viewport = data.parent->data.viewport;
	}
	data.inside_tree = true;
	// Groups added while the node was outside a tree have no group object yet. They are registered
	// before the enter handlers run.
	for (auto &entry : data.grouped) {
		entry.second.group = data.tree->add_to_group(entry.first, this);
	}

	notification(NOTIFICATION_ENTER_TREE);
	_call_script(names().enter_tree, true);
	emit_signal(names().tree_entered);
	data.tree->node_added(this);

	ChildWalkScope walk(this, false);
	while (Node *child = walk.next()) {
		// A child added by one of the handlers above has already entered through
		// _add_child_nocheck, because data.tree was set by then. Entering it again would repeat
		// its callbacks.
		if (!child->data.inside_tree) {
			child->_propagate_enter_tree();
		}
	}
}

void Node::_propagate_ready() {
	// Set before the children and this node's own handlers run, so a child added from _ready is
	// made ready at once by _set_tree. The children are finished first: for A with child B, the
	// _ready of B runs before that of A.
	data.ready_notified = true;
	{
		ChildWalkScope walk(this, false);
		while (Node *child = walk.next()) {
			child->_propagate_ready();
		}
	}
	notification(NOTIFICATION_ENTER_DONE);
	// The flag is cleared before the handlers run. On a later entry the node gets
	// NOTIFICATION_ENTER_DONE but no second ready, unless the flag has been set again.
	if (data.ready_first) {
		data.ready_first = false;
		notification(NOTIFICATION_READY);
		emit_signal(names().ready_signal);
	}
}

// Leaves in the opposite order to entering: last child first, and children before their parent.
// The _exit_tree callback, the tree_exiting signal and NOTIFICATION_EXIT_TREE come while tree and
// viewport are still set; the fields are cleared after them.
void Node::_propagate_exit_tree() {
	{
		ChildWalkScope walk(this, true);
		while (Node *child = walk.next()) {
			child->_propagate_exit_tree();
		}
	}
	_call_script(names().exit_tree, false);
	emit_signal(names().tree_exiting);
	notification(NOTIFICATION_EXIT_TREE, true);
	SceneTree *tree = data.tree;
	if (tree) {
		tree->node_removed(this);
	}
	// The entries stay in data.grouped and just lose their group pointer, so the same groups are
	// joined again on the next entry.
	for (auto &entry : data.grouped) {
		if (tree) {
			tree->remove_from_group(entry.first, this);
		}
		entry.second.group = nullptr;
	}
	data.viewport = nullptr;
	if (tree) {
		tree->tree_changed();
	}
	data.inside_tree = false;
	data.ready_notified = false;
	data.tree = nullptr;
	data.depth = -1;
}

// _remove_child_now calls this once the removed node has no parent, so handlers of tree_exited see
// the branch detached and outside the tree.
void Node::_propagate_after_exit_tree() {
	{
		ChildWalkScope walk(this, false);
		while (Node *child = walk.next()) {
			child->_propagate_after_exit_tree();
		}
	}
	emit_signal(names().tree_exited);
}

// The exit sequence tells the old tree that it changed; the new one is
// told once the node has entered and, when due, become ready.
void Node::_set_tree(SceneTree *p_tree) {
	if (data.tree) {
		_propagate_exit_tree();
	}
	data.tree = p_tree;
	if (!p_tree) {
		return;
	}
	_propagate_enter_tree();
	// A child added during its parent's _enter_tree waits here, because the parent's own
	// _propagate_ready will reach it later and keep the children-first order. A root, or a child
	// of a parent that has passed that point, is made ready now.
	if (!data.parent || data.parent->data.ready_notified) {
		_propagate_ready();
	}
	// A handler may have taken the node out again, which leaves data.tree null.
	if (data.tree) {
		data.tree->tree_changed();
	}
}

SceneTree *Node::get_tree() const {
	ERR_FAIL_COND_V(!data.tree, __null);
	return data.tree;
}

// --- Names ---

void Node::set_human_readable_names(bool p_enabled) {
	human_readable_names = p_enabled;
}

void Node::set_name(const String &p_name) {
	// For example, "a/b:c" is stored as "abc". A name with nothing left after stripping is refused
	// with an error and the old one stays. Below a parent the result can still differ from the
	// argument, because _validate_child_name changes a name that a sibling holds.
	String name = p_name;
	for (const char *c = invalid_character_list; *c; c++) {
		name = name.replace(String::chr(*c), "");
	}
	ERR_FAIL_COND(name == "");
	// _rename_child needs the old name to find and erase this child's previous entry in the
	// parent's name map.
	StringName old = data.name;
	data.name = name;
	if (data.parent) {
		data.parent->_validate_child_name(this, false);
		data.parent->_rename_child(this, old);
	}
	// The cached paths of this node and of its descendants contain the old name and have to be
	// dropped.
	propagate_notification(NOTIFICATION_PATH_CHANGED);
	if (data.inside_tree) {
		emit_signal(names().renamed);
		data.tree->tree_changed();
	}
}

// p_except keeps a child from clashing with its own entry in the map when its name is checked
// again.
bool Node::_has_child_named(const StringName &p_name, const Node *p_except) const {
	auto found = data.child_names.find(p_name);
	return found != data.child_names.end() && found->second != p_except;
}

// The old entry is erased only when it points to this child, so a sibling registered under that
// name is not lost.
void Node::_rename_child(Node *p_child, const StringName &p_old) {
	auto found = data.child_names.find(p_old);
	if (found != data.child_names.end() && found->second == p_child) {
		data.child_names.erase(found);
	}
	data.child_names[p_child->data.name] = p_child;
}

void Node::_validate_child_name(Node *p_child, bool p_legible) {
	if (p_legible || human_readable_names) {
		String base = p_child->data.name;
		if (base.empty()) {
			base = p_child->get_class();
		}
		p_child->data.name = _legible_name(p_child, base);
		return;
	}
	const StringName &name = p_child->data.name;
	String text = name;
	if (text.empty() || text.begins_with("@") || _has_child_named(name, p_child)) {
		uint32_t number = ++generated_name_counter;
		p_child->data.name = "@" + text + "@" + itos(number);
	}
}

// The first free name of base + number, with the separator and casing settings.
String Node::_legible_name(const Node *p_child, const String &p_base) const {
	// This order must match the hint text "None,Space,Underscore,Dash" given in
	// init_node_settings.
	static const char *const separators[] = { "", " ", "_", "-" };
	String base = p_base;
	// Casing is applied when the child has no name yet and the base comes from its class; a name
	// that was chosen is left as it is. In camel case "MyNode" becomes "myNode", and Pascal case
	// needs no step.
	if (p_child->data.name == StringName()) {
		int casing = GLOBAL_GET("node/name_casing");
		if (casing == NAME_CASING_CAMEL_CASE && !base.empty()) {
			base = base.substr(0, 1).to_lower() + base.substr(1, base.length() - 1);
		} else if (casing == NAME_CASING_SNAKE_CASE) {
			base = base.camelcase_to_underscore(true);
		}
	}
	int separator_index = GLOBAL_GET("node/name_num_separator");
	String separator = separators[std::clamp(separator_index, 0, 3)];

	// Splits trailing digits from the base. Without a separator "Enemy9" gives "Enemy" and 9, so
	// "Enemy9" is tried first and then "Enemy10". With the separator "_" the same name is not
	// split, because "Enemy" does not end in "_", and the second try is "Enemy9_2". Leading zeros
	// are lost: without a separator "Enemy07" is tried as "Enemy7".
	int digits = base.length();
	while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9') {
		digits--;
	}
	bool has_number = false;
	int64_t number = 0;
	if (digits < base.length()) {
		String prefix = base.substr(0, digits);
		if (separator.empty() || prefix.ends_with(separator)) {
			number = base.substr(digits, base.length() - digits).to_int();
			base = prefix;
			has_number = true;
		}
	}
	while (true) {
		String candidate = (has_number ? base + itos(number) : base).strip_edges();
		if (!_has_child_named(candidate, p_child)) {
			return candidate;
		}
		if (has_number) {
			number++;
		} else {
			// The bare name counts as the first, so numbering starts at 2: "Enemy", "Enemy2",
			// "Enemy3".
			number = 2;
			base += separator;
			has_number = true;
		}
	}
}

// --- Children ---

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	// The name must already be unique, because it overwrites an equal entry in child_names. The
	// links are complete before NOTIFICATION_PARENTED is sent, and the child enters the tree after
	// that.
	p_child->data.name = p_name;
	p_child->data.pos = int(data.children.size());
	data.children.push_back(p_child);
	data.child_names[p_name] = p_child;
	p_child->data.parent = this;
	p_child->notification(NOTIFICATION_PARENTED);
	if (data.tree) {
		p_child->_set_tree(data.tree);
	}
	// in_constructor is true while this node is being built. _duplicate leaves such children out,
	// because constructing the copy creates them again.
	p_child->data.parent_owned = data.in_constructor;
	add_child_notify(p_child);
}

// Refuses, with an error and no change, a null child, the node itself, a child that still has a
// parent, and a call made while this node's children are being walked. The name is settled first
// because linking enters it in the name map.
void Node::add_child(Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(p_child == this);
	ERR_FAIL_COND(p_child->data.parent);
	ERR_FAIL_COND(data.blocked > 0);
	_validate_child_name(p_child, p_legible_unique_name);
	_add_child_nocheck(p_child, p_child->data.name);
}

void Node::add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name) {
	add_child(p_child, p_legible_unique_name);
	if (p_child->data.parent != this) {
		return;
	}
	// The new child is last at this point. With p_node at position 1 it moves to 2 and the
	// siblings behind it shift up by one. When p_node is not a child of this node, the new child
	// stays last and an error is printed.
	if (p_node && p_node->data.parent == this) {
		move_child(p_child, p_node->data.pos + 1);
	} else {
		ERR_PRINT("Cannot move under node " + (p_node ? String(p_node->get_name()) : String()) + " as " + String(p_child->get_name()) + " does not share a parent.");
	}
}

// Renumbers the children in [p_from, p_to) and tells each that it moved.
void Node::_renumber_children(int p_from, int p_to) {
	// The whole range is renumbered before the first notification, so a handler sees consistent
	// positions. The second loop tests the size again because a handler may shorten the list.
	for (int i = p_from; i < p_to; i++) {
		data.children[i]->data.pos = i;
	}
	for (int i = p_from; i < p_to && i < int(data.children.size()); i++) {
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	}
}

// Does not test the blocked count, so a node can be deleted during a walk; remove_child is the
// entry that tests it. The exit sequence and NOTIFICATION_UNPARENTED run while the child is still
// linked; unlinking, the owner check and tree_exited follow in that order.
void Node::_remove_child_now(Node *p_child) {
	const bool was_inside = data.inside_tree;
	p_child->_set_tree(nullptr);
	remove_child_notify(p_child);
	p_child->notification(NOTIFICATION_UNPARENTED);

	// The stored position is tried first. The handlers called above may have changed the list, so
	// a mismatch falls back to a search.
	int idx = p_child->data.pos;
	if (idx < 0 || idx >= int(data.children.size()) || data.children[idx] != p_child) {
		idx = -1;
		for (int i = 0; i < int(data.children.size()); i++) {
			if (data.children[i] == p_child) {
				idx = i;
				break;
			}
		}
	}
	if (idx >= 0) {
		data.children.erase(data.children.begin() + idx);
		// Keeps running walks in step with the shorter list. In a forward walk over A, B, C that
		// stands at B (index 1), removing A or B lowers the index to 0 and the next step gives C.
		// A backward walk at B keeps index 1 when B goes, and its next step gives A.
		for (ChildWalk *walk = data.walks; walk; walk = walk->outer) {
			if (idx < walk->index || (!walk->reverse && idx == walk->index)) {
				walk->index--;
			}
		}
		auto found = data.child_names.find(p_child->data.name);
		if (found != data.child_names.end() && found->second == p_child) {
			data.child_names.erase(found);
		}
		_renumber_children(idx, int(data.children.size()));
	}
	p_child->data.parent = nullptr;
	p_child->data.pos = -1;
	// This has to follow the clearing of the parent, since ownership is judged by climbing the
	// parents.
	p_child->_propagate_validate_owner();
	if (was_inside) {
		p_child->_propagate_after_exit_tree();
	}
}

void Node::remove_child(Node *p_child) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(data.blocked > 0);
	int idx = -1;
	// The child may belong to another node, and then its position means nothing here. It is used
	// only if this list holds that very child in that slot.
	if (p_child->data.pos >= 0 && p_child->data.pos < int(data.children.size()) && data.children[p_child->data.pos] == p_child) {
		idx = p_child->data.pos;
	} else {
		for (int i = 0; i < int(data.children.size()); i++) {
			if (data.children[i] == p_child) {
				idx = i;
				break;
			}
		}
	}
	ERR_FAIL_COND(idx == -1);
	_remove_child_now(p_child);
}

// p_pos may equal the child count, which stands for the last place. Moving A in [A, B, C, D] to 2
// gives [B, C, A, D], so positions 0 to 2 are renumbered and notified and D is left alone.
void Node::move_child(Node *p_child, int p_pos) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_INDEX(p_pos, int(data.children.size()) + 1);
	ERR_FAIL_COND(p_child->data.parent != this);
	ERR_FAIL_COND(data.blocked > 0);
	if (p_pos == int(data.children.size())) {
		p_pos--;
	}
	const int from = p_child->data.pos;
	if (from == p_pos) {
		return;
	}
	data.children.erase(data.children.begin() + from);
	data.children.insert(data.children.begin() + p_pos, p_child);
	if (data.tree) {
		data.tree->tree_changed();
	}
	// Makes add_child, remove_child and move_child refuse while handlers run, since the loops
	// below index a fixed range.
	data.blocked++;
	const int low = std::min(from, p_pos);
	const int high = std::max(from, p_pos) + 1;
	for (int i = low; i < high; i++) {
		data.children[i]->data.pos = i;
	}
	move_child_notify(p_child);
	for (int i = low; i < high; i++) {
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	}
	// The whole moved subtree changed places in tree order, so every group
	// with a member in it is sorted again before its next walk.
	p_child->_propagate_groups_changed();
	data.blocked--;
}

void Node::_propagate_groups_changed() {
	// The group pointer is null while the node is outside a tree, and then there is no order to
	// renew.
	for (auto &entry : data.grouped) {
		if (entry.second.group) {
			entry.second.group->changed = true;
		}
	}
	for (Node *child : data.children) {
		child->_propagate_groups_changed();
	}
}

void Node::raise() {
	if (!data.parent) {
		return;
	}
	data.parent->move_child(this, int(data.parent->data.children.size()) - 1);
}

Node *Node::get_child(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, int(data.children.size()), __null);
	return data.children[p_index];
}

// The array is a separate copy of the list, so a script can add or remove children while it loops
// over the result.
Array Node::_get_children() const {
	Array arr;
	for (Node *child : data.children) {
		arr.push_back(child);
	}
	return arr;
}

// Climbs from p_node, so the cost is its depth and not the number of children here. A node does
// not count as its own parent.
bool Node::is_a_parent_of(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	for (Node *p = p_node->data.parent; p; p = p->data.parent) {
		if (p == this) {
			return true;
		}
	}
	return false;
}

// Climbs both nodes to their first differing ancestors and compares their
// positions: no lists are built, so a comparison costs the depth alone.
bool Node::is_greater_than(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	ERR_FAIL_COND_V(!data.inside_tree, false);
	ERR_FAIL_COND_V(!p_node->data.inside_tree, false);
	ERR_FAIL_COND_V(data.depth < 0, false);
	ERR_FAIL_COND_V(p_node->data.depth < 0, false);
	const Node *a = this;
	const Node *b = p_node;
	if (a == b) {
		return false;
	}
	// Brings both nodes to the same depth. With X at position 0 and Y at 1 under the root,
	// comparing X/P/Q (depth 4) with Y (depth 2) climbs from Q to X, and then 0 > 1 gives false.
	while (a->data.depth > b->data.depth) {
		a = a->data.parent;
	}
	while (b->data.depth > a->data.depth) {
		b = b->data.parent;
	}
	if (a == b) {
		// One is the other's ancestor: the descendant is greater.
		return data.depth > p_node->data.depth;
	}
	// At equal depth both climb in step, so they become siblings at the same moment and their
	// positions decide.
	while (a->data.parent != b->data.parent) {
		a = a->data.parent;
		b = b->data.parent;
	}
	return a->data.pos > b->data.pos;
}

// Searches depth first in child order: a child is tested, then its whole branch, then its next
// sibling. The mask is matched against the name, not the path. With p_owned an unowned child
// cannot match, but its branch is still searched.
Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
	for (Node *child : data.children) {
		if (String(child->data.name).match(p_mask) && (!p_owned || child->data.owner)) {
			return child;
		}
		if (p_recursive) {
			if (Node *found = child->find_node(p_mask, true, p_owned)) {
				return found;
			}
		}
	}
	return nullptr;
}

Node *Node::find_parent(const String &p_mask) const {
	for (Node *p = data.parent; p; p = p->data.parent) {
		if (String(p->data.name).match(p_mask)) {
			return p;
		}
	}
	return nullptr;
}

void Node::remove_and_skip() {
	ERR_FAIL_COND(!data.parent);
	Node *new_owner = data.owner;
	// Collected first because remove_child changes the list being read. Children without an owner
	// stay below this node, which is detached at the end but not freed.
	std::vector<Node *> moved;
	for (Node *child : data.children) {
		if (child->data.owner) {
			moved.push_back(child);
		}
	}
	for (Node *child : moved) {
		// Nodes owned by this one lose that owner on the way up.
		std::vector<Node *> owned_here;
		for (Node *n : data.owned) {
			if (child == n || child->is_a_parent_of(n)) {
				owned_here.push_back(n);
			}
		}
		for (Node *n : owned_here) {
			n->_set_owner_nocheck(nullptr);
		}
		remove_child(child);
		data.parent->add_child(child);
		child->_set_owner_nocheck(new_owner);
	}
	data.parent->remove_child(this);
}

void Node::replace_by(Node *p_node, bool p_keep_data) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(p_node->data.parent);

	// The list is copied before anything moves, because removing the children makes
	// _propagate_validate_owner clear their owner and empties data.owned. The copied nodes get
	// p_node as owner at the end, once it is their ancestor, as set_owner demands.
	std::vector<Node *> owned(data.owned.begin(), data.owned.end());
	Node *owner = data.owner == this ? p_node : data.owner;
	if (p_keep_data) {
		for (const auto &entry : data.grouped) {
			p_node->add_to_group(entry.first, entry.second.persistent);
		}
	}
	_set_owner_nocheck(nullptr);
	Node *parent = data.parent;
	int pos = data.pos;
	StringName name = data.name;
	// The replacement is appended last and then moved into the place that was given up. One child
	// left and one came, so the old position is still in range.
	if (parent) {
		parent->remove_child(this);
		parent->add_child(p_node);
		parent->move_child(p_node, pos);
	}
	while (!data.children.empty()) {
		// Taking the first child each time keeps the order of the children in p_node.
		Node *child = data.children.front();
		remove_child(child);
		p_node->add_child(child);
	}
	// The name is given after this node has left the parent, so the two do not clash over it. The
	// replaced node is not freed here.
	p_node->set_name(name);
	p_node->set_owner(owner);
	for (Node *n : owned) {
		n->set_owner(p_node);
	}
}

void Node::queue_delete() {
	if (is_inside_tree()) {
		data.tree->queue_delete(this);
		return;
	}
	// Outside a tree data.tree is null, so the request goes to the tree singleton; without one it
	// is refused with an error.
	SceneTree *tree = SceneTree::get_singleton();
	ERR_FAIL_NULL(tree);
	tree->queue_delete(this);
}

// --- Paths ---

Node *Node::get_node_or_null(const NodePath &p_path) const {
	// An empty path or a missing child gives null without an error. An absolute path used outside
	// a tree gives null and reports one.
	if (p_path.is_empty()) {
		return nullptr;
	}
	if (!data.inside_tree && p_path.is_absolute()) {
		ERR_FAIL_V(__null);
	}

	const Node *current = nullptr;
	const Node *root = nullptr;
	if (!p_path.is_absolute()) {
		current = this;
	} else {
		// For an absolute path, current stays null at first, and the first name is compared with
		// the root's own name. With a root called "root", "/root/A" selects the root and then
		// finds "A" in its child_names.
		root = this;
		while (root->data.parent) {
			root = root->data.parent;
		}
	}
	static const StringName dot = SNAME(".");
	static const StringName dotdot = SNAME("..");
	for (int i = 0; i < p_path.get_name_count(); i++) {
		StringName name = p_path.get_name(i);
		const Node *next = nullptr;
		if (name == dot) {
			next = current;
		} else if (name == dotdot) {
			// Stepping above the root ends the search.
			if (!current || !current->data.parent) {
				return nullptr;
			}
			next = current->data.parent;
		} else if (!current) {
			if (name == root->data.name) {
				next = root;
			}
		} else {
			auto found = current->data.child_names.find(name);
			if (found == current->data.child_names.end()) {
				return nullptr;
			}
			next = found->second;
		}
		current = next;
	}
	return const_cast<Node *>(current);
}

// Same lookup as get_node_or_null, but a missing node is reported as an error. Use the other one
// where absence is normal.
Node *Node::get_node(const NodePath &p_path) const {
	Node *node = get_node_or_null(p_path);
	ERR_FAIL_COND_V(!node, __null);
	return node;
}

NodePath Node::get_path() const {
	ERR_FAIL_COND_V(!is_inside_tree(), NodePath());
	if (data.path_cache) {
		return *data.path_cache;
	}
	// Names are collected from this node upward and then reversed, so the root comes first. The
	// cached path lasts until the node leaves the tree or gets NOTIFICATION_PATH_CHANGED.
	Vector<StringName> path;
	for (const Node *n = this; n; n = n->data.parent) {
		path.push_back(n->data.name);
	}
	path.invert();
	const_cast<Node *>(this)->data.path_cache = new NodePath(path, true);
	return *data.path_cache;
}

NodePath Node::get_path_to(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, NodePath());
	if (this == p_node) {
		return NodePath(".");
	}
	// Finds the nearest node, starting with this one, that is p_node or contains it. Two nodes of
	// separate trees have none, which is an error.
	const Node *common_parent = nullptr;
	for (const Node *a = this; a && !common_parent; a = a->data.parent) {
		if (a == p_node || a->is_a_parent_of(p_node)) {
			common_parent = a;
		}
	}
	ERR_FAIL_COND_V(!common_parent, NodePath());

	// Built back to front. From /root/A/B to /root/C it collects "C", "..", ".." and the reversal
	// gives "../../C".
	Vector<StringName> path;
	static const StringName dotdot = SNAME("..");
	for (const Node *n = p_node; n != common_parent; n = n->data.parent) {
		path.push_back(n->data.name);
	}
	for (const Node *n = this; n != common_parent; n = n->data.parent) {
		path.push_back(dotdot);
	}
	path.invert();
	return NodePath(path, false);
}

void Node::_print_tree(const Node *p_node) const {
	print_line(String(p_node->get_path_to(this)));
	for (Node *child : data.children) {
		child->_print_tree(p_node);
	}
}

void Node::print_tree() {
	_print_tree(this);
}

void Node::_print_tree_pretty(const String &p_prefix, bool p_last) const {
	String new_prefix = p_last ? String::utf8(" ┖╴") : String::utf8(" ┠╴");
	print_line(p_prefix + new_prefix + String(data.name));
	// The bar is carried down only below a node that has later siblings; below a last child the
	// column stays blank.
	String child_prefix = p_prefix + (p_last ? String("   ") : String::utf8(" ┃ "));
	for (size_t i = 0; i < data.children.size(); i++) {
		data.children[i]->_print_tree_pretty(child_prefix, i == data.children.size() - 1);
	}
}

void Node::print_tree_pretty() {
	_print_tree_pretty("", true);
}

// --- Ownership ---

void Node::_set_owner_nocheck(Node *p_owner) {
	// Keeps both sides of the relation in step. owned_pos is the iterator of this node's entry in
	// its owner's list, so the entry is erased without a search; it has a meaning only while an
	// owner is set. Ancestry is not checked here but in set_owner.
	if (data.owner == p_owner) {
		return;
	}
	if (data.owner) {
		data.owner->data.owned.erase(data.owned_pos);
	}
	data.owner = p_owner;
	if (p_owner) {
		data.owned_pos = p_owner->data.owned.insert(p_owner->data.owned.end(), this);
	}
}

void Node::_release_owned() {
	// The owners are cleared directly because _set_owner_nocheck would erase entries from the list
	// being walked.
	for (Node *n : data.owned) {
		n->data.owner = nullptr;
	}
	data.owned.clear();
}

void Node::set_owner(Node *p_owner) {
	// The old owner is dropped first, so a refused new owner leaves the node without one. An owner
	// must be an ancestor, which means the node has to be added below it before this call.
	_set_owner_nocheck(nullptr);
	ERR_FAIL_COND(p_owner == this);
	if (!p_owner) {
		return;
	}
	bool owner_valid = p_owner->is_a_parent_of(this);
	ERR_FAIL_COND(!owner_valid);
	_set_owner_nocheck(p_owner);
}

// Clears owners that are no longer ancestors, in this node and below it. In a removed branch, a
// node whose owner left along with it keeps that owner; one whose owner stayed behind loses it.
void Node::_propagate_validate_owner() {
	if (data.owner && !data.owner->is_a_parent_of(this)) {
		_set_owner_nocheck(nullptr);
	}
	for (Node *child : data.children) {
		child->_propagate_validate_owner();
	}
}

// Tests this node and its whole branch, parents before children. Results are appended, so entries
// already in r_owned stay.
void Node::get_owned_by(Node *p_owner, Vector<Node *> *r_owned) {
	if (data.owner == p_owner) {
		r_owned->push_back(this);
	}
	for (Node *child : data.children) {
		child->get_owned_by(p_owner, r_owned);
	}
}

// --- Groups ---

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	ERR_FAIL_COND(!p_identifier.operator String().length());
	// A second call for the same group changes nothing, not even the persistent flag. Outside a
	// tree the entry has no group object until _propagate_enter_tree supplies it.
	if (data.grouped.count(p_identifier)) {
		return;
	}
	GroupData gd;
	gd.persistent = p_persistent;
	if (data.inside_tree) {
		gd.group = data.tree->add_to_group(p_identifier, this);
	}
	data.grouped[p_identifier] = gd;
}

void Node::remove_from_group(const StringName &p_identifier) {
	// Leaving a group that was not joined is an error, so callers that are unsure test the
	// membership first, as _update_input_groups does.
	ERR_FAIL_COND(!data.grouped.has(p_identifier));
	auto found = data.grouped.find(p_identifier);
	if (data.inside_tree) {
		data.tree->remove_from_group(p_identifier, this);
	}
	data.grouped.erase(found);
}

void Node::get_groups(Vector<StringName> *r_groups) const {
	for (const auto &entry : data.grouped) {
		r_groups->push_back(entry.first);
	}
}

Array Node::_get_groups() const {
	Array groups;
	for (const auto &entry : data.grouped) {
		groups.push_back(entry.first);
	}
	return groups;
}

bool Node::has_persistent_groups() const {
	for (const auto &entry : data.grouped) {
		if (entry.second.persistent) {
			return true;
		}
	}
	return false;
}

// --- Processing and pause ---

void Node::_set_process_group(bool &r_flag, bool p_enable, const StringName &p_group) {
	// Flag and group membership change together. A repeated call returns early, since a second
	// removal would be reported as an error by remove_from_group.
	if (r_flag == p_enable) {
		return;
	}
	r_flag = p_enable;
	if (p_enable) {
		add_to_group(p_group, false);
	} else {
		remove_from_group(p_group);
	}
}

void Node::set_process(bool p_process) {
	_set_process_group(data.idle_process, p_process, names().idle_process);
}

void Node::set_physics_process(bool p_process) {
	_set_process_group(data.physics_process, p_process, names().physics_process);
}

void Node::set_process_internal(bool p_process) {
	_set_process_group(data.idle_process_internal, p_process, names().idle_process_internal);
}

void Node::set_physics_process_internal(bool p_process) {
	_set_process_group(data.physics_process_internal, p_process, names().physics_process_internal);
}

// The group names come from the viewport, so membership is renewed with each entry into a tree.
// Joining needs data.viewport already set, and leaving must come before it is cleared. On leaving,
// membership is tested because the group may have been left directly through remove_from_group.
void Node::_update_input_groups(bool p_join) {
	if (!data.viewport) {
		return;
	}
	const std::pair<bool, StringName> groups[] = {
		{ data.input, data.viewport->get_input_group() },
		{ data.unhandled_input, data.viewport->get_unhandled_input_group() },
		{ data.unhandled_key_input, data.viewport->get_unhandled_key_input_group() },
	};
	for (const auto &group : groups) {
		if (!group.first) {
			continue;
		}
		if (p_join) {
			add_to_group(group.second);
		} else if (is_in_group(group.second)) {
			remove_from_group(group.second);
		}
	}
}

// p_group points to a Viewport getter, so the group name is fetched only when there is a viewport
// to ask. Outside the tree just the flag is kept, and _update_input_groups acts on it at entry.
void Node::_set_input_group(bool &r_flag, bool p_enable, InputGroupGetter p_group) {
	if (r_flag == p_enable) {
		return;
	}
	r_flag = p_enable;
	if (!data.inside_tree || !data.viewport) {
		return;
	}
	StringName group = (data.viewport->*p_group)();
	if (p_enable) {
		add_to_group(group);
	} else {
		remove_from_group(group);
	}
}

void Node::set_process_input(bool p_enable) {
	_set_input_group(data.input, p_enable, &Viewport::get_input_group);
}

void Node::set_process_unhandled_input(bool p_enable) {
	_set_input_group(data.unhandled_input, p_enable, &Viewport::get_unhandled_input_group);
}

void Node::set_process_unhandled_key_input(bool p_enable) {
	_set_input_group(data.unhandled_key_input, p_enable, &Viewport::get_unhandled_key_input_group);
}

void Node::set_process_priority(int p_priority) {
	data.process_priority = p_priority;
	if (!data.tree) {
		return;
	}
	// A new priority can change a node's place in the processing order, so the process groups it
	// belongs to are marked as changed. Outside a tree there is nothing to mark.
	const StringName *groups[] = { &names().idle_process, &names().physics_process, &names().idle_process_internal, &names().physics_process_internal };
	for (const StringName *group : groups) {
		if (is_in_group(*group)) {
			data.tree->make_group_changed(*group);
		}
	}
}

// Outside a tree there is no frame time, and the result is 0.
float Node::get_process_delta_time() const {
	return data.tree ? data.tree->get_idle_process_time() : 0;
}

float Node::get_physics_process_delta_time() const {
	return data.tree ? data.tree->get_physics_process_time() : 0;
}

// Stops at a descendant with a pause mode of its own, because that node is the pause owner of the
// branch below it.
void Node::_propagate_pause_owner(Node *p_owner) {
	if (this != p_owner && data.pause_mode != PAUSE_MODE_INHERIT) {
		return;
	}
	data.pause_owner = p_owner;
	for (Node *child : data.children) {
		child->_propagate_pause_owner(p_owner);
	}
}

void Node::set_pause_mode(PauseMode p_mode) {
	if (data.pause_mode == p_mode) {
		return;
	}
	const bool was_inherit = data.pause_mode == PAUSE_MODE_INHERIT;
	data.pause_mode = p_mode;
	if (!data.inside_tree) {
		return;
	}
	// Switching between stop and process moves no pause owner: descendants read the owner's
	// current mode in can_process. Only a change to or from inherit has to be spread down the
	// branch.
	if (was_inherit == (p_mode == PAUSE_MODE_INHERIT)) {
		return;
	}
	Node *owner = this;
	if (p_mode == PAUSE_MODE_INHERIT) {
		owner = data.parent ? data.parent->data.pause_owner : nullptr;
	}
	data.pause_owner = owner;
	for (Node *child : data.children) {
		child->_propagate_pause_owner(owner);
	}
}

// The pause mode matters only while the tree is paused. A node's own mode then decides; an
// inheriting node follows its pause owner, and without one it stops.
bool Node::can_process() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	if (!data.tree->is_paused()) {
		return true;
	}
	if (data.pause_mode == PAUSE_MODE_STOP) {
		return false;
	}
	if (data.pause_mode == PAUSE_MODE_PROCESS) {
		return true;
	}
	if (!data.pause_owner) {
		return false;
	}
	return data.pause_owner->data.pause_mode == PAUSE_MODE_PROCESS;
}

// The four frame notifications depend on the flag set by the matching set_process method; other
// notifications pass.
bool Node::can_process_notification(int p_what) const {
	switch (p_what) {
		case NOTIFICATION_PHYSICS_PROCESS:
			return data.physics_process;
		case NOTIFICATION_PROCESS:
			return data.idle_process;
		case NOTIFICATION_INTERNAL_PROCESS:
			return data.idle_process_internal;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			return data.physics_process_internal;
		default:
			return true;
	}
}

// --- Propagation ---

// A node freed by its own handler is not walked further.
void Node::propagate_notification(int p_notification) {
	// The id is taken beforehand because the handler may free this object. Looking the id up
	// afterwards tells this without reading freed memory.
	const ObjectID id = get_instance_id();
	notification(p_notification);
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	ChildWalkScope walk(this, false);
	while (Node *child = walk.next()) {
		child->propagate_notification(p_notification);
	}
}

// With p_parent_first the method runs here before the children, otherwise after them. A node
// without the method is passed over, but its children are still visited. If the call frees this
// node, the walk ends there.
void Node::propagate_call(const StringName &p_method, const Array &p_args, bool p_parent_first) {
	if (p_parent_first && has_method(p_method)) {
		const ObjectID id = get_instance_id();
		callv(p_method, p_args);
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
	}
	{
		ChildWalkScope walk(this, false);
		while (Node *child = walk.next()) {
			child->propagate_call(p_method, p_args, p_parent_first);
		}
	}
	if (!p_parent_first && has_method(p_method)) {
		callv(p_method, p_args);
	}
}

// --- Duplication ---

Node *Node::_duplicate_base(int p_flags) const {
	// A placeholder is copied as a placeholder that carries the scene path, without loading that
	// scene.
	if (data.instance_load_placeholder) {
		const InstancePlaceholder *ip = Object::cast_to<const InstancePlaceholder>(this);
		InstancePlaceholder *copy = memnew(InstancePlaceholder);
		copy->set_instance_path(ip ? ip->get_instance_path() : data.filename);
		copy->set_scene_instance_load_placeholder(true);
		return copy;
	}
	// A node with a scene file is built again from that scene, which brings its own children.
	// Without the flag or the file name, a bare object of the same class is created instead.
	if ((p_flags & DUPLICATE_USE_INSTANCING) && !data.filename.empty()) {
		Ref<PackedScene> res = ResourceLoader::load(data.filename, "PackedScene");
		ERR_FAIL_COND_V(res.is_null(), __null);
		Node *node = res->instance();
		ERR_FAIL_COND_V(!node, __null);
		return node;
	}
	Object *obj = ClassDB::instance(get_class_name());
	ERR_FAIL_COND_V(!obj, __null);
	Node *node = Object::cast_to<Node>(obj);
	// An object that turns out not to be a node is freed before the error return, which would
	// otherwise leak it.
	if (!node) {
		memdelete(obj);
	}
	ERR_FAIL_COND_V(!node, __null);
	return node;
}

// Copies the stored properties of p_from to p_to.
static void copy_stored_properties(const Node *p_from, Node *p_to, int p_flags) {
	Vector<PropertyInfo> properties;
	p_from->get_property_list(&properties);
	static const StringName script_name = SNAME("script");
	// Properties without the storage flag are skipped. The script is copied only with
	// DUPLICATE_SCRIPTS, and a resource is duplicated first when its property is flagged as not
	// shared between copies.
	for (const PropertyInfo &property : properties) {
		if (!(property.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		if (property.name == script_name) {
			if (p_flags & Node::DUPLICATE_SCRIPTS) {
				p_to->set_script(p_from->get_script());
			}
			continue;
		}
		Variant value = p_from->get(property.name);
		Ref<Resource> res = value;
		if (res.is_valid() && (property.usage & Resource::USAGE_DO_NOT_SHARE_ON_DUPLICATE)) {
			value = res->duplicate(true);
		}
		p_to->set(property.name, value.duplicate(true));
	}
}

// Copies this node and then its children by recursion, and records each original with its copy in
// r_copies for _duplicate_signals. If a child cannot be copied, the partial copy is freed and null
// is returned; the map then holds stale pointers, which duplicate leaves unused.
Node *Node::_duplicate(int p_flags, std::map<const Node *, Node *> *r_copies) const {
	Node *node = _duplicate_base(p_flags);
	if (!node) {
		return nullptr;
	}
	bool instanced = (p_flags & DUPLICATE_USE_INSTANCING) && !data.filename.empty() && !data.instance_load_placeholder;
	if (!data.filename.empty()) {
		node->set_filename(data.filename);
	}
	copy_stored_properties(this, node, p_flags);
	if (instanced) {
		// The scene made the owned descendants; they take this tree's values.
		Vector<Node *> owned;
		const_cast<Node *>(this)->get_owned_by(const_cast<Node *>(this), &owned);
		for (Node *original : owned) {
			if (original == this) {
				continue;
			}
			// Originals and copies are matched by relative path. An owned node that the scene does
			// not provide under that path is reported and skipped.
			Node *current = node->get_node_or_null(get_path_to(original));
			ERR_CONTINUE(!current);
			copy_stored_properties(original, current, p_flags);
			if (r_copies) {
				(*r_copies)[original] = current;
			}
		}
	}
	// Assigned directly because set_name would strip the "@" from a generated name. When the copy
	// gets a parent, add_child makes the name unique there.
	node->data.name = data.name;
	if (p_flags & DUPLICATE_GROUPS) {
		for (const auto &entry : data.grouped) {
			node->add_to_group(entry.first, entry.second.persistent);
		}
	}
	if (r_copies) {
		(*r_copies)[this] = node;
	}
	for (Node *child : data.children) {
		// Leaves out children that the copy already has: those built by the constructor and, for
		// an instanced scene, those owned by this node. Children added to the instance afterwards
		// are copied.
		if (child->data.parent_owned || (instanced && child->data.owner == this)) {
			continue;
		}
		Node *copy = child->_duplicate(p_flags, r_copies);
		if (!copy) {
			memdelete(node);
			return nullptr;
		}
		node->add_child(copy);
		// Puts the copy at the original's index, limited to the last place. If the original is at
		// 3 but the new parent has just two children so far, the copy goes to 1.
		node->move_child(copy, std::min(child->get_index(), node->get_child_count() - 1));
	}
	return node;
}

// Connects each copy as its original is connected, where both ends of the
// connection were copied.
void Node::_duplicate_signals(const std::map<const Node *, Node *> &p_copies) const {
	for (const auto &entry : p_copies) {
		Vector<Connection> connections;
		const_cast<Node *>(entry.first)->get_all_signal_connections(&connections);
		for (const Connection &c : connections) {
			Node *target = Object::cast_to<Node>(c.target);
			auto copied_target = target ? p_copies.find(target) : p_copies.end();
			if (copied_target == p_copies.end()) {
				continue;
			}
			// Building the copy may already have made this connection, for instance in a
			// constructor or by instancing the scene, so it is tested first.
			if (!entry.second->is_connected(c.signal, copied_target->second, c.method)) {
				entry.second->connect(c.signal, copied_target->second, c.method, c.binds, c.flags);
			}
		}
	}
}

Node *Node::duplicate(int p_flags) const {
	std::map<const Node *, Node *> copies;
	Node *dupe = _duplicate(p_flags, &copies);
	// Signals wait until the whole branch has been copied, because a connection may lead to a node
	// that is copied later.
	if (dupe && (p_flags & DUPLICATE_SIGNALS)) {
		_duplicate_signals(copies);
	}
	return dupe;
}

// --- Scene data ---

void Node::set_scene_instance_state(const Ref<SceneState> &p_state) {
	data.instance_state = p_state;
}

Ref<SceneState> Node::get_scene_instance_state() const {
	return Ref<SceneState>(Object::cast_to<SceneState>(data.instance_state.ptr()));
}

void Node::set_scene_inherited_state(const Ref<SceneState> &p_state) {
	data.inherited_state = p_state;
}

Ref<SceneState> Node::get_scene_inherited_state() const {
	return Ref<SceneState>(Object::cast_to<SceneState>(data.inherited_state.ptr()));
}

// The entry is the path relative to this node, not a pointer, and p_node must lie below this node.
// Setting a state that already holds changes nothing, so no path is stored twice.
void Node::set_editable_instance(Node *p_node, bool p_editable) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(!is_a_parent_of(p_node));
	NodePath path = get_path_to(p_node);
	auto found = std::find(data.editable_instances.begin(), data.editable_instances.end(), path);
	if (!p_editable && found != data.editable_instances.end()) {
		data.editable_instances.erase(found);
	} else if (p_editable && found == data.editable_instances.end()) {
		data.editable_instances.push_back(path);
	}
}

bool Node::is_editable_instance(const Node *p_node) const {
	if (!p_node || !is_a_parent_of(p_node)) {
		return false;
	}
	NodePath path = get_path_to(p_node);
	return std::find(data.editable_instances.begin(), data.editable_instances.end(), path) != data.editable_instances.end();
}

bool Node::is_group_persistent(const StringName &p_identifier) const {
	auto found = data.grouped.find(p_identifier);
	return found != data.grouped.end() && found->second.persistent;
}

Node *Node::_get_child_by_name(const StringName &p_name) const {
	auto found = data.child_names.find(p_name);
	return found != data.child_names.end() ? found->second : nullptr;
}

// Finds the node by the path's names and then follows the subnames as long as each one yields a
// resource. For "A:texture:size", where texture holds a resource and size does not, r_res is that
// texture and r_leftover holds "size". Both outputs are reset first, so a missing node leaves them
// empty.
Node *Node::get_node_and_resource(const NodePath &p_path, Ref<Resource> &r_res, Vector<StringName> &r_leftover, bool p_last_is_property) const {
	r_res = Ref<Resource>();
	r_leftover.clear();
	Node *node = get_node_or_null(NodePath(p_path.get_names(), p_path.is_absolute()));
	if (!node) {
		return nullptr;
	}
	Vector<StringName> subnames = p_path.get_subnames();
	// With p_last_is_property the last subname is not fetched and goes to r_leftover, even if it
	// holds a resource.
	int walk = p_last_is_property ? subnames.size() - 1 : subnames.size();
	int i = 0;
	for (; i < walk; i++) {
		Ref<Resource> next = r_res.is_valid() ? r_res->get(subnames[i]) : node->get(subnames[i]);
		if (next.is_null()) {
			break;
		}
		r_res = next;
	}
	for (; i < subnames.size(); i++) {
		r_leftover.push_back(subnames[i]);
	}
	return node;
}

// The node alone decides the result; subnames that lead to no resource just end up in the leftover
// list.
bool Node::has_node_and_resource(const NodePath &p_path) const {
	Ref<Resource> res;
	Vector<StringName> leftover;
	return get_node_and_resource(p_path, res, leftover, false) != nullptr;
}

// Gives scripts an array of three values: the node, the last resource reached, and the unresolved
// subnames as a path without node names.
Array Node::_get_node_and_resource_bind(const NodePath &p_path) {
	Ref<Resource> res;
	Vector<StringName> leftover;
	Node *node = get_node_and_resource(p_path, res, leftover, false);
	Array result;
	result.push_back(Variant(node));
	result.push_back(res);
	result.push_back(NodePath(Vector<StringName>(), leftover, false));
	return result;
}

// --- Multiplayer data ---

void Node::set_network_master(int p_peer_id, bool p_recursive) {
	data.network_master = p_peer_id;
	if (p_recursive) {
		for (Node *child : data.children) {
			child->set_network_master(p_peer_id, true);
		}
	}
}

// Without a multiplayer layer this process is the server, peer 1.
bool Node::is_network_master() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return data.network_master == 1;
}

// A disabled mode is stored as a missing entry, which get_node_rpc_mode reports as
// RPC_MODE_DISABLED. rset_config does the same for properties.
void Node::rpc_config(const StringName &p_method, RPCMode p_mode) {
	if (p_mode == RPC_MODE_DISABLED) {
		data.rpc_methods.erase(p_method);
	} else {
		data.rpc_methods[p_method] = p_mode;
	}
}

void Node::rset_config(const StringName &p_property, RPCMode p_mode) {
	if (p_mode == RPC_MODE_DISABLED) {
		data.rpc_properties.erase(p_property);
	} else {
		data.rpc_properties[p_property] = p_mode;
	}
}

Node::RPCMode Node::get_node_rpc_mode(const StringName &p_method) const {
	auto found = data.rpc_methods.find(p_method);
	return found == data.rpc_methods.end() ? RPC_MODE_DISABLED : found->second;
}

Node::RPCMode Node::get_node_rset_mode(const StringName &p_property) const {
	auto found = data.rpc_properties.find(p_property);
	return found == data.rpc_properties.end() ? RPC_MODE_DISABLED : found->second;
}

// --- Binding ---

Variant Node::_propagate_call_bind(const StringName &p_method, const Array &p_args, bool p_parent_first) {
	propagate_call(p_method, p_args, p_parent_first);
	return Variant();
}

// Registers what scripts can reach. Some names differ from the C++ ones: "queue_free" calls
// queue_delete, and "add_child", "get_node" and "get_children" go through variants with an
// underscore. DEFVAL values fill in the trailing arguments.
void Node::_bind_methods() {
	ClassDB::bind_method(D_METHOD("add_child_below_node", "node", "child_node", "legible_unique_name"), &Node::add_child_below_node, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("set_name", "name"), &Node::set_name);
	ClassDB::bind_method(D_METHOD("get_name"), &Node::get_name);
	ClassDB::bind_method(D_METHOD("add_child", "node", "legible_unique_name"), &Node::_add_child_bind, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("remove_child", "node"), &Node::remove_child);
	ClassDB::bind_method(D_METHOD("get_child_count"), &Node::get_child_count);
	ClassDB::bind_method(D_METHOD("get_children"), &Node::_get_children);
	ClassDB::bind_method(D_METHOD("get_child", "idx"), &Node::get_child);
	ClassDB::bind_method(D_METHOD("has_node", "path"), &Node::has_node);
	ClassDB::bind_method(D_METHOD("get_node", "path"), &Node::_get_node_bind);
	ClassDB::bind_method(D_METHOD("get_parent"), &Node::get_parent);
	ClassDB::bind_method(D_METHOD("find_node", "mask", "recursive", "owned"), &Node::find_node, DEFVAL(true), DEFVAL(true));
	ClassDB::bind_method(D_METHOD("find_parent", "mask"), &Node::find_parent);
	ClassDB::bind_method(D_METHOD("is_a_parent_of", "node"), &Node::is_a_parent_of);
	ClassDB::bind_method(D_METHOD("is_greater_than", "node"), &Node::is_greater_than);
	ClassDB::bind_method(D_METHOD("get_path"), &Node::get_path);
	ClassDB::bind_method(D_METHOD("get_path_to", "node"), &Node::get_path_to);
	ClassDB::bind_method(D_METHOD("add_to_group", "group", "persistent"), &Node::add_to_group, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("remove_from_group", "group"), &Node::remove_from_group);
	ClassDB::bind_method(D_METHOD("is_in_group", "group"), &Node::is_in_group);
	ClassDB::bind_method(D_METHOD("move_child", "child_node", "to_position"), &Node::move_child);
	ClassDB::bind_method(D_METHOD("get_groups"), &Node::_get_groups);
	ClassDB::bind_method(D_METHOD("raise"), &Node::raise);
	ClassDB::bind_method(D_METHOD("set_owner", "owner"), &Node::set_owner);
	ClassDB::bind_method(D_METHOD("get_owner"), &Node::get_owner);
	ClassDB::bind_method(D_METHOD("remove_and_skip"), &Node::remove_and_skip);
	ClassDB::bind_method(D_METHOD("get_index"), &Node::get_index);
	ClassDB::bind_method(D_METHOD("get_position_in_parent"), &Node::get_position_in_parent);
	ClassDB::bind_method(D_METHOD("print_tree"), &Node::print_tree);
	ClassDB::bind_method(D_METHOD("print_tree_pretty"), &Node::print_tree_pretty);
	ClassDB::bind_method(D_METHOD("set_filename", "filename"), &Node::set_filename);
	ClassDB::bind_method(D_METHOD("get_filename"), &Node::get_filename);
	ClassDB::bind_method(D_METHOD("get_node_and_resource", "path"), &Node::_get_node_and_resource_bind);
	ClassDB::bind_method(D_METHOD("has_node_and_resource", "path"), &Node::has_node_and_resource);
	ClassDB::bind_method(D_METHOD("set_editable_instance", "node", "is_editable"), &Node::set_editable_instance);
	ClassDB::bind_method(D_METHOD("is_editable_instance", "node"), &Node::is_editable_instance);
	ClassDB::bind_method(D_METHOD("set_scene_instance_load_placeholder", "load_placeholder"), &Node::set_scene_instance_load_placeholder);
	ClassDB::bind_method(D_METHOD("get_scene_instance_load_placeholder"), &Node::get_scene_instance_load_placeholder);
	ClassDB::bind_method(D_METHOD("propagate_notification", "what"), &Node::propagate_notification);
	ClassDB::bind_method(D_METHOD("propagate_call", "method", "args", "parent_first"), &Node::_propagate_call_bind, DEFVAL(Array()), DEFVAL(false));
	ClassDB::bind_method(D_METHOD("set_physics_process", "enable"), &Node::set_physics_process);
	ClassDB::bind_method(D_METHOD("get_physics_process_delta_time"), &Node::get_physics_process_delta_time);
	ClassDB::bind_method(D_METHOD("is_physics_processing"), &Node::is_physics_processing);
	ClassDB::bind_method(D_METHOD("get_process_delta_time"), &Node::get_process_delta_time);
	ClassDB::bind_method(D_METHOD("set_process", "enable"), &Node::set_process);
	ClassDB::bind_method(D_METHOD("set_process_priority", "priority"), &Node::set_process_priority);
	ClassDB::bind_method(D_METHOD("get_process_priority"), &Node::get_process_priority);
	ClassDB::bind_method(D_METHOD("is_processing"), &Node::is_processing);
	ClassDB::bind_method(D_METHOD("set_process_input", "enable"), &Node::set_process_input);
	ClassDB::bind_method(D_METHOD("is_processing_input"), &Node::is_processing_input);
	ClassDB::bind_method(D_METHOD("set_process_unhandled_input", "enable"), &Node::set_process_unhandled_input);
	ClassDB::bind_method(D_METHOD("is_processing_unhandled_input"), &Node::is_processing_unhandled_input);
	ClassDB::bind_method(D_METHOD("set_process_unhandled_key_input", "enable"), &Node::set_process_unhandled_key_input);
	ClassDB::bind_method(D_METHOD("is_processing_unhandled_key_input"), &Node::is_processing_unhandled_key_input);
	ClassDB::bind_method(D_METHOD("set_pause_mode", "mode"), &Node::set_pause_mode);
	ClassDB::bind_method(D_METHOD("get_pause_mode"), &Node::get_pause_mode);
	ClassDB::bind_method(D_METHOD("can_process"), &Node::can_process);
	ClassDB::bind_method(D_METHOD("set_display_folded", "fold"), &Node::set_display_folded);
	ClassDB::bind_method(D_METHOD("is_displayed_folded"), &Node::is_displayed_folded);
	ClassDB::bind_method(D_METHOD("set_process_internal", "enable"), &Node::set_process_internal);
	ClassDB::bind_method(D_METHOD("is_processing_internal"), &Node::is_processing_internal);
	ClassDB::bind_method(D_METHOD("set_physics_process_internal", "enable"), &Node::set_physics_process_internal);
	ClassDB::bind_method(D_METHOD("is_physics_processing_internal"), &Node::is_physics_processing_internal);
	ClassDB::bind_method(D_METHOD("get_tree"), &Node::get_tree);
	ClassDB::bind_method(D_METHOD("is_inside_tree"), &Node::is_inside_tree);
	// A call from a script without flags copies groups, signals and scripts and builds scenes
	// again by instancing.
	ClassDB::bind_method(D_METHOD("duplicate", "flags"), &Node::duplicate, DEFVAL(DUPLICATE_GROUPS | DUPLICATE_SIGNALS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING));
	ClassDB::bind_method(D_METHOD("replace_by", "node", "keep_data"), &Node::replace_by, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_viewport"), &Node::get_viewport);
	ClassDB::bind_method(D_METHOD("queue_free"), &Node::queue_delete);
	ClassDB::bind_method(D_METHOD("request_ready"), &Node::request_ready);
	ClassDB::bind_method(D_METHOD("set_network_master", "id", "recursive"), &Node::set_network_master, DEFVAL(true));
	ClassDB::bind_method(D_METHOD("get_network_master"), &Node::get_network_master);
	ClassDB::bind_method(D_METHOD("is_network_master"), &Node::is_network_master);
	ClassDB::bind_method(D_METHOD("rpc_config", "method", "mode"), &Node::rpc_config);
	ClassDB::bind_method(D_METHOD("rset_config", "property", "mode"), &Node::rset_config);
	ClassDB::bind_method(D_METHOD("_set_import_path", "import_path"), &Node::set_import_path);
	ClassDB::bind_method(D_METHOD("_get_import_path"), &Node::get_import_path);

	BIND_CONSTANT(NOTIFICATION_ENTER_TREE);
	BIND_CONSTANT(NOTIFICATION_EXIT_TREE);
	BIND_CONSTANT(NOTIFICATION_MOVED_IN_PARENT);
	BIND_CONSTANT(NOTIFICATION_READY);
	BIND_CONSTANT(NOTIFICATION_PAUSED);
	BIND_CONSTANT(NOTIFICATION_UNPAUSED);
	BIND_CONSTANT(NOTIFICATION_PHYSICS_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PROCESS);
	BIND_CONSTANT(NOTIFICATION_PARENTED);
	BIND_CONSTANT(NOTIFICATION_UNPARENTED);
	BIND_CONSTANT(NOTIFICATION_INSTANCED);
	BIND_CONSTANT(NOTIFICATION_DRAG_BEGIN);
	BIND_CONSTANT(NOTIFICATION_DRAG_END);
	BIND_CONSTANT(NOTIFICATION_PATH_CHANGED);
	BIND_CONSTANT(NOTIFICATION_TRANSLATION_CHANGED);
	BIND_CONSTANT(NOTIFICATION_INTERNAL_PROCESS);
	BIND_CONSTANT(NOTIFICATION_INTERNAL_PHYSICS_PROCESS);

	BIND_ENUM_CONSTANT(PauseMode, PAUSE_MODE_INHERIT);
	BIND_ENUM_CONSTANT(PauseMode, PAUSE_MODE_STOP);
	BIND_ENUM_CONSTANT(PauseMode, PAUSE_MODE_PROCESS);
	BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_SIGNALS);
	BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_GROUPS);
	BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_SCRIPTS);
	BIND_ENUM_CONSTANT(DuplicateFlags, DUPLICATE_USE_INSTANCING);

	// These names must match the signal entries in NodeNames, which emit_signal uses.
	ADD_SIGNAL(MethodInfo("renamed"));
	ADD_SIGNAL(MethodInfo("tree_entered"));
	ADD_SIGNAL(MethodInfo("tree_exiting"));
	ADD_SIGNAL(MethodInfo("tree_exited"));
	ADD_SIGNAL(MethodInfo("ready"));

	// The hint texts must stay in the order of the PauseMode values, because the property is
	// stored as a number.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process"), "set_pause_mode", "get_pause_mode");
	// A usage of 0 leaves out the storage flag, so copy_stored_properties passes over name,
	// filename and owner. _duplicate carries the name and the file name over itself.
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "name", PROPERTY_HINT_NONE, "", 0), "set_name", "get_name");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "filename", PROPERTY_HINT_NONE, "", 0), "set_filename", "get_filename");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "owner", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "set_owner", "get_owner");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "editor/display_folded", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_display_folded", "is_displayed_folded");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "_import_path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_import_path", "_get_import_path");

	// Declares the callbacks that a script may define. Defining one of the process or input
	// callbacks also switches on its processing when the node becomes ready.
	BIND_VMETHOD(MethodInfo("_process", PropertyInfo(Variant::REAL, "delta")));
	BIND_VMETHOD(MethodInfo("_physics_process", PropertyInfo(Variant::REAL, "delta")));
	BIND_VMETHOD(MethodInfo("_enter_tree"));
	BIND_VMETHOD(MethodInfo("_exit_tree"));
	BIND_VMETHOD(MethodInfo("_ready"));
	BIND_VMETHOD(MethodInfo("_input", PropertyInfo(Variant::OBJECT, "event")));
	BIND_VMETHOD(MethodInfo("_unhandled_input", PropertyInfo(Variant::OBJECT, "event")));
	BIND_VMETHOD(MethodInfo("_unhandled_key_input", PropertyInfo(Variant::OBJECT, "event")));
	BIND_VMETHOD(MethodInfo(Variant::STRING, "_get_configuration_warning"));
}
