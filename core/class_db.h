#pragma once

// The process-wide registry of engine classes: for each class its parent,
// how to make instances, the native methods callable by name with their
// defaults, the properties with their setters and getters, the integer
// constants and their enums, and the signals.
//
// Registration happens once at start-up; afterwards the tables are only
// read, except the lazily filled default property values and the enabled
// flags. One read-write lock guards every table. No lock is held while the
// registry calls out (object creation, setters, getters, validators), so
// that code may query the registry freely.

#include "core/global_lock.h"
#include "core/method_bind.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

// The name of a bound method and of its parameters.
struct MethodDefinition {
	StringName name; // the script-visible method name
	Vector<StringName> args; // parameter names, in order

	MethodDefinition() {}
	MethodDefinition(const char *p_name) : name(p_name) {}
	MethodDefinition(const StringName &p_name) : name(p_name) {}
};

template <class... A>
MethodDefinition _method_definition(const char *p_name, const A &...p_args) {
	static_assert(sizeof...(A) <= METHOD_BIND_MAX_ARGUMENTS, "too many parameter names");
	MethodDefinition md(p_name);
	(md.args.push_back(StringName(p_args)), ...);
	return md;
}

// D_METHOD("name", "arg1", "arg2"...): a method name with its parameter names.
#define D_METHOD(...) _method_definition(__VA_ARGS__)
// A default value for a trailing parameter of bind_method.
#define DEFVAL(m_defval) (Variant(m_defval))

// The methods callable on one class, inherited ones folded in (the nearest
// class's binder wins), so that a call by name costs one probe. Keyed by the
// names' identities; never changed once built. A table belongs to one method
// generation of the registry and is stale once the generation moves on.
class MethodTable {
	// One slot of the open-addressed table.
	struct Entry {
		const void *name = nullptr; // the name's identity; null for a free slot
		MethodBind *method = nullptr; // the binder called by that name
	};

	std::vector<Entry> entries; // a power of two long, at most half full
	MethodBind *unnamed = nullptr; // a binder bound under the empty name, if any
	uint64_t generation = 0; // the registry's method generation it was built for

	static size_t _slot_of(const void *p_name, size_t p_mask) {
		// Entries are allocated, so the low bits carry little; mix them all in.
		uint64_t h = uint64_t(uintptr_t(p_name)) * 0x9e3779b97f4a7c15ull;
		return size_t(h >> 32) & p_mask;
	}
	void _put(const StringName &p_name, MethodBind *p_method);

public:
	// p_levels: the method maps from the class up to the root.
	MethodTable(const std::vector<const NameMap<MethodBind *> *> &p_levels, uint64_t p_generation);

	uint64_t get_generation() const { return generation; }
	_FORCE_INLINE_ MethodBind *find(const StringName &p_name) const {
		const void *key = p_name.data_unique_pointer();
		if (!key) {
			return unnamed;
		}
		const size_t mask = entries.size() - 1;
		for (size_t i = _slot_of(key, mask);; i = (i + 1) & mask) {
			const Entry &e = entries[i];
			if (e.name == key || !e.name) {
				return e.method;
			}
		}
	}
};

class ClassDB {
public:
	enum APIType {
		API_CORE,
		API_EDITOR,
		API_NONE,
	};

	// How a property is written and read.
	struct PropertySetGet {
		int index = -1; // passed first to the setter and getter; -1 for none
		StringName setter; // empty for a read-only property
		StringName getter; // empty for a write-only property
		MethodBind *_setptr = nullptr; // the setter found at registration
		MethodBind *_getptr = nullptr; // the getter found at registration
		Variant::Type type = Variant::NIL; // the property's type
	};

	// Everything registered for one class.
	struct ClassInfo {
		APIType api = API_NONE; // the API kind current when it was added
		ClassInfo *parent_info = nullptr; // null for the root
		NameMap<MethodBind *> method_map; // owned binders by name
		NameMap<int> constant_map; // integer constants
		NameMap<Vector<StringName>> enum_lists; // enum name to its constant names
		NameMap<MethodInfo> signal_map; // declared signals
		Vector<PropertyInfo> property_list; // in registration order, groups included
		NameMap<PropertySetGet> property_setget; // accessors by property name
		Vector<MethodInfo> virtual_methods; // methods scripts may implement
		const MethodTable *method_table = nullptr; // the flattened methods, owned by method_tables; may be stale
		StringName inherits; // parent class name
		StringName name; // this class's name
		bool disabled = false; // a disabled class cannot be instanced
		bool exposed = false; // registered for scripts
		Object *(*creation_func)() = nullptr; // null for abstract classes
	};

	template <class T>
	static Object *creator() {
		return memnew(T);
	}

private:
	static NameMap<ClassInfo> classes; // every registered class
	static NameMap<StringName> compat_classes; // old class name to new
	static NameMap<StringName> resource_base_extensions; // file extension to resource class
	static NameMap<NameMap<Variant>> default_values; // class to property defaults, filled lazily
	static APIType current_api; // given to classes added from now on
	static std::shared_mutex lock; // guards every table
	static std::vector<std::unique_ptr<MethodTable>> method_tables; // every flattened table built, current or stale
	static std::atomic<uint64_t> method_generation; // moves on when a method is bound after tables were handed out
	static bool method_tables_handed_out; // some table of the current generation was handed out

	// Helpers for callers that hold the lock.
	static ClassInfo *_find(const StringName &p_class);
	static MethodBind *_get_method(const ClassInfo *p_type, const StringName &p_name);
	static bool _is_parent_class(const StringName &p_class, const StringName &p_inherits);
	static void _set_creation(const StringName &p_class, Object *(*p_creation_func)());
	static const MethodTable *_current_method_table(const ClassInfo *p_type);
	static const MethodTable *_build_method_table(ClassInfo *p_type);
	static void _invalidate_method_tables();

public:
	// Adds T and its ancestors, exposes it and lets it be instanced by name.
	template <class T>
	static void register_class() {
		GlobalLock global;
		T::initialize_class();
		_set_creation(T::get_static_class_name(), &creator<T>);
	}
	// The same for an abstract class, which cannot be instanced.
	template <class T>
	static void register_virtual_class() {
		GlobalLock global;
		T::initialize_class();
		_set_creation(T::get_static_class_name(), nullptr);
	}
	static void _add_class2(const StringName &p_class, const StringName &p_inherits);

	// --- Methods.
	// bind_method(D_METHOD(...) or "name", &Class::member, DEFVAL(...)...):
	// the defaults are those of the trailing parameters, in order.
	template <class N, class M, class... VarArgs>
	static MethodBind *bind_method(N p_name, M p_method, VarArgs... p_defaults) {
		constexpr int count = int(sizeof...(p_defaults));
		const Variant values[count + 1] = { Variant(p_defaults)..., Variant() };
		const Variant *ptrs[count + 1] = {};
		for (int i = 0; i < count; i++) {
			ptrs[i] = &values[i];
		}
		return bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), MethodDefinition(p_name), ptrs, count);
	}
	template <class T>
	static MethodBind *bind_vararg_method(uint32_t p_flags, const StringName &p_name, Variant (T::*p_method)(const Variant **, int, Variant::CallError &), const MethodInfo &p_info = MethodInfo(), const Vector<Variant> &p_default_args = Vector<Variant>()) {
		MethodDefinition definition(p_name);
		for (const PropertyInfo &arg : p_info.arguments) {
			definition.args.push_back(arg.name);
		}
		std::vector<const Variant *> ptrs;
		for (const Variant &value : p_default_args) {
			ptrs.push_back(&value);
		}
		return bind_methodfi(p_flags, new MethodBindVarArg<T>(p_method, p_info), definition, ptrs.data(), int(ptrs.size()));
	}
	// Stores p_bind under its name in its class; p_defs are the trailing
	// parameters' defaults in declaration order. Null (and p_bind freed) on
	// failure.
	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition, const Variant **p_defs, int p_defcount);
	static MethodBind *get_method(const StringName &p_class, const StringName &p_name);
	// The flattened methods of p_class (null for an unknown class), valid
	// while get_method_generation() gives the value stored in r_generation.
	static const MethodTable *get_method_table(const StringName &p_class, uint64_t *r_generation);
	_FORCE_INLINE_ static uint64_t get_method_generation() { return method_generation.load(std::memory_order_acquire); }
	static bool has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance = false);
	static void set_method_flags(const StringName &p_class, const StringName &p_method, int p_flags);
	// Virtual declarations first, then bound methods, from the class up.
	static void get_method_list(const StringName &p_class, Vector<MethodInfo> *p_methods, bool p_no_inheritance = false, bool p_exclude_from_properties = false);
	static void add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual = true);

	// --- Properties.
	static void add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix = String());
	static void add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
	// From the class up to the root, each class's list in registration
	// order; p_validator may adjust each entry.
	static void get_property_list(const StringName &p_class, Vector<PropertyInfo> *p_list, bool p_no_inheritance = false, const Object *p_validator = nullptr);
	// True when some class of the object's chain has the property; r_valid
	// tells whether the write succeeded.
	static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid = nullptr);
	// True when the property (or an integer constant of that name) was found.
	static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
	static bool has_property(const StringName &p_class, const StringName &p_property, bool p_no_inheritance = false);
	static int get_property_index(const StringName &p_class, const StringName &p_property, bool *r_is_valid = nullptr);
	static Variant::Type get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid = nullptr);
	static StringName get_property_setter(const StringName &p_class, const StringName &p_property);
	static StringName get_property_getter(const StringName &p_class, const StringName &p_property);
	// The value a new instance has, for savers that skip defaults; Nil when unknown.
	static Variant class_get_default_property_value(const StringName &p_class, const StringName &p_property, bool *r_valid = nullptr);

	// --- Signals.
	static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
	static bool has_signal(const StringName &p_class, const StringName &p_signal);
	static bool get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal);
	static void get_signal_list(const StringName &p_class, Vector<MethodInfo> *p_signals, bool p_no_inheritance = false);

	// --- Constants and enums.
	static void bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name, int p_constant);
	static void get_integer_constant_list(const StringName &p_class, Vector<String> *p_constants, bool p_no_inheritance = false);
	static int get_integer_constant(const StringName &p_class, const StringName &p_name, bool *r_success = nullptr);
	static StringName get_integer_constant_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance = false);
	static void get_enum_list(const StringName &p_class, Vector<StringName> *p_enums, bool p_no_inheritance = false);
	static void get_enum_constants(const StringName &p_class, const StringName &p_enum, Vector<StringName> *p_constants, bool p_no_inheritance = false);

	// --- Classes.
	static bool class_exists(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	static StringName get_parent_class_nocheck(const StringName &p_class);
	// True when p_inherits is p_class or one of its ancestors.
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);
	static bool can_instance(const StringName &p_class);
	static Object *instance(const StringName &p_class);
	// Every class (by name text order).
	static void get_class_list(Vector<StringName> *p_classes);
	// Every class below p_class, in registration order.
	static void get_inheriters_from_class(const StringName &p_class, Vector<StringName> *p_classes);
	static APIType get_api_type(const StringName &p_class);
	// Only tools builds compute the hash.
	static uint64_t get_api_hash(APIType p_api);
	static void set_current_api(APIType p_api);
	static APIType get_current_api();
	// Classes have no categories in this runtime.
	static StringName get_category(const StringName &p_class);
	static void set_class_enabled(const StringName &p_class, bool p_enable);
	static bool is_class_enabled(const StringName &p_class);
	static bool is_class_exposed(const StringName &p_class);
	// An old class name that instance redirects to a new one.
	static void add_compatibility_class(const StringName &p_class, const StringName &p_fallback);

	// --- Resource file extensions.
	static void add_resource_base_extension(const StringName &p_extension, const StringName &p_class);
	static void get_resource_base_extensions(Vector<String> *p_extensions);
	// The extensions of p_class and of its ancestors.
	static void get_extensions_for_type(const StringName &p_class, Vector<String> *p_extensions);

	static void init();
	// Deletes every binder and empties every table; runs after all objects are gone.
	static void cleanup();
};

// Registration helpers for a class's _bind_methods.
#define BIND_CONSTANT(m_constant) ClassDB::bind_integer_constant(get_static_class_name(), StringName(), #m_constant, m_constant)
#define BIND_ENUM_CONSTANT(m_enum, m_constant)                                              \
	do {                                                                                    \
		static_assert(std::is_same_v<decltype(m_constant), m_enum>, "constant of another enum"); \
		ClassDB::bind_integer_constant(get_static_class_name(), #m_enum, #m_constant, m_constant); \
	} while (0)
#define ADD_SIGNAL(m_signal) ClassDB::add_signal(get_static_class_name(), m_signal)
#define ADD_PROPERTY(m_property, m_setter, m_getter) ClassDB::add_property(get_static_class_name(), m_property, m_setter, m_getter)
#define ADD_PROPERTYI(m_property, m_setter, m_getter, m_index) ClassDB::add_property(get_static_class_name(), m_property, m_setter, m_getter, m_index)
#define ADD_GROUP(m_name, m_prefix) ClassDB::add_property_group(get_static_class_name(), m_name, m_prefix)
#define BIND_VMETHOD(m_method) ClassDB::add_virtual_method(get_static_class_name(), m_method)
