#pragma once

// The root of every engine class that scripts can see. An Object has an
// instance id from ObjectDB, dynamic properties and calls by name, a
// notification channel, signals with their connections, metadata, and an
// attached script with its instance.
//
// Every engine class declares itself with OXCLASS(class, parent) and
// registers its methods, properties, signals and constants in a static
// _bind_methods. A class may define any of these protected hooks, which the
// chained operations call only for classes that define them:
//   bool _set(const StringName &p_name, const Variant &p_value);
//   bool _get(const StringName &p_name, Variant &r_ret) const;
//   void _get_property_list(Vector<PropertyInfo> *p_list) const;
//   void _notification(int p_what);
// Objects are made with memnew and destroyed with memdelete, so that the
// post-initialise and pre-delete notifications run.

#include "core/dictionary.h"
#include "core/method_info.h"
#include "core/name_map.h"
#include "core/os/memory.h"
#include "core/ref_ptr.h"
#include "core/vmap.h"

#include <list>
#include <type_traits>

class MethodBind;
class MethodTable;
class ScriptInstance;

// The class a member function pointer belongs to: the class that declared
// the member, which for an inherited hook is an ancestor.
template <class M>
struct _MemberClass;
template <class C, class R, class... A>
struct _MemberClass<R (C::*)(A...)> {
	using type = C;
};
template <class C, class R, class... A>
struct _MemberClass<R (C::*)(A...) const> {
	using type = C;
};

// True when m_class itself declares m_member (rather than inheriting it).
#define _OX_DECLARES(m_class, m_member) std::is_same_v<typename _MemberClass<decltype(&m_class::m_member)>::type, m_class>

#define OXCLASS(m_class, m_inherits)                                                                                  \
public:                                                                                                               \
	static const StringName &get_static_class_name() {                                                                \
		static const StringName name(StaticCString::create(#m_class));                                                \
		return name;                                                                                                  \
	}                                                                                                                 \
	static const StringName &get_static_parent_class_name() { return m_inherits::get_static_class_name(); }           \
	String get_class() const override { return #m_class; }                                                            \
	static void *get_class_ptr_static() {                                                                             \
		static int marker;                                                                                            \
		return &marker;                                                                                               \
	}                                                                                                                 \
	bool is_class(const String &p_class) const override { return p_class == #m_class || m_inherits::is_class(p_class); } \
	bool is_class_ptr(void *p_ptr) const override { return p_ptr == get_class_ptr_static() || m_inherits::is_class_ptr(p_ptr); } \
	static void initialize_class() {                                                                                  \
		static const bool initialized = (_register_class(), true);                                                    \
		(void)initialized;                                                                                            \
	}                                                                                                                 \
                                                                                                                      \
protected:                                                                                                            \
	const StringName *_get_class_namev() const override { return &get_static_class_name(); }                          \
	void _initialize_classv() override { initialize_class(); }                                                        \
	bool _setv(const StringName &p_name, const Variant &p_value) override {                                           \
		if (m_inherits::_setv(p_name, p_value)) {                                                                     \
			return true;                                                                                              \
		}                                                                                                             \
		if constexpr (_OX_DECLARES(m_class, _set)) {                                                                  \
			return m_class::_set(p_name, p_value);                                                                    \
		}                                                                                                             \
		return false;                                                                                                 \
	}                                                                                                                 \
	bool _getv(const StringName &p_name, Variant &r_ret) const override {                                             \
		if constexpr (_OX_DECLARES(m_class, _get)) {                                                                  \
			if (m_class::_get(p_name, r_ret)) {                                                                       \
				return true;                                                                                          \
			}                                                                                                         \
		}                                                                                                             \
		return m_inherits::_getv(p_name, r_ret);                                                                      \
	}                                                                                                                 \
	void _get_property_listv(Vector<PropertyInfo> *p_list, bool p_reversed) const override {                          \
		if (!p_reversed) {                                                                                            \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                      \
		}                                                                                                             \
		_list_class_properties(get_static_class_name(), p_list);                                                      \
		if constexpr (_OX_DECLARES(m_class, _get_property_list)) {                                                    \
			m_class::_get_property_list(p_list);                                                                      \
		}                                                                                                             \
		if (p_reversed) {                                                                                             \
			m_inherits::_get_property_listv(p_list, p_reversed);                                                      \
		}                                                                                                             \
	}                                                                                                                 \
	void _notificationv(int p_notification, bool p_reversed) override {                                               \
		if (!p_reversed) {                                                                                            \
			m_inherits::_notificationv(p_notification, p_reversed);                                                   \
		}                                                                                                             \
		if constexpr (_OX_DECLARES(m_class, _notification)) {                                                         \
			m_class::_notification(p_notification);                                                                   \
		}                                                                                                             \
		if (p_reversed) {                                                                                             \
			m_inherits::_notificationv(p_notification, p_reversed);                                                   \
		}                                                                                                             \
	}                                                                                                                 \
                                                                                                                      \
private:                                                                                                              \
	static void _register_class() {                                                                                   \
		m_inherits::initialize_class();                                                                               \
		_add_class_to_registry(get_static_class_name(), m_inherits::get_static_class_name());                         \
		if (&m_class::_bind_methods != &m_inherits::_bind_methods) {                                                  \
			m_class::_bind_methods();                                                                                 \
		}                                                                                                             \
	}

// One connection of a signal to a method of a target object.
struct Connection {
	Object *source = nullptr; // the emitting object
	StringName signal; // the signal's name
	Object *target = nullptr; // the object whose method is called
	StringName method; // the called method
	uint32_t flags = 0; // Object::ConnectFlags
	Vector<Variant> binds; // appended to the signal's arguments

	// Keys "source", "signal", "target", "method", "flags", "binds".
	operator Dictionary() const;
};

class Object {
public:
	enum ConnectFlags {
		CONNECT_DEFERRED = 1, // the call goes through the deferred-call queue
		CONNECT_PERSIST = 2, // saved with scenes
		CONNECT_ONESHOT = 4, // disconnected after the first emission
		CONNECT_REFERENCE_COUNTED = 8, // connecting again raises a count
	};

	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
		NOTIFICATION_PREDELETE = 1,
	};

	// How many script languages may keep their own data on one object.
	static constexpr int MAX_SCRIPT_INSTANCE_BINDINGS = 8;

private:
	// A connected (target, method) pair: the key of a signal's slots.
	struct SignalTarget {
		ObjectID id = 0; // the target's instance id
		StringName method; // the method called on it

		// By target id, then by method name identity.
		bool operator<(const SignalTarget &p_other) const { return id == p_other.id ? method < p_other.method : id < p_other.id; }
	};

	// One connection as the emitter keeps it.
	struct SignalSlot {
		int slot_count = 0; // 0 for ordinary connections, 1 and up when reference-counted
		Connection conn; // the connection itself
		std::list<Connection>::iterator position; // its entry in the target's connections
	};

	struct SignalData;

	// An emission in progress. It walks the signal's live slots until they
	// are about to change (or the signal record goes); then it is given the
	// slots as they were, so edits made by the called methods wait for the
	// next emission.
	struct Emission {
		const VMap<SignalTarget, SignalSlot> *slots = nullptr; // the live slots, or frozen once they change
		VMap<SignalTarget, SignalSlot> frozen; // the slots as the emission began, once the live ones changed
		SignalData *signal = nullptr; // the record it is linked into; null once the record is gone
		Emission *outer = nullptr; // an emission of the same signal this one runs inside
	};

	// A signal of this object: declared by the user, or a class or script
	// signal that got its first connection.
	struct SignalData {
		MethodInfo user; // a user signal's description; empty name otherwise
		VMap<SignalTarget, SignalSlot> slot_map; // sorted by target
		Emission *emissions = nullptr; // the innermost emission in progress, not copied with the record

		SignalData() {}
		SignalData(const SignalData &p_from) : user(p_from.user), slot_map(p_from.slot_map) {}
		SignalData &operator=(const SignalData &p_from) {
			_freeze_emissions(this);
			user = p_from.user;
			slot_map = p_from.slot_map;
			return *this;
		}
	};

	// Gives every emission walking p_signal's live slots a frozen copy; with
	// p_detach the emissions also forget the record, which is about to go.
	static void _freeze_emissions(SignalData *p_signal, bool p_detach = false);

	NameMap<SignalData> signal_map; // signal name to its record
	std::list<Connection> connections; // connections that target this object
	RefPtr script; // the attached script resource, or null
	Dictionary metadata; // String name to value
	const StringName *class_name_cache = nullptr; // the most derived class name, after post-initialisation
	bool block_signals = false; // emissions are refused while set
	bool delete_verdict = false; // false when a pre-delete handler cancelled the deletion
	ObjectID _instance_id = 0; // unique for the run, never reused
	bool can_translate = true; // tr translates
	bool queued_for_deletion = false; // set by the scene tree's delete queue
	ScriptInstance *script_instance = nullptr; // owned; the attached script's instance
	int binding_count = 0; // how many of language_bindings are set
	void *language_bindings[MAX_SCRIPT_INSTANCE_BINDINGS] = {}; // per language index, owned by that language

	// Each language frees its data for this dying object.
	void _free_script_bindings();
	mutable const MethodTable *method_table = nullptr; // the class's flattened methods, taken on the first call after post-initialisation
	mutable uint64_t method_table_generation = 0; // the registry's method generation method_table belongs to

	friend void postinitialize_handler(Object *p_object);
	friend bool predelete_handler(Object *p_object);
	void _postinitialize();
	bool _predelete();
	// The native method of this object's class called p_method, or null.
	MethodBind *_find_method(const StringName &p_method) const;

	// Bound forms of the native operations for scripts.
	Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void _set_bind(const String &p_name, const Variant &p_value);
	Variant _get_bind(const String &p_name) const;
	void _set_indexed_bind(const NodePath &p_name, const Variant &p_value);
	Variant _get_indexed_bind(const NodePath &p_name) const;
	Array _get_property_list_bind() const;
	Array _get_method_list_bind() const;
	PoolStringArray _get_meta_list_bind() const;
	void _add_user_signal(const String &p_name, const Array &p_args);
	bool _has_user_signal(const StringName &p_name) const;
	Array _get_signal_list() const;
	Array _get_signal_connection_list(const String &p_signal) const;
	Array _get_incoming_connections() const;

protected:
	// The hooks a class may define; Object's own do nothing.
	bool _set(const StringName &, const Variant &) { return false; }
	bool _get(const StringName &, Variant &) const { return false; }
	void _get_property_list(Vector<PropertyInfo> *) const {}
	void _notification(int) {}
	static void _bind_methods();

	// Class chain operations, generated by OXCLASS for every class.
	virtual void _initialize_classv() { initialize_class(); }
	virtual bool _setv(const StringName &, const Variant &) { return false; }
	virtual bool _getv(const StringName &, Variant &) const { return false; }
	virtual void _get_property_listv(Vector<PropertyInfo> *, bool) const {}
	virtual void _notificationv(int, bool) {}
	virtual const StringName *_get_class_namev() const { return &get_static_class_name(); }

	// Registry access for the class macro.
	static void _add_class_to_registry(const StringName &p_class, const StringName &p_inherits);
	// Appends the category entry of p_class and its registered properties,
	// each passed through _validate_property.
	void _list_class_properties(const StringName &p_class, Vector<PropertyInfo> *p_list) const;

public:
	static const StringName &get_static_class_name();
	static const StringName &get_static_parent_class_name();
	static void *get_class_ptr_static();
	static void initialize_class();

	// Lets a class change how one of its registered properties is listed.
	virtual void _validate_property(PropertyInfo &) const {}
	virtual String get_class() const { return "Object"; }
	// The class name written into saved files.
	virtual String get_save_class() const { return get_class(); }
	virtual bool is_class(const String &p_class) const { return p_class == "Object"; }
	virtual bool is_class_ptr(void *p_ptr) const { return p_ptr == get_class_ptr_static(); }
	// The class name as an interned name (cached after post-initialisation).
	const StringName &get_class_name() const { return class_name_cache ? *class_name_cache : *_get_class_namev(); }

	// A checked downcast: null when p_object is null or not a T.
	template <class T>
	static T *cast_to(Object *p_object) {
		return p_object && p_object->is_class_ptr(T::get_class_ptr_static()) ? static_cast<T *>(p_object) : nullptr;
	}
	template <class T>
	static const T *cast_to(const Object *p_object) {
		return p_object && p_object->is_class_ptr(T::get_class_ptr_static()) ? static_cast<const T *>(p_object) : nullptr;
	}

	_FORCE_INLINE_ ObjectID get_instance_id() const { return _instance_id; }
	virtual bool is_reference() const { return false; }

	// --- Properties.
	virtual void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	virtual Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
	// A property followed by sub-names reached through Variant indexing.
	void set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_indexed(const Vector<StringName> &p_names, bool *r_valid = nullptr) const;
	void get_property_list(Vector<PropertyInfo> *p_list, bool p_reversed = false) const;
	// Indexing by any value; declines unless a class overrides it.
	virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
	virtual void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);

	// --- Calls.
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// Takes the arguments up to the first Nil one.
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	Variant callv(const StringName &p_method, const Array &p_args);
	virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
	virtual bool has_method(const StringName &p_method) const;
	void get_method_list(Vector<MethodInfo> *p_list) const;
	// Queued by instance id on the deferred-call queue; arguments up to the first Nil.
	void call_deferred(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void set_deferred(const StringName &p_property, const Variant &p_value);

	// --- Notifications: the class handlers from the root down (or, reversed,
	// from the most derived class up), then the script instance.
	void notification(int p_notification, bool p_reversed = false);

	// --- Signals.
	void add_user_signal(const MethodInfo &p_signal);
	Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method);
	// With p_force a reference-counted connection goes at once.
	void _disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method, bool p_force = false);
	bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_to_method) const;
	Error emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount);
	// Takes the arguments up to the first Nil one.
	Error emit_signal(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void get_signal_list(Vector<MethodInfo> *p_signals) const;
	void get_signal_connection_list(const StringName &p_signal, Vector<Connection> *p_connections) const;
	// Every outgoing connection of every signal.
	void get_all_signal_connections(Vector<Connection> *p_connections) const;
	// The connections that target this object.
	void get_signals_connected_to_this(Vector<Connection> *p_connections) const;
	bool has_persistent_signal_connections() const;
	void set_block_signals(bool p_block) { block_signals = p_block; }
	bool is_blocking_signals() const { return block_signals; }

	// --- Scripts.
	void set_script(const RefPtr &p_script);
	RefPtr get_script() const { return script; }
	// Takes ownership of p_instance, deleting the current one.
	void set_script_instance(ScriptInstance *p_instance);
	ScriptInstance *get_script_instance() const { return script_instance; }
	void set_script_and_instance(const RefPtr &p_script, ScriptInstance *p_instance);
	// The data of the language at p_script_instance_binding for this object,
	// made by the language on the first request.
	void *get_script_instance_binding(int p_script_instance_binding);
	// The Reference counting hooks tell each language's binding.
	void _script_bindings_refcount_incremented();
	bool _script_bindings_refcount_decremented();

	// --- Metadata.
	void set_meta(const String &p_name, const Variant &p_value);
	Variant get_meta(const String &p_name) const;
	bool has_meta(const String &p_name) const;
	void get_meta_list(Vector<String> *p_list) const;

	// --- Translation and lifetime.
	String tr(const StringName &p_message) const;
	void set_message_translation(bool p_enable) { can_translate = p_enable; }
	bool can_translate_messages() const { return can_translate; }
	bool is_queued_for_deletion() const { return queued_for_deletion; }
	// Marks the object as waiting in a delete queue (the scene tree's).
	void _set_queued_for_deletion() { queued_for_deletion = true; }
	// Called by a pre-delete handler to keep the object alive.
	void cancel_delete() { delete_verdict = false; }
	// No editor listens in this runtime; kept for scripts that call it.
	void property_list_changed_notify() {}

	Object();
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;
	virtual ~Object();
};

// Reference is part of the object model: including this header gives it too.
#include "core/reference.h"
