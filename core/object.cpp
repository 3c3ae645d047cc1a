/*
 * Implements the base object through which engine classes and scripts reach properties, methods,
 * signals and metadata by name at run time. A property access or call is offered to the attached
 * script instance first and falls back to what ClassDB knows of the native class. A connection is
 * stored twice, as a slot in the source's signal_map and as an entry in the target's connections
 * list, and both must change together. Handlers may delete objects or alter connections while a
 * signal is being emitted, so code that changes a slot map freezes the running emissions first,
 * and code that resumes after a call checks ids in ObjectDB.
 */
#include "core/object.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/message_queue.h"
#include "core/node_path.h"
#include "core/object_db.h"
#include "core/script_language.h"

#include <atomic>
#include <vector>

// Usage bit that keeps the metadata entry out of editors.
constexpr uint32_t META_PROPERTY_INTERNAL_USAGE = 1u << 20;
// The most values the convenience forms pass.
constexpr int CONVENIENCE_ARG_MAX = 5;

// Names compared on every call and property access, interned once.
struct ObjectNames {
	StringName free = SNAME("free"); // deletes a plain object
	StringName script = SNAME("script"); // the attached script
	StringName meta = SNAME("__meta__"); // the whole metadata dictionary
	StringName script_changed = SNAME("script_changed"); // emitted by set_script
};

// The names are built on the first call, not at program load, and C++ guarantees that concurrent
// first calls build them once.
static _FORCE_INLINE_ const ObjectNames &names() {
	static const ObjectNames object_names;
	return object_names;
}

// Argument pointers for one call, on the stack for the usual counts.
class ArgPointers {
	static constexpr int INLINE_COUNT = 16;
	// The entries start uninitialised, so the caller must fill each index below its count before
	// handing data() on.
	const Variant *inline_ptrs[INLINE_COUNT]; // used up to INLINE_COUNT
	std::vector<const Variant *> heap_ptrs; // used beyond that
	const Variant **ptrs; // whichever is in use

public:
	explicit ArgPointers(int p_count) : ptrs(inline_ptrs) {
		// With 16 arguments the inline array is just enough; with 17 the vector is sized once here
		// and never grows, so ptrs stays valid.
		if (p_count > INLINE_COUNT) {
			heap_ptrs.resize(size_t(p_count));
			ptrs = heap_ptrs.data();
		}
	}
	// A copy would take over ptrs, which may point into the inline array of the source object, so
	// copying is ruled out.
	ArgPointers(const ArgPointers &) = delete;
	ArgPointers &operator=(const ArgPointers &) = delete;
	const Variant *&operator[](int p_index) { return ptrs[p_index]; }
	const Variant **data() { return ptrs; }
};

// Objects destroyed so far in the process, on any thread.
static std::atomic<uint64_t> objects_destroyed{ 0 };

// Tells whether any object has been destroyed since it was made.
class DeathWatch {
	// The acquire load pairs with the release increment at the end of ~Object. A thread that sees
	// the new count therefore also sees what the destructor did before it, including the removal
	// from ObjectDB.
	const uint64_t start = objects_destroyed.load(std::memory_order_acquire); // the count when made

public:
	// True means only that some object died, perhaps an unrelated one. The caller must then look
	// its own pointers up by id instead of assuming that they are dead.
	bool any() const { return objects_destroyed.load(std::memory_order_acquire) != start; }
};

// Points at the leading non-Nil values of a convenience call; gives their count.
static int leading_args(const Variant *const (&p_values)[CONVENIENCE_ARG_MAX], const Variant *(&r_ptrs)[CONVENIENCE_ARG_MAX]) {
	// Counting stops at the first Nil, so the values (1, Nil, 3) give one argument and the 3 is
	// dropped. A Nil argument has to go through the pointer or array forms. The stored pointers
	// refer to the caller's values and last only as long as those do.
	int count = 0;
	while (count < CONVENIENCE_ARG_MAX && p_values[count]->get_type() != Variant::NIL) {
		r_ptrs[count] = p_values[count];
		count++;
	}
	return count;
}

// --- Scripts ---

// A new instance of p_script for p_owner: a real one when the script can
// make instances, else the script's placeholder (which may be none).
static ScriptInstance *create_script_instance(const RefPtr &p_script, Object *p_owner) {
	Ref<Script> s = p_script;
	if (s.is_null()) {
		// set_script still keeps what it was given as the attached script in this case, only
		// without an instance.
		return nullptr;
	}
	if (s->can_instance()) {
		return s->instance_create(p_owner);
	}
	return s->placeholder_instance_create(p_owner);
}

// Lets connect and is_connected accept signals that the script declares and the native class does
// not have.
static bool script_has_signal(const RefPtr &p_script, const StringName &p_signal) {
	Ref<Script> s = p_script;
	return s.is_valid() && s->has_script_signal(p_signal);
}

// --- Class identity ---

const StringName &Object::get_static_class_name() {
	static const StringName name(StaticCString::create("Object"));
	return name;
}

const StringName &Object::get_static_parent_class_name() {
	// An empty name marks the root of the class tree, matching the empty parent that
	// initialize_class registers.
	static const StringName none;
	return none;
}

void *Object::get_class_ptr_static() {
	// Only the address matters: each function's static local has its own, so it identifies the
	// class without comparing names.
	static int marker;
	return &marker;
}

void Object::initialize_class() {
	// The comma expression adds the class, then binds its methods, then yields true. As the
	// initialiser of a static it runs once, however often and from whichever thread this is
	// called.
	static const bool initialized = (ClassDB::_add_class2(get_static_class_name(), StringName()), _bind_methods(), true);
	(void)initialized;
}

void Object::_add_class_to_registry(const StringName &p_class, const StringName &p_inherits) {
	ClassDB::_add_class2(p_class, p_inherits);
}

void Object::_list_class_properties(const StringName &p_class, Vector<PropertyInfo> *p_list) const {
	// The category entry goes in first so that the properties added after it fall under the class
	// name.
	p_list->push_back(PropertyInfo(Variant::NIL, p_class, PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
	ClassDB::get_property_list(p_class, p_list, true, this);
}

// --- Lifecycle ---

Object::Object() {
	// From here on the object can be found by id, although the constructors of derived classes
	// have not run yet.
	_instance_id = ObjectDB::add_instance(this);
}

Object::~Object() {
	// The instance goes first, while the signals and the id still work, and the pointer is cleared
	// so that nothing later in the destructor reaches it.
	memdelete(script_instance);
	script_instance = nullptr;
	// Outgoing connections leave their targets' lists.
	for (auto E = signal_map.front(); E; E = E.next()) {
		// Detaching matters because clear() below destroys the SignalData. An emission still
		// running on it keeps its own slots and loses its pointer to the signal.
		_freeze_emissions(&E.value(), true);
		const VMap<SignalTarget, SignalSlot> &slots = E.value().slot_map;
		for (int i = 0; i < slots.size(); i++) {
			const SignalSlot &slot = slots.getv(i);
			// The raw target pointer can be used because a dying target removes its slots from the
			// sources. A connection from this object to itself leaves its own list here, so the
			// next loop does not meet it.
			slot.conn.target->connections.erase(slot.position);
		}
	}
	signal_map.clear();
	// Incoming connections are undone at their sources.
	while (!connections.empty()) {
		// The size is compared after the call to make sure of progress. If _disconnect finds no
		// matching slot it erases nothing, and without the pop below the loop would never end.
		const size_t before = connections.size();
		// This is a copy because _disconnect erases the list entry while its fields are still in
		// use as arguments.
		Connection c = connections.front();
		// Forcing ignores the reference count, so a connection made three times is removed in one
		// step.
		c.source->_disconnect(c.signal, this, c.method, true);
		if (connections.size() == before) {
			connections.pop_front();
		}
	}
	// The record has to last until here: slots are keyed by target id, and _disconnect builds its
	// key from this object's id.
	ObjectDB::remove_instance(this);
	_instance_id = 0;
	_free_script_bindings();
	// Counted last, so that a DeathWatch that notices the change finds the ObjectDB record already
	// gone.
	objects_destroyed.fetch_add(1, std::memory_order_release);
}

// Must run after the whole constructor chain, since virtual calls reach the final class only then.
// Filling class_name_cache also allows _find_method to start keeping its method table.
void Object::_postinitialize() {
	class_name_cache = _get_class_namev();
	_initialize_classv();
	notification(NOTIFICATION_POSTINITIALIZE);
}

bool Object::_predelete() {
	// The verdict is reset for each attempt and read again after the notification, so code run by
	// the notification can clear it and keep the object alive.
	delete_verdict = true;
	notification(NOTIFICATION_PREDELETE, true);
	if (delete_verdict) {
		// The destructors run next, one class level at a time, so the cached class and method
		// table would no longer match the level running. After a refusal both are kept.
		class_name_cache = nullptr;
		method_table = nullptr;
	}
	return delete_verdict;
}

void postinitialize_handler(Object *p_object) {
	p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
	return p_object->_predelete();
}

// --- Properties ---

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	// Starts true because the script, metadata and hook branches do not touch it: reaching one of
	// them counts as success.
	bool valid = true;
	if (script_instance && script_instance->set(p_name, p_value)) {
		// The script took it.
	} else if (ClassDB::set_property(this, p_name, p_value, &valid)) {
		// A registered property: its setter's verdict stands.
	} else if (p_name == names().script) {
		// Assigning the property does all that set_script does, including replacing the instance
		// and emitting script_changed.
		set_script(p_value);
	} else if (p_name == names().meta) {
		metadata = p_value;
	} else if (_setv(p_name, p_value)) {
		// A class hook took it.
	} else {
		// Reached when nothing else knew the name. The base setvar reports failure, so the result
		// stays valid only if an override accepts the name.
		setvar(String(p_name), p_value, &valid);
		if (!valid && script_instance) {
			// Last chance: a placeholder of a broken script keeps the value.
			script_instance->property_set_fallback(p_name, p_value, &valid);
		}
	}
	if (r_valid) {
		*r_valid = valid;
	}
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	// As in set, a branch that answers leaves this true, and only the getvar fallback can turn it
	// false. The sources are asked in the same order as in set, so a name is read from where it
	// was written.
	bool valid = true;
	if (script_instance && script_instance->get(p_name, ret)) {
		// The script answered.
	} else if (ClassDB::get_property(const_cast<Object *>(this), p_name, ret)) {
		// A registered property or constant.
	} else if (p_name == names().script) {
		ret = script;
	} else if (p_name == names().meta) {
		ret = metadata;
	} else if (_getv(p_name, ret)) {
		// A class hook answered.
	} else {
		ret = getvar(String(p_name), &valid);
		if (!valid && script_instance) {
			ret = script_instance->property_get_fallback(p_name, &valid);
		}
	}
	if (r_valid) {
		*r_valid = valid;
	}
	return ret;
}

void Object::set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid) {
	if (p_names.empty()) {
		if (r_valid) {
			*r_valid = false;
		}
		return;
	}
	if (p_names.size() == 1) {
		set(p_names[0], p_value, r_valid);
		return;
	}
	// Stays false unless the first get succeeds. After any failed step both loops stop and the
	// final set is skipped.
	bool valid = false;
	// values[i] is the value reached through names 0..i.
	std::vector<Variant> values;
	// For the names {transform, origin, x}, values becomes [transform, origin]. The last name is
	// left out because it is written, not read.
	values.push_back(get(p_names[0], &valid));
	for (int i = 1; valid && i < p_names.size() - 1; i++) {
		values.push_back(values.back().get_named(p_names[i], &valid));
	}
	// Write the innermost member, then store each changed value back outwards.
	for (int i = p_names.size() - 1; valid && i >= 1; i--) {
		// Values such as vectors are held by copy, so changing a member does not reach the object
		// by itself. For {transform, origin, x}, i = 2 puts p_value into x of values[1], i = 1
		// puts values[1] into origin of values[0], and the set below stores transform.
		values[i - 1].set_named(p_names[i], i == p_names.size() - 1 ? p_value : values[i], &valid);
	}
	if (valid) {
		set(p_names[0], values[0], &valid);
	}
	if (r_valid) {
		*r_valid = valid;
	}
}

Variant Object::get_indexed(const Vector<StringName> &p_names, bool *r_valid) const {
	if (p_names.empty()) {
		if (r_valid) {
			*r_valid = false;
		}
		return Variant();
	}
	bool valid = false;
	Variant current = get(p_names[0], &valid);
	for (int i = 1; valid && i < p_names.size(); i++) {
		current = current.get_named(p_names[i], &valid);
	}
	if (r_valid) {
		*r_valid = valid;
	}
	// A failure part of the way gives Nil, not the last value reached, so a partial result cannot
	// be taken for the answer.
	return valid ? current : Variant();
}

static void add_script_properties(const ScriptInstance *p_instance, Vector<PropertyInfo> *p_list) {
	p_list->push_back(PropertyInfo(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));
	p_instance->get_property_list(p_list);
}

void Object::get_property_list(Vector<PropertyInfo> *p_list, bool p_reversed) const {
	// Script variables lead the list when reversed and end it otherwise; the native classes
	// receive the same flag to order their own levels.
	if (script_instance && p_reversed) {
		add_script_properties(script_instance, p_list);
	}
	_get_property_listv(p_list, p_reversed);
	// Objects that are themselves scripts do not list a script property, though get and set still
	// handle the name.
	if (!is_class("Script")) {
		p_list->push_back(PropertyInfo(Variant::OBJECT, "script", PROPERTY_HINT_RESOURCE_TYPE, "Script", PROPERTY_USAGE_DEFAULT));
	}
	// The entry is listed only when there is metadata. Its name and that of "script" must match
	// the ones in ObjectNames, or listed properties could not be read back through get.
	if (!metadata.empty()) {
		p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NOEDITOR | META_PROPERTY_INTERNAL_USAGE));
	}
	if (script_instance && !p_reversed) {
		add_script_properties(script_instance, p_list);
	}
}

Variant Object::getvar(const Variant &, bool *r_valid) const {
	// The base version knows no names and always refuses, which is what makes get fall through to
	// the script's fallback.
	if (r_valid) {
		*r_valid = false;
	}
	return Variant();
}

void Object::setvar(const Variant &, const Variant &, bool *r_valid) {
	if (r_valid) {
		*r_valid = false;
	}
}

// --- Calls ---

MethodBind *Object::_find_method(const StringName &p_method) const {
	// The table is used only while ClassDB's generation equals the one stored with it. Any change
	// of generation sends the lookup on to fetch the table again.
	if (method_table && method_table_generation == ClassDB::get_method_generation()) {
		return method_table->find(p_method);
	}
	if (!class_name_cache) {
		// Under construction or being deleted: the class seen is the level
		// running now, so nothing is kept.
		return ClassDB::get_method(get_class_name(), p_method);
	}
	// The call also writes the generation that belongs to the table, so the two are always
	// refreshed as a pair.
	method_table = ClassDB::get_method_table(*class_name_cache, &method_table_generation);
	return method_table ? method_table->find(p_method) : nullptr;
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	// Tested before the script, so a script method of this name cannot take its place.
	if (p_method == names().free) {
		if (is_reference()) {
			// A Reference dies with its last reference, never on request.
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		// No member may be touched after this. The error was set to CALL_OK beforehand for that
		// reason.
		memdelete(this);
		return Variant();
	}
	// A placeholder does not run script code, so its calls go straight to the native method.
	if (script_instance && !script_instance->is_placeholder()) {
		Variant ret = script_instance->call(p_method, p_args, p_argcount, r_error);
		switch (r_error.error) {
			case Variant::CallError::CALL_OK:
			case Variant::CallError::CALL_INVALID_ARGUMENT:
			case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
				// The script has the method, even if the arguments were wrong, so its result and
				// error are final. Other errors, such as an unknown method, fall through to the
				// native class.
				return ret;
			default:
				break;
		}
	}
	MethodBind *method = _find_method(p_method);
	if (!method) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	// The failed script attempt above may have left its error here, which must not be reported for
	// the native call.
	r_error.error = Variant::CallError::CALL_OK;
	return method->call(this, p_args, p_argcount, r_error);
}

Variant Object::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *values[CONVENIENCE_ARG_MAX] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	const Variant *args[CONVENIENCE_ARG_MAX];
	int argc = leading_args(values, args);
	Variant::CallError error;
	// The error stays local, so a caller that has to notice a failed call needs the pointer form.
	return call(p_method, args, argc, error);
}

Variant Object::callv(const StringName &p_method, const Array &p_args) {
	// The pointers refer to the elements of p_args itself, so the array must keep them until the
	// call returns.
	ArgPointers args(p_args.size());
	for (int i = 0; i < p_args.size(); i++) {
		args[i] = &p_args[i];
	}
	Variant::CallError error;
	return call(p_method, args.data(), p_args.size(), error);
}

void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	// Copied before any call out, because this object's members can no longer be read if the
	// script frees it.
	const ObjectID id = _instance_id;
	if (script_instance) {
		script_instance->call_multilevel(p_method, p_args, p_argcount);
		// The script may have freed this object.
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
	}
	// Unlike call, this runs the native method as well as the script's, and a missing one is
	// skipped without an error.
	if (MethodBind *method = _find_method(p_method)) {
		Variant::CallError error;
		method->call(this, p_args, p_argcount, error);
	}
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	const ObjectID id = _instance_id;
	// The reverse of call_multilevel: native method first, script after. The script's step needs
	// no check behind it because nothing uses the object afterwards.
	if (MethodBind *method = _find_method(p_method)) {
		Variant::CallError error;
		method->call(this, p_args, p_argcount, error);
		// The native method may have freed this object.
		if (ObjectDB::get_instance(id) != this) {
			return;
		}
	}
	if (script_instance) {
		script_instance->call_multilevel_reversed(p_method, p_args, p_argcount);
	}
}

bool Object::has_method(const StringName &p_method) const {
	if (p_method == names().free) {
		return true;
	}
	if (script_instance && script_instance->has_method(p_method)) {
		return true;
	}
	return _find_method(p_method) != nullptr;
}

void Object::get_method_list(Vector<MethodInfo> *p_list) const {
	// Only the native class is asked; methods that exist just in the attached script do not
	// appear.
	ClassDB::get_method_list(get_class_name(), p_list);
}

void Object::call_deferred(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *values[CONVENIENCE_ARG_MAX] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	const Variant *args[CONVENIENCE_ARG_MAX];
	int argc = leading_args(values, args);
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	// The queue is given the id, not the pointer, which would dangle if the object were freed
	// before the call is run.
	queue->push_call(_instance_id, p_method, args, argc, false);
}

void Object::set_deferred(const StringName &p_property, const Variant &p_value) {
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	queue->push_set(_instance_id, p_property, p_value);
}

// The checks the variable-argument script forms share: a String first argument.
static bool check_name_argument(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	// An empty argument list reports that at least 1 is needed. A first argument of another type,
	// as in call(5), reports index 0 and the expected STRING.
	if (p_argcount < 1) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return false;
	}
	if (p_args[0]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::STRING;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	return true;
}

Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!check_name_argument(p_args, p_argcount, r_error)) {
		return Variant();
	}
	// The name is split off, so three arguments here become a call with the last two. With only
	// the name, the count is 0 and the pointer, one past the end, is not read.
	return call(StringName(*p_args[0]), &p_args[1], p_argcount - 1, r_error);
}

Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!check_name_argument(p_args, p_argcount, r_error)) {
		return Variant();
	}
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL_V(queue, Variant());
	queue->push_call(_instance_id, StringName(*p_args[0]), &p_args[1], p_argcount - 1, false);
	return Variant();
}

// --- Notifications ---

void Object::notification(int p_notification, bool p_reversed) {
	// The order flag goes to the native levels alone; the script is told after them whichever way
	// it is set.
	_notificationv(p_notification, p_reversed);
	if (script_instance && !script_instance->is_placeholder()) {
		script_instance->notification(p_notification);
	}
}

// --- Signals ---

void Object::add_user_signal(const MethodInfo &p_signal) {
	// The name must not be empty because an empty user.name is how the rest of the code recognises
	// an entry that connect made for a class or script signal.
	ERR_FAIL_COND(p_signal.name == "");
	ERR_FAIL_COND(ClassDB::has_signal(get_class_name(), p_signal.name));
	ERR_FAIL_COND(signal_map.has(p_signal.name));
	SignalData s;
	s.user = p_signal;
	signal_map.insert(p_signal.name, s);
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds, uint32_t p_flags) {
	ERR_FAIL_NULL_V(p_to_object, ERR_INVALID_PARAMETER);
	auto E = signal_map.find(p_signal);
	// Class and script signals have no entry until their first connection; user signals get theirs
	// in add_user_signal.
	if (!E) {
		const bool signal_is_valid = ClassDB::has_signal(get_class_name(), p_signal) || script_has_signal(script, p_signal);
		ERR_FAIL_COND_V(!signal_is_valid, ERR_INVALID_PARAMETER);
		E = signal_map.insert(p_signal, SignalData());
	}
	SignalData *s = &E.value();
	// Needed before any change to the map, even one that only raises a count, so that running
	// emissions keep the slots they began with.
	_freeze_emissions(s);
	// The method is part of the key, so one target can be connected to a signal several times, but
	// only once for each method.
	SignalTarget target{ p_to_object->get_instance_id(), p_to_method };
	if (SignalSlot *existing = s->slot_map.getptr(target)) {
		// Connecting twice with this flag leaves one slot with slot_count 2. The flags and binds
		// of the second call are not stored.
		if (p_flags & CONNECT_REFERENCE_COUNTED) {
			existing->slot_count++;
			return OK;
		}
	}
	ERR_FAIL_COND_V(s->slot_map.has(target), ERR_INVALID_PARAMETER);

	SignalSlot slot;
	slot.conn.source = this;
	slot.conn.signal = p_signal;
	slot.conn.target = p_to_object;
	slot.conn.method = p_to_method;
	slot.conn.flags = p_flags;
	slot.conn.binds = p_binds;
	// The list position is kept in the slot so that a disconnect can erase the entry without
	// searching. It must be set before the slot is copied into the map.
	slot.position = p_to_object->connections.insert(p_to_object->connections.end(), slot.conn);
	slot.slot_count = (p_flags & CONNECT_REFERENCE_COUNTED) ? 1 : 0;
	s->slot_map.insert(target, slot);
	return OK;
}

void Object::disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) {
	_disconnect(p_signal, p_to_object, p_to_method);
}

void Object::_disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, bool p_force) {
	ERR_FAIL_NULL(p_to_object);
	auto E = signal_map.find(p_signal);
	SignalData *s = E ? &E.value() : nullptr;
	ERR_FAIL_COND(!s);
	SignalTarget target{ p_to_object->get_instance_id(), p_to_method };
	if (!s->slot_map.has(target)) {
		ERR_FAIL();
	}
	// Done only after the checks have passed, so a failed disconnect does not make the emissions
	// take a copy.
	_freeze_emissions(s);
	// Looked up after the freeze: once the array is shared, the live map copies it before
	// changing, and an earlier pointer could refer to the frozen one.
	SignalSlot *slot = s->slot_map.getptr(target);
	if (!p_force) {
		// An ordinary connection (count 0) goes now; a reference-counted one
		// made n times stays through n disconnects.
		slot->slot_count--;
		if (slot->slot_count >= 0) {
			return;
		}
	}
	// The list entry goes first because its position is stored in the slot that the next line
	// destroys.
	p_to_object->connections.erase(slot->position);
	s->slot_map.erase(target);
	// An entry made by connect is dropped with its last connection. One from add_user_signal
	// stays, since the entry is all that declares the signal.
	if (s->slot_map.empty() && s->user.name.empty()) {
		// The emissions are detached because the SignalData they point to is about to be erased;
		// emit_signal tests for this before unlinking itself.
		_freeze_emissions(s, true);
		signal_map.erase(E);
	}
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const {
	ERR_FAIL_NULL_V(p_to_object, false);
	auto E = signal_map.find(p_signal);
	const SignalData *s = E ? &E.value() : nullptr;
	if (!s) {
		// A signal that exists but has no connections is a plain false; only an unknown name is
		// reported as an error.
		if (ClassDB::has_signal(get_class_name(), p_signal) || script_has_signal(script, p_signal)) {
			return false;
		}
		ERR_FAIL_COND_V(!s, false);
	}
	return s->slot_map.has(SignalTarget{ p_to_object->get_instance_id(), p_to_method });
}

void Object::_freeze_emissions(SignalData *p_signal, bool p_detach) {
	// The chain links every running emission of this signal, innermost first. If a handler emits
	// the same signal again and the inner handler disconnects something, both emissions are frozen
	// in this one walk.
	for (Emission *e = p_signal->emissions; e; e = e->outer) {
		// An emission that is already frozen keeps its earlier slots and must not be given the
		// newer state of the map.
		if (e->slots == &p_signal->slot_map) {
			e->frozen = p_signal->slot_map; // shares the array, which the live map then copies before changing
			e->slots = &e->frozen;
		}
		if (p_detach) {
			e->signal = nullptr;
		}
	}
	if (p_detach) {
		p_signal->emissions = nullptr;
	}
}

Error Object::emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount) {
	if (block_signals) {
		return ERR_CANT_ACQUIRE_RESOURCE;
	}
	auto E = signal_map.find(p_name);
	if (!E) {
		// This also covers a valid signal to which nothing has been connected, so callers should
		// not read it as a misspelt name.
		return ERR_UNAVAILABLE;
	}
	// Connections made or removed by the called methods do not change this
	// emission: they freeze it first (see _freeze_emissions).
	Emission emission;
	emission.signal = &E.value();
	emission.slots = &emission.signal->slot_map;
	// The emission lives on this stack frame and becomes the head of the signal's chain, so it has
	// to be unlinked or detached before the function returns.
	emission.outer = emission.signal->emissions;
	emission.signal->emissions = &emission;
	// Every target in the slots is alive now (a dying object drops its
	// connections). Until some object dies, its pointer can be trusted; after
	// that, each one is looked up again by id.
	const DeathWatch deaths;
	// Kept apart because the object's own field cannot be read once a handler has deleted it.
	const ObjectID self_id = _instance_id;
	Error result = OK;
	std::vector<SignalTarget> one_shots;
	for (int i = 0; i < emission.slots->size(); i++) {
		// These references outlast the call below: a handler that changes the map freezes this
		// emission first, and the frozen map shares the array they point into.
		const SignalTarget &target = emission.slots->getk(i);
		const Connection &c = emission.slots->getv(i).conn;
		Object *to = deaths.any() ? ObjectDB::get_instance(target.id) : c.target;
		if (!to) {
			continue; // freed by an earlier target of this emission
		}
		// Bound values follow the emitted ones: with two arguments and one bind, argc is 3 and the
		// handler receives arg 0, arg 1, bind 0. Without binds, p_args is passed on as it is.
		const int argc = p_argcount + c.binds.size();
		ArgPointers bound(c.binds.empty() ? 0 : argc);
		const Variant **args = p_args;
		if (!c.binds.empty()) {
			for (int j = 0; j < p_argcount; j++) {
				bound[j] = p_args[j];
			}
			for (int j = 0; j < c.binds.size(); j++) {
				bound[p_argcount + j] = &c.binds[j];
			}
			args = bound.data();
		}
		if (c.flags & CONNECT_ONESHOT) {
			// Noted by id and method before the call, since the handler may delete the target.
			// Deferred connections are noted too, so they are also used up by one emission.
			one_shots.push_back(target);
		}
		if (c.flags & CONNECT_DEFERRED) {
			MessageQueue *queue = MessageQueue::get_singleton();
			ERR_CONTINUE(!queue);
			queue->push_call(target.id, c.method, args, argc, true);
			continue;
		}
		Variant::CallError ce;
		to->call(c.method, args, argc, ce);
		// The quick count comes first, so the id lookup is made only after something has died. If
		// this object is gone, its destructor has already detached the emission and dropped the
		// one-shot connections, so nothing is left to tidy up.
		if (deaths.any() && ObjectDB::get_instance(self_id) != this) {
			// The emitter died in the handler (its record is gone, the
			// emission holds the frozen slots); the arguments may have gone too.
			return result;
		}
		// The message reads the target, so a failed call is reported only if the target still
		// exists.
		if (ce.error != Variant::CallError::CALL_OK && (!deaths.any() || ObjectDB::get_instance(target.id) == to)) {
			// A missing method is passed over when the target's class is not registered in
			// ClassDB, as the lookup had no methods to search there.
			if (ce.error == Variant::CallError::CALL_INVALID_METHOD && !ClassDB::class_exists(to->get_class_name())) {
				continue;
			}
			ERR_PRINT("Error calling method from signal '" + String(p_name) + "': " + Variant::get_call_error_text(to, c.method, args, argc, ce));
			result = ERR_METHOD_NOT_FOUND;
		}
	}
	// Null when the entry was erased during the emission. Otherwise nested emissions have unlinked
	// themselves already, so this one is the head of the chain again.
	if (emission.signal) {
		emission.signal->emissions = emission.outer;
	}
	// Runs after the unlinking, so these disconnects no longer have to preserve slots for this
	// emission.
	for (const SignalTarget &target : one_shots) {
		// A target that died has already dropped its connections.
		if (Object *to = ObjectDB::get_instance(target.id)) {
			_disconnect(p_name, to, target.method);
		}
	}
	return result;
}

Error Object::emit_signal(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	const Variant *values[CONVENIENCE_ARG_MAX] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	const Variant *args[CONVENIENCE_ARG_MAX];
	int argc = leading_args(values, args);
	return emit_signal(p_name, args, argc);
}

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (!check_name_argument(p_args, p_argcount, r_error)) {
		return Variant();
	}
	// The Error result is not passed on: a script gets Nil whether or not a handler was called.
	emit_signal(StringName(*p_args[0]), &p_args[1], p_argcount - 1);
	return Variant();
}

void Object::get_signal_list(Vector<MethodInfo> *p_signals) const {
	Ref<Script> s = script;
	if (s.is_valid()) {
		s->get_script_signal_list(p_signals);
	}
	ClassDB::get_signal_list(get_class_name(), p_signals);
	for (auto E = signal_map.front(); E; E = E.next()) {
		// Entries without a user name belong to class or script signals, which the two sources
		// above have already listed.
		if (!E.value().user.name.empty()) {
			p_signals->push_back(E.value().user);
		}
	}
}

void Object::get_signal_connection_list(const StringName &p_signal, Vector<Connection> *p_connections) const {
	auto E = signal_map.find(p_signal);
	// An unknown signal adds nothing and raises no error, which get_all_signal_connections and the
	// script form inherit.
	if (!E) {
		return;
	}
	const VMap<SignalTarget, SignalSlot> &slots = E.value().slot_map;
	for (int i = 0; i < slots.size(); i++) {
		p_connections->push_back(slots.getv(i).conn);
	}
}

void Object::get_all_signal_connections(Vector<Connection> *p_connections) const {
	for (auto E = signal_map.front(); E; E = E.next()) {
		get_signal_connection_list(E.key(), p_connections);
	}
}

void Object::get_signals_connected_to_this(Vector<Connection> *p_connections) const {
	for (const Connection &c : connections) {
		p_connections->push_back(c);
	}
}

bool Object::has_persistent_signal_connections() const {
	for (auto E = signal_map.front(); E; E = E.next()) {
		const VMap<SignalTarget, SignalSlot> &slots = E.value().slot_map;
		for (int i = 0; i < slots.size(); i++) {
			if (slots.getv(i).conn.flags & CONNECT_PERSIST) {
				return true;
			}
		}
	}
	return false;
}

Connection::operator Dictionary() const {
	Dictionary d;
	d["source"] = source;
	d["signal"] = signal;
	d["target"] = target;
	d["method"] = method;
	d["flags"] = flags;
	d["binds"] = binds;
	return d;
}

void Object::_add_user_signal(const String &p_name, const Array &p_args) {
	MethodInfo info(p_name);
	for (int i = 0; i < p_args.size(); i++) {
		Dictionary d = p_args[i];
		PropertyInfo arg;
		if (d.has("name")) {
			arg.name = d["name"];
		}
		if (d.has("type")) {
			int type = d["type"];
			// A type outside the enum becomes NIL, so both -1 and VARIANT_MAX give an argument
			// without a fixed type instead of an invalid cast.
			arg.type = type >= 0 && type < Variant::VARIANT_MAX ? Variant::Type(type) : Variant::NIL;
		}
		info.arguments.push_back(arg);
	}
	add_user_signal(info);
}

bool Object::_has_user_signal(const StringName &p_name) const {
	auto E = signal_map.find(p_name);
	return E && !E.value().user.name.empty();
}

Array Object::_get_signal_list() const {
	Vector<MethodInfo> signals;
	get_signal_list(&signals);
	Array ret;
	for (const MethodInfo &info : signals) {
		ret.push_back(Dictionary(info));
	}
	return ret;
}

Array Object::_get_signal_connection_list(const String &p_signal) const {
	Vector<Connection> list;
	get_signal_connection_list(p_signal, &list);
	Array ret;
	for (const Connection &c : list) {
		ret.push_back(Dictionary(c));
	}
	return ret;
}

Array Object::_get_incoming_connections() const {
	Array ret;
	for (const Connection &c : connections) {
		// The keys differ from those of Connection's own Dictionary form: signal_name and
		// method_name here, with no target, flags or binds.
		Dictionary d;
		d["source"] = c.source;
		d["signal_name"] = c.signal;
		d["method_name"] = c.method;
		ret.push_back(d);
	}
	return ret;
}

// --- Scripts ---

void Object::set_script(const RefPtr &p_script) {
	// Setting the script already attached keeps the instance and its state, and emits nothing.
	if (script == p_script) {
		return;
	}
	memdelete(script_instance);
	// Cleared before the new instance is made, so that calls on this object during its creation do
	// not reach the freed one.
	script_instance = nullptr;
	script = p_script;
	if (!script.is_null()) {
		script_instance = create_script_instance(script, this);
	}
	// Emitted for removal as well: with a null script both fields are already empty when listeners
	// run.
	emit_signal(names().script_changed);
}

void Object::set_script_instance(ScriptInstance *p_instance) {
	if (script_instance == p_instance) {
		return;
	}
	// The object owns its instance and frees the old one here, so the caller must not free
	// p_instance later. Unlike set_script, this emits no script_changed.
	memdelete(script_instance);
	script_instance = p_instance;
	// The script is taken from the instance so that the two fields cannot disagree; a null
	// instance clears both.
	script = p_instance ? p_instance->get_script() : RefPtr();
}

void Object::set_script_and_instance(const RefPtr &p_script, ScriptInstance *p_instance) {
	ERR_FAIL_COND(!p_instance);
	ERR_FAIL_COND(p_script.is_null());
	// Meant for an object with neither script nor instance yet, so there is nothing to free before
	// ownership of p_instance is taken.
	ERR_FAIL_COND(script_instance != NULL || !script.is_null());
	script = p_script;
	script_instance = p_instance;
}

void *Object::get_script_instance_binding(int p_script_instance_binding) {
	ERR_FAIL_INDEX_V(p_script_instance_binding, MAX_SCRIPT_INSTANCE_BINDINGS, nullptr);
	// A reference to the array entry, so that assigning it below stores the data for later calls.
	void *&binding = language_bindings[p_script_instance_binding];
	if (!binding) {
		// get_language reports an index without a language.
		ScriptLanguage *language = ScriptServer::get_language(p_script_instance_binding);
		if (!language) {
			return nullptr;
		}
		binding = language->alloc_instance_binding_data(this);
		// A language may return null. The entry then stays empty and uncounted, and the next
		// request asks the language again.
		if (binding) {
			binding_count++;
		}
	}
	return binding;
}

// Calls p_function with the language and its data for every set binding.
// Languages unregister only after the objects they bound are gone, so an
// index past the registered count has no language left to ask.
template <class F>
static void for_each_binding(void *const (&p_bindings)[Object::MAX_SCRIPT_INSTANCE_BINDINGS], F p_function) {
	for (int i = 0; i < Object::MAX_SCRIPT_INSTANCE_BINDINGS; i++) {
		if (p_bindings[i] && i < ScriptServer::get_language_count()) {
			p_function(ScriptServer::get_language(i), p_bindings[i]);
		}
	}
}

void Object::_script_bindings_refcount_incremented() {
	// binding_count equals the number of set entries, so objects without bindings skip the walk on
	// each reference change.
	if (binding_count == 0) {
		return;
	}
	for_each_binding(language_bindings, [this](ScriptLanguage *p_language, void *) { p_language->refcount_incremented_instance_binding(this); });
}

bool Object::_script_bindings_refcount_decremented() {
	bool may_die = true;
	if (binding_count == 0) {
		return may_die;
	}
	for_each_binding(language_bindings, [this, &may_die](ScriptLanguage *p_language, void *) {
		// The language is asked on the left of &&, so each one hears of the decrement even after
		// another has answered false. A single false is enough to keep the object alive.
		may_die = p_language->refcount_decremented_instance_binding(this) && may_die;
	});
	return may_die;
}

void Object::_free_script_bindings() {
	if (binding_count == 0) {
		return;
	}
	for_each_binding(language_bindings, [](ScriptLanguage *p_language, void *p_data) { p_language->free_instance_binding_data(p_data); });
	// All entries are cleared along with the count, so running this again would free nothing
	// twice.
	for (void *&binding : language_bindings) {
		binding = nullptr;
	}
	binding_count = 0;
}

// --- Metadata ---

void Object::set_meta(const String &p_name, const Variant &p_value) {
	// Storing Nil removes the entry, so has_meta is false afterwards and a Nil value is never kept
	// through this method.
	if (p_value.get_type() == Variant::NIL) {
		metadata.erase(p_name);
		return;
	}
	metadata[p_name] = p_value;
}

Variant Object::get_meta(const String &p_name) const {
	// A missing name is reported as an error, so ask has_meta first when the entry is optional.
	ERR_FAIL_COND_V(!metadata.has(p_name), Variant());
	return metadata[p_name];
}

bool Object::has_meta(const String &p_name) const {
	return metadata.has(p_name);
}

void Object::get_meta_list(Vector<String> *p_list) const {
	Array keys = metadata.keys();
	for (int i = 0; i < keys.size(); i++) {
		p_list->push_back(keys[i]);
	}
}

PoolStringArray Object::_get_meta_list_bind() const {
	Vector<String> list;
	get_meta_list(&list);
	PoolStringArray ret;
	for (const String &name : list) {
		ret.push_back(name);
	}
	return ret;
}

// --- Translation ---

// No translation server exists in this runtime, so messages pass unchanged.
String Object::tr(const StringName &p_message) const {
	return p_message;
}

// --- Script-visible forms ---

void Object::_set_bind(const String &p_name, const Variant &p_value) {
	set(p_name, p_value);
}

Variant Object::_get_bind(const String &p_name) const {
	return get(p_name);
}

void Object::_set_indexed_bind(const NodePath &p_name, const Variant &p_value) {
	// "position:x" parses as node name position and sub-name x. The property-path form moves the
	// name to the front of the sub-names, so set_indexed receives {position, x}.
	set_indexed(p_name.get_as_property_path().get_subnames(), p_value);
}

Variant Object::_get_indexed_bind(const NodePath &p_name) const {
	return get_indexed(p_name.get_as_property_path().get_subnames());
}

Array Object::_get_property_list_bind() const {
	Vector<PropertyInfo> list;
	get_property_list(&list);
	Array ret;
	for (const PropertyInfo &info : list) {
		ret.push_back(Dictionary(info));
	}
	return ret;
}

Array Object::_get_method_list_bind() const {
	Vector<MethodInfo> list;
	get_method_list(&list);
	Array ret;
	for (const MethodInfo &info : list) {
		Dictionary d = info;
		ret.push_back(d);
	}
	return ret;
}

// Called once, from initialize_class. The strings are the names scripts use, and the forms with a
// _bind suffix or leading underscore replace C++ signatures that are overloaded or fill a Vector
// through a pointer.
void Object::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_class"), &Object::get_class);
	ClassDB::bind_method(D_METHOD("is_class", "type"), &Object::is_class);
	ClassDB::bind_method(D_METHOD("set", "property", "value"), &Object::_set_bind);
	ClassDB::bind_method(D_METHOD("get", "property"), &Object::_get_bind);
	ClassDB::bind_method(D_METHOD("set_indexed", "property", "value"), &Object::_set_indexed_bind);
	ClassDB::bind_method(D_METHOD("get_indexed", "property"), &Object::_get_indexed_bind);
	ClassDB::bind_method(D_METHOD("get_property_list"), &Object::_get_property_list_bind);
	ClassDB::bind_method(D_METHOD("get_method_list"), &Object::_get_method_list_bind);
	ClassDB::bind_method(D_METHOD("notification", "what", "reversed"), &Object::notification, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_instance_id"), &Object::get_instance_id);
	ClassDB::bind_method(D_METHOD("set_script", "script"), &Object::set_script);
	ClassDB::bind_method(D_METHOD("get_script"), &Object::get_script);
	ClassDB::bind_method(D_METHOD("set_meta", "name", "value"), &Object::set_meta);
	ClassDB::bind_method(D_METHOD("get_meta", "name"), &Object::get_meta);
	ClassDB::bind_method(D_METHOD("has_meta", "name"), &Object::has_meta);
	ClassDB::bind_method(D_METHOD("get_meta_list"), &Object::_get_meta_list_bind);
	ClassDB::bind_method(D_METHOD("add_user_signal", "signal", "arguments"), &Object::_add_user_signal, DEFVAL(Array()));
	ClassDB::bind_method(D_METHOD("has_user_signal", "signal"), &Object::_has_user_signal);
	{
		// Only the signal name is declared, because the number of further arguments is open.
		// check_name_argument enforces that first one at run time.
		MethodInfo info("emit_signal", PropertyInfo(Variant::STRING, "signal"));
		ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "emit_signal", &Object::_emit_signal, info);
	}
	{
		MethodInfo info("call", PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call", &Object::_call_bind, info);
	}
	{
		MethodInfo info("call_deferred", PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_deferred", &Object::_call_deferred_bind, info);
	}
	ClassDB::bind_method(D_METHOD("set_deferred", "property", "value"), &Object::set_deferred);
	ClassDB::bind_method(D_METHOD("callv", "method", "arg_array"), &Object::callv);
	ClassDB::bind_method(D_METHOD("has_method", "method"), &Object::has_method);
	ClassDB::bind_method(D_METHOD("get_signal_list"), &Object::_get_signal_list);
	ClassDB::bind_method(D_METHOD("get_signal_connection_list", "signal"), &Object::_get_signal_connection_list);
	ClassDB::bind_method(D_METHOD("get_incoming_connections"), &Object::_get_incoming_connections);
	// The defaults belong to the last parameters: binds is an empty array and flags is 0, which
	// makes an ordinary connection.
	ClassDB::bind_method(D_METHOD("connect", "signal", "target", "method", "binds", "flags"), &Object::connect, DEFVAL(Array()), DEFVAL(0));
	ClassDB::bind_method(D_METHOD("disconnect", "signal", "target", "method"), &Object::disconnect);
	ClassDB::bind_method(D_METHOD("is_connected", "signal", "target", "method"), &Object::is_connected);
	ClassDB::bind_method(D_METHOD("set_block_signals", "enable"), &Object::set_block_signals);
	ClassDB::bind_method(D_METHOD("is_blocking_signals"), &Object::is_blocking_signals);
	ClassDB::bind_method(D_METHOD("property_list_changed_notify"), &Object::property_list_changed_notify);
	ClassDB::bind_method(D_METHOD("set_message_translation", "enable"), &Object::set_message_translation);
	ClassDB::bind_method(D_METHOD("can_translate_messages"), &Object::can_translate_messages);
	ClassDB::bind_method(D_METHOD("tr", "message"), &Object::tr);
	ClassDB::bind_method(D_METHOD("is_queued_for_deletion"), &Object::is_queued_for_deletion);

	// Listed as a virtual method without a bound function, since call handles the name itself
	// before any lookup.
	ClassDB::add_virtual_method(get_static_class_name(), MethodInfo("free"), false);

	// Must match the name in ObjectNames that set_script emits, because connect refuses a signal
	// that neither the class nor the script declares.
	ADD_SIGNAL(MethodInfo("script_changed"));

	// These entries describe methods that a script may define; they bind no native function.
	BIND_VMETHOD(MethodInfo("_notification", PropertyInfo(Variant::INT, "what")));
	BIND_VMETHOD(MethodInfo(Variant::BOOL, "_set", PropertyInfo(Variant::STRING, "property"), PropertyInfo(Variant::NIL, "value")));
	BIND_VMETHOD(MethodInfo(Variant::NIL, "_get", PropertyInfo(Variant::STRING, "property")));
	BIND_VMETHOD(MethodInfo(Variant::ARRAY, "_get_property_list"));
	BIND_VMETHOD(MethodInfo("_init"));

	BIND_CONSTANT(NOTIFICATION_POSTINITIALIZE);
	BIND_CONSTANT(NOTIFICATION_PREDELETE);

	BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_DEFERRED);
	BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_PERSIST);
	BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_ONESHOT);
	BIND_ENUM_CONSTANT(ConnectFlags, CONNECT_REFERENCE_COUNTED);
}
