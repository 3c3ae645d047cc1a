/*
 * Receives events from the tree and hands them back to it with the name of one of this viewport's
 * own groups, so that just the nodes in that group are offered the event. Membership of
 * "_viewports" lasts as long as the node is inside the tree, and events that arrive outside it are
 * dropped.
 */
#include "scene/main/viewport.h"

#include "core/class_db.h"
#include "scene/main/scene_tree.h"

Viewport::Viewport() {
	// The instance id keeps the groups of different viewports apart: id 12 gives "_vp_input12".
	const String id = itos(get_instance_id());
	input_group = "_vp_input" + id;
	unhandled_input_group = "_vp_unhandled_input" + id;
	unhandled_key_input_group = "_vp_unhandled_key_input" + id;
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size) {
	size_override = p_enable;
	// The default of (-1, -1) leaves the stored size alone, so the override can be switched off
	// and on without giving the size again.
	if (p_size.x >= 0 || p_size.y >= 0) {
		size_override_size = p_size;
	}
}

void Viewport::_notification(int p_what) {
	static const StringName viewports = SNAME("_viewports");
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			add_to_group(viewports);
			break;
		case NOTIFICATION_EXIT_TREE:
			remove_from_group(viewports);
			break;
		default:
			break;
	}
}

// Every member of the input group may take the event, the last in tree
// order first, until one marks it handled.
void Viewport::_vp_input(const Variant &p_event) {
	static const StringName input = SNAME("_input");
	if (SceneTree *tree = is_inside_tree() ? get_tree() : nullptr) {
		tree->_call_input_pause(input_group, input, p_event);
	}
}

// Walks a separate group with the same rules as _vp_input, so a node can join either one or both.
void Viewport::_vp_unhandled_input(const Variant &p_event) {
	static const StringName unhandled_input = SNAME("_unhandled_input");
	if (SceneTree *tree = is_inside_tree() ? get_tree() : nullptr) {
		tree->_call_input_pause(unhandled_input_group, unhandled_input, p_event);
	}
}

void Viewport::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_size", "size"), &Viewport::set_size);
	ClassDB::bind_method(D_METHOD("get_size"), &Viewport::get_size);
	ClassDB::bind_method(D_METHOD("set_attach_to_screen_rect", "rect"), &Viewport::set_attach_to_screen_rect);
	ClassDB::bind_method(D_METHOD("set_size_override", "enable", "size"), &Viewport::set_size_override, DEFVAL(Size2(-1, -1)));
	ClassDB::bind_method(D_METHOD("is_size_override_enabled"), &Viewport::is_size_override_enabled);
	ClassDB::bind_method(D_METHOD("set_size_override_stretch", "enabled"), &Viewport::set_size_override_stretch);
	ClassDB::bind_method(D_METHOD("set_handle_input_locally", "enable"), &Viewport::set_handle_input_locally);
	ClassDB::bind_method(D_METHOD("is_handling_input_locally"), &Viewport::is_handling_input_locally);
	ClassDB::bind_method(D_METHOD("update_worlds"), &Viewport::update_worlds);
	// Group calls find their method by name, so the _vp_ methods and update_worlds have to be
	// bound under exactly these names, even those with empty bodies.
	ClassDB::bind_method(D_METHOD("_vp_input", "event"), &Viewport::_vp_input);
	ClassDB::bind_method(D_METHOD("_vp_unhandled_input", "event"), &Viewport::_vp_unhandled_input);
	ClassDB::bind_method(D_METHOD("_vp_input_text", "text"), &Viewport::_vp_input_text);
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "handle_input_locally"), "set_handle_input_locally", "is_handling_input_locally");
}
