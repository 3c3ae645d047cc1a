#pragma once

// Resources: counted objects that may carry the path they were loaded from,
// and the process-wide cache that finds a live resource by that path.
//
// The cache holds plain pointers and never keeps a resource alive: a
// resource is in it exactly while its path is not empty, and its destructor
// takes it out. A lookup takes a counted reference under the cache's read
// lock, and that fails for a resource whose last reference is already gone
// (its destructor then waits for the write lock to remove the entry), so a
// lookup never hands out a dying resource.

#include "core/object.h"
#include "core/rid.h"

#include <map>
#include <set>
#include <unordered_map>

class RWLock;

class Resource : public Reference {
	OXCLASS(Resource, Reference);

	friend class ResourceCache;

	String name; // free text, "resource_name"
	String path_cache; // the path this resource is cached under; empty when none
	int subindex = 0; // index inside its file, kept by the file formats
	bool local_to_scene = false; // each scene instance gets its own copy
	Object *local_scene = nullptr; // the scene root (a Node) a local copy belongs to
	std::set<ObjectID> owners; // objects told of changes (notify_change_to_owners)
	bool translation_remapped = false; // member of the loader's list of translation-remapped resources

	void _take_over_path(const String &p_path);
	// Registers under p_path, or reports the clash and stays without a path.
	void _register_path(const String &p_path, bool p_take_over);
	// The copy of a local-to-scene p_value for p_scene, made once per original.
	static Variant _local_copy(const Variant &p_value, Object *p_scene, std::map<Ref<Resource>, Ref<Resource>> &r_remap_cache);

protected:
	static void _bind_methods();
	// Told after the path changed.
	virtual void _resource_path_changed() {}
	// Bound form of duplicate.
	Ref<Resource> _duplicate_bind(bool p_subresources) const { return duplicate(p_subresources); }
	void _set_path_bind(const String &p_path) { set_path(p_path); }

public:
	// Usage bit: an object property is saved even when null.
	static constexpr uint32_t USAGE_STORE_IF_NULL = 16384;
	// Usage bit: duplicate copies the held resource instead of sharing it.
	static constexpr uint32_t USAGE_DO_NOT_SHARE_ON_DUPLICATE = 2097152;

	virtual String get_base_extension() const { return "res"; }
	virtual bool _use_builtin_script() const { return true; }
	virtual bool editor_can_reload_from_file() { return true; }
	// Loads the file again, bypassing the cache, and takes over its stored values.
	virtual void reload_from_file();
	virtual void set_path(const String &p_path, bool p_take_over = false);
	// A copy of the same class with the stored properties; sub-resources are
	// shared unless p_subresources (or the property says otherwise).
	virtual Ref<Resource> duplicate(bool p_subresources = false) const;
	// Calls the script's "_setup_local_to_scene" when there is one.
	virtual void setup_local_to_scene();
	virtual RID get_rid() const { return RID(); }

	String get_path() const { return path_cache; }
	void take_over_path(const String &p_path) { set_path(p_path, true); }
	void set_name(const String &p_name) { name = p_name; }
	String get_name() const { return name; }
	void set_subindex(int p_index) { subindex = p_index; }
	int get_subindex() const { return subindex; }
	void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }
	bool is_local_to_scene() const { return local_to_scene; }
	Object *get_local_scene() const;

	// The per-instance copy made when a scene is instanced.
	Ref<Resource> duplicate_for_local_scene(Object *p_scene, std::map<Ref<Resource>, Ref<Resource>> &r_remap_cache);
	// Binds this resource (and the local ones it holds) to p_scene in place.
	void configure_for_local_scene(Object *p_scene, std::map<Ref<Resource>, Ref<Resource>> &r_remap_cache);

	void emit_changed() { emit_signal("changed"); }
	void register_owner(Object *p_owner);
	void unregister_owner(Object *p_owner);
	// Calls "resource_changed" on every owner that is still alive.
	void notify_change_to_owners();

	void set_as_translation_remapped(bool p_remapped);
	bool is_translation_remapped() const { return translation_remapped; }

	Resource() {}
	~Resource() override;
};

typedef Ref<Resource> RES;

class ResourceCache {
	friend class Resource;
	friend class ResourceLoader;

	static std::unordered_map<String, Resource *, StringHasher> resources; // path to its resource; plain pointers
	static std::set<Resource *> remapped; // resources loaded through a translation remap
	static RWLock *lock; // guards both; made by setup

public:
	static void setup();
	// Reports what is still cached, then empties the cache and frees the lock.
	static void clear();
	static bool has(const String &p_path);
	// The live resource cached under p_path, or null (also while it is dying).
	static Ref<Resource> get(const String &p_path);
	static void get_cached_resources(Vector<Ref<Resource>> *p_resources);
	static int get_cached_resource_count();
	// The live translation-remapped resources, taken under the lock.
	static Vector<Ref<Resource>> get_remapped_resources();
};
