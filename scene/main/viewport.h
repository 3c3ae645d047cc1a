#pragma once

// The root of the tree and of every sub-viewport. Rendering and worlds
// belong to the rendering subsystem; here a viewport only hands input
// events to its per-viewport input groups and keeps the settings the tree
// gives it.

#include "core/math/rect2.h"
#include "scene/main/node.h"

class Viewport : public Node {
	OXCLASS(Viewport, Node);

	Size2 size; // size in pixels
	Rect2 attach_rect; // the screen rectangle it is shown in
	bool size_override = false; // a fixed size replaces the window's
	Size2 size_override_size; // the fixed size
	bool size_override_stretch = false; // the fixed size is stretched to the rectangle
	bool handle_input_locally = true; // input stays inside this viewport
	StringName input_group; // "_vp_input" + id
	StringName unhandled_input_group; // "_vp_unhandled_input" + id
	StringName unhandled_key_input_group; // "_vp_unhandled_key_input" + id

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	StringName get_input_group() const { return input_group; }
	StringName get_unhandled_input_group() const { return unhandled_input_group; }
	StringName get_unhandled_key_input_group() const { return unhandled_key_input_group; }

	void set_size(const Size2 &p_size) { size = p_size; }
	Size2 get_size() const { return size; }
	void set_attach_to_screen_rect(const Rect2 &p_rect) { attach_rect = p_rect; }
	Rect2 get_attach_to_screen_rect() const { return attach_rect; }
	void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1));
	bool is_size_override_enabled() const { return size_override; }
	void set_size_override_stretch(bool p_enable) { size_override_stretch = p_enable; }
	void set_handle_input_locally(bool p_enable) { handle_input_locally = p_enable; }
	bool is_handling_input_locally() const { return handle_input_locally; }

	// Targets of the tree's "_viewports" group calls.
	void update_worlds() {}
	void _vp_input(const Variant &p_event);
	void _vp_unhandled_input(const Variant &p_event);
	void _vp_input_text(const String &) {}

	Viewport();
};
