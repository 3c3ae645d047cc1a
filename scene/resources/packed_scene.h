#pragma once

// A scene that can be instanced into a tree of nodes. Only the operation the
// scene tree needs is here; the saved scene state and its loading come with
// the resource framework.

#include "core/reference.h"

class Node;

class PackedScene : public Reference {
	OXCLASS(PackedScene, Reference);

protected:
	static void _bind_methods();

public:
	enum GenEditState {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	// A new tree of nodes, or null when the scene cannot be instanced.
	virtual Node *instance(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
	bool can_instance() const;
};

// STAND-IN: nothing loads scene files yet (STUBS.md): every path gives null.
Ref<PackedScene> load_packed_scene(const String &p_path);
