/*
 * Runs a tree of nodes: it steps physics and idle frames, passes input to viewports, broadcasts to
 * named groups, and handles timers, deferred deletion and scene changes. Nodes are filed in
 * groups, and a broadcast walks a sorted copy of a group's members, so nodes may join, leave or
 * start further broadcasts meanwhile. The iteration and idle methods share one pattern: emit a
 * signal, notify the processing groups, flush unique group calls and the message queue, update the
 * viewports' worlds, then delete queued objects. The call_lock depth and the call_skip set tie
 * walks to node removal. Call init before the first frame and finish after the last one.
 */
#include "scene/main/scene_tree.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/message_queue.h"
#include "core/object_db.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/main/node.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

#include <algorithm>

SceneTree *SceneTree::singleton = nullptr;
// Static like the count below, so the callbacks are shared by all trees rather than owned by one.
SceneTree::IdleCallback SceneTree::idle_callbacks[SceneTree::MAX_IDLE_CALLBACKS];
int SceneTree::idle_callback_count = 0;
// change_scene loads through this pointer, so another loader can be put in its place. With a null
// pointer change_scene returns ERR_CANT_OPEN.
SceneTree::SceneLoader SceneTree::scene_loader = &load_packed_scene;

// Names used every frame, interned once.
struct TreeNames {
	// These four are groups, walked by iteration and idle through _notify_group_pause.
	StringName idle_process = SNAME("idle_process");
	StringName physics_process = SNAME("physics_process");
	StringName idle_process_internal = SNAME("idle_process_internal");
	StringName physics_process_internal = SNAME("physics_process_internal");
	// The group that receives update_worlds and the three _vp_ methods below by immediate calls.
	StringName viewports = SNAME("_viewports");
	StringName update_worlds = SNAME("update_worlds");
	StringName vp_input = SNAME("_vp_input");
	StringName vp_unhandled_input = SNAME("_vp_unhandled_input");
	StringName vp_input_text = SNAME("_vp_input_text");
	// Signals of the tree. Their spelling has to match the ADD_SIGNAL entries in _bind_methods.
	StringName physics_frame = SNAME("physics_frame");
	StringName idle_frame = SNAME("idle_frame");
	StringName tree_changed = SNAME("tree_changed");
	StringName node_added = SNAME("node_added");
	StringName node_removed = SNAME("node_removed");
	// Emitted on a SceneTreeTimer, not on the tree.
	StringName timeout = SNAME("timeout");
	// A method name, not a signal: change_scene_to defers the call by this name, so it must stay
	// bound in _bind_methods.
	StringName change_scene = SNAME("_change_scene");
	StringName files_dropped = SNAME("files_dropped");
};

// A function-local static is built on the first call, not during static initialization, when the
// StringName machinery might not be ready.
static const TreeNames &names() {
	static const TreeNames tree_names;
	return tree_names;
}

// --- Groups ---

void SceneTreeGroup::_rebuild_index() {
	// The index maps each member to its position in slots, so it has to be rebuilt whenever
	// positions shift. It must only run on slots without holes, or null would become a key.
	index.clear();
	for (uint32_t i = 0; i < slots.size(); i++) {
		index[slots[i]] = i;
	}
}

// Returns false and changes nothing if the node is already a member. Otherwise the node goes to
// the end and the group is marked for sorting, which happens at the next walk or listing and not
// here.
bool SceneTreeGroup::add(Node *p_node) {
	// The size before the push is the position the node is about to get, so one emplace both tests
	// for a duplicate and records the slot.
	if (!index.emplace(p_node, uint32_t(slots.size())).second) {
		return false;
	}
	slots.push_back(p_node);
	changed = true;
	return true;
}

// Removes a member without shifting the others, by leaving a null hole in its slot. The remaining
// order is untouched, so changed is not set. A node that is not a member is ignored.
void SceneTreeGroup::erase(Node *p_node) {
	auto found = index.find(p_node);
	if (found == index.end()) {
		return;
	}
	const uint32_t slot = found->second;
	index.erase(found);
	if (slot + 1 == slots.size()) {
		// The last member leaves without a hole; so do the holes before it.
		slots.pop_back();
		// Keeps the last slot from ever being a hole. With A, B, C, D, erasing B and C leaves two
		// holes; erasing D then pops all three slots and brings holes back to 0.
		while (!slots.empty() && !slots.back()) {
			slots.pop_back();
			holes--;
		}
		return;
	}
	slots[slot] = nullptr;
	holes++;
	// Compacting only when more than half the slots are holes spreads the cost over many removals.
	// With 5 slots the limit is 5 / 2 = 2, so the third hole triggers it.
	if (holes > slots.size() / 2) {
		nodes();
	}
}

// Returns the members without holes, compacting first if needed. The reference is to the live
// vector, so a later add or erase can change it under the caller; the walks copy it for that
// reason.
const std::vector<Node *> &SceneTreeGroup::nodes() {
	if (holes) {
		// std::remove keeps the relative order of the members, so a sorted group stays sorted.
		// Their positions do shift, hence the rebuild.
		slots.erase(std::remove(slots.begin(), slots.end(), nullptr), slots.end());
		holes = 0;
		_rebuild_index();
	}
	return slots;
}

// Orders the members by place in the tree, or by process priority first and tree place second.
// Lower priority values come first.
void SceneTreeGroup::sort(bool p_by_priority) {
	// Closes the holes first, because the comparators dereference every slot.
	nodes();
	if (p_by_priority) {
		std::stable_sort(slots.begin(), slots.end(), [](const Node *a, const Node *b) {
			if (a->get_process_priority() != b->get_process_priority()) {
				return a->get_process_priority() < b->get_process_priority();
			}
			// With equal priorities, a goes first when b is the greater one in tree order.
			return b->is_greater_than(a);
		});
	} else {
		std::sort(slots.begin(), slots.end(), [](const Node *a, const Node *b) { return b->is_greater_than(a); });
	}
	_rebuild_index();
	changed = false;
}

// Creates the group on first use. A node that is already a member causes an error message, but the
// group is still returned. The pointer refers to the map's own entry and is dead once
// remove_from_group drops that entry.
SceneTreeGroup *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	SceneTreeGroup &group = group_map[p_group];
	if (!group.add(p_node)) {
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: &E->get()");
	}
	return &group;
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	auto E = group_map.find(p_group);
	ERR_FAIL_COND(!(E != group_map.end()));
	E->second.erase(p_node);
	// An empty group is dropped from the map. A walk in progress survives this, since it reads its
	// own copy and does not touch the group again after _begin_walk.
	if (E->second.empty()) {
		group_map.erase(E);
	}
}

// Marks the group so that the next walk or listing sorts it again. An unknown group is ignored,
// not created.
void SceneTree::make_group_changed(const StringName &p_group) {
	auto found = group_map.find(p_group);
	if (found != group_map.end()) {
		found->second.changed = true;
	}
}

// Returns null for an unknown group and for an empty one, so callers need a single test.
SceneTreeGroup *SceneTree::_get_group(const StringName &p_group) {
	auto found = group_map.find(p_group);
	if (found == group_map.end() || found->second.empty()) {
		return nullptr;
	}
	return &found->second;
}

// Sorts the group when it changed and copies its members into the scratch
// vector of this nesting level, which keeps its capacity across frames.
std::vector<Node *> &SceneTree::_begin_walk(SceneTreeGroup &p_group, bool p_by_priority) {
	if (p_group.changed) {
		p_group.sort(p_by_priority);
	}
	if (walk_copies.size() <= size_t(call_lock)) {
		walk_copies.resize(call_lock + 1);
	}
	// call_lock serves as the nesting depth: the outermost walk uses copy 0, and a walk started
	// from inside it uses copy 1. Each _begin_walk needs exactly one _end_walk, or the depth stays
	// wrong.
	std::vector<Node *> &copy = walk_copies[call_lock];
	const std::vector<Node *> &members = p_group.nodes();
	copy.assign(members.begin(), members.end());
	// Raised only after the copy is made. From here on node_removed records the nodes that leave.
	call_lock++;
	return copy;
}

void SceneTree::_end_walk() {
	call_lock--;
	// clear() empties the vector but keeps its capacity for the next walk at this depth.
	walk_copies[call_lock].clear();
	// Removed nodes stay on the skip list until the outermost walk ends, because the copies of
	// outer walks may still hold their pointers.
	if (call_lock == 0) {
		call_skip.clear();
	}
}

void SceneTree::node_added(Node *p_node) {
	emit_signal(names().node_added, p_node);
}

void SceneTree::node_removed(Node *p_node) {
	// Cleared before the signal, so listeners no longer see the removed node as the current scene.
	if (current_scene == p_node) {
		current_scene = nullptr;
	}
	emit_signal(names().node_removed, p_node);
	// A running walk may still hold this node in its copy, and the node may be deleted before the
	// walk gets there. The skip list keeps the walk from touching it.
	if (call_lock > 0) {
		call_skip.insert(p_node);
	}
}

void SceneTree::tree_changed() {
	emit_signal(names().tree_changed);
}

// Calls a method on the members of a group in tree order, in one of three ways: at once with
// REALTIME, through the message queue without it, or stored once per group and method with UNIQUE.
// An unknown or empty group does nothing, so a unique call is not stored for it either.
void SceneTree::call_group_flags(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	SceneTreeGroup *group = _get_group(p_group);
	if (!group) {
		return;
	}
	// REALTIME wins over UNIQUE: with both flags set the call runs at once and is not stored.
	if ((p_call_flags & GROUP_CALL_UNIQUE) && !(p_call_flags & GROUP_CALL_REALTIME)) {
		// _flush_ugc is emptying the map at this point, so no new unique call is accepted until it
		// is done.
		ERR_FAIL_COND(ugc_locked);
		UGCall key{ p_group, p_function };
		// The first call wins. A repeat with the same group and method is dropped even if its
		// arguments differ.
		if (unique_group_calls.count(key)) {
			return;
		}
		Vector<Variant> args;
		const Variant *values[] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
		for (const Variant *value : values) {
			// A Nil argument ends the list, so the arguments (1, Nil, 3) are stored as just (1).
			if (value->get_type() == Variant::NIL) {
				break;
			}
			args.push_back(*value);
		}
		// Only the group's name is stored. The members are looked up at the flush, so a node that
		// joins before then also gets the call.
		unique_group_calls[key] = args;
		return;
	}

	std::vector<Node *> &nodes = _begin_walk(*group, false);
	// Immediate calls take the arguments up to the first Nil one.
	const Variant *args[] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argc = 0;
	while (argc < 5 && args[argc]->get_type() != Variant::NIL) {
		argc++;
	}
	const int count = int(nodes.size());
	const bool reverse = p_call_flags & GROUP_CALL_REVERSE;
	for (int i = 0; i < count; i++) {
		// In reverse with 3 members, i = 0, 1, 2 picks positions 2, 1, 0.
		Node *node = nodes[reverse ? count - 1 - i : i];
		// Tested per member right before use, because an earlier call in this walk may have
		// removed the node.
		if (_skipped(node)) {
			continue;
		}
		// The queued form passes all five arguments, Nil ones included. MULTILEVEL matters only
		// for immediate calls.
		if (!(p_call_flags & GROUP_CALL_REALTIME)) {
			MessageQueue::get_singleton()->push_call(node, p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
		} else if (p_call_flags & GROUP_CALL_MULTILEVEL) {
			node->call_multilevel(p_function, args, argc);
		} else {
			// The error is not looked at, so a failed call on one member does not stop the walk.
			Variant::CallError error;
			node->call(p_function, args, argc, error);
		}
	}
	_end_walk();
}

void SceneTree::call_group(const StringName &p_group, const StringName &p_function, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	call_group_flags(0, p_group, p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

// Sends a notification to the members in tree order, at once or through the message queue. Only
// REVERSE and REALTIME are read from the flags.
void SceneTree::notify_group_flags(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	SceneTreeGroup *group = _get_group(p_group);
	if (!group) {
		return;
	}
	std::vector<Node *> &nodes = _begin_walk(*group, false);
	const int count = int(nodes.size());
	const bool reverse = p_call_flags & GROUP_CALL_REVERSE;
	for (int i = 0; i < count; i++) {
		Node *node = nodes[reverse ? count - 1 - i : i];
		if (_skipped(node)) {
			continue;
		}
		if (p_call_flags & GROUP_CALL_REALTIME) {
			node->notification(p_notification);
		} else {
			MessageQueue::get_singleton()->push_notification(node, p_notification);
		}
	}
	_end_walk();
}

void SceneTree::set_group_flags(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value) {
	SceneTreeGroup *group = _get_group(p_group);
	if (!group) {
		return;
	}
	std::vector<Node *> &nodes = _begin_walk(*group, false);
	const int count = int(nodes.size());
	const bool reverse = p_call_flags & GROUP_CALL_REVERSE;
	// Converted once here, so that the loop does not build a StringName for each member.
	const StringName name = p_name;
	for (int i = 0; i < count; i++) {
		Node *node = nodes[reverse ? count - 1 - i : i];
		if (_skipped(node)) {
			continue;
		}
		if (p_call_flags & GROUP_CALL_REALTIME) {
			node->set(name, p_value);
		} else {
			MessageQueue::get_singleton()->push_set(node, name, p_value);
		}
	}
	_end_walk();
}

// Appends the members in tree order to r_list, which is not cleared first. The caller gets plain
// pointers that do not keep the nodes alive.
void SceneTree::get_nodes_in_group(const StringName &p_group, Vector<Node *> *r_list) {
	SceneTreeGroup *group = _get_group(p_group);
	if (!group) {
		return;
	}
	if (group->changed) {
		group->sort(false);
	}
	for (Node *node : group->nodes()) {
		r_list->push_back(node);
	}
}

Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
	Vector<Node *> list;
	get_nodes_in_group(p_group, &list);
	Array nodes;
	for (Node *node : list) {
		nodes.push_back(node);
	}
	return nodes;
}

// Runs the stored unique calls at once and empties the map. The lock makes call_group_flags refuse
// new unique calls meanwhile, so the loop cannot be fed by the methods it calls.
void SceneTree::_flush_ugc() {
	ugc_locked = true;
	while (!unique_group_calls.empty()) {
		auto first = unique_group_calls.begin();
		// Unused places stay Nil, which call_group_flags takes as the end of the arguments.
		Variant v[5];
		for (int i = 0; i < first->second.size() && i < 5; i++) {
			v[i] = first->second[i];
		}
		// Copied out, so that neither the call nor the erase below works with a reference into the
		// entry being erased.
		UGCall key = first->first;
		call_group_flags(GROUP_CALL_REALTIME, key.group, key.call, v[0], v[1], v[2], v[3], v[4]);
		unique_group_calls.erase(key);
	}
	ugc_locked = false;
}

// Notifies the members at once, leaving out those that may not process now. The four processing
// notifications walk by priority, others in plain tree order.
void SceneTree::_notify_group_pause(const StringName &p_group, int p_notification) {
	SceneTreeGroup *group = _get_group(p_group);
	if (!group) {
		return;
	}
	const bool by_priority = p_notification == Node::NOTIFICATION_PROCESS || p_notification == Node::NOTIFICATION_PHYSICS_PROCESS || p_notification == Node::NOTIFICATION_INTERNAL_PROCESS || p_notification == Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS;
	std::vector<Node *> &nodes = _begin_walk(*group, by_priority);
	for (Node *node : nodes) {
		if (_skipped(node)) {
			continue;
		}
		// Asked just before each notification and not up front, so a change made by an earlier
		// member counts for the rest of the walk.
		if (!node->can_process() || !node->can_process_notification(p_notification)) {
			continue;
		}
		node->notification(p_notification);
	}
	_end_walk();
}

// Offers input to the members from the last in tree order to the first, until one of them marks it
// as handled. The flag is read before each member, so set_input_as_handled stops the walk at once.
void SceneTree::_call_input_pause(const StringName &p_group, const StringName &p_method, const Variant &p_input) {
	SceneTreeGroup *group = _get_group(p_group);
	if (!group) {
		return;
	}
	std::vector<Node *> &nodes = _begin_walk(*group, false);
	const Variant *args[1] = { &p_input };
	for (int i = int(nodes.size()) - 1; i >= 0 && !input_handled; i--) {
		Node *node = nodes[i];
		if (_skipped(node) || !node->can_process()) {
			continue;
		}
		node->call_multilevel(p_method, args, 1);
	}
	_end_walk();
}

// Script form: (flags, group, method, arguments...).
Variant SceneTree::_call_group_flags(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// Stays CALL_OK even when a check below fails; a bad argument is reported through the error
	// macros and returns Nil.
	r_error.error = Variant::CallError::CALL_OK;
	ERR_FAIL_COND_V(p_argcount < 3, Variant());
	ERR_FAIL_COND_V(!p_args[0]->is_num(), Variant());
	ERR_FAIL_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());
	ERR_FAIL_COND_V(p_args[2]->get_type() != Variant::STRING, Variant());
	int flags = *p_args[0];
	StringName group = *p_args[1];
	StringName method = *p_args[2];
	Variant v[5];
	// Arguments past the fifth are dropped: with 9 in total, min(9 - 3, 5) = 5 are copied. Missing
	// ones stay Nil.
	for (int i = 0; i < std::min(p_argcount - 3, 5); i++) {
		v[i] = *p_args[i + 3];
	}
	call_group_flags(flags, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

// Script form: (group, method, arguments...).
Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	ERR_FAIL_COND_V(p_argcount < 2, Variant());
	ERR_FAIL_COND_V(p_args[0]->get_type() != Variant::STRING, Variant());
	ERR_FAIL_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());
	StringName group = *p_args[0];
	StringName method = *p_args[1];
	Variant v[5];
	for (int i = 0; i < std::min(p_argcount - 2, 5); i++) {
		v[i] = *p_args[i + 2];
	}
	call_group_flags(0, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

// --- The frame ---

void SceneTree::init() {
	initialized = true;
	input_handled = false;
	pause = false;
	// The root joins the tree after the flags are reset, so code that runs on entry sees an
	// unpaused tree.
	root->_set_tree(this);
	MainLoop::init();
}

// One physics step. Internal processing goes before the ordinary kind. The returned quit flag does
// not cut the step short: a quit during it still lets the rest run.
bool SceneTree::iteration(float p_time) {
	current_frame++;
	MainLoop::iteration(p_time);
	physics_process_time = p_time;
	emit_signal(names().physics_frame);
	_notify_group_pause(names().physics_process_internal, Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
	_notify_group_pause(names().physics_process, Node::NOTIFICATION_PHYSICS_PROCESS);
	// Unique calls go before the message queue, so whatever they defer still runs in this step.
	_flush_ugc();
	MessageQueue::get_singleton()->flush();
	call_group_flags(GROUP_CALL_REALTIME, names().viewports, names().update_worlds);
	// Deletion comes after both flushes, so calls queued earlier in the step still find their
	// objects.
	_flush_delete_queue();
	_call_idle_callbacks();
	return _quit;
}

bool SceneTree::idle(float p_time) {
	MainLoop::idle(p_time);
	idle_process_time = p_time;
	emit_signal(names().idle_frame);
	// Runs what was deferred since the last flush, including by idle_frame listeners, before any
	// node processes. The second flush below picks up what the processing itself deferred.
	MessageQueue::get_singleton()->flush();
	_notify_group_pause(names().idle_process_internal, Node::NOTIFICATION_INTERNAL_PROCESS);
	_notify_group_pause(names().idle_process, Node::NOTIFICATION_PROCESS);
	// The headless window keeps its size, so there is no resize to follow.
	_flush_ugc();
	MessageQueue::get_singleton()->flush();
	call_group_flags(GROUP_CALL_REALTIME, names().viewports, names().update_worlds);
	_flush_delete_queue();
	// Timers run after the flushes, so what a timeout handler defers or queues for deletion waits
	// for a later flush.
	_process_timers(p_time);
	_call_idle_callbacks();
	return _quit;
}

void SceneTree::finish() {
	// Objects queued for deletion go first, so the last unique calls do not reach them. Both need
	// the root's nodes and so come before it is torn down.
	_flush_delete_queue();
	_flush_ugc();
	initialized = false;
	MainLoop::finish();
	if (root) {
		root->_set_tree(nullptr);
		root->_propagate_after_exit_tree();
		memdelete(root);
		// Tells the destructor that the root is already gone. Methods such as set_pause test for
		// it too.
		root = nullptr;
	}
}

void SceneTree::_process_timers(float p_time) {
	if (timers.empty()) {
		return;
	}
	// Marks the last timer that existed when the pass began; see the break at the end of the loop.
	auto last = std::prev(timers.end());
	for (auto it = timers.begin(); it != timers.end();) {
		const bool was_last = it == last;
		// This reference keeps the timer alive after the erase below, until its signal has been
		// sent.
		Ref<SceneTreeTimer> timer = *it;
		// A timer that stops with the pause keeps its remaining time unchanged.
		if (pause && !timer->is_pause_mode_process()) {
			++it;
		} else {
			float left = timer->get_time_left() - p_time;
			timer->set_time_left(left);
			// Strictly below zero: with 0.5 s left and steps of 0.2 s it fires in the third step,
			// at about -0.1. One that lands exactly on 0 waits for the next step.
			if (left < 0) {
				// Erased before the signal, so the handler runs with the list already in order and
				// the iterator on the next timer.
				it = timers.erase(it);
				timer->emit_signal(names().timeout);
			} else {
				++it;
			}
		}
		// Timers created by a timeout handler are appended behind the marked one and wait for the
		// next pass. Without this stop, a handler that keeps creating very short timers could hold
		// the loop forever.
		if (was_last) {
			break;
		}
	}
}

void SceneTree::_call_idle_callbacks() {
	// The count is read again each round, so a callback registered by another callback runs in the
	// same pass.
	for (int i = 0; i < idle_callback_count; i++) {
		idle_callbacks[i]();
	}
}

// Callbacks run in order of registration at the end of iteration, idle and input_event. Adding one
// twice runs it twice, and one too many is refused with an error.
void SceneTree::add_idle_callback(IdleCallback p_callback) {
	ERR_FAIL_COND(idle_callback_count >= MAX_IDLE_CALLBACKS);
	idle_callbacks[idle_callback_count++] = p_callback;
}

// --- Deletion ---

void SceneTree::queue_delete(Object *p_object) {
	ERR_FAIL_NULL(p_object);
	MutexLock lock(mutex);
	p_object->_set_queued_for_deletion();
	// The id is stored, not the pointer. If the object dies some other way first, or was queued
	// twice, the lookup at the flush finds nothing and the entry is passed over.
	delete_queue.push_back(p_object->get_instance_id());
}

// The lock guards only the queue itself: each object is deleted with the
// lock released, so other threads can keep queuing (and a destructor can
// queue more) while destructors run.
void SceneTree::_flush_delete_queue() {
	// Loops until the queue is empty, so objects queued by a destructor are deleted in this same
	// flush.
	while (true) {
		ObjectID id;
		{
			MutexLock lock(mutex);
			if (delete_queue.empty()) {
				return;
			}
			id = delete_queue.front();
			delete_queue.pop_front();
		}
		if (Object *object = ObjectDB::get_instance(id)) {
			memdelete(object);
		}
	}
}

// --- Input ---

void SceneTree::input_event(const Variant &p_event) {
	current_event++;
	input_handled = false;
	MainLoop::input_event(p_event);
	call_group_flags(GROUP_CALL_REALTIME, names().viewports, names().vp_input, p_event);
	// Flushed before the test below, so a unique call that marks the input as handled still
	// prevents the second round.
	_flush_ugc();
	if (!input_handled) {
		call_group_flags(GROUP_CALL_REALTIME, names().viewports, names().vp_unhandled_input, p_event);
		_flush_ugc();
	}
	_call_idle_callbacks();
}

void SceneTree::input_text(const String &p_text) {
	call_group_flags(GROUP_CALL_REALTIME, names().viewports, names().vp_input_text, p_text);
}

void SceneTree::drop_files(const Vector<String> &p_files, int p_from_screen) {
	emit_signal(names().files_dropped, p_files, p_from_screen);
	MainLoop::drop_files(p_files, p_from_screen);
}

void SceneTree::set_input_as_handled() {
	input_handled = true;
}

// --- Run control ---

void SceneTree::quit(int p_exit_code) {
	if (p_exit_code >= 0 && OS::get_singleton()) {
		OS::get_singleton()->set_exit_code(p_exit_code);
	}
	_quit = true;
}

void SceneTree::set_pause(bool p_enabled) {
	// Setting the same state again sends nothing, so nodes get one notification per actual change.
	if (p_enabled == pause) {
		return;
	}
	// Changed before the notification goes out, so handlers already see the new state.
	pause = p_enabled;
	// STAND-IN: the physics servers are told to stop and go on once they exist (STUBS.md).
	if (root) {
		root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
	}
}

Ref<SceneTreeTimer> SceneTree::create_timer(float p_delay_sec, bool p_process_pause) {
	Ref<SceneTreeTimer> timer;
	timer.instance();
	timer->set_pause_mode_process(p_process_pause);
	timer->set_time_left(p_delay_sec);
	// The list holds a reference, so the timer runs on even if the caller drops the returned one.
	// The tree lets go of it when it fires.
	timers.push_back(timer);
	return timer;
}

void SceneTree::_main_window_notification(int p_notification) {
	if (root) {
		root->propagate_notification(p_notification);
	}
}

// Passes window and system notifications on to the nodes below the root, and turns quit and back
// requests into a quit where the settings allow it.
void SceneTree::_notification(int p_notification) {
	switch (p_notification) {
		case NOTIFICATION_WM_MOUSE_ENTER:
		case NOTIFICATION_WM_MOUSE_EXIT:
		case NOTIFICATION_WM_FOCUS_IN:
		case NOTIFICATION_WM_FOCUS_OUT:
		case NOTIFICATION_OS_MEMORY_WARNING:
		case NOTIFICATION_OS_IME_UPDATE:
		case NOTIFICATION_WM_ABOUT:
		case NOTIFICATION_CRASH:
			_main_window_notification(p_notification);
			break;
		case NOTIFICATION_WM_QUIT_REQUEST:
			_main_window_notification(p_notification);
			// Read after the nodes were told, so a handler that changes the setting still decides
			// about this request.
			if (accept_quit) {
				_quit = true;
			}
			break;
		case NOTIFICATION_WM_GO_BACK_REQUEST:
			_main_window_notification(p_notification);
			if (quit_on_go_back) {
				_quit = true;
			}
			break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST:
			notify_group_flags(GROUP_CALL_REALTIME | GROUP_CALL_MULTILEVEL, SNAME("input"), NOTIFICATION_WM_UNFOCUS_REQUEST);
			break;
		case NOTIFICATION_TRANSLATION_CHANGED:
			_main_window_notification(Node::NOTIFICATION_TRANSLATION_CHANGED);
			break;
		default:
			break;
	}
}

// --- Scenes ---

void SceneTree::set_current_scene(Node *p_scene) {
	ERR_FAIL_COND(p_scene && p_scene->get_parent() != root);
	current_scene = p_scene;
}

void SceneTree::add_current_scene(Node *p_current) {
	// Set before the node is added, so its own code sees it as the current scene when it enters
	// the tree. An earlier current scene is not deleted here.
	current_scene = p_current;
	root->add_child(p_current);
}

// The deferred half of change_scene_to. The old scene is deleted before the new one enters, so the
// two are not in the tree together. Null just removes the old scene.
void SceneTree::_change_scene(Node *p_to) {
	if (current_scene) {
		memdelete(current_scene);
		current_scene = nullptr;
	}
	if (p_to) {
		current_scene = p_to;
		root->add_child(p_to);
	}
}

Error SceneTree::change_scene(const String &p_path) {
	Ref<PackedScene> scene = scene_loader ? scene_loader(p_path) : Ref<PackedScene>();
	if (scene.is_null()) {
		return ERR_CANT_OPEN;
	}
	return change_scene_to(scene);
}

// An invalid scene is refused before anything is queued, so the current
// scene stays instead of being replaced by nothing.
Error SceneTree::change_scene_to(const Ref<PackedScene> &p_scene) {
	ERR_FAIL_COND_V(p_scene.is_null(), ERR_INVALID_PARAMETER);
	Node *new_scene = p_scene->instance();
	ERR_FAIL_COND_V(!new_scene, ERR_CANT_CREATE);
	// Deferred because the caller may be a node of the current scene, which must not be deleted
	// while its method runs. The new scene is instanced now but enters at the next message queue
	// flush. After two requests before that flush, the second swap deletes the first new scene.
	call_deferred(names().change_scene, new_scene);
	return OK;
}

Error SceneTree::reload_current_scene() {
	ERR_FAIL_COND_V(!current_scene, ERR_UNCONFIGURED);
	// Goes back to the scene's file, so the new instance does not carry over changes made to the
	// nodes at run time.
	String fname = current_scene->get_filename();
	return change_scene(fname);
}

// --- Stretch ---

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 &p_minsize, real_t p_shrink) {
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	// Cut to whole pixels, so 320.7 becomes 320.
	stretch_min = Size2(int(p_minsize.x), int(p_minsize.y));
	stretch_shrink = p_shrink;
	_update_root_rect();
}

// The window size of the headless OS never changes, so the root's size is
// only worked out when the stretch settings change.
void SceneTree::_update_root_rect() {
	Size2 window;
	if (OS *os = OS::get_singleton()) {
		OS::VideoMode mode = os->get_video_mode();
		window = Size2(mode.width, mode.height);
	}
	// Zero or a negative shrink counts as 1, which keeps the divisions below valid.
	const real_t shrink = stretch_shrink > 0 ? stretch_shrink : 1;
	// Also taken without an OS, when the window stays at zero size. It keeps the heights used as
	// divisors below above zero. A 1024x600 window with shrink 2 gives a 512x300 root spread over
	// the whole window.
	if (stretch_mode == STRETCH_MODE_DISABLED || stretch_min.x <= 0 || stretch_min.y <= 0 || window.y <= 0) {
		root->set_size((window / shrink).floor());
		root->set_attach_to_screen_rect(Rect2(Point2(), window));
		root->set_size_override_stretch(false);
		root->set_size_override(false);
		return;
	}
	Size2 base = stretch_min;
	Size2 screen = window;
	const real_t window_aspect = window.x / window.y;
	const real_t base_aspect = base.x / base.y;
	// With IGNORE neither base nor screen changes, so the picture is distorted to fill the window.
	// The tolerance absorbs rounding in the two ratios.
	if (stretch_aspect != STRETCH_ASPECT_IGNORE && Math::abs(window_aspect - base_aspect) >= 1e-5) {
		// The window is narrower in shape than the base. For a 1000x1000 window and a 1000x500
		// base, KEEP_WIDTH and EXPAND grow the base to 1000x1000, while the others shrink the
		// screen to 1000x500.
		if (base_aspect >= window_aspect) {
			if (stretch_aspect == STRETCH_ASPECT_KEEP_WIDTH || stretch_aspect == STRETCH_ASPECT_EXPAND) {
				base.y = base.x / window_aspect;
			} else {
				screen = Size2(window.x, window.x / base_aspect);
			}
		} else if (stretch_aspect == STRETCH_ASPECT_KEEP_HEIGHT || stretch_aspect == STRETCH_ASPECT_EXPAND) {
			base.x = window_aspect * base.y;
		} else {
			screen = Size2(base_aspect * window.y, window.y);
		}
	}
	base = base.floor();
	screen = screen.floor();
	Point2 margin;
	// Centers a screen smaller than the window, which is short on one axis at most. A 1000x500
	// screen in a 1000x1000 window gets a margin of 250 above and below.
	if (stretch_aspect != STRETCH_ASPECT_EXPAND) {
		if (screen.x < window.x) {
			margin.x = Math::round((window.x - screen.x) / 2.0);
		} else if (screen.y < window.y) {
			margin.y = Math::round((window.y - screen.y) / 2.0);
		}
	}
	root->set_attach_to_screen_rect(Rect2(margin, screen));
	// With a 1920x1080 window, a 960x540 base and shrink 1, 2D mode gives a 1920x1080 root with an
	// override of 960x540. The other mode gives a 960x540 root that is scaled up to the window
	// rectangle.
	if (stretch_mode == STRETCH_MODE_2D) {
		root->set_size((screen / shrink).floor());
		root->set_size_override_stretch(true);
		root->set_size_override(true, (base / shrink).floor());
	} else {
		root->set_size((base / shrink).floor());
		root->set_size_override_stretch(false);
		root->set_size_override(false);
	}
}

// --- Life ---

SceneTree::SceneTree() {
	singleton = this;
	mutex = Mutex::create();
	debug_collisions_color = GLOBAL_DEF("debug/shapes/collision/shape_color", Color(0.0, 0.6, 0.7, 0.5));
	debug_collision_contact_color = GLOBAL_DEF("debug/shapes/collision/contact_color", Color(1.0, 0.2, 0.1, 0.8));
	debug_navigation_color = GLOBAL_DEF("debug/shapes/navigation/geometry_color", Color(0.1, 1.0, 0.7, 0.4));
	debug_navigation_disabled_color = GLOBAL_DEF("debug/shapes/navigation/disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
	collision_debug_contacts = GLOBAL_DEF("debug/shapes/collision/max_contacts_displayed", 10000);
	ProjectSettings *settings = ProjectSettings::get_singleton();
	settings->set_custom_property_info("debug/shapes/collision/max_contacts_displayed", PropertyInfo(Variant::INT, "debug/shapes/collision/max_contacts_displayed", PROPERTY_HINT_RANGE, "0,20000,1"));

	// The root is only created here; it joins the tree in init.
	root = memnew(Viewport);
	root->set_name("root");
	root->set_handle_input_locally(false);

	GLOBAL_DEF("rendering/quality/reflections/atlas_size", 2048);
	settings->set_custom_property_info("rendering/quality/reflections/atlas_size", PropertyInfo(Variant::INT, "rendering/quality/reflections/atlas_size", PROPERTY_HINT_RANGE, "0,8192,or_greater"));
	GLOBAL_DEF("rendering/quality/reflections/atlas_subdiv", 8);
	settings->set_custom_property_info("rendering/quality/reflections/atlas_subdiv", PropertyInfo(Variant::INT, "rendering/quality/reflections/atlas_subdiv", PROPERTY_HINT_RANGE, "0,32,or_greater"));
	GLOBAL_DEF("rendering/quality/filters/msaa", 0);
	settings->set_custom_property_info("rendering/quality/filters/msaa", PropertyInfo(Variant::INT, "rendering/quality/filters/msaa", PROPERTY_HINT_ENUM, "Disabled,2x,4x,8x,16x"));
	GLOBAL_DEF("rendering/quality/depth/hdr", true);
	GLOBAL_DEF("rendering/quality/depth/hdr.mobile", false);
	// STAND-IN: the default environment is declared but never loaded: there
	// are no resources or worlds yet (STUBS.md).
	GLOBAL_DEF("rendering/environment/default_environment", "");
	settings->set_custom_property_info("rendering/environment/default_environment", PropertyInfo(Variant::STRING, "rendering/environment/default_environment", PROPERTY_HINT_FILE, ""));
	GLOBAL_DEF("physics/common/enable_object_picking", true);

	// Comes last because it needs the root.
	_update_root_rect();
}

SceneTree::~SceneTree() {
	if (root) {
		// Still true if finish did not run. The root is then detached by the same steps as there
		// before it is deleted.
		if (root->is_inside_tree()) {
			root->_set_tree(nullptr);
			root->_propagate_after_exit_tree();
		}
		memdelete(root);
		root = nullptr;
	}
	timers.clear();
	// Deleted after the root, because code that runs while the nodes are torn down may call
	// queue_delete, which locks it.
	delete mutex;
	mutex = nullptr;
	// Nodes deleted later must not reach a tree that is gone.
	if (singleton == this) {
		singleton = nullptr;
	}
}

// --- Binding ---

void SceneTree::_bind_methods() {
	// The names given here are what scripts and calls by name use, so renaming one breaks its
	// callers. Some lead to a wrapper instead of the C++ method of that name, such as quit and
	// get_nodes_in_group.
	ClassDB::bind_method(D_METHOD("has_group", "name"), &SceneTree::has_group);
	ClassDB::bind_method(D_METHOD("set_auto_accept_quit", "enabled"), &SceneTree::set_auto_accept_quit);
	ClassDB::bind_method(D_METHOD("set_quit_on_go_back", "enabled"), &SceneTree::set_quit_on_go_back);
	ClassDB::bind_method(D_METHOD("set_debug_collisions_hint", "enable"), &SceneTree::set_debug_collisions_hint);
	ClassDB::bind_method(D_METHOD("is_debugging_collisions_hint"), &SceneTree::is_debugging_collisions_hint);
	ClassDB::bind_method(D_METHOD("set_debug_navigation_hint", "enable"), &SceneTree::set_debug_navigation_hint);
	ClassDB::bind_method(D_METHOD("is_debugging_navigation_hint"), &SceneTree::is_debugging_navigation_hint);
	ClassDB::bind_method(D_METHOD("set_edited_scene_root", "scene"), &SceneTree::set_edited_scene_root);
	ClassDB::bind_method(D_METHOD("get_edited_scene_root"), &SceneTree::get_edited_scene_root);
	ClassDB::bind_method(D_METHOD("set_pause", "enable"), &SceneTree::set_pause);
	ClassDB::bind_method(D_METHOD("is_paused"), &SceneTree::is_paused);
	ClassDB::bind_method(D_METHOD("set_input_as_handled"), &SceneTree::set_input_as_handled);
	ClassDB::bind_method(D_METHOD("is_input_handled"), &SceneTree::is_input_handled);
	ClassDB::bind_method(D_METHOD("create_timer", "time_sec", "pause_mode_process"), &SceneTree::create_timer, DEFVAL(true));
	ClassDB::bind_method(D_METHOD("get_node_count"), &SceneTree::get_node_count);
	ClassDB::bind_method(D_METHOD("get_frame"), &SceneTree::get_frame);
	ClassDB::bind_method(D_METHOD("quit", "exit_code"), &SceneTree::_quit_bind, DEFVAL(-1));
	ClassDB::bind_method(D_METHOD("set_screen_stretch", "mode", "aspect", "minsize", "shrink"), &SceneTree::set_screen_stretch, DEFVAL(1));
	ClassDB::bind_method(D_METHOD("queue_delete", "obj"), &SceneTree::queue_delete);

	MethodInfo group_flags_info("call_group_flags", PropertyInfo(Variant::INT, "flags"), PropertyInfo(Variant::STRING, "group"), PropertyInfo(Variant::STRING, "method"));
	// Bound with variable arguments, so scripts may leave out trailing ones; the wrapper checks
	// the count and types itself.
	ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_group_flags", &SceneTree::_call_group_flags, group_flags_info);
	ClassDB::bind_method(D_METHOD("notify_group_flags", "call_flags", "group", "notification"), &SceneTree::notify_group_flags);
	ClassDB::bind_method(D_METHOD("set_group_flags", "call_flags", "group", "property", "value"), &SceneTree::set_group_flags);
	MethodInfo group_info("call_group", PropertyInfo(Variant::STRING, "group"), PropertyInfo(Variant::STRING, "method"));
	ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group, group_info);
	ClassDB::bind_method(D_METHOD("notify_group", "group", "notification"), &SceneTree::notify_group);
	ClassDB::bind_method(D_METHOD("set_group", "group", "property", "value"), &SceneTree::set_group);
	ClassDB::bind_method(D_METHOD("get_nodes_in_group", "group"), &SceneTree::_get_nodes_in_group);

	ClassDB::bind_method(D_METHOD("get_root"), &SceneTree::get_root);
	ClassDB::bind_method(D_METHOD("set_current_scene", "child_node"), &SceneTree::set_current_scene);
	ClassDB::bind_method(D_METHOD("get_current_scene"), &SceneTree::get_current_scene);
	ClassDB::bind_method(D_METHOD("change_scene", "path"), &SceneTree::change_scene);
	ClassDB::bind_method(D_METHOD("change_scene_to", "packed_scene"), &SceneTree::change_scene_to);
	ClassDB::bind_method(D_METHOD("reload_current_scene"), &SceneTree::reload_current_scene);
	// Bound because call_deferred in change_scene_to finds the method by name.
	ClassDB::bind_method(D_METHOD("_change_scene", "node"), &SceneTree::_change_scene);

	ClassDB::bind_method(D_METHOD("_network_peer_connected", "id"), &SceneTree::_network_peer_connected);
	ClassDB::bind_method(D_METHOD("_network_peer_disconnected", "id"), &SceneTree::_network_peer_disconnected);
	ClassDB::bind_method(D_METHOD("_connected_to_server"), &SceneTree::_connected_to_server);
	ClassDB::bind_method(D_METHOD("_connection_failed"), &SceneTree::_connection_failed);
	ClassDB::bind_method(D_METHOD("_server_disconnected"), &SceneTree::_server_disconnected);
	ClassDB::bind_method(D_METHOD("set_multiplayer_poll_enabled", "enabled"), &SceneTree::set_multiplayer_poll_enabled);
	ClassDB::bind_method(D_METHOD("is_multiplayer_poll_enabled"), &SceneTree::is_multiplayer_poll_enabled);
	ClassDB::bind_method(D_METHOD("set_refuse_new_network_connections", "refuse"), &SceneTree::set_refuse_new_network_connections);
	ClassDB::bind_method(D_METHOD("is_refusing_new_network_connections"), &SceneTree::is_refusing_new_network_connections);
	ClassDB::bind_method(D_METHOD("set_use_font_oversampling", "enable"), &SceneTree::set_use_font_oversampling);
	ClassDB::bind_method(D_METHOD("is_using_font_oversampling"), &SceneTree::is_using_font_oversampling);

	// Properties name their setter and getter as strings, which must match the methods bound
	// above.
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "debug_collisions_hint"), "set_debug_collisions_hint", "is_debugging_collisions_hint");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "debug_navigation_hint"), "set_debug_navigation_hint", "is_debugging_navigation_hint");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "paused"), "set_pause", "is_paused");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "refuse_new_network_connections"), "set_refuse_new_network_connections", "is_refusing_new_network_connections");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "use_font_oversampling"), "set_use_font_oversampling", "is_using_font_oversampling");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "edited_scene_root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "set_edited_scene_root", "get_edited_scene_root");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "current_scene", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "set_current_scene", "get_current_scene");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "", "get_root");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "multiplayer_poll"), "set_multiplayer_poll_enabled", "is_multiplayer_poll_enabled");

	ADD_SIGNAL(MethodInfo("tree_changed"));
	ADD_SIGNAL(MethodInfo("node_added", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ADD_SIGNAL(MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ADD_SIGNAL(MethodInfo("screen_resized"));
	ADD_SIGNAL(MethodInfo("node_configuration_warning_changed", PropertyInfo(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node")));
	ADD_SIGNAL(MethodInfo("idle_frame"));
	ADD_SIGNAL(MethodInfo("physics_frame"));
	ADD_SIGNAL(MethodInfo("files_dropped", PropertyInfo(Variant::POOL_STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "screen")));
	ADD_SIGNAL(MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ADD_SIGNAL(MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ADD_SIGNAL(MethodInfo("connected_to_server"));
	ADD_SIGNAL(MethodInfo("connection_failed"));
	ADD_SIGNAL(MethodInfo("server_disconnected"));

	BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_DEFAULT);
	BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_REVERSE);
	BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_REALTIME);
	BIND_ENUM_CONSTANT(GroupCallFlags, GROUP_CALL_UNIQUE);
	BIND_ENUM_CONSTANT(StretchMode, STRETCH_MODE_DISABLED);
	BIND_ENUM_CONSTANT(StretchMode, STRETCH_MODE_2D);
	BIND_ENUM_CONSTANT(StretchMode, STRETCH_MODE_VIEWPORT);
	BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_IGNORE);
	BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_KEEP);
	BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_KEEP_WIDTH);
	BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_KEEP_HEIGHT);
	BIND_ENUM_CONSTANT(StretchAspect, STRETCH_ASPECT_EXPAND);
}
