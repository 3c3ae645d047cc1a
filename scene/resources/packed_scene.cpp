/*
 * Turns a tree of nodes into flat records and back. pack() walks a live tree and stores nodes,
 * properties, groups and connections as indexes into shared name, value and path lists; instance()
 * validates the records and builds a new tree from them. The same records travel as a Dictionary
 * through get_bundled_scene() and set_bundled_scene(). Nodes that come from a base or instanced
 * scene are made by that scene first, and the records here are applied on top. An id with
 * FLAG_ID_IS_PATH set is not a node index, so test that flag before indexing nodes.
 */
#include "scene/resources/packed_scene.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "core/script_instance.h"

#include <unordered_map>

// Shared by all states. When true, _make_node() loads and instances the real scene where a record
// asks for a placeholder.
bool SceneState::disable_placeholders = false;

// --- Building

int SceneState::add_name(const StringName &p_name) {
	// The index returned is what the records store. Equal names are not merged here, unlike in
	// PackTables::name(), so adding a name twice gives two indexes.
	names.push_back(p_name);
	return names.size() - 1;
}

int SceneState::add_value(const Variant &p_value) {
	variants.push_back(p_value);
	return variants.size() - 1;
}

int SceneState::add_node_path(const NodePath &p_path) {
	node_paths.push_back(p_path);
	// The flag is already set in the result, so it can be passed on directly as a parent, an owner
	// or a connection end. Mask it with FLAG_MASK to get the position in node_paths.
	return (node_paths.size() - 1) | FLAG_ID_IS_PATH;
}

// Takes the ids as given: nothing is checked until _validate() runs in instance(). Parents must be
// added before their children, since a parent index has to be lower than the index of the node
// itself, and the first node added is the root with parent -1.
int SceneState::add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index) {
	NodeData nd;
	nd.parent = p_parent;
	nd.owner = p_owner;
	nd.type = p_type;
	nd.name = p_name;
	nd.instance = p_instance;
	nd.index = p_index;
	nodes.push_back(nd);
	// The cache maps paths to node indexes, so a new node makes it stale; find_node_by_path()
	// rebuilds it on the next lookup.
	node_path_cache_valid = false;
	return int(nodes.size()) - 1;
}

void SceneState::add_node_property(int p_node, int p_name, int p_value) {
	ERR_FAIL_INDEX(p_node, int(nodes.size()));
	ERR_FAIL_INDEX(p_name, names.size());
	ERR_FAIL_INDEX(p_value, variants.size());
	nodes[p_node].properties.push_back(PropertyData{ p_name, p_value });
}

void SceneState::add_node_group(int p_node, int p_group) {
	ERR_FAIL_INDEX(p_node, int(nodes.size()));
	ERR_FAIL_INDEX(p_group, names.size());
	nodes[p_node].groups.push_back(p_group);
}

// Only the signal and method names are checked here. The two ends and the bind indexes may be out
// of range until _validate() refuses them.
void SceneState::add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds) {
	ERR_FAIL_INDEX(p_signal, names.size());
	ERR_FAIL_INDEX(p_method, names.size());
	ConnectionData c;
	c.from = p_from;
	c.to = p_to;
	c.signal = p_signal;
	c.method = p_method;
	c.flags = p_flags;
	c.binds.assign(p_binds.begin(), p_binds.end());
	connections.push_back(c);
}

void SceneState::add_editable_instance(const NodePath &p_path) {
	editable_instances.push_back(p_path);
}

void SceneState::set_base_scene(int p_idx) {
	ERR_FAIL_INDEX(p_idx, variants.size());
	base_scene_index = p_idx;
}

// Gives a null reference when the scene has no base, which is what the index -1 stands for.
Ref<PackedScene> SceneState::get_base_scene() const {
	return base_scene_index >= 0 && base_scene_index < variants.size() ? Ref<PackedScene>(variants[base_scene_index]) : Ref<PackedScene>();
}

void SceneState::clear() {
	names.clear();
	variants.clear();
	node_paths.clear();
	editable_instances.clear();
	nodes.clear();
	connections.clear();
	node_path_cache.clear();
	// Needed along with emptying the cache: a cache still marked valid would answer every lookup
	// from an empty map and never be rebuilt.
	node_path_cache_valid = false;
	base_scene_index = -1;
}

// --- Validation

// A parent, owner or connection end: a made node before p_limit, a path
// index, or (when allowed) none.
static bool valid_node_ref(int p_id, int p_limit, int p_path_count, bool p_allow_none) {
	if (p_id == -1) {
		return p_allow_none;
	}
	if (p_id >= 0 && (p_id & SceneState::FLAG_ID_IS_PATH)) {
		int index = p_id & SceneState::FLAG_MASK;
		// Bits outside the flag and the index mask must be zero. _resolve() masks the id, so
		// without this test a malformed id would silently turn into some other valid index.
		return (p_id & ~(SceneState::FLAG_ID_IS_PATH | SceneState::FLAG_MASK)) == 0 && index < p_path_count;
	}
	return p_id >= 0 && p_id < p_limit;
}

// Checks every index in the records before anything is built, so that instancing can index names
// and variants without testing each one. Stops at the first problem and describes it in r_error.
// instance() runs it on this state, set_bundled_scene() on the freshly read one.
bool SceneState::_validate(String &r_error) const {
	int name_count = names.size();
	int value_count = variants.size();
	int path_count = node_paths.size();
	auto name_ok = [&](int p_idx) { return p_idx >= 0 && p_idx < name_count; };
	auto value_ok = [&](int p_idx) { return p_idx >= 0 && p_idx < value_count; };
	if (base_scene_index != -1 && !value_ok(base_scene_index)) {
		r_error = "Invalid base scene index";
		return false;
	}
	for (int i = 0; i < int(nodes.size()); i++) {
		const NodeData &nd = nodes[i];
		String where = "Node " + itos(i) + ": ";
		// The root has no parent; every other node's parent was made before it.
		bool parent_ok = i == 0 ? nd.parent == -1 : valid_node_ref(nd.parent, i, path_count, false);
		if (!parent_ok) {
			r_error = where + "invalid parent " + itos(nd.parent);
			return false;
		}
		// An owner may be any node in the list, not just an earlier one, and may be absent. If it
		// has not been made by the time its node is reached, _resolve() gives null and no owner is
		// set.
		if (!valid_node_ref(nd.owner, int(nodes.size()), path_count, true)) {
			r_error = where + "invalid owner " + itos(nd.owner);
			return false;
		}
		if (nd.type != TYPE_INSTANCED && !name_ok(nd.type)) {
			r_error = where + "invalid type " + itos(nd.type);
			return false;
		}
		if (!name_ok(nd.name)) {
			r_error = where + "invalid name " + itos(nd.name);
			return false;
		}
		// The placeholder flag is cleared before the range test, as the rest of the number is the
		// index in variants. For a negative number the mask is -1 and changes nothing, so -2 stays
		// -2 and fails; only exactly -1 means no instance.
		if (nd.instance != -1 && !value_ok(nd.instance & (nd.instance >= 0 ? ~int(FLAG_INSTANCE_IS_PLACEHOLDER) : -1))) {
			r_error = where + "invalid instance " + itos(nd.instance);
			return false;
		}
		for (const PropertyData &prop : nd.properties) {
			if (!name_ok(prop.name) || !value_ok(prop.value)) {
				r_error = where + "invalid property " + itos(prop.name) + " = " + itos(prop.value);
				return false;
			}
		}
		for (int group : nd.groups) {
			if (!name_ok(group)) {
				r_error = where + "invalid group " + itos(group);
				return false;
			}
		}
	}
	for (int i = 0; i < int(connections.size()); i++) {
		const ConnectionData &c = connections[i];
		bool ends_ok = valid_node_ref(c.from, int(nodes.size()), path_count, false) && valid_node_ref(c.to, int(nodes.size()), path_count, false);
		bool binds_ok = true;
		for (int bind : c.binds) {
			binds_ok = binds_ok && value_ok(bind);
		}
		if (!ends_ok || !name_ok(c.signal) || !name_ok(c.method) || !binds_ok) {
			r_error = "Connection " + itos(i) + ": invalid index";
			return false;
		}
	}
	return true;
}

// --- Instancing

Node *SceneState::_resolve(int p_id, const std::vector<Node *> &p_made, Node *p_root) const {
	// Turns a parent, owner or connection id into a live node. A path id is looked up from the
	// root in the tree as built so far; a plain id picks from p_made, whose slot is null for a
	// node that was dropped or not yet made. Callers must handle null.
	if (p_id < 0) {
		return nullptr;
	}
	if (p_id & FLAG_ID_IS_PATH) {
		int index = p_id & FLAG_MASK;
		return index < node_paths.size() && p_root ? p_root->get_node_or_null(node_paths[index]) : nullptr;
	}
	return p_id < int(p_made.size()) ? p_made[p_id] : nullptr;
}

// The substitute class for a missing one follows the parent's kind.
static StringName substitute_class(Node *p_parent) {
	static const char *const kinds[] = { "Spatial", "Control", "Node2D" };
	// The first kind that matches wins, and kinds not registered in ClassDB are passed over. A
	// missing class under a Control parent becomes a Control, and one with no parent becomes a
	// plain Node.
	for (const char *kind : kinds) {
		if (p_parent && ClassDB::class_exists(kind) && p_parent->is_class(kind)) {
			return kind;
		}
	}
	return "Node";
}

// Gets the node for one record from one of four sources, tried in this order: the base scene's
// root, a nested scene or its placeholder, a node some other scene already made, or a new object
// of the named class. r_existing tells instance() that the node already sits in the tree and must
// not be added again. Null means the node is dropped.
Node *SceneState::_make_node(int p_index, Node *p_parent, std::vector<Node *> &p_made, GenEditState p_edit_state, bool &r_existing) const {
	const NodeData &nd = nodes[p_index];
	r_existing = false;
	// With a base scene, record 0 describes changes to the base's root, which instance() has
	// already put in p_made[0].
	if (p_index == 0 && base_scene_index >= 0) {
		r_existing = true;
		return p_made[0];
	}
	// Tested before the type, because _parse_node() gives the root of an instanced scene both an
	// instance index and TYPE_INSTANCED. The other order would search the parent for a node that
	// does not exist yet.
	if (nd.instance >= 0) {
		if (nd.instance & FLAG_INSTANCE_IS_PLACEHOLDER) {
			// For a placeholder the variant holds the path of the scene, not the scene itself, so
			// the scene need not be loaded.
			String scene_path = variants[nd.instance & FLAG_MASK];
			Node *node = nullptr;
			if (disable_placeholders) {
				Ref<PackedScene> sdata = ResourceLoader::load(scene_path, "PackedScene");
				ERR_FAIL_COND_V(!sdata.is_valid(), __null);
				node = sdata->instance(PackedScene::GenEditState(p_edit_state));
				ERR_FAIL_COND_V(!node, __null);
			} else {
				InstancePlaceholder *placeholder = memnew(InstancePlaceholder);
				placeholder->set_instance_path(scene_path);
				node = placeholder;
			}
			node->set_filename(scene_path);
			// Set for the real scene as well as for the placeholder, so that _parse_node() writes
			// the node back as a placeholder record.
			node->set_scene_instance_load_placeholder(true);
			return node;
		}
		Ref<PackedScene> sdata = variants[nd.instance];
		ERR_FAIL_COND_V(!sdata.is_valid(), __null);
		Node *node = sdata->instance(PackedScene::GenEditState(p_edit_state));
		ERR_FAIL_COND_V(!node, __null);
		return node;
	}
	if (nd.type == TYPE_INSTANCED) {
		// Made by the instanced or inherited scene: found by name.
		if (!p_parent) {
			ERR_PRINT("Node " + String(names[nd.name]) + " comes from an instanced scene but has no parent");
			return nullptr;
		}
		Node *node = p_parent->_get_child_by_name(names[nd.name]);
		if (!node) {
			ERR_PRINT("Node not found in the instanced scene: " + String(p_parent->get_path_to(p_made[0])) + "/" + String(names[nd.name]));
			return nullptr;
		}
		r_existing = true;
		return node;
	}
	const StringName &type = names[nd.type];
	// A class that is registered but disabled gets no substitute. Its slot stays null, so its
	// children find no parent and are dropped as well.
	if (ClassDB::class_exists(type) && !ClassDB::is_class_enabled(type)) {
		print_line("Class is disabled for: " + itos(nd.type));
		print_line("name: " + String(type));
		return nullptr;
	}
	Node *node = nullptr;
	if (ClassDB::can_instance(type)) {
		Object *obj = ClassDB::instance(type);
		node = Object::cast_to<Node>(obj);
		// The class name comes from the records and may name an object that is not a Node. Such an
		// object is freed here, as nothing else refers to it.
		if (!node && obj) {
			memdelete(obj);
		}
	}
	if (!node) {
		WARN_PRINT("Warning node of type " + String(type) + " does not exist.");
		// Keeps the place in the tree filled, so the children of a node whose class is missing
		// still have a parent.
		node = Object::cast_to<Node>(ClassDB::instance(substitute_class(p_parent)));
	}
	return node;
}

// The stored property values of the script instance, to put back after the
// script changes.
static std::vector<std::pair<StringName, Variant>> script_property_state(Object *p_object) {
	std::vector<std::pair<StringName, Variant>> state;
	ScriptInstance *si = p_object->get_script_instance();
	if (!si) {
		return state;
	}
	Vector<PropertyInfo> props;
	si->get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		Variant value;
		// Only stored properties the script instance can actually return are kept; one whose get()
		// fails is left out rather than restored as nil.
		if ((prop.usage & PROPERTY_USAGE_STORAGE) && si->get(prop.name, value)) {
			state.push_back({ prop.name, value });
		}
	}
	return state;
}

// Sets the recorded values in record order. r_local maps each scene-local resource to its copy and
// lives for one SceneState::instance() call, so nodes of the same instance that use the same
// resource share one copy, while each further instance gets its own.
void SceneState::_apply_properties(Node *p_node, const NodeData &p_data, GenEditState p_edit_state, std::map<Ref<Resource>, Ref<Resource>> &r_local) const {
	static const StringName script_name = SNAME("script");
	for (const PropertyData &prop : p_data.properties) {
		const StringName &name = names[prop.name];
		const Variant &value = variants[prop.value];
		if (name == script_name) {
			// The node may already hold script values, for instance when it came from another
			// scene and this record changes its script. They are read before the script is set and
			// put back after it, since a new script brings a new script instance.
			std::vector<std::pair<StringName, Variant>> saved = script_property_state(p_node);
			p_node->set(name, value);
			for (const auto &entry : saved) {
				p_node->set(entry.first, entry.second);
			}
			continue;
		}
		// Becomes null for a value that is not a resource, which then falls through to the plain
		// set() at the end of the loop.
		Ref<Resource> res = value;
		if (res.is_valid() && res->is_local_to_scene()) {
			auto found = r_local.find(res);
			if (found != r_local.end()) {
				p_node->set(name, found->second);
			} else if (p_edit_state == GEN_EDIT_STATE_MAIN) {
				// In the main edit state the resource itself is set up for this node and used
				// without a copy, so edits reach the resource the state holds.
				res->configure_for_local_scene(p_node, r_local);
				p_node->set(name, res);
			} else {
				Ref<Resource> copy = res->duplicate_for_local_scene(p_node, r_local);
				// The copy is recorded right after it is made. A second property or node that
				// refers to the same resource finds it above and receives the same copy.
				r_local[res] = copy;
				p_node->set(name, copy);
			}
			continue;
		}
		// An array or dictionary taken straight from variants could be shared with the state. The
		// deep copy keeps changes on the node from reaching the stored value in this edit state.
		p_node->set(name, p_edit_state == GEN_EDIT_STATE_INSTANCE ? value.duplicate(true) : value);
	}
}

void SceneState::_connect_all(const std::vector<Node *> &p_made, Node *p_root) const {
	for (const ConnectionData &c : connections) {
		Node *from = _resolve(c.from, p_made, p_root);
		Node *to = _resolve(c.to, p_made, p_root);
		// An end can be missing because its node was dropped or its path no longer leads anywhere.
		// That connection is skipped and the others are still made.
		if (!from || !to) {
			continue;
		}
		Vector<Variant> binds;
		for (int bind : c.binds) {
			binds.push_back(variants[bind]);
		}
		// The persist flag is added whatever was stored, because _parse_connections() ignores
		// connections without it and a later pack() would lose this one.
		from->connect(names[c.signal], to, names[c.method], binds, c.flags | Object::CONNECT_PERSIST);
	}
}

// Builds in a fixed order: the base scene, then the nodes from parent to child, then connections,
// then editable marks. Returns null if the records are invalid, the base cannot be instanced or
// the root cannot be made; any other node that fails is dropped and the rest is built without it.
Node *SceneState::instance(GenEditState p_edit_state) const {
	String error;
	if (!_validate(error)) {
		ERR_PRINT("Invalid scene state: " + error);
		return nullptr;
	}
	int nc = int(nodes.size());
	// One slot per record, null until its node is made. A slot that stays null makes _resolve()
	// fail for the node's children, so a whole branch is dropped together.
	std::vector<Node *> made(nc, nullptr);
	if (base_scene_index >= 0) {
		Ref<PackedScene> sdata = variants[base_scene_index];
		ERR_FAIL_COND_V(!sdata.is_valid(), __null);
		Node *node = sdata->instance(PackedScene::GenEditState(p_edit_state));
		ERR_FAIL_COND_V(!node, __null);
		// pack() reads this state back to find the base scene and to tell which values the base
		// already provides.
		node->set_scene_inherited_state(sdata->get_state());
		// An inheriting scene with no records of its own is just its base.
		if (nc == 0) {
			return node;
		}
		made[0] = node;
	} else {
		ERR_FAIL_COND_V(nc == 0, __null);
	}

	std::map<Ref<Resource>, Ref<Resource>> local_copies;
	for (int i = 0; i < nc; i++) {
		const NodeData &nd = nodes[i];
		Node *parent = i == 0 ? nullptr : _resolve(nd.parent, made, made[0]);
		if (i > 0 && !parent) {
			ERR_PRINT("Parent of node " + String(names[nd.name]) + " not found; the node is dropped");
			continue;
		}
		bool existing = false;
		Node *node = _make_node(i, parent, made, p_edit_state, existing);
		if (!node) {
			if (i == 0) {
				return nullptr;
			}
			continue;
		}
		made[i] = node;
		// Done before a new node is added to its parent, so the node already has its recorded
		// values when it joins the tree.
		_apply_properties(node, nd, p_edit_state, local_copies);
		for (int group : nd.groups) {
			node->add_to_group(names[group], true);
		}
		// The root has no parent here and only gets its name. This also applies to a root made by
		// the base scene, so an inheriting scene can rename it.
		if (i == 0) {
			node->set_name(names[nd.name]);
		} else if (!existing) {
			node->set_name(names[nd.name]);
			parent->add_child(node);
			// add_child() puts the node last, so it is moved only when it belongs earlier. With
			// four children after adding, the new node is at 3: a stored index of 1 moves it,
			// while 3, anything higher, or -1 leaves it at the end.
			if (nd.index >= 0 && nd.index < parent->get_child_count() - 1) {
				parent->move_child(node, nd.index);
			}
		}
		Node *owner = _resolve(nd.owner, made, made[0]);
		// The owner must be an ancestor, so this has to come after add_child(). An owner that was
		// dropped, is the node itself or is not above it is ignored, as _set_owner_nocheck() is
		// called without any further test here.
		if (owner && owner != node && owner->is_a_parent_of(node)) {
			node->_set_owner_nocheck(owner);
		}
	}
	// Runs after the whole loop because a connection may lead to a node with a higher index, or to
	// a path that exists only once the tree is complete.
	_connect_all(made, made[0]);
	for (const NodePath &editable : editable_instances) {
		Node *target = made[0]->get_node_or_null(editable);
		if (target) {
			made[0]->set_editable_instance(target, true);
		}
	}
	return made[0];
}

// --- Packing

struct SceneState::PackTables {
	std::unordered_map<StringName, int, StringNameHasher> name_map; // name to index
	std::unordered_map<Variant, int, VariantHasher, VariantComparator> variant_map; // value to index
	std::map<Node *, int> node_map; // packed node to its record
	std::map<Node *, int> nodepath_map; // unpacked node to its node_paths index
	Vector<StringName> names; // by index
	Vector<Variant> variants; // by index

	int name(const StringName &p_name) {
		auto found = name_map.find(p_name);
		if (found != name_map.end()) {
			return found->second;
		}
		int index = names.size();
		name_map[p_name] = index;
		names.push_back(p_name);
		return index;
	}
	int value(const Variant &p_value) {
		auto found = variant_map.find(p_value);
		if (found != variant_map.end()) {
			return found->second;
		}
		int index = variants.size();
		variant_map[p_value] = index;
		variants.push_back(p_value);
		return index;
	}
	// A packed node's record, or a path-flagged index for any other.
	int node_ref(Node *p_node) {
		auto found = node_map.find(p_node);
		if (found != node_map.end()) {
			return found->second;
		}
		auto path = nodepath_map.find(p_node);
		// The next free index is the map's size, so it is taken before the new entry is added. The
		// first node without a record gets 0, the next 1, and asking again for the same node
		// returns the same index.
		int index = path != nodepath_map.end() ? path->second : int(nodepath_map.size());
		nodepath_map[p_node] = index;
		return index | FLAG_ID_IS_PATH;
	}
};

// Finds the scene that p_node came from by walking up from it. The walk ends at the first scene
// instanced directly under p_owner, or at p_owner itself, where the inherited state counts. The
// result therefore holds at most one state, with the node its paths start from.
std::vector<SceneState::PackState> SceneState::_pack_states(Node *p_owner, Node *p_node) {
	std::vector<PackState> states;
	for (Node *n = p_node; n; n = n->get_parent()) {
		if (n == p_owner) {
			Ref<SceneState> inherited = n->get_scene_inherited_state();
			if (inherited.is_valid()) {
				states.push_back(PackState{ inherited, n });
			}
			break;
		}
		if (!n->get_filename().empty() && n->get_owner() == p_owner) {
			Ref<SceneState> instanced = n->get_scene_instance_state();
			if (instanced.is_valid()) {
				states.push_back(PackState{ instanced, n });
			}
			break;
		}
	}
	return states;
}

// Reals count as equal within 1e-05, so stored float noise does not make
// a value look changed.
static bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::REAL && p_b.get_type() == Variant::REAL) {
		// For example, 0.3 and 0.300001 differ by about 0.000001 and count as equal, while 1.0 and
		// 1.0001 do not.
		return Math::abs(double(p_a) - double(p_b)) < 1e-05;
	}
	bool valid = false;
	Variant result;
	// Types that cannot be compared leave valid false and count as different, so the value is not
	// mistaken for an unchanged one.
	Variant::evaluate(Variant::OP_EQUAL, p_a, p_b, result, valid);
	return valid && bool(result);
}

// Writes the record of one node, if it needs one, and then recurses into its children. Parents are
// handled before children, which gives them the lower index that _validate() demands. Any error
// ends the whole walk, and pack() then clears the state.
Error SceneState::_parse_node(Node *p_owner, Node *p_node, int p_parent_idx, PackTables &r_tables) {
	// Nodes that belong neither to the packed scene nor to an instance marked editable are left
	// out together with everything below them.
	if (p_node != p_owner && p_node->get_owner() != p_owner && !p_owner->is_editable_instance(p_node->get_owner())) {
		return OK;
	}
	NodeData nd;
	nd.name = r_tables.name(p_node->get_name());
	// The root of a scene instanced directly by p_owner. It is stored as a reference to that
	// scene, or as its path for a placeholder, instead of by class. The packed root is excluded,
	// as its own filename says where it is stored, not that it is an instance.
	if (p_node != p_owner && !p_node->get_filename().empty() && p_node->get_owner() == p_owner) {
		if (p_node->get_scene_instance_load_placeholder()) {
			nd.instance = r_tables.value(p_node->get_filename()) | FLAG_INSTANCE_IS_PLACEHOLDER;
		} else {
			Ref<PackedScene> instance = ResourceLoader::load(p_node->get_filename(), "PackedScene");
			ERR_FAIL_COND_V(instance.is_null(), ERR_CANT_OPEN);
			nd.instance = r_tables.value(instance);
		}
	}

	std::vector<PackState> states = _pack_states(p_owner, p_node);
	bool from_instanced = false;
	std::vector<int> state_nodes;
	for (const PackState &ps : states) {
		// Kept in step with states: state_nodes[s] is this node's index in states[s], or -1 when
		// that scene does not contain it. One hit is enough to know that another scene makes the
		// node.
		int idx = ps.state->find_node_by_path(ps.node->get_path_to(p_node));
		state_nodes.push_back(idx);
		from_instanced = from_instanced || idx >= 0;
	}

	Vector<PropertyInfo> props;
	p_node->get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		if (!(prop.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Variant value = p_node->get(prop.name);
		bool valid = false;
		Variant default_value = ClassDB::class_get_default_property_value(p_node->get_class_name(), prop.name, &valid);
		bool skip = valid && same_value(value, default_value) && value.get_type() == default_value.get_type();
		if (!(prop.usage & PROPERTY_USAGE_NO_INSTANCE_STATE)) {
			for (size_t s = 0; s < states.size() && !skip; s++) {
				bool found = false;
				Variant given = state_nodes[s] >= 0 ? states[s].state->get_property_value(state_nodes[s], prop.name, found) : Variant();
				skip = found && same_value(value, given);
			}
		}
		if (!skip && !(value.get_type() == Variant::NIL && !valid)) {
			nd.properties.push_back(PropertyData{ r_tables.name(prop.name), r_tables.value(value) });
		}
	}

	Vector<StringName> groups;
	p_node->get_groups(&groups);
	for (const StringName &group : groups) {
		bool given = false;
		for (size_t s = 0; s < states.size() && !given; s++) {
			given = state_nodes[s] >= 0 && states[s].state->is_node_in_group(state_nodes[s], group);
		}
		// Only persistent groups are saved, and only those the source scene does not already give
		// the node.
		if (!given && p_node->is_group_persistent(group)) {
			nd.groups.push_back(r_tables.name(group));
		}
	}

	bool inherited = p_owner->get_scene_inherited_state().is_valid();
	// The owner test comes first and fails for the packed root, whose parent may be null, so
	// get_parent() is not followed there.
	bool own_part = p_node->get_owner() == p_owner && (p_node->get_parent() == p_owner || p_node->get_parent()->get_owner() == p_owner);
	// A position is needed only where siblings can come from another scene. Among nodes made
	// purely by this scene, the order of the records already gives the order of the children.
	nd.index = p_node != p_owner && (inherited || !own_part) ? p_node->get_index() : -1;
	// A larger index would not fit beside the name in the bundle's shared word, so it is dropped
	// and the node goes last when instanced.
	if (nd.index >= NAME_INDEX_LIMIT) {
		nd.index = -1;
	}
	// TYPE_INSTANCED tells _make_node() to look the node up by name under its parent instead of
	// creating a second one.
	nd.type = from_instanced ? int(TYPE_INSTANCED) : r_tables.name(p_node->get_class_name());
	nd.owner = p_node == p_owner || !p_node->get_owner() ? -1 : r_tables.node_ref(p_node->get_owner());

	// A node made by another scene with nothing recorded about it gets no record. The packed root
	// always gets one, and so does each node this scene owns that no other scene makes.
	bool save = p_node == p_owner || !nd.properties.empty() || !nd.groups.empty() || nd.instance != -1 || (p_node->get_owner() == p_owner && !from_instanced);
	int own_idx = -1;
	if (save) {
		// When the parent got no record, p_parent_idx is -1 and node_ref() gives a path id, which
		// instance() resolves from the root.
		nd.parent = p_node == p_owner ? -1 : (p_parent_idx >= 0 ? p_parent_idx : r_tables.node_ref(p_node->get_parent()));
		own_idx = int(nodes.size());
		// Registered before the children are visited, so that their owner ids become plain indexes
		// instead of paths.
		r_tables.node_map[p_node] = own_idx;
		nodes.push_back(nd);
	}
	// The children are visited even if this node got no record, since a node deep inside an
	// editable instance may be the only one that changed.
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Error err = _parse_node(p_owner, p_node->get_child(i), own_idx, r_tables);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// A node that the packed scene saves (or that is inside it as an instance).
static bool belongs_to(Node *p_owner, Node *p_node) {
	return p_node == p_owner || p_node->get_owner() == p_owner || (p_node->get_owner() && p_owner->is_editable_instance(p_node->get_owner()));
}

// Records the saved connections that start at p_node, then recurses. It needs the node map that
// _parse_node() fills, and like that walk it skips a whole branch that does not belong to the
// scene.
Error SceneState::_parse_connections(Node *p_owner, Node *p_node, PackTables &r_tables) {
	if (!belongs_to(p_owner, p_node)) {
		return OK;
	}
	Vector<Connection> conns;
	p_node->get_all_signal_connections(&conns);
	for (const Connection &c : conns) {
		Node *target = Object::cast_to<Node>(c.target);
		// A connection is kept only if it is persistent and its target is a node of this scene;
		// one to another kind of object, or to a node outside, could not be restored.
		if (!(c.flags & Object::CONNECT_PERSIST) || !target || !belongs_to(p_owner, target)) {
			continue;
		}
		bool given = false;
		for (const PackState &ps : _pack_states(p_owner, p_node)) {
			int from = ps.state->find_node_by_path(ps.node->get_path_to(p_node));
			int to = ps.state->find_node_by_path(ps.node->get_path_to(target));
			// Both ends must exist in the source scene and be joined there by the same signal and
			// method. Flags and binds play no part in the comparison.
			given = given || (from >= 0 && to >= 0 && ps.state->is_connection(from, c.signal, to, c.method));
		}
		if (given) {
			continue;
		}
		ConnectionData cd;
		cd.from = r_tables.node_ref(p_node);
		cd.to = r_tables.node_ref(target);
		cd.signal = r_tables.name(c.signal);
		cd.method = r_tables.name(c.method);
		cd.flags = int(c.flags);
		for (const Variant &bind : c.binds) {
			cd.binds.push_back(r_tables.value(bind));
		}
		connections.push_back(cd);
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		_parse_connections(p_owner, p_node->get_child(i), r_tables);
	}
	return OK;
}

// Replaces the contents of this state with the tree under p_scene. A null p_scene is refused
// before anything is cleared; any later failure leaves the state empty.
Error SceneState::pack(Node *p_scene) {
	ERR_FAIL_NULL_V(p_scene, ERR_INVALID_PARAMETER);
	clear();
	PackTables tables;
	Ref<SceneState> inherited = p_scene->get_scene_inherited_state();
	if (inherited.is_valid()) {
		// The base is found through the path of the inherited state, which is why PackedScene
		// keeps the path of its state equal to its own.
		Ref<PackedScene> base = ResourceLoader::load(inherited->get_path(), "PackedScene");
		ERR_FAIL_COND_V(base.is_null(), ERR_CANT_OPEN);
		base_scene_index = tables.value(base);
	}
	Error err = _parse_node(p_scene, p_scene, -1, tables);
	if (err != OK) {
		clear();
		return err;
	}
	// Must follow the node pass. A node not yet in node_map would be given a path id even though
	// it has a record.
	_parse_connections(p_scene, p_scene, tables);
	names = tables.names;
	variants = tables.variants;
	node_paths.resize(int(tables.nodepath_map.size()));
	for (const auto &entry : tables.nodepath_map) {
		// The map is ordered by node address, not by index, so each path is put at the index that
		// was handed out for it. Appending would mix up the path ids in the records.
		node_paths.set(entry.second, p_scene->get_path_to(entry.first));
	}
	for (const NodePath &editable : p_scene->get_editable_instance_paths()) {
		editable_instances.push_back(editable);
	}
	return OK;
}

// --- Bundles

Dictionary SceneState::get_bundled_scene() const {
	PoolStringArray name_list;
	for (const StringName &name : names) {
		name_list.push_back(name);
	}
	Dictionary d;
	d["names"] = name_list;
	Array values;
	for (const Variant &value : variants) {
		values.push_back(value);
	}
	d["variants"] = values;

	PoolIntArray words;
	for (const NodeData &nd : nodes) {
		words.push_back(nd.parent);
		words.push_back(nd.owner);
		words.push_back(nd.type);
		bool with_index = nd.index >= 0 && nd.index < NAME_INDEX_LIMIT;
		// The position goes above the name's bits, raised by one so that zero can mean none.
		// Position 2 is stored as 3 and read back as 2; a node without a position stores the bare
		// name and reads back as -1.
		words.push_back(with_index ? nd.name | ((nd.index + 1) << NAME_INDEX_BITS) : nd.name);
		words.push_back(nd.instance);
		words.push_back(int(nd.properties.size()));
		for (const PropertyData &prop : nd.properties) {
			words.push_back(prop.name);
			words.push_back(prop.value);
		}
		words.push_back(int(nd.groups.size()));
		for (int group : nd.groups) {
			words.push_back(group);
		}
	}
	d["node_count"] = int(nodes.size());
	d["nodes"] = words;

	PoolIntArray conn_words;
	for (const ConnectionData &c : connections) {
		conn_words.push_back(c.from);
		conn_words.push_back(c.to);
		conn_words.push_back(c.signal);
		conn_words.push_back(c.method);
		conn_words.push_back(c.flags);
		conn_words.push_back(int(c.binds.size()));
		for (int bind : c.binds) {
			conn_words.push_back(bind);
		}
	}
	d["conn_count"] = int(connections.size());
	d["conns"] = conn_words;

	Array paths;
	for (const NodePath &p : node_paths) {
		paths.push_back(p);
	}
	d["node_paths"] = paths;
	Array editable;
	for (const NodePath &p : editable_instances) {
		editable.push_back(p);
	}
	d["editable_instances"] = editable;
	if (base_scene_index >= 0) {
		// Written only when there is a base; the reader takes a missing key as -1.
		d["base_scene"] = base_scene_index;
	}
	d["version"] = int(PACK_VERSION);
	return d;
}

// Reads the words of a bundle's record lists, never past the end.
struct WordReader {
	Vector<int> words; // the list
	int pos = 0; // the next word
	bool failed = false; // a read went past the end

	int next() {
		if (pos >= words.size()) {
			// Returns 0 instead of stopping, so the caller can finish its record and test failed
			// once after the loop.
			failed = true;
			return 0;
		}
		return words[pos++];
	}
	// A count of entries of p_width words each that fit in what is left.
	int count(int p_width) {
		int n = next();
		// Limits the count before it drives a loop. With five words left and a width of 2, a count
		// of 3 needs six words and fails. The product is taken in 64 bits so that a huge count
		// cannot wrap around and pass.
		if (n < 0 || int64_t(n) * p_width > words.size() - pos) {
			failed = true;
			return 0;
		}
		return n;
	}
};

// Sets r_ok when the bundle has every required key and a version this
// state reads; prints the first problem otherwise.
static void check_bundle_header(const Dictionary &p_dictionary, bool &r_ok) {
	// The result goes through a reference because the ERR_FAIL macros return from the function
	// without a value. It starts false, so each early return reports failure.
	r_ok = false;
	ERR_FAIL_COND(!p_dictionary.has("names"));
	ERR_FAIL_COND(!p_dictionary.has("variants"));
	ERR_FAIL_COND(!p_dictionary.has("node_count"));
	ERR_FAIL_COND(!p_dictionary.has("nodes"));
	ERR_FAIL_COND(!p_dictionary.has("conn_count"));
	ERR_FAIL_COND(!p_dictionary.has("conns"));
	// A bundle without a version counts as version 1; only versions newer than PACK_VERSION are
	// refused.
	int version = p_dictionary.has("version") ? int(p_dictionary["version"]) : 1;
	if (version > SceneState::PACK_VERSION) {
		ERR_FAIL();
	}
	r_ok = true;
}

// Reads the bundle into a separate state and copies it over only when everything has been read and
// validated. On any error this state keeps its old contents.
Error SceneState::set_bundled_scene(const Dictionary &p_dictionary) {
	bool header_ok = false;
	check_bundle_header(p_dictionary, header_ok);
	if (!header_ok) {
		return ERR_INVALID_DATA;
	}

	Ref<SceneState> read;
	read.instance();
	Vector<String> name_list = p_dictionary["names"];
	for (const String &name : name_list) {
		read->names.push_back(name);
	}
	Array values = p_dictionary["variants"];
	for (int i = 0; i < values.size(); i++) {
		read->variants.push_back(values[i]);
	}

	WordReader nr;
	nr.words = p_dictionary["nodes"];
	int node_count = p_dictionary["node_count"];
	// The shortest node record has seven words: five fixed ones and two zero counts. A node count
	// that could not fit even then is refused before the loop starts.
	if (node_count < 0 || int64_t(node_count) * 7 > nr.words.size()) {
		ERR_PRINT("Bundled scene: the node count does not fit the node records");
		return ERR_INVALID_DATA;
	}
	for (int i = 0; i < node_count && !nr.failed; i++) {
		NodeData nd;
		nd.parent = nr.next();
		nd.owner = nr.next();
		nd.type = nr.next();
		int name_word = nr.next();
		nd.name = name_word & ((1 << NAME_INDEX_BITS) - 1);
		// The shift is unsigned so that a set top bit is not spread into the position. Without a
		// stored position the upper bits are 0 and the result is -1.
		nd.index = int(uint32_t(name_word) >> NAME_INDEX_BITS) - 1;
		nd.instance = nr.next();
		int prop_count = nr.count(2);
		for (int p = 0; p < prop_count; p++) {
			int name = nr.next();
			nd.properties.push_back(PropertyData{ name, nr.next() });
		}
		int group_count = nr.count(1);
		for (int g = 0; g < group_count; g++) {
			nd.groups.push_back(nr.next());
		}
		read->nodes.push_back(nd);
	}

	WordReader cr;
	cr.words = p_dictionary["conns"];
	int conn_count = p_dictionary["conn_count"];
	// A connection without binds takes six words: five fixed ones and the bind count.
	if (conn_count < 0 || int64_t(conn_count) * 6 > cr.words.size()) {
		ERR_PRINT("Bundled scene: the connection count does not fit the connection records");
		return ERR_INVALID_DATA;
	}
	for (int i = 0; i < conn_count && !cr.failed; i++) {
		ConnectionData c;
		c.from = cr.next();
		c.to = cr.next();
		c.signal = cr.next();
		c.method = cr.next();
		c.flags = cr.next();
		int bind_count = cr.count(1);
		for (int b = 0; b < bind_count; b++) {
			c.binds.push_back(cr.next());
		}
		read->connections.push_back(c);
	}
	if (nr.failed || cr.failed) {
		ERR_PRINT("Bundled scene: a record runs past the end of its list");
		return ERR_INVALID_DATA;
	}

	// These keys are not required by the header check, so a bundle without them reads as having no
	// paths, no editable instances and no base scene.
	Array paths = p_dictionary.has("node_paths") ? Array(p_dictionary["node_paths"]) : Array();
	for (int i = 0; i < paths.size(); i++) {
		read->node_paths.push_back(paths[i]);
	}
	Array editable = p_dictionary.has("editable_instances") ? Array(p_dictionary["editable_instances"]) : Array();
	for (int i = 0; i < editable.size(); i++) {
		read->editable_instances.push_back(editable[i]);
	}
	read->base_scene_index = p_dictionary.has("base_scene") ? int(p_dictionary["base_scene"]) : -1;

	String error;
	// The word lists being long enough says nothing about the indexes in them; this is where those
	// are checked.
	if (!read->_validate(error)) {
		ERR_PRINT("Bundled scene: " + error);
		return ERR_INVALID_DATA;
	}
	names = read->names;
	variants = read->variants;
	node_paths = read->node_paths;
	editable_instances = read->editable_instances;
	nodes = read->nodes;
	connections = read->connections;
	base_scene_index = read->base_scene_index;
	// The lookup cache still describes the old nodes and has to be rebuilt.
	node_path_cache_valid = false;
	return OK;
}

// --- Queries

StringName SceneState::get_node_type(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), StringName());
	int type = nodes[p_idx].type;
	return type == TYPE_INSTANCED || type < 0 || type >= names.size() ? StringName() : names[type];
}

StringName SceneState::get_node_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), StringName());
	int name = nodes[p_idx].name;
	return name >= 0 && name < names.size() ? names[name] : StringName();
}

// Collects names from the node upward and reverses them at the end. With root 0, A as node 1 under
// it and B as node 2 under A, node 2 collects B, A and gives A/B, or A with p_for_parent. The root
// adds no name of its own, so its path is a single dot.
NodePath SceneState::get_node_path(int p_idx, bool p_for_parent) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), NodePath());
	Vector<StringName> parts;
	int nidx = p_idx;
	// Each step goes to a lower index, so the walk ends.
	while (nidx >= 0 && nidx < int(nodes.size())) {
		int parent = nodes[nidx].parent;
		// The parent has no record, only a path from the root, so that path supplies all the
		// remaining names and the walk ends here.
		if (parent >= 0 && (parent & FLAG_ID_IS_PATH)) {
			int path_index = parent & FLAG_MASK;
			NodePath base = path_index < node_paths.size() ? node_paths[path_index] : NodePath();
			Vector<StringName> base_names = base.get_names();
			parts.push_back(get_node_name(nidx));
			static const StringName here = SNAME(".");
			for (int i = base_names.size() - 1; i >= 0; i--) {
				if (base_names[i] != here) {
					parts.push_back(base_names[i]);
				}
			}
			break;
		}
		if (parent < 0 || parent >= nidx) {
			break;
		}
		parts.push_back(get_node_name(nidx));
		nidx = parent;
	}
	if (p_for_parent && !parts.empty()) {
		// The names still run from the node upward, so the first one is the node itself.
		parts.remove(0);
	}
	Vector<StringName> ordered;
	for (int i = parts.size() - 1; i >= 0; i--) {
		ordered.push_back(parts[i]);
	}
	if (ordered.empty()) {
		return NodePath(".");
	}
	return NodePath(ordered, false);
}

NodePath SceneState::get_node_owner_path(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), NodePath());
	int owner = nodes[p_idx].owner;
	if (owner < 0) {
		return NodePath();
	}
	if (owner & FLAG_ID_IS_PATH) {
		int index = owner & FLAG_MASK;
		return index < node_paths.size() ? node_paths[index] : NodePath();
	}
	return owner < int(nodes.size()) ? get_node_path(owner) : NodePath();
}

bool SceneState::is_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), false);
	return nodes[p_idx].instance >= 0 && (nodes[p_idx].instance & FLAG_INSTANCE_IS_PLACEHOLDER);
}

String SceneState::get_node_instance_placeholder(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), String());
	if (!is_node_instance_placeholder(p_idx)) {
		return String();
	}
	int value = nodes[p_idx].instance & FLAG_MASK;
	return value < variants.size() ? String(variants[value]) : String();
}

Ref<PackedScene> SceneState::get_node_instance(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), Ref<PackedScene>());
	int instance = nodes[p_idx].instance;
	if (instance < 0 || (instance & FLAG_INSTANCE_IS_PLACEHOLDER)) {
		return Ref<PackedScene>();
	}
	return instance < variants.size() ? Ref<PackedScene>(variants[instance]) : Ref<PackedScene>();
}

// Gives only the groups recorded in this state; those a base scene adds are found through
// is_node_in_group().
Vector<StringName> SceneState::get_node_groups(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), Vector<StringName>());
	Vector<StringName> groups;
	for (int group : nodes[p_idx].groups) {
		if (group >= 0 && group < names.size()) {
			groups.push_back(names[group]);
		}
	}
	return groups;
}

Vector<String> SceneState::_get_node_groups_bind(int p_idx) const {
	Vector<String> groups;
	for (const StringName &group : get_node_groups(p_idx)) {
		groups.push_back(group);
	}
	return groups;
}

// Gives -1 both for an invalid p_idx and for a node with no stored position.
int SceneState::get_node_index(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), -1);
	return nodes[p_idx].index;
}

int SceneState::get_node_property_count(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), -1);
	return int(nodes[p_idx].properties.size());
}

StringName SceneState::get_node_property_name(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), StringName());
	ERR_FAIL_INDEX_V(p_prop, int(nodes[p_idx].properties.size()), StringName());
	int name = nodes[p_idx].properties[p_prop].name;
	return name < names.size() ? names[name] : StringName();
}

Variant SceneState::get_node_property_value(int p_idx, int p_prop) const {
	ERR_FAIL_INDEX_V(p_idx, int(nodes.size()), Variant());
	ERR_FAIL_INDEX_V(p_prop, int(nodes[p_idx].properties.size()), Variant());
	int value = nodes[p_idx].properties[p_prop].value;
	return value < variants.size() ? variants[value] : Variant();
}

// A connection end as a path from the root.
NodePath SceneState::get_connection_source(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(connections.size()), NodePath());
	int from = connections[p_idx].from;
	if (from & FLAG_ID_IS_PATH) {
		int index = from & FLAG_MASK;
		return index < node_paths.size() ? node_paths[index] : NodePath();
	}
	return from < int(nodes.size()) ? get_node_path(from) : NodePath();
}

StringName SceneState::get_connection_signal(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(connections.size()), StringName());
	return names[connections[p_idx].signal];
}

NodePath SceneState::get_connection_target(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(connections.size()), NodePath());
	int to = connections[p_idx].to;
	if (to & FLAG_ID_IS_PATH) {
		int index = to & FLAG_MASK;
		return index < node_paths.size() ? node_paths[index] : NodePath();
	}
	return to < int(nodes.size()) ? get_node_path(to) : NodePath();
}

StringName SceneState::get_connection_method(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(connections.size()), StringName());
	return names[connections[p_idx].method];
}

int SceneState::get_connection_flags(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(connections.size()), -1);
	return connections[p_idx].flags;
}

Array SceneState::get_connection_binds(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, int(connections.size()), Array());
	Array binds;
	for (int bind : connections[p_idx].binds) {
		binds.push_back(variants[bind]);
	}
	return binds;
}

// Const because it only fills the cache. Keys are the text of get_node_path(), so the root is
// stored under a single dot. If two records give the same path, the later one is kept.
void SceneState::_rebuild_path_cache() const {
	node_path_cache.clear();
	for (int i = 0; i < int(nodes.size()); i++) {
		node_path_cache[String(get_node_path(i))] = i;
	}
	node_path_cache_valid = true;
}

Ref<SceneState> SceneState::_get_base_scene_state() const {
	if (base_scene_index < 0 || base_scene_index >= variants.size()) {
		return Ref<SceneState>();
	}
	Ref<PackedScene> base = variants[base_scene_index];
	return base.is_valid() ? base->get_state() : Ref<SceneState>();
}

// Returns a plain index for a node recorded here, an index with FLAG_ID_IS_PATH set for one found
// in the base scene's state, and -1 for neither. In this result the flag does not refer to
// node_paths. get_property_value(), is_node_in_group() and is_connection() expect ids of this
// form.
int SceneState::find_node_by_path(const NodePath &p_path) const {
	if (!node_path_cache_valid) {
		_rebuild_path_cache();
	}
	auto found = node_path_cache.find(String(p_path));
	if (found != node_path_cache.end()) {
		return found->second;
	}
	Ref<SceneState> base = _get_base_scene_state();
	if (base.is_valid()) {
		int idx = base->find_node_by_path(p_path);
		if (idx >= 0) {
			return (idx & FLAG_MASK) | FLAG_ID_IS_PATH;
		}
	}
	return -1;
}

// Looks for the value in this state's own record first, then in the scene the node instances, then
// in the base scene. r_found tells a stored nil from no value at all, so check it before using the
// result.
Variant SceneState::get_property_value(int p_node, const StringName &p_property, bool &r_found) const {
	r_found = false;
	if (p_node < 0) {
		return Variant();
	}
	if (p_node & FLAG_ID_IS_PATH) {
		Ref<SceneState> base = _get_base_scene_state();
		return base.is_valid() ? base->get_property_value(p_node & FLAG_MASK, p_property, r_found) : Variant();
	}
	ERR_FAIL_INDEX_V(p_node, int(nodes.size()), Variant());
	for (const PropertyData &prop : nodes[p_node].properties) {
		if (prop.name < names.size() && names[prop.name] == p_property && prop.value < variants.size()) {
			r_found = true;
			return variants[prop.value];
		}
	}
	Ref<PackedScene> instanced = get_node_instance(p_node);
	// Index 0 is the root of the instanced scene, which is the node asked about. The pointer test
	// keeps a state that instances itself from recursing without end.
	if (instanced.is_valid() && instanced->get_state().ptr() != this) {
		return instanced->get_state()->get_property_value(0, p_property, r_found);
	}
	Ref<SceneState> base = _get_base_scene_state();
	if (base.is_valid()) {
		// The same node can have another index in the base, so it is looked up there by path
		// rather than by p_node.
		int idx = base->find_node_by_path(get_node_path(p_node));
		return idx >= 0 ? base->get_property_value(idx, p_property, r_found) : Variant();
	}
	return Variant();
}

bool SceneState::is_node_in_group(int p_node, const StringName &p_group) const {
	if (p_node < 0) {
		return false;
	}
	if (p_node & FLAG_ID_IS_PATH) {
		Ref<SceneState> base = _get_base_scene_state();
		return base.is_valid() && base->is_node_in_group(p_node & FLAG_MASK, p_group);
	}
	ERR_FAIL_INDEX_V(p_node, int(nodes.size()), false);
	for (int group : nodes[p_node].groups) {
		if (group < names.size() && names[group] == p_group) {
			return true;
		}
	}
	Ref<SceneState> base = _get_base_scene_state();
	if (base.is_valid()) {
		// When the base does not have the node, the lookup gives -1, which the call answers with
		// false.
		return base->is_node_in_group(base->find_node_by_path(get_node_path(p_node)), p_group);
	}
	return false;
}

bool SceneState::is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const {
	NodePath from = p_node >= 0 && !(p_node & FLAG_ID_IS_PATH) && p_node < int(nodes.size()) ? get_node_path(p_node) : NodePath();
	NodePath to = p_to_node >= 0 && !(p_to_node & FLAG_ID_IS_PATH) && p_to_node < int(nodes.size()) ? get_node_path(p_to_node) : NodePath();
	if ((p_node & FLAG_ID_IS_PATH) || (p_to_node & FLAG_ID_IS_PATH)) {
		Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid() && (p_node & FLAG_ID_IS_PATH) && (p_to_node & FLAG_ID_IS_PATH)) {
			// Both ends lie in the base scene, so it is asked with the flag removed from each id.
			return base->is_connection(p_node & FLAG_MASK, p_signal, p_to_node & FLAG_MASK, p_to_method);
		}
	}
	return has_connection(from, p_signal, to, p_to_method);
}

bool SceneState::has_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to, const StringName &p_method) const {
	for (int i = 0; i < int(connections.size()); i++) {
		// The ends are compared as paths, so the same question can be passed on to the base scene,
		// whose indexes differ.
		if (get_connection_signal(i) == p_signal && get_connection_method(i) == p_method && get_connection_source(i) == p_node_from && get_connection_target(i) == p_node_to) {
			return true;
		}
	}
	Ref<SceneState> base = _get_base_scene_state();
	return base.is_valid() && base->has_connection(p_node_from, p_signal, p_node_to, p_method);
}

void SceneState::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_node_count"), &SceneState::get_node_count);
	ClassDB::bind_method(D_METHOD("get_node_type", "idx"), &SceneState::get_node_type);
	ClassDB::bind_method(D_METHOD("get_node_name", "idx"), &SceneState::get_node_name);
	ClassDB::bind_method(D_METHOD("get_node_path", "idx", "for_parent"), &SceneState::get_node_path, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_node_owner_path", "idx"), &SceneState::get_node_owner_path);
	ClassDB::bind_method(D_METHOD("is_node_instance_placeholder", "idx"), &SceneState::is_node_instance_placeholder);
	ClassDB::bind_method(D_METHOD("get_node_instance_placeholder", "idx"), &SceneState::get_node_instance_placeholder);
	ClassDB::bind_method(D_METHOD("get_node_instance", "idx"), &SceneState::get_node_instance);
	ClassDB::bind_method(D_METHOD("get_node_groups", "idx"), &SceneState::_get_node_groups_bind);
	ClassDB::bind_method(D_METHOD("get_node_index", "idx"), &SceneState::get_node_index);
	ClassDB::bind_method(D_METHOD("get_node_property_count", "idx"), &SceneState::get_node_property_count);
	ClassDB::bind_method(D_METHOD("get_node_property_name", "idx", "prop_idx"), &SceneState::get_node_property_name);
	ClassDB::bind_method(D_METHOD("get_node_property_value", "idx", "prop_idx"), &SceneState::get_node_property_value);
	ClassDB::bind_method(D_METHOD("get_connection_count"), &SceneState::get_connection_count);
	ClassDB::bind_method(D_METHOD("get_connection_source", "idx"), &SceneState::get_connection_source);
	ClassDB::bind_method(D_METHOD("get_connection_signal", "idx"), &SceneState::get_connection_signal);
	ClassDB::bind_method(D_METHOD("get_connection_target", "idx"), &SceneState::get_connection_target);
	ClassDB::bind_method(D_METHOD("get_connection_method", "idx"), &SceneState::get_connection_method);
	ClassDB::bind_method(D_METHOD("get_connection_flags", "idx"), &SceneState::get_connection_flags);
	ClassDB::bind_method(D_METHOD("get_connection_binds", "idx"), &SceneState::get_connection_binds);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_DISABLED);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_INSTANCE);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_MAIN);
}

// --- PackedScene

PackedScene::PackedScene() {
	state.instance();
}

void PackedScene::_set_bundled_scene(const Dictionary &p_dictionary) {
	// The error code is not passed on: a refused bundle shows up only in the printed message, and
	// the state stays as it was.
	state->set_bundled_scene(p_dictionary);
}

Error PackedScene::pack(Node *p_scene) {
	return state->pack(p_scene);
}

Node *PackedScene::instance(GenEditState p_edit_state) const {
	ERR_FAIL_COND_V(p_edit_state != GEN_EDIT_STATE_DISABLED, __null);
	Node *root = state->instance(SceneState::GenEditState(p_edit_state));
	if (!root) {
		return nullptr;
	}
	// A path containing :: names a resource stored inside another file, which cannot be loaded as
	// a scene file of its own. A filename set here makes _parse_node() store the node as an
	// instance of that file when a scene containing it is packed.
	if (!get_path().empty() && get_path().find("::") == -1) {
		root->set_filename(get_path());
	}
	// Lets a later pack() compare the nodes with what this scene gives them.
	root->set_scene_instance_state(state);
	root->notification(Node::NOTIFICATION_INSTANCED);
	return root;
}

void PackedScene::replace_state(const Ref<SceneState> &p_state) {
	ERR_FAIL_COND(p_state.is_null());
	state = p_state;
	// The state needs the same path as the scene, since pack() reloads a base scene through the
	// path of its state.
	state->set_path(get_path());
}

void PackedScene::recreate_state() {
	// Makes a new, empty state instead of clearing the old one, so whoever still holds a reference
	// to the old state keeps its contents.
	state.instance();
	state->set_path(get_path());
}

void PackedScene::set_path(const String &p_path, bool p_take_over) {
	state->set_path(p_path);
	Resource::set_path(p_path, p_take_over);
}

void PackedScene::_bind_methods() {
	ClassDB::bind_method(D_METHOD("pack", "node"), &PackedScene::pack);
	ClassDB::bind_method(D_METHOD("instance", "edit_state"), &PackedScene::instance, DEFVAL(GEN_EDIT_STATE_DISABLED));
	ClassDB::bind_method(D_METHOD("can_instance"), &PackedScene::can_instance);
	ClassDB::bind_method(D_METHOD("_set_bundled_scene", "scene"), &PackedScene::_set_bundled_scene);
	ClassDB::bind_method(D_METHOD("_get_bundled_scene"), &PackedScene::_get_bundled_scene);
	ClassDB::bind_method(D_METHOD("get_state"), &PackedScene::get_state);
	// Exposes the whole scene as one Dictionary property, so it can be saved and loaded like any
	// other resource property.
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "_bundled"), "_set_bundled_scene", "_get_bundled_scene");
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_DISABLED);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_INSTANCE);
	BIND_ENUM_CONSTANT(GenEditState, GEN_EDIT_STATE_MAIN);
}

// --- InstancePlaceholder

Node *InstancePlaceholder::replace_by_instance(const Ref<PackedScene> &p_custom) {
	ERR_FAIL_COND_V(!is_inside_tree(), __null);
	Node *base = get_parent();
	ERR_FAIL_NULL_V(base, nullptr);
	Ref<PackedScene> scene = p_custom.is_valid() ? p_custom : Ref<PackedScene>(ResourceLoader::load(instance_path, "PackedScene"));
	ERR_FAIL_COND_V(scene.is_null(), __null);
	Node *instanced = scene->instance();
	ERR_FAIL_COND_V(!instanced, __null);
	// Position and name are read while the placeholder is still a child. It is removed before the
	// instance is added, so the instance can take the name without clashing with a sibling.
	int position = get_index();
	String name = get_name();
	base->remove_child(this);
	instanced->set_name(name);
	base->add_child(instanced);
	base->move_child(instanced, position);
	// Deletion is queued rather than immediate, because this method is still running on the
	// placeholder.
	queue_delete();
	return instanced;
}

void InstancePlaceholder::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_instance_path"), &InstancePlaceholder::get_instance_path);
	ClassDB::bind_method(D_METHOD("replace_by_instance", "custom_scene"), &InstancePlaceholder::replace_by_instance, DEFVAL(Ref<PackedScene>()));
}

Ref<PackedScene> load_packed_scene(const String &p_path) {
	return ResourceLoader::load(p_path, "PackedScene");
}
