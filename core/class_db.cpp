/*
 * Keeps the registry of engine classes: for each name, a record of its methods, properties,
 * signals, constants and factory function. Registration changes it under an exclusive lock;
 * queries take a shared lock and climb from a class towards the root, so the nearest definition
 * wins. Accessors, factories and property validators run after the lock is released, because they
 * may come back into the registry and the lock is not recursive. A class's chain of methods can
 * also be flattened into one hash table, stamped with a generation number that later binds make
 * stale. A parent must be registered before its children.
 */
#include "core/class_db.h"

#include "core/error_macros.h"

#include <algorithm>
#include <mutex>

NameMap<ClassDB::ClassInfo> ClassDB::classes;
NameMap<StringName> ClassDB::compat_classes;
NameMap<StringName> ClassDB::resource_base_extensions;
NameMap<NameMap<Variant>> ClassDB::default_values;
ClassDB::APIType ClassDB::current_api = ClassDB::API_CORE;
// Guards the static data above and below. Functions that take it must not call each other while
// holding it; they share the unlocked helpers instead.
std::shared_mutex ClassDB::lock;
// Owns the tables that were built, stale ones included; a ClassInfo only points to its latest.
std::vector<std::unique_ptr<MethodTable>> ClassDB::method_tables;
// The stamp of the tables that are valid now. A table with another stamp is stale.
std::atomic<uint64_t> ClassDB::method_generation{ 1 };
// Set when a table is given to a caller and cleared when the generation moves on.
bool ClassDB::method_tables_handed_out = false;

typedef std::shared_lock<std::shared_mutex> ReadLock;
typedef std::unique_lock<std::shared_mutex> WriteLock;

// --- Flattened method tables ---

MethodTable::MethodTable(const std::vector<const NameMap<MethodBind *> *> &p_levels, uint64_t p_generation) : generation(p_generation) {
	// A name bound at several levels is counted once for each, so this is an upper bound on the
	// entries needed.
	size_t count = 0;
	for (const NameMap<MethodBind *> *level : p_levels) {
		count += size_t(level->size());
	}
	// A power of two lets a mask replace the modulo, and twice the count leaves at least half the
	// slots empty, so a probe always ends. With 5 methods, 8 is less than 10 and the capacity
	// becomes 16; with 4 it stays 8.
	size_t capacity = 8;
	while (capacity < count * 2) {
		capacity *= 2;
	}
	entries.resize(capacity);
	// The levels run from the class itself up to the root. _put keeps the first binder for a name,
	// so this order is what makes overrides win.
	for (const NameMap<MethodBind *> *level : p_levels) {
		for (auto E = level->front(); E; E = E.next()) {
			_put(E.key(), E.value());
		}
	}
}

// Adds p_name unless a nearer class already gave it a binder.
void MethodTable::_put(const StringName &p_name, MethodBind *p_method) {
	// The name's unique pointer serves as the key, so probing compares addresses and not text.
	const void *key = p_name.data_unique_pointer();
	// A null key marks a free slot, so a method whose name has no pointer is kept outside the
	// array.
	if (!key) {
		if (!unnamed) {
			unnamed = p_method;
		}
		return;
	}
	const size_t mask = entries.size() - 1;
	size_t i = _slot_of(key, mask);
	// Linear probing that wraps at the end: with 16 slots, slot 15 is followed by (15 + 1) & 15 =
	// 0.
	while (entries[i].name && entries[i].name != key) {
		i = (i + 1) & mask;
	}
	if (!entries[i].name) {
		entries[i] = { key, p_method };
	}
}

// --- Helpers (the caller holds the lock) ---

ClassDB::ClassInfo *ClassDB::_find(const StringName &p_class) {
	// The result points into the registry, so it is to be used only while the lock is held.
	auto E = classes.find(p_class);
	return E ? &E.value() : nullptr;
}

MethodBind *ClassDB::_get_method(const ClassInfo *p_type, const StringName &p_name) {
	// A null p_type skips the loop, which lets callers pass the result of _find unchecked.
	for (const ClassInfo *type = p_type; type; type = type->parent_info) {
		auto E = type->method_map.find(p_name);
		if (E) {
			return E.value();
		}
	}
	return nullptr;
}

const MethodTable *ClassDB::_current_method_table(const ClassInfo *p_type) {
	// Relaxed order is enough: the generation changes only under the write lock, and the caller
	// holds the lock in one mode or the other.
	const MethodTable *table = p_type->method_table;
	return table && table->get_generation() == method_generation.load(std::memory_order_relaxed) ? table : nullptr;
}

// The caller holds the write lock.
const MethodTable *ClassDB::_build_method_table(ClassInfo *p_type) {
	std::vector<const NameMap<MethodBind *> *> levels;
	for (const ClassInfo *type = p_type; type; type = type->parent_info) {
		levels.push_back(&type->method_map);
	}
	// An older table of this class stays in method_tables; only the class's pointer moves to the
	// new one.
	method_tables.push_back(std::make_unique<MethodTable>(levels, method_generation.load(std::memory_order_relaxed)));
	p_type->method_table = method_tables.back().get();
	return p_type->method_table;
}

// The caller holds the write lock. Stale tables stay allocated until cleanup,
// so a caller still probing one never reads freed memory. Binds made before
// any table was handed out (the usual start-up) cost nothing.
void ClassDB::_invalidate_method_tables() {
	// get_method_table builds a table and sets the flag under one write lock, so a clear flag
	// means that no table is current. A run of binds after a hand-out therefore moves the
	// generation once, say from 1 to 2, and leaves it there until the next hand-out.
	if (method_tables_handed_out) {
		method_generation.fetch_add(1, std::memory_order_release);
		method_tables_handed_out = false;
	}
}

bool ClassDB::_is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	// A registered class counts as its own parent here. An unregistered p_class gives false.
	for (const ClassInfo *type = _find(p_class); type; type = _find(type->inherits)) {
		if (type->name == p_inherits) {
			return true;
		}
	}
	return false;
}

// --- Registration ---

void ClassDB::_set_creation(const StringName &p_class, Object *(*p_creation_func)()) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	// A class is exposed even when its creation function is null; it can then be seen but not
	// instanced.
	type->exposed = true;
	type->creation_func = p_creation_func;
}

void ClassDB::_add_class2(const StringName &p_class, const StringName &p_inherits) {
	WriteLock write(lock);
	const StringName &name = p_class;
	// A second registration under the same name is reported and leaves the first record untouched.
	ERR_FAIL_COND(classes.has(name));
	ClassInfo &ti = classes.insert(name, ClassInfo()).value();
	ti.name = name;
	ti.inherits = p_inherits;
	// The class takes the API that is current now; a later set_current_api does not move it.
	ti.api = current_api;
	if (!ti.inherits.empty()) {
		ERR_FAIL_COND(!classes.has(ti.inherits));
		// The parent's record is linked by address, so records must stay in place while further
		// classes are inserted.
		ti.parent_info = _find(ti.inherits);
	}
}

// Takes ownership of p_bind. On success the class's method map holds it until cleanup; on failure
// it is deleted here and null is returned, so the caller must not use its own pointer afterwards.
MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition, const Variant **p_defs, int p_defcount) {
	WriteLock write(lock);
	ERR_FAIL_COND_V(!p_bind, NULL);
	p_bind->set_name(p_definition.name);
	const StringName instance_type = p_bind->get_instance_class();
	ClassInfo *type = _find(instance_type);
	if (!type) {
		ERR_PRINT("Couldn't bind method '" + String(p_definition.name) + "' for instance: " + String(instance_type));
		delete p_bind;
		return nullptr;
	}
	// Only the class's own map is checked, so a derived class may bind a name its parent has. The
	// binder is deleted before the macro, because the macro returns.
	if (type->method_map.has(p_definition.name)) {
		delete p_bind;
		ERR_FAIL_V(NULL);
	}
	p_bind->set_argument_names(p_definition.args);
	Vector<Variant> defaults;
	// Defaults are stored last argument first. The pair ("", false) for a type hint and a no-cache
	// flag becomes [false, ""], so entry 0 always belongs to the last argument.
	for (int i = p_defcount - 1; i >= 0; i--) {
		defaults.push_back(*p_defs[i]);
	}
	p_bind->set_default_arguments(defaults);
	p_bind->set_hint_flags(int(p_flags));
	type->method_map.insert(p_definition.name, p_bind);
	// The new method may also show up in derived classes' tables, so one generation for all
	// classes is moved instead of refreshing this class alone.
	_invalidate_method_tables();
	return p_bind;
}

void ClassDB::set_method_flags(const StringName &p_class, const StringName &p_method, int p_flags) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	if (!type) {
		return;
	}
	auto E = type->method_map.find(p_method);
	if (E) {
		// Flattened tables hold the same binder, so they see the new flags without being
		// invalidated. Unknown classes and methods are passed over silently.
		E.value()->set_hint_flags(p_flags);
	}
}

void ClassDB::add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	MethodInfo info = p_method;
	if (p_virtual) {
		info.flags |= METHOD_FLAG_VIRTUAL;
	}
	type->virtual_methods.push_back(info);
}

void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	// A group is only a marker in the property list, with its prefix in the hint text. It gets no
	// accessor record, so it cannot be read or set as a property.
	type->property_list.push_back(PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP));
}

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter, const StringName &p_getter, int p_index) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	PropertySetGet psg;
	psg.index = p_index;
	psg.setter = p_setter;
	psg.getter = p_getter;
	// Accessors are resolved now, parents included. Those not bound yet stay null and are later
	// called by name. A method of the same name bound afterwards in a derived class does not
	// replace a cached binder.
	psg._setptr = p_setter.empty() ? nullptr : _get_method(type, p_setter);
	psg._getptr = p_getter.empty() ? nullptr : _get_method(type, p_getter);
	psg.type = p_info.type;
	// The list keeps the order and the full description; the map finds the accessors by name.
	type->property_list.push_back(p_info);
	type->property_setget.insert(p_info.name, psg);
}

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	type->signal_map.insert(p_signal.name, p_signal);
}

void ClassDB::bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name, int p_constant) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	// A repeated name is reported and the first value stays.
	if (type->constant_map.has(p_name)) {
		ERR_FAIL();
	}
	type->constant_map.insert(p_name, p_constant);
	// Enum members are in both places: the constant map gives the value, the enum list the
	// grouping.
	if (!p_enum.empty()) {
		type->enum_lists[p_enum].push_back(p_name);
	}
}

void ClassDB::add_compatibility_class(const StringName &p_class, const StringName &p_fallback) {
	WriteLock write(lock);
	// The fallback need not be registered yet; instance looks it up when it is needed.
	compat_classes.insert(p_class, p_fallback);
}

void ClassDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_class) {
	WriteLock write(lock);
	// The first class registered for an extension keeps it.
	if (!resource_base_extensions.has(p_extension)) {
		resource_base_extensions.insert(p_extension, p_class);
	}
}

void ClassDB::set_current_api(APIType p_api) {
	WriteLock write(lock);
	current_api = p_api;
}

void ClassDB::set_class_enabled(const StringName &p_class, bool p_enable) {
	WriteLock write(lock);
	ClassInfo *type = _find(p_class);
	ERR_FAIL_COND(!type);
	// Only this class's own flag changes. Its record stays open to queries, and derived classes
	// can still be instanced.
	type->disabled = !p_enable;
}

// --- Methods ---

MethodBind *ClassDB::get_method(const StringName &p_class, const StringName &p_name) {
	ReadLock read(lock);
	return _get_method(_find(p_class), p_name);
}

// Returns the flattened methods of p_class with the generation they were built for, or null, with
// r_generation untouched, for an unknown class. The usual case needs only the shared lock;
// building takes the write lock.
const MethodTable *ClassDB::get_method_table(const StringName &p_class, uint64_t *r_generation) {
	{
		ReadLock read(lock);
		const ClassInfo *type = _find(p_class);
		if (!type) {
			return nullptr;
		}
		// Handed out before, so method_tables_handed_out is already set.
		if (const MethodTable *table = _current_method_table(type)) {
			*r_generation = table->get_generation();
			return table;
		}
	}
	WriteLock write(lock);
	// The shared lock could not be upgraded and was released, so the class is looked up again and
	// the table checked again: another thread may have built it in between.
	ClassInfo *type = _find(p_class);
	if (!type) {
		return nullptr;
	}
	const MethodTable *table = _current_method_table(type);
	if (!table) {
		table = _build_method_table(type);
	}
	// A caller now holds this table, so the next bind has to move the generation.
	method_tables_handed_out = true;
	*r_generation = table->get_generation();
	return table;
}

bool ClassDB::has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) {
	ReadLock read(lock);
	// Only bound methods count; those declared through add_virtual_method are not found here.
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		if (type->method_map.has(p_method)) {
			return true;
		}
		if (p_no_inheritance) {
			break;
		}
	}
	return false;
}

// Whether p_method is the setter or getter of one of the class's own properties.
static bool is_accessor(const ClassDB::ClassInfo *p_type, const StringName &p_method) {
	for (auto E = p_type->property_setget.front(); E; E = E.next()) {
		if (E.value().setter == p_method || E.value().getter == p_method) {
			return true;
		}
	}
	return false;
}

void ClassDB::get_method_list(const StringName &p_class, Vector<MethodInfo> *p_methods, bool p_no_inheritance, bool p_exclude_from_properties) {
	ReadLock read(lock);
	// Lists are appended nearest class first and nothing is merged, so a method overridden in a
	// derived class appears once for each class that binds it.
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		for (const MethodInfo &info : type->virtual_methods) {
			p_methods->push_back(info);
		}
		for (auto E = type->method_map.front(); E; E = E.next()) {
			// The test looks at the properties of the same level only. A parent's method that
			// serves a derived class's property is still listed.
			if (p_exclude_from_properties && is_accessor(type, E.key())) {
				continue;
			}
			p_methods->push_back(E.value()->get_method_info());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// --- Properties ---

void ClassDB::get_property_list(const StringName &p_class, Vector<PropertyInfo> *p_list, bool p_no_inheritance, const Object *p_validator) {
	// The entries are copied out first, because _validate_property is the object's own code and
	// must not run under the lock.
	Vector<PropertyInfo> found;
	{
		ReadLock read(lock);
		for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
			for (const PropertyInfo &info : type->property_list) {
				found.push_back(info);
			}
			if (p_no_inheritance) {
				break;
			}
		}
	}
	for (const PropertyInfo &info : found) {
		// The validator changes this copy, so its edits reach only this caller's list.
		PropertyInfo entry = info;
		if (p_validator) {
			p_validator->_validate_property(entry);
		}
		p_list->push_back(entry);
	}
}

// Calls an accessor through its cached binder, or by name when it had none.
static Variant call_accessor(Object *p_object, MethodBind *p_bind, const StringName &p_name, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (p_bind) {
		return p_bind->call(p_object, p_args, p_argcount, r_error);
	}
	return p_object->call(p_name, p_args, p_argcount, r_error);
}

// Returns whether the property exists, not whether the value was accepted; r_valid tells that. For
// an unknown property the result is false and r_valid is left as it was.
bool ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
	PropertySetGet psg;
	{
		ReadLock read(lock);
		const PropertySetGet *found = nullptr;
		for (const ClassInfo *type = _find(p_object->get_class_name()); type && !found; type = type->parent_info) {
			auto E = type->property_setget.find(p_property);
			found = E ? &E.value() : nullptr;
		}
		if (!found) {
			return false;
		}
		// The record is copied so that the setter can run, and use the registry, without the lock.
		psg = *found;
	}
	if (psg.setter.empty()) {
		// A read-only property.
		if (r_valid) {
			*r_valid = false;
		}
		return true;
	}
	const Variant index = psg.index;
	const Variant *args[2] = { &index, &p_value };
	// An index of 0 or more marks an accessor shared by several properties, which takes the index
	// first. Index 3 sends (3, value); index -1 starts at args[1] and sends the value alone.
	const bool indexed = psg.index >= 0;
	Variant::CallError ce;
	call_accessor(p_object, psg._setptr, psg.setter, indexed ? args : &args[1], indexed ? 2 : 1, ce);
	if (r_valid) {
		*r_valid = ce.error == Variant::CallError::CALL_OK;
	}
	return true;
}

// Returns whether the name was found as a property or constant. A failing getter does not change
// that, since its call error is not passed on.
bool ClassDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
	PropertySetGet psg;
	{
		ReadLock read(lock);
		const PropertySetGet *found = nullptr;
		for (const ClassInfo *type = _find(p_object->get_class_name()); type; type = type->parent_info) {
			auto E = type->property_setget.find(p_property);
			if (E) {
				found = &E.value();
				break;
			}
			// Within one class a property comes before a constant of the same name, but a constant
			// in a nearer class hides a property further up.
			auto C = type->constant_map.find(p_property);
			if (C) {
				// Constants read like properties.
				r_value = C.value();
				return true;
			}
		}
		if (!found) {
			return false;
		}
		psg = *found;
	}
	// Without a getter the property still counts as found, and r_value keeps what the caller put
	// there.
	if (psg.getter.empty()) {
		return true;
	}
	const Variant index = psg.index;
	const Variant *args[1] = { &index };
	Variant::CallError ce;
	r_value = call_accessor(p_object, psg._getptr, psg.getter, args, psg.index >= 0 ? 1 : 0, ce);
	return true;
}

bool ClassDB::has_property(const StringName &p_class, const StringName &p_property, bool p_no_inheritance) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		// Constants do not count here, although get_property reads them.
		if (type->property_setget.has(p_property)) {
			return true;
		}
		if (p_no_inheritance) {
			break;
		}
	}
	return false;
}

// The accessor record of p_property in p_class's chain, copied out; null
// pointer members and an index of -1 when there is none.
static bool find_setget(const ClassDB::ClassInfo *p_type, const StringName &p_property, ClassDB::PropertySetGet &r_psg) {
	for (const ClassDB::ClassInfo *type = p_type; type; type = type->parent_info) {
		auto E = type->property_setget.find(p_property);
		if (E) {
			r_psg = E.value();
			return true;
		}
	}
	return false;
}

int ClassDB::get_property_index(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
	ReadLock read(lock);
	PropertySetGet psg;
	const bool found = find_setget(_find(p_class), p_property, psg);
	if (r_is_valid) {
		*r_is_valid = found;
	}
	// -1 also stands for an ordinary property without an index, so only r_is_valid tells an
	// unknown one apart.
	return psg.index;
}

Variant::Type ClassDB::get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
	ReadLock read(lock);
	PropertySetGet psg;
	const bool found = find_setget(_find(p_class), p_property, psg);
	if (r_is_valid) {
		*r_is_valid = found;
	}
	return psg.type;
}

StringName ClassDB::get_property_setter(const StringName &p_class, const StringName &p_property) {
	ReadLock read(lock);
	PropertySetGet psg;
	// An unknown property and one without a setter both give an empty name.
	find_setget(_find(p_class), p_property, psg);
	return psg.setter;
}

StringName ClassDB::get_property_getter(const StringName &p_class, const StringName &p_property) {
	ReadLock read(lock);
	PropertySetGet psg;
	find_setget(_find(p_class), p_property, psg);
	return psg.getter;
}

// The stored and edited property values of a fresh instance of p_class
// (none when it cannot be instanced).
static NameMap<Variant> instance_defaults(const StringName &p_class) {
	NameMap<Variant> defaults;
	// Asking first keeps abstract and disabled classes from setting off the error reports in
	// instance.
	if (!ClassDB::can_instance(p_class)) {
		return defaults;
	}
	Object *c = ClassDB::instance(p_class);
	if (!c) {
		return defaults;
	}
	Vector<PropertyInfo> list;
	c->get_property_list(&list);
	for (const PropertyInfo &info : list) {
		// Either flag is enough. Group markers carry neither and are left out.
		if (info.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR)) {
			defaults.insert(info.name, c->get(info.name));
		}
	}
	memdelete(c);
	return defaults;
}

// The first request for a class makes an instance, reads its values and keeps them until cleanup.
// An empty result is kept too, so a class that could not be instanced then is not tried again.
Variant ClassDB::class_get_default_property_value(const StringName &p_class, const StringName &p_property, bool *r_valid) {
	bool known;
	{
		ReadLock read(lock);
		known = default_values.has(p_class);
	}
	if (!known) {
		// Made without the lock: the instance's own code may use the registry.
		NameMap<Variant> defaults = instance_defaults(p_class);
		WriteLock write(lock);
		// Another thread may have stored the values while the lock was free; the first set stays.
		if (!default_values.has(p_class)) {
			default_values.insert(p_class, defaults);
		}
	}
	ReadLock read(lock);
	auto E = default_values.find(p_class).value().find(p_property);
	if (r_valid) {
		*r_valid = bool(E);
	}
	return E ? E.value() : Variant();
}

// --- Signals ---

bool ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		if (type->signal_map.has(p_signal)) {
			return true;
		}
	}
	return false;
}

bool ClassDB::get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		auto E = type->signal_map.find(p_signal);
		if (E) {
			// r_signal may be null when the caller only wants to know whether the signal exists.
			if (r_signal) {
				*r_signal = E.value();
			}
			return true;
		}
	}
	return false;
}

void ClassDB::get_signal_list(const StringName &p_class, Vector<MethodInfo> *p_signals, bool p_no_inheritance) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		for (auto E = type->signal_map.front(); E; E = E.next()) {
			p_signals->push_back(E.value());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// --- Constants and enums ---

void ClassDB::get_integer_constant_list(const StringName &p_class, Vector<String> *p_constants, bool p_no_inheritance) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		// Enum members are listed too, since they are also stored in the constant map.
		for (auto E = type->constant_map.front(); E; E = E.next()) {
			p_constants->push_back(E.key());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

int ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name, bool *r_success) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		auto E = type->constant_map.find(p_name);
		if (E) {
			if (r_success) {
				*r_success = true;
			}
			return E.value();
		}
	}
	// 0 is a possible constant value, so r_success is the only sure sign of a missing name.
	if (r_success) {
		*r_success = false;
	}
	return 0;
}

StringName ClassDB::get_integer_constant_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		// Constants do not record their enum, so the lists are searched. A constant bound without
		// one gives an empty name.
		for (auto E = type->enum_lists.front(); E; E = E.next()) {
			if (E.value().has(p_name)) {
				return E.key();
			}
		}
		if (p_no_inheritance) {
			break;
		}
	}
	return StringName();
}

void ClassDB::get_enum_list(const StringName &p_class, Vector<StringName> *p_enums, bool p_no_inheritance) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		for (auto E = type->enum_lists.front(); E; E = E.next()) {
			p_enums->push_back(E.key());
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

void ClassDB::get_enum_constants(const StringName &p_class, const StringName &p_enum, Vector<StringName> *p_constants, bool p_no_inheritance) {
	ReadLock read(lock);
	for (const ClassInfo *type = _find(p_class); type; type = type->parent_info) {
		auto E = type->enum_lists.find(p_enum);
		// The nearest class that has the enum supplies the whole list; a parent's enum of the same
		// name is not added.
		if (E) {
			p_constants->append_array(E.value());
			return;
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

// --- Classes ---

bool ClassDB::class_exists(const StringName &p_class) {
	ReadLock read(lock);
	return classes.has(p_class);
}

StringName ClassDB::get_parent_class_nocheck(const StringName &p_class) {
	ReadLock read(lock);
	const ClassInfo *ti = _find(p_class);
	// Empty both for an unregistered class and for one without a parent.
	return ti ? ti->inherits : StringName();
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
	return get_parent_class_nocheck(p_class);
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	ReadLock read(lock);
	return _is_parent_class(p_class, p_inherits);
}

bool ClassDB::can_instance(const StringName &p_class) {
	ReadLock read(lock);
	const ClassInfo *ti = _find(p_class);
	// Compatibility names are not followed here, so this can be false for a name that instance
	// accepts.
	return ti && !ti->disabled && ti->creation_func;
}

Object *ClassDB::instance(const StringName &p_class) {
	// What the lookup found, copied out so that the object is made without the lock.
	struct Found {
		bool disabled; // the class is disabled
		Object *(*creation_func)(); // null for abstract classes
	} snapshot = {};
	const Found *ti = nullptr;
	{
		ReadLock read(lock);
		const ClassInfo *type = _find(p_class);
		// The fallback covers disabled classes as well as unknown ones. Without an entry a
		// disabled class stays selected and is refused below; a fallback that is not registered
		// leaves type null, which is refused too.
		if (!type || type->disabled) {
			auto E = compat_classes.find(p_class);
			if (E) {
				type = _find(E.value());
			}
		}
		if (type) {
			snapshot = { type->disabled, type->creation_func };
			ti = &snapshot;
		}
	}
	ERR_FAIL_COND_V(!ti, NULL);
	ERR_FAIL_COND_V(ti->disabled, NULL);
	ERR_FAIL_COND_V(!ti->creation_func, NULL);
	// The new object belongs to the caller, as in instance_defaults, which deletes it after use.
	return ti->creation_func();
}

void ClassDB::get_class_list(Vector<StringName> *p_classes) {
	std::vector<StringName> names;
	{
		ReadLock read(lock);
		for (auto E = classes.front(); E; E = E.next()) {
			names.push_back(E.key());
		}
	}
	// Sorted by text, so the result does not depend on the map's order. The names are copies, so
	// this needs no lock.
	std::sort(names.begin(), names.end(), [](const StringName &a, const StringName &b) { return String(a) < String(b); });
	for (const StringName &name : names) {
		p_classes->push_back(name);
	}
}

void ClassDB::get_inheriters_from_class(const StringName &p_class, Vector<StringName> *p_classes) {
	ReadLock read(lock);
	for (auto E = classes.front(); E; E = E.next()) {
		// _is_parent_class accepts the class itself, so it is excluded by name. Indirect
		// descendants are included.
		if (E.key() != p_class && _is_parent_class(E.key(), p_class)) {
			p_classes->push_back(E.key());
		}
	}
}

ClassDB::APIType ClassDB::get_api_type(const StringName &p_class) {
	ReadLock read(lock);
	const ClassInfo *ti = _find(p_class);
	return ti ? ti->api : API_NONE;
}

uint64_t ClassDB::get_api_hash(APIType) {
	return 0;
}

ClassDB::APIType ClassDB::get_current_api() {
	ReadLock read(lock);
	return current_api;
}

StringName ClassDB::get_category(const StringName &) {
	return StringName();
}

bool ClassDB::is_class_enabled(const StringName &p_class) {
	ReadLock read(lock);
	const ClassInfo *ti = _find(p_class);
	return ti && !ti->disabled;
}

bool ClassDB::is_class_exposed(const StringName &p_class) {
	ReadLock read(lock);
	const ClassInfo *ti = _find(p_class);
	// Set by _set_creation; being registered is not enough.
	return ti && ti->exposed;
}

// --- Resource file extensions ---

void ClassDB::get_resource_base_extensions(Vector<String> *p_extensions) {
	ReadLock read(lock);
	for (auto E = resource_base_extensions.front(); E; E = E.next()) {
		p_extensions->push_back(E.key());
	}
}

void ClassDB::get_extensions_for_type(const StringName &p_class, Vector<String> *p_extensions) {
	ReadLock read(lock);
	for (auto E = resource_base_extensions.front(); E; E = E.next()) {
		// An extension fits when p_class is the class it was registered for or a descendant of it.
		if (_is_parent_class(p_class, E.value())) {
			p_extensions->push_back(E.key());
		}
	}
}

// --- Lifecycle ---

void ClassDB::init() {
	WriteLock write(lock);
	// Only the current API is reset; classes registered before this stay.
	current_api = API_CORE;
}

void ClassDB::cleanup() {
	WriteLock write(lock);
	// Binders are raw pointers owned by the method maps, so they are deleted before the maps go.
	// Each was inserted into one class only and is deleted once.
	for (auto E = classes.front(); E; E = E.next()) {
		for (auto M = E.value().method_map.front(); M; M = M.next()) {
			delete M.value();
		}
	}
	classes.clear();
	// Objects holding a table see the generation move on before it is freed.
	method_generation.fetch_add(1, std::memory_order_release);
	method_tables_handed_out = false;
	method_tables.clear();
	compat_classes.clear();
	resource_base_extensions.clear();
	default_values.clear();
}
