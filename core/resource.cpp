/*
 * Implements resources, the counted objects identified by a path, and the process-wide cache that
 * finds a live resource by that path. The cache stores plain pointers, so it keeps nothing alive:
 * a resource adds its entry when its path is set and removes it in its destructor. Lookups turn
 * the pointer back into a counted Ref under the read lock, while changes to the map take the write
 * lock. Copying and reloading work through the property list and handle properties flagged for
 * storage. Owners are remembered by object id and told of changes through a call by name.
 */
#include "core/resource.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/object_db.h"
#include "core/os/rw_lock.h"
#include "core/script_instance.h"

// Non-owning. An entry's key matches the path_cache of the resource it points to, which is why
// both are changed together.
std::unordered_map<String, Resource *, StringHasher> ResourceCache::resources;
std::set<Resource *> ResourceCache::remapped;
// Guards both containers above, and also path_cache when a takeover clears it on another resource.
RWLock *ResourceCache::lock = nullptr;

// A new object of p_class when it is a Resource; other objects are freed.
static Ref<Resource> instance_same_class(const StringName &p_class) {
	Object *obj = ClassDB::instance(p_class);
	Resource *r = Object::cast_to<Resource>(obj);
	if (!r && obj && !obj->is_reference()) {
		memdelete(obj);
	} else if (!r && obj) {
		// A fresh Reference has a count of 1 that nobody has claimed. The Ref claims it, leaving
		// the count at 1, and drops it to 0 at the end of the block, which deletes the object.
		Ref<Reference> drop(static_cast<Reference *>(obj));
	}
	return Ref<Resource>(r);
}

// --- Path

void Resource::set_path(const String &p_path, bool p_take_over) {
	if (path_cache == p_path) {
		return;
	}
	if (!path_cache.empty()) {
		RWLockWrite write(ResourceCache::lock);
		ResourceCache::resources.erase(path_cache);
	}
	path_cache = String();
	if (!p_path.empty()) {
		_register_path(p_path, p_take_over);
	}
	_resource_path_changed();
}

void Resource::_register_path(const String &p_path, bool p_take_over) {
	bool exists = false;
	{
		RWLockRead read(ResourceCache::lock);
		exists = ResourceCache::resources.count(p_path) > 0;
	}
	// The read lock ended with the block above, because the takeover needs the write lock on the
	// same object.
	if (exists && p_take_over) {
		_take_over_path(p_path);
		return;
	}
	ERR_FAIL_COND(exists);
	RWLockWrite write(ResourceCache::lock);
	// Another thread may have registered the path since the check.
	if (ResourceCache::resources.emplace(p_path, this).second) {
		// Set only when the insertion succeeded, so a resource that loses the race stays without a
		// path and does not claim another's entry.
		path_cache = p_path;
	}
}

// The earlier holder loses its path as well as its entry, so that its
// destruction cannot remove the entry that now names this resource.
void Resource::_take_over_path(const String &p_path) {
	RWLockWrite write(ResourceCache::lock);
	// Indexing creates a null slot if the earlier holder vanished after the check, hence the null
	// test that follows.
	Resource *&slot = ResourceCache::resources[p_path];
	if (slot && slot != this) {
		slot->path_cache = String();
	}
	slot = this;
	path_cache = p_path;
}

Resource::~Resource() {
	// A resource that has no path and is not remapped appears in neither container, so it is
	// destroyed without touching the lock.
	if (!path_cache.empty() || translation_remapped) {
		RWLockWrite write(ResourceCache::lock);
		if (!path_cache.empty()) {
			auto it = ResourceCache::resources.find(path_cache);
			// The pointer is compared as well as the path, so only an entry that names this very
			// object is removed.
			if (it != ResourceCache::resources.end() && it->second == this) {
				ResourceCache::resources.erase(it);
			}
		}
		ResourceCache::remapped.erase(this);
	}
	if (!owners.empty()) {
		WARN_PRINT("Resource is still owned");
	}
}

// The flag mirrors membership in the remapped set. The destructor relies on it to know that a
// resource without a path must still be removed there.
void Resource::set_as_translation_remapped(bool p_remapped) {
	if (translation_remapped == p_remapped) {
		return;
	}
	RWLockWrite write(ResourceCache::lock);
	if (p_remapped) {
		ResourceCache::remapped.insert(this);
	} else {
		ResourceCache::remapped.erase(this);
	}
	translation_remapped = p_remapped;
}

// Loads a second object from the same path and copies its stored values into this one, so existing
// holders see the new data without changing their references. A failed load leaves this resource
// as it was.
void Resource::reload_from_file() {
	if (!path_cache.is_resource_file()) {
		return;
	}
	Ref<Resource> fresh = ResourceLoader::load(path_cache, get_class(), true);
	if (fresh.is_null()) {
		return;
	}
	Vector<PropertyInfo> props;
	fresh->get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		// The path is left out so that this resource keeps its own path and cache entry.
		if ((prop.usage & PROPERTY_USAGE_STORAGE) && prop.name != "resource_path") {
			set(prop.name, fresh->get(prop.name));
		}
	}
}

// --- Copies

Ref<Resource> Resource::duplicate(bool p_subresources) const {
	Ref<Resource> r = instance_same_class(get_class_name());
	ERR_FAIL_COND_V(!r.is_valid(), Ref<Resource>());
	Vector<PropertyInfo> props;
	get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		if (!(prop.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Variant value = get(prop.name);
		Variant::Type type = value.get_type();
		if (type == Variant::DICTIONARY || type == Variant::ARRAY) {
			// The flag decides how deep the container copy goes, just as it decides whether
			// sub-resources are copied.
			r->set(prop.name, value.duplicate(p_subresources));
		} else if (type == Variant::OBJECT && (p_subresources || (prop.usage & USAGE_DO_NOT_SHARE_ON_DUPLICATE))) {
			// Null, or an object that is not a Resource, gives a null Ref, and the copy then keeps
			// its initial value for this property.
			Ref<Resource> sub = value;
			if (sub.is_valid()) {
				// No record of earlier copies is kept here: two properties sharing one
				// sub-resource end up with two separate copies.
				r->set(prop.name, sub->duplicate(p_subresources));
			}
		} else {
			// Objects that reach this branch are shared between the original and the copy.
			r->set(prop.name, value);
		}
	}
	return r;
}

// Returns the value to store in a scene's copy. Anything but a resource marked local to scene
// passes through unchanged, including arrays and dictionaries, whose contents are not searched.
Variant Resource::_local_copy(const Variant &p_value, Object *p_scene, std::map<Ref<Resource>, Ref<Resource>> &r_remap_cache) {
	Ref<Resource> sub = p_value;
	if (sub.is_null() || !sub->is_local_to_scene()) {
		return p_value;
	}
	// The map is shared across the whole recursion, so a sub-resource reached by two properties is
	// copied once and both get the same copy.
	auto found = r_remap_cache.find(sub);
	if (found != r_remap_cache.end()) {
		return found->second;
	}
	Ref<Resource> copy = sub->duplicate_for_local_scene(p_scene, r_remap_cache);
	r_remap_cache[sub] = copy;
	return copy;
}

// Recurses through _local_copy, so nested local resources are copied too and get the same scene.
// The caller supplies the map and can pass it on to further calls to keep the sharing.
Ref<Resource> Resource::duplicate_for_local_scene(Object *p_scene, std::map<Ref<Resource>, Ref<Resource>> &r_remap_cache) {
	Ref<Resource> r = instance_same_class(get_class_name());
	ERR_FAIL_COND_V(!r.is_valid(), Ref<Resource>());
	Vector<PropertyInfo> props;
	get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		if (prop.usage & PROPERTY_USAGE_STORAGE) {
			r->set(prop.name, _local_copy(get(prop.name), p_scene, r_remap_cache));
		}
	}
	r->local_scene = p_scene;
	return r;
}

// Unlike duplicate_for_local_scene, this adapts the resource in place. It reads the map but never
// adds to it: a sub-resource with a known copy is replaced by it, and other local ones are
// configured where they are.
void Resource::configure_for_local_scene(Object *p_scene, std::map<Ref<Resource>, Ref<Resource>> &r_remap_cache) {
	local_scene = p_scene;
	Vector<PropertyInfo> props;
	get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		if (!(prop.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		Ref<Resource> sub = get(prop.name);
		if (sub.is_null() || !sub->is_local_to_scene()) {
			continue;
		}
		auto found = r_remap_cache.find(sub);
		if (found != r_remap_cache.end()) {
			set(prop.name, found->second);
		} else {
			sub->configure_for_local_scene(p_scene, r_remap_cache);
		}
	}
}

void Resource::setup_local_to_scene() {
	if (get_script_instance()) {
		Variant::CallError err;
		get_script_instance()->call("_setup_local_to_scene", nullptr, 0, err);
	}
}

// No process-wide fallback is installed in this runtime.
Object *Resource::get_local_scene() const {
	return local_scene;
}

// --- Owners

void Resource::register_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	// Ids are stored instead of pointers so that an owner freed without unregistering can be
	// detected later.
	owners.insert(p_owner->get_instance_id());
}

void Resource::unregister_owner(Object *p_owner) {
	ERR_FAIL_NULL(p_owner);
	owners.erase(p_owner->get_instance_id());
}

void Resource::notify_change_to_owners() {
	// Iterates over a copy because a called owner may register or unregister itself, which would
	// disturb a loop over the live set.
	for (ObjectID id : std::set<ObjectID>(owners)) {
		Object *obj = ObjectDB::get_instance(id);
		// An owner that no longer exists is reported and skipped, and the rest are still notified.
		ERR_CONTINUE(!obj);
		obj->call("resource_changed", Ref<Resource>(this));
	}
}

void Resource::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_path", "path"), &Resource::_set_path_bind);
	ClassDB::bind_method(D_METHOD("take_over_path", "path"), &Resource::take_over_path);
	ClassDB::bind_method(D_METHOD("get_path"), &Resource::get_path);
	ClassDB::bind_method(D_METHOD("set_name", "name"), &Resource::set_name);
	ClassDB::bind_method(D_METHOD("get_name"), &Resource::get_name);
	ClassDB::bind_method(D_METHOD("get_rid"), &Resource::get_rid);
	ClassDB::bind_method(D_METHOD("set_local_to_scene", "enable"), &Resource::set_local_to_scene);
	ClassDB::bind_method(D_METHOD("is_local_to_scene"), &Resource::is_local_to_scene);
	ClassDB::bind_method(D_METHOD("get_local_scene"), &Resource::get_local_scene);
	ClassDB::bind_method(D_METHOD("setup_local_to_scene"), &Resource::setup_local_to_scene);
	ClassDB::bind_method(D_METHOD("duplicate", "subresources"), &Resource::_duplicate_bind, DEFVAL(false));
	ADD_SIGNAL(MethodInfo("changed"));
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "resource_local_to_scene"), "set_local_to_scene", "is_local_to_scene");
	// Lacks the storage usage flag, so the duplicate functions do not carry the path over to a
	// copy.
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "resource_path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");
	// Declares the script method that setup_local_to_scene calls.
	BIND_VMETHOD(MethodInfo("_setup_local_to_scene"));
}

// --- Cache

void ResourceCache::setup() {
	if (!lock) {
		lock = RWLock::create();
	}
}

// Clearing drops the entries but frees no resources, since the containers do not own them.
void ResourceCache::clear() {
	if (!resources.empty()) {
		ERR_PRINT("Resources Still in use at Exit!");
	}
	resources.clear();
	remapped.clear();
	delete lock;
	lock = nullptr;
}

// A resource whose count has reached zero still counts until its destructor removes the entry, so
// a true result does not promise that get returns a valid Ref.
bool ResourceCache::has(const String &p_path) {
	RWLockRead read(lock);
	return resources.count(p_path) > 0;
}

Ref<Resource> ResourceCache::get(const String &p_path) {
	// The destructor needs the write lock to remove its entry, so while this lock is held the
	// object behind a found pointer cannot finish being destroyed.
	RWLockRead read(lock);
	auto it = resources.find(p_path);
	// Taking the reference fails once the count reached zero.
	return it == resources.end() ? Ref<Resource>() : Ref<Resource>(it->second);
}

void ResourceCache::get_cached_resources(Vector<Ref<Resource>> *p_resources) {
	RWLockRead read(lock);
	for (const auto &entry : resources) {
		Ref<Resource> r(entry.second);
		// Resources already dying give a null Ref and are skipped. The results are appended to
		// whatever the caller's list holds.
		if (r.is_valid()) {
			p_resources->push_back(r);
		}
	}
}

int ResourceCache::get_cached_resource_count() {
	RWLockRead read(lock);
	return int(resources.size());
}

Vector<Ref<Resource>> ResourceCache::get_remapped_resources() {
	Vector<Ref<Resource>> list;
	// Protects the pointers in the remapped set as in get, because the destructor erases from that
	// set under the same write lock.
	RWLockRead read(lock);
	for (Resource *r : remapped) {
		Ref<Resource> ref(r);
		if (ref.is_valid()) {
			list.push_back(ref);
		}
	}
	return list;
}
