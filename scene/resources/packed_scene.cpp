#include "scene/resources/packed_scene.h"

#include "core/class_db.h"
#include "scene/main/node.h"

void PackedScene::_bind_methods() {
	ClassDB::bind_method(D_METHOD("instance", "edit_state"), &PackedScene::instance, DEFVAL(GEN_EDIT_STATE_DISABLED));
	ClassDB::bind_method(D_METHOD("can_instance"), &PackedScene::can_instance);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_DISABLED);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_INSTANCE);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_MAIN);
}

Node *PackedScene::instance(GenEditState) const {
	return nullptr;
}

bool PackedScene::can_instance() const {
	return false;
}

Ref<PackedScene> load_packed_scene(const String &) {
	return Ref<PackedScene>();
}
