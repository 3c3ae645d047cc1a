/*
 * Keeps two maps in step under one reader-writer lock, id to object and object to id, so both
 * directions are hash lookups. Adding and removing take the lock exclusively; lookups and counting
 * share it. Walks over the objects copy the ids first, release the lock, and look each id up
 * again, so an object freed in the meantime is skipped.
 */
#include "core/object_db.h"

#include "core/error_macros.h"
#include "core/object.h"
#include "core/os/os.h"
#include "core/print_string.h"

#include <algorithm>
#include <mutex>
#include <vector>

std::unordered_map<ObjectID, Object *> ObjectDB::instances;
std::unordered_map<Object *, ObjectID> ObjectDB::instance_checks;
ObjectID ObjectDB::instance_counter = 0;
std::shared_mutex ObjectDB::lock;

ObjectID ObjectDB::add_instance(Object *p_object) {
	// Refusing an object that has an id keeps it from being entered twice. 0 can mean failure
	// because the counter is raised before use.
	ERR_FAIL_COND_V(p_object->get_instance_id() != 0, 0);
	std::unique_lock<std::shared_mutex> write(lock);
	ObjectID id = ++instance_counter;
	instances[id] = p_object;
	instance_checks[p_object] = id;
	return id;
}

void ObjectDB::remove_instance(Object *p_object) {
	std::unique_lock<std::shared_mutex> write(lock);
	auto found = instance_checks.find(p_object);
	if (found == instance_checks.end()) {
		return;
	}
	// The id is read through found, so this erase must come before the one that invalidates the
	// iterator.
	instances.erase(found->second);
	instance_checks.erase(found);
}

Object *ObjectDB::get_instance(ObjectID p_instance_id) {
	std::shared_lock<std::shared_mutex> read(lock);
	auto found = instances.find(p_instance_id);
	return found == instances.end() ? nullptr : found->second;
}

bool ObjectDB::instance_validate(Object *p_ptr) {
	std::shared_lock<std::shared_mutex> read(lock);
	return instance_checks.count(p_ptr) != 0;
}

int ObjectDB::get_object_count() {
	std::shared_lock<std::shared_mutex> read(lock);
	return int(instances.size());
}

// The ids alive now, in the order they were handed out.
static std::vector<ObjectID> live_ids(const std::unordered_map<ObjectID, Object *> &p_instances) {
	std::vector<ObjectID> ids;
	ids.reserve(p_instances.size());
	for (const auto &entry : p_instances) {
		ids.push_back(entry.first);
	}
	// A hash map has no useful order, but ids only grow, so ascending ids give the order of
	// creation.
	std::sort(ids.begin(), ids.end());
	return ids;
}

void ObjectDB::debug_objects(DebugFunc p_func) {
	std::vector<ObjectID> ids;
	{
		// The inner scope ends this lock early: get_instance locks again, and one thread must not
		// lock a std::shared_mutex twice.
		std::shared_lock<std::shared_mutex> read(lock);
		ids = live_ids(instances);
	}
	// The callback runs without the lock, so it may make or free objects.
	for (ObjectID id : ids) {
		if (Object *obj = get_instance(id)) {
			p_func(obj);
		}
	}
}

// The verbose line naming one leaked object.
static String leak_line(Object *p_obj) {
	String line = "Leaked instance: " + p_obj->get_class() + ":" + itos(int64_t(p_obj->get_instance_id()));
	if (p_obj->is_class("Node")) {
		// Calling by method name spares this file the Node and Resource headers.
		line += " - Node name: " + String(p_obj->call("get_name"));
	}
	if (p_obj->is_class("Resource")) {
		line += " - Resource name: " + String(p_obj->call("get_name")) + " Path: " + String(p_obj->call("get_path"));
	}
	return line;
}

void ObjectDB::cleanup() {
	std::vector<ObjectID> ids;
	{
		std::shared_lock<std::shared_mutex> read(lock);
		ids = live_ids(instances);
	}
	if (!ids.empty()) {
		WARN_PRINT("ObjectDB Instances still exist!");
		const bool verbose = OS::get_singleton() && OS::get_singleton()->is_stdout_verbose();
		for (size_t i = 0; verbose && i < ids.size(); i++) {
			if (Object *obj = get_instance(ids[i])) {
				print_line(leak_line(obj));
			}
		}
	}
	// Taken only now, since the report above locks through get_instance. A leaked object deleted
	// later is no longer found by remove_instance, which then does nothing.
	std::unique_lock<std::shared_mutex> write(lock);
	instances.clear();
	instance_checks.clear();
}
