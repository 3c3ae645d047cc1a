#pragma once

// The main loop that normally runs: it owns the node tree under a root
// Viewport named "root", keeps the group registry, delivers the per-frame
// process notifications, runs group calls (at once, deferred through the
// MessageQueue, or merged once per frame), deletes queued objects at the
// end of a frame, counts down one-shot timers, pauses, quits and switches
// the current scene.

#include "core/os/main_loop.h"
#include "scene/main/scene_tree_timer.h"

#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Mutex;
class Node;
class PackedScene;
class Viewport;

// The members of one group. Members keep their joining order until the
// group is sorted. A member that leaves only empties its slot, so leaving
// costs the same whatever the group's size; the slots are closed up before
// the next walk or once half of them are empty.
class SceneTreeGroup {
	std::vector<Node *> slots; // members in order; null where a member left
	std::unordered_map<Node *, uint32_t> index; // member to its slot
	uint32_t holes = 0; // empty slots

	void _rebuild_index();

public:
	bool changed = false; // a member joined (or the order changed) since the last sort

	bool has(Node *p_node) const { return index.count(p_node) != 0; }
	// False when the node is already a member.
	bool add(Node *p_node);
	void erase(Node *p_node);
	bool empty() const { return index.empty(); }
	int size() const { return int(index.size()); }
	// Closes up the empty slots and gives the members in order.
	const std::vector<Node *> &nodes();
	// Sorts in tree order, or by process priority first, and clears the changed flag.
	void sort(bool p_by_priority);
};

class SceneTree : public MainLoop {
	OXCLASS(SceneTree, MainLoop);

public:
	enum GroupCallFlags {
		GROUP_CALL_DEFAULT = 0,
		GROUP_CALL_REVERSE = 1,
		GROUP_CALL_REALTIME = 2,
		GROUP_CALL_UNIQUE = 4,
		GROUP_CALL_MULTILEVEL = 8, // with GROUP_CALL_REALTIME: every class level is called
	};

	enum StretchMode {
		STRETCH_MODE_DISABLED,
		STRETCH_MODE_2D,
		STRETCH_MODE_VIEWPORT,
	};

	enum StretchAspect {
		STRETCH_ASPECT_IGNORE,
		STRETCH_ASPECT_KEEP,
		STRETCH_ASPECT_KEEP_WIDTH,
		STRETCH_ASPECT_KEEP_HEIGHT,
		STRETCH_ASPECT_EXPAND,
	};

	enum {
		MAX_IDLE_CALLBACKS = 256,
	};

	typedef void (*IdleCallback)();

	// Loads the packed scene at a path; null when it does not load as one.
	typedef Ref<PackedScene> (*SceneLoader)(const String &p_path);

private:
	// The key of a merged call: group and method, ordered by identity.
	struct UGCall {
		StringName group; // the group called
		StringName call; // the method called

		bool operator<(const UGCall &p_other) const { return group == p_other.group ? call < p_other.call : group < p_other.group; }
	};

	static SceneTree *singleton; // the tree built last, cleared when it is deleted
	static IdleCallback idle_callbacks[MAX_IDLE_CALLBACKS]; // called at the end of every step
	static int idle_callback_count; // entries used in idle_callbacks
	static SceneLoader scene_loader; // what change_scene and the main scene load through

	Viewport *root = nullptr; // owned; the top of the tree
	Node *current_scene = nullptr; // a child of the root, or null
	std::unordered_map<StringName, SceneTreeGroup, StringNameHasher> group_map; // groups with members
	int call_lock = 0; // > 0 while some group is walked
	std::unordered_set<Node *> call_skip; // nodes removed during a walk; cleared when call_lock returns to 0
	std::deque<std::vector<Node *>> walk_copies; // the member copy of each nested walk, reused across frames; growing it keeps the outer copies in place
	std::list<ObjectID> delete_queue; // objects to delete at the end of the frame; guarded by mutex
	Mutex *mutex = nullptr; // owned; guards delete_queue
	std::map<UGCall, Vector<Variant>> unique_group_calls; // merged calls waiting for the end of the frame
	bool ugc_locked = false; // the merged calls are running
	std::list<Ref<SceneTreeTimer>> timers; // running one-shot timers, oldest first
	bool accept_quit = true; // a quit request ends the loop
	bool quit_on_go_back = true; // a go-back request ends the loop
	bool pause = false; // the tree is paused
	bool _quit = false; // set by quit; returned by iteration and idle
	bool initialized = false; // between init and finish
	bool input_handled = false; // set_input_as_handled was called for the current event
	uint64_t current_frame = 0; // physics steps run
	uint64_t current_event = 0; // input events received
	int node_count = 0; // nodes inside the tree
	float physics_process_time = 0; // delta of the current physics step
	float idle_process_time = 0; // delta of the current idle frame
	StretchMode stretch_mode = STRETCH_MODE_DISABLED; // how the root follows the window
	StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE; // which proportions are kept
	Size2 stretch_min; // base size, in whole pixels
	real_t stretch_shrink = 1; // divides the root's size
	bool multiplayer_poll = true; // poll the multiplayer layer every idle frame
	bool use_font_oversampling = false; // stored; the headless window never changes
	bool refuse_new_connections = false; // stored until the multiplayer layer exists
	Color debug_collisions_color; // collision shape colour
	Color debug_collision_contact_color; // collision contact colour
	Color debug_navigation_color; // navigation geometry colour
	Color debug_navigation_disabled_color; // disabled navigation geometry colour
	int collision_debug_contacts = 0; // contacts drawn at most

	SceneTreeGroup *_get_group(const StringName &p_group);
	std::vector<Node *> &_begin_walk(SceneTreeGroup &p_group, bool p_by_priority);
	void _end_walk();
	bool _skipped(Node *p_node) const { return !call_skip.empty() && call_skip.count(p_node) != 0; }
	void _flush_ugc();
	void _flush_delete_queue();
	void _process_timers(float p_time);
	void _call_idle_callbacks();
	void _notify_group_pause(const StringName &p_group, int p_notification);
	void _change_scene(Node *p_to);
	void _update_root_rect();
	void _main_window_notification(int p_notification);

	// Bound variable-argument forms.
	Variant _call_group_flags(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Array _get_nodes_in_group(const StringName &p_group);
	void _quit_bind(int p_exit_code) { quit(p_exit_code); }
	// Receivers of the multiplayer layer's signals: each re-emits the tree's signal of the same name.
	void _network_peer_connected(int p_id) { emit_signal(SNAME("network_peer_connected"), p_id); }
	void _network_peer_disconnected(int p_id) { emit_signal(SNAME("network_peer_disconnected"), p_id); }
	void _connected_to_server() { emit_signal(SNAME("connected_to_server")); }
	void _connection_failed() { emit_signal(SNAME("connection_failed")); }
	void _server_disconnected() { emit_signal(SNAME("server_disconnected")); }

protected:
	void _notification(int p_notification);
	static void _bind_methods();

	friend class Node;

	// Used by Node only.
	SceneTreeGroup *add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);
	void node_added(Node *p_node);
	void node_removed(Node *p_node);
	void tree_changed();
	void node_count_changed(int p_delta) { node_count += p_delta; }

public:
	static SceneTree *get_singleton() { return singleton; }
	static void set_scene_loader(SceneLoader p_loader) { scene_loader = p_loader; }
	static SceneLoader get_scene_loader() { return scene_loader; }

	// --- Main-loop operations.
	void init() override;
	bool iteration(float p_time) override;
	bool idle(float p_time) override;
	void finish() override;
	void input_event(const Variant &p_event) override;
	void input_text(const String &p_text) override;
	void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;

	// --- Groups.
	void call_group_flags(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void call_group(const StringName &p_group, const StringName &p_function, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void notify_group_flags(uint32_t p_call_flags, const StringName &p_group, int p_notification);
	void notify_group(const StringName &p_group, int p_notification) { notify_group_flags(0, p_group, p_notification); }
	void set_group_flags(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value);
	void set_group(const StringName &p_group, const String &p_name, const Variant &p_value) { set_group_flags(0, p_group, p_name, p_value); }
	// The members in tree order.
	void get_nodes_in_group(const StringName &p_group, Vector<Node *> *r_list);
	bool has_group(const StringName &p_identifier) const { return group_map.count(p_identifier) != 0; }
	void make_group_changed(const StringName &p_group);
	// Hands an event to a viewport's input group, from the last member in
	// tree order to the first, until one marks it handled.
	void _call_input_pause(const StringName &p_group, const StringName &p_method, const Variant &p_input);

	// --- Scenes.
	Viewport *get_root() const { return root; }
	void set_current_scene(Node *p_scene);
	Node *get_current_scene() const { return current_scene; }
	// Makes p_current the current scene and adds it under the root.
	void add_current_scene(Node *p_current);
	Error change_scene(const String &p_path);
	Error change_scene_to(const Ref<PackedScene> &p_scene);
	Error reload_current_scene();

	// --- Run control.
	// Ends the loop after this step; a code of 0 or more becomes the exit code.
	void quit(int p_exit_code = -1);
	bool is_quitting() const { return _quit; }
	void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
	void set_quit_on_go_back(bool p_enable) { quit_on_go_back = p_enable; }
	void set_pause(bool p_enabled);
	bool is_paused() const { return pause; }
	void set_input_as_handled();
	bool is_input_handled() const { return input_handled; }
	int64_t get_frame() const { return int64_t(current_frame); }
	int get_node_count() const { return node_count; }
	int64_t get_event_count() const { return int64_t(current_event); }
	float get_physics_process_time() const { return physics_process_time; }
	float get_idle_process_time() const { return idle_process_time; }
	Ref<SceneTreeTimer> create_timer(float p_delay_sec, bool p_process_pause = true);
	void queue_delete(Object *p_object);
	void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 &p_minsize, real_t p_shrink = 1);
	void set_use_font_oversampling(bool p_oversampling) { use_font_oversampling = p_oversampling; }
	bool is_using_font_oversampling() const { return use_font_oversampling; }
	static void add_idle_callback(IdleCallback p_callback);

	// --- Multiplayer switches (the layer itself comes later).
	void set_multiplayer_poll_enabled(bool p_enabled) { multiplayer_poll = p_enabled; }
	bool is_multiplayer_poll_enabled() const { return multiplayer_poll; }
	void set_refuse_new_network_connections(bool p_refuse) { refuse_new_connections = p_refuse; }
	bool is_refusing_new_network_connections() const { return refuse_new_connections; }

	// --- Debug hints: inert in this runtime.
	void set_debug_collisions_hint(bool) {}
	bool is_debugging_collisions_hint() const { return false; }
	void set_debug_navigation_hint(bool) {}
	bool is_debugging_navigation_hint() const { return false; }
	void set_edited_scene_root(Node *) {}
	Node *get_edited_scene_root() const { return nullptr; }
	Color get_debug_collisions_color() const { return debug_collisions_color; }
	Color get_debug_collision_contact_color() const { return debug_collision_contact_color; }
	Color get_debug_navigation_color() const { return debug_navigation_color; }
	Color get_debug_navigation_disabled_color() const { return debug_navigation_disabled_color; }

	SceneTree();
	~SceneTree() override;
};
