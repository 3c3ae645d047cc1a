#include "core/object_db.h"

#include "core/object.h"

#include <mutex>
#include <unordered_map>

// The table and its lock, made on first use.
static std::unordered_map<ObjectID, Object *> &instances() {
	static std::unordered_map<ObjectID, Object *> table;
	return table;
}
static std::mutex instances_lock;

void ObjectDB::add_instance(Object *p_object) {
	std::lock_guard<std::mutex> lock(instances_lock);
	instances()[p_object->get_instance_id()] = p_object;
}

void ObjectDB::remove_instance(Object *p_object) {
	std::lock_guard<std::mutex> lock(instances_lock);
	instances().erase(p_object->get_instance_id());
}

Object *ObjectDB::get_instance(ObjectID p_instance_id) {
	std::lock_guard<std::mutex> lock(instances_lock);
	auto found = instances().find(p_instance_id);
	return found == instances().end() ? nullptr : found->second;
}
