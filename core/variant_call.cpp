// Built-in methods, constructors and constants of the value types.
//
// Each type's methods are registered once by register_variant_methods from the
// rows of one table per type (the register_*_methods functions below). A row
// names the method, gives its body as a lambda, and lists its argument names
// and the defaults of its trailing arguments; the lambda's parameter types
// give the argument types, its result type gives the return type, and a
// const first parameter marks the method const. Nothing else describes a
// method, so the reported signatures cannot drift from what runs.

#include "core/error_macros.h"
#include "core/io/compression.h"
#include "core/method_info.h"
#include "core/object.h"
#include "core/resource.h"
#include "core/type_info.h"
#include "core/variant.h"
#include "core/variant_format.h"

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

// Wraps a result in a value; characters and enumerations become integers.
template <class R>
Variant to_variant(R &&p_value) {
	using D = std::remove_cvref_t<R>;
	// A plain Variant(p_value) would be a poor fit for these types, because Variant has no
	// constructor of its own for an enumeration. Going through int64_t picks one integer
	// constructor for both cases. An error code returned by a lambda therefore reaches the caller
	// as its number.
	if constexpr (std::is_same_v<D, CharType> || std::is_enum_v<D>) {
		return Variant(int64_t(p_value));
	} else {
		// Forwarding keeps the value category, so a temporary returned by a method body arrives at
		// Variant's constructor as a temporary. A body that already returns a Variant passes
		// through this same line and is moved rather than wrapped a second time.
		return Variant(std::forward<R>(p_value));
	}
}

// Reads an argument as the parameter type A; a Variant parameter gets the
// argument itself. Values of another type give A's default, as conversions do.
template <class A>
decltype(auto) from_variant(const Variant *p_value) {
	using D = std::remove_cvref_t<A>;
	// The two branches return different kinds of result, which is why the function is declared
	// decltype(auto): a reference for a Variant parameter, a fresh object for the others. The
	// discarded branch is not instantiated for the given A, so D needs a conversion operator in
	// Variant only when it is not Variant itself.
	if constexpr (std::is_same_v<D, Variant>) {
		// The parentheses matter. With decltype(auto) they make the result a const Variant & to
		// the caller's argument, so no copy is made; the argument must stay alive for the whole
		// call, which the array of pointers passed to the method body ensures.
		return (*p_value);
	} else {
		// Copy initialisation selects Variant's conversion operator for exactly D. The operators
		// do not report failure, so a mismatch cannot be noticed here and the method body simply
		// receives the default.
		D value = *p_value;
		// Without parentheses decltype(auto) yields D by value. Writing (value) would return a
		// reference to a local that is already gone. The returned temporary lives until the end of
		// the full call expression, long enough for a parameter such as const String & to bind to
		// it.
		return value;
	}
}

// The bytes of a CharString without its trailing zero.
Vector<uint8_t> char_bytes(const CharString &p_chars) {
	// Stays empty for an empty text and when the buffer cannot be allocated, so callers get an
	// empty array rather than an error in both cases.
	Vector<uint8_t> bytes;
	const int len = p_chars.length();
	// The length test comes first, so an empty text skips both the allocation and the copy. The
	// copy runs only once the buffer is known to hold len bytes.
	if (len > 0 && bytes.resize(len) == OK) {
		const char *src = p_chars.get_data();
		uint8_t *dst = bytes.ptrw();
		for (int i = 0; i < len; i++) {
			// The cast keeps the bit pattern where char is signed. The UTF-8 form of é is the two
			// bytes 195 and 169, which may read as -61 and -87 through a signed char; the cast
			// restores 195 and 169.
			dst[i] = uint8_t(src[i]);
		}
	}
	return bytes;
}

} // namespace

// The registry behind built-in calls, kept as a struct so that Variant can befriend it and let it
// reach the type tag and payload. At start-up the binders turn each lambda into a plain function
// pointer plus a description, and the add functions file the result under a type. At run time
// call_builtin, the construct functions and the query methods of Variant read those tables. After
// registration nothing here writes to them until unregister_variant_methods deletes them, so
// lookups take no lock and may hand out pointers to entries.
struct _VariantCall {
	// Runs one method on the value p_self with exactly its argument count.
	typedef void (*MethodFunc)(Variant &r_ret, Variant &p_self, const Variant **p_args);
	// Builds a value from exactly the constructor's argument count.
	typedef Variant (*ConstructFunc)(const Variant **p_args);

	// The bound sizes the stack array in call_builtin, and add checks every table row against it
	// at compile time. Raising it also means changing the literal 5 in Variant::call_ptr and the
	// five-parameter overload of Variant::call, which do not use this name.
	enum {
		MAX_ARGS = 5, // the most arguments a built-in method takes
	};

	// What is known of one method. The arg_types and arg_names lists have equal length, and
	// default_args is never longer than them: it lines up with their end. For split the arguments
	// are delimiter, allow_empty and maxsplit with defaults true and 0, so default_args[0] belongs
	// to argument 1 and default_args[1] to argument 2.
	struct MethodData {
		MethodFunc func = nullptr; // the body
		Variant::Type return_type = Variant::NIL; // result type (NIL: any, or none)
		// Needed next to return_type because NIL alone is ambiguous. Transform2D.xform returns a
		// Variant and String.erase returns nothing; both report NIL, and this flag tells them
		// apart.
		bool returns = false; // false for methods without a result
		bool is_const = false; // the method leaves the value unchanged
		Vector<Variant::Type> arg_types; // declared argument types, in order
		Vector<StringName> arg_names; // argument names, in order
		Vector<Variant> default_args; // values of the trailing arguments, in order
	};

	// What is known of one constructor. Unlike methods, constructors have no defaults, so the
	// length of arg_types is the exact argument count and serves as the key by which
	// construct_registered chooses a row.
	struct ConstructData {
		ConstructFunc func = nullptr; // the body
		Vector<Variant::Type> arg_types; // declared argument types, in order
		Vector<StringName> arg_names; // argument names, in order
	};

	// Everything registered for one type.
	struct TypeData {
		std::unordered_map<StringName, MethodData, StringNameHasher> methods; // by name identity
		// The hash maps have no useful iteration order, so listings walk this vector and look the
		// names up in the map. A name must be in both or in neither; add_method keeps them in
		// step.
		Vector<StringName> method_order; // names in registration order
		// A vector rather than a map because constructors have no names to look up. A search goes
		// from the front, so an earlier row wins over a later one with the same argument count.
		Vector<ConstructData> constructors; // in registration order
		std::unordered_map<StringName, Variant, StringNameHasher> constants; // by name identity
		Vector<StringName> constant_order; // names in registration order
	};

	// Indexed directly by the type number. A null pointer doubles as the sign that nothing is
	// registered, which type_data turns into an empty answer for lookups made too early or too
	// late.
	static TypeData *types; // Variant::VARIANT_MAX entries while registered, else null

	// The payload of p_value as its C++ type; p_value must hold that type.
	template <class T>
	static T &payload(Variant &p_value) {
		// These four types do not fit the inline bytes, so the union holds a pointer to them and a
		// further dereference is needed. Reading them through _inline would reinterpret the
		// pointer itself as matrix data. A type newly moved to the heap needs a branch here as
		// well.
		if constexpr (std::is_same_v<T, Transform2D>) {
			return *p_value._data._transform2d;
		} else if constexpr (std::is_same_v<T, ::AABB>) {
			return *p_value._data._aabb;
		} else if constexpr (std::is_same_v<T, Basis>) {
			return *p_value._data._basis;
		} else if constexpr (std::is_same_v<T, Transform>) {
			return *p_value._data._transform;
		} else {
			// Everything else sits in the 16 payload bytes. The caller's promise about the held
			// type is all that makes the reinterpretation valid: there is no check of the tag
			// here.
			return *p_value._inline<T>();
		}
	}

	// Signature of a method lambda: (self, arguments...) -> result.
	template <class L, class Sig = decltype(&L::operator())>
	struct MethodBinder;

	// Takes a lambda's call operator apart: S is the receiver parameter, A the remaining
	// parameters, R the result. It matches only a const, non-overloaded call operator, so a
	// generic or mutable lambda in a table row fails to compile. L is carried along as a type
	// because the generated functions have to build the lambda again without any stored object.
	template <class L, class C, class R, class S, class... A>
	struct MethodBinder<L, R (C::*)(S, A...) const> {
		typedef std::remove_cvref_t<S> Self; // C++ type of the value
		static constexpr int ARG_COUNT = sizeof...(A);
		// The reference is removed before testing for const, since a reference type is itself
		// never const. For const String & this gives true, for String & false, and the flag ends
		// up in the method's reported flags.
		static constexpr bool IS_CONST = std::is_const_v<std::remove_reference_t<S>>;

		template <size_t... I>
		static void invoke(Variant &r_ret, Variant &p_self, const Variant **p_args, std::index_sequence<I...>) {
			// Valid because add files a method under the variant type of Self and call_builtin
			// looks it up by the receiver's current tag, so the tag and Self agree. This is a
			// reference into the receiver's own storage: a body that changes it changes the value,
			// and a body that lets the receiver be reassigned would leave it dangling.
			Self &self = payload<Self>(p_self);
			// A void expression cannot be passed to to_variant, so methods without a result take
			// their own branch and leave r_ret as the caller supplied it.
			if constexpr (std::is_void_v<R>) {
				// L{} creates the lambda afresh from its type, which C++20 allows for lambdas that
				// capture nothing. A capture in a table row therefore fails to compile. Each
				// parameter type is paired with the argument pointer of the same index; the order
				// in which the conversions run is unspecified, so none may depend on another.
				L{}(self, from_variant<A>(p_args[I])...);
			} else {
				r_ret = to_variant(L{}(self, from_variant<A>(p_args[I])...));
			}
		}
		// The function whose address is stored in MethodData. It has the same signature for every
		// lambda, and the index sequence generated here supplies the positions 0 up to ARG_COUNT -
		// 1 that invoke expands over.
		static void call(Variant &r_ret, Variant &p_self, const Variant **p_args) {
			invoke(r_ret, p_self, p_args, std::index_sequence_for<A...>());
		}
		// Derives everything the signature can tell. Names and default values are not part of a
		// C++ function type, so add fills those in afterwards.
		static MethodData describe() {
			MethodData data;
			data.func = &call;
			data.return_type = variant_type_of<R>();
			data.returns = !std::is_void_v<R>;
			data.is_const = IS_CONST;
			data.arg_types = { variant_type_of<A>()... };
			return data;
		}
	};

	// Signature of a constructor lambda: (arguments...) -> the built value.
	template <class L, class Sig = decltype(&L::operator())>
	struct ConstructBinder;

	// The same decomposition as for methods, but without a receiver: every parameter is an
	// argument, and the result is a new value instead of a write to an existing one.
	template <class L, class C, class R, class... A>
	struct ConstructBinder<L, R (C::*)(A...) const> {
		static constexpr int ARG_COUNT = sizeof...(A);

		template <size_t... I>
		static Variant invoke(const Variant **p_args, std::index_sequence<I...>) {
			// Wraps the built value by an ordinary Variant constructor, so the type of the result
			// follows from what the lambda returns and not from the type the constructor was filed
			// under.
			return Variant(L{}(from_variant<A>(p_args[I])...));
		}
		static Variant call(const Variant **p_args) {
			return invoke(p_args, std::index_sequence_for<A...>());
		}
		// The result type is not recorded, as the type is given by the table the constructor is
		// stored in. The names are added by add_constructor.
		static ConstructData describe() {
			ConstructData data;
			data.func = &call;
			data.arg_types = { variant_type_of<A>()... };
			return data;
		}
	};

	template <size_t N>
	static Vector<StringName> names(const char *const (&p_names)[N]) {
		// Takes a reference to an array so that N is deduced from the row's braces; the add
		// functions compare that same N with the lambda's parameter count, which turns a missing
		// name into a compile error.
		Vector<StringName> result;
		for (const char *name : p_names) {
			result.push_back(StringName(StaticCString::create(name)));
		}
		return result;
	}

	// The common end of both add overloads. It requires types to be allocated already, and it
	// takes the description by move because the row has no further use for it.
	static void add_method(Variant::Type p_type, const char *p_name, MethodData &&p_data) {
		// More defaults than arguments would make first_default in call_builtin negative and shift
		// every default onto the wrong argument. Unlike the number of names, the length of the
		// defaults list is not checked at compile time, so it is tested here.
		ERR_FAIL_COND(p_data.default_args.size() > p_data.arg_types.size());
		TypeData &type = types[p_type];
		const StringName name(StaticCString::create(p_name));
		// One name means one body per type. The test comes before either container is touched, so
		// a rejected duplicate leaves the first registration and the order list as they were.
		// Overloads are therefore written as one method with a Variant parameter, as with
		// Transform2D.xform.
		ERR_FAIL_COND(type.methods.count(name));
		type.method_order.push_back(name);
		// The description is moved from in this statement, so p_data must not be read after it.
		type.methods.emplace(name, std::move(p_data));
	}

	// Registers a method that takes arguments, named by p_arg_names.
	template <class L, size_t N>
	static void add(const char *p_name, L, const char *const (&p_arg_names)[N], std::initializer_list<Variant> p_defaults = {}) {
		// The lambda object itself is an unnamed parameter used only for deducing its type. The
		// receiver type inside Binder also decides which type's table the row goes to, so a row
		// with the wrong first parameter lands on another type without complaint.
		typedef MethodBinder<L> Binder;
		static_assert(Binder::ARG_COUNT == int(N), "one name per argument");
		static_assert(N <= MAX_ARGS, "too many arguments for a built-in method");
		MethodData data = Binder::describe();
		data.arg_names = names(p_arg_names);
		// An omitted list gives an empty vector and makes all arguments required. A list holding
		// one Variant() is different: it is one default whose value is null.
		data.default_args = Vector<Variant>(p_defaults);
		add_method(variant_type_of<typename Binder::Self>(), p_name, std::move(data));
	}

	// Registers a method without arguments.
	template <class L>
	static void add(const char *p_name, L) {
		typedef MethodBinder<L> Binder;
		// This overload is chosen when a row has no name list. Without the check, a lambda with
		// parameters would be registered without names, and code that pairs types with names would
		// run past the end of the name list.
		static_assert(Binder::ARG_COUNT == 0, "arguments need names");
		add_method(variant_type_of<typename Binder::Self>(), p_name, Binder::describe());
	}

	template <class L, size_t N>
	static void add_constructor(Variant::Type p_type, L, const char *const (&p_arg_names)[N]) {
		// p_type is stated by the row and is not derived from the lambda's result, so the two must
		// be kept in agreement by hand.
		typedef ConstructBinder<L> Binder;
		static_assert(Binder::ARG_COUNT == int(N), "one name per argument");
		ConstructData data = Binder::describe();
		data.arg_names = names(p_arg_names);
		// Appended without a test for an existing row of the same length. The order of
		// registration is thus part of the behaviour, as construct_registered settles on the first
		// match.
		types[p_type].constructors.push_back(data);
	}

	static void add_constant(Variant::Type p_type, const char *p_name, const Variant &p_value) {
		TypeData &type = types[p_type];
		const StringName name(StaticCString::create(p_name));
		// Tested before the order list grows, so a repeated name keeps its first value and is
		// listed once.
		ERR_FAIL_COND(type.constants.count(name));
		type.constant_order.push_back(name);
		type.constants.emplace(name, p_value);
	}

	// The one gate to the tables for lookups. It distinguishes two empty answers: before
	// registration or after shutdown it returns null quietly, while a type number outside the
	// range also reports an error. Callers have to test for null in both cases.
	static const TypeData *type_data(Variant::Type p_type) {
		const int index = p_type;
		if (!types) {
			return nullptr;
		}
		ERR_FAIL_INDEX_V(index, Variant::VARIANT_MAX, nullptr);
		return &types[index];
	}

	static const MethodData *find_method(Variant::Type p_type, const StringName &p_method) {
		const TypeData *type = type_data(p_type);
		if (!type) {
			return nullptr;
		}
		// The returned address stays valid while the tables exist: an unordered_map does not move
		// its elements when it grows, and entries are removed only with the whole table. The
		// caller must not keep it past unregister_variant_methods.
		auto found = type->methods.find(p_method);
		return found == type->methods.end() ? nullptr : &found->second;
	}

	static const Variant *find_constant(Variant::Type p_type, const StringName &p_name) {
		const TypeData *type = type_data(p_type);
		if (!type) {
			return nullptr;
		}
		// Same lifetime as for methods. Callers that hand the constant on copy it, so no one
		// outside can alter the registered one.
		auto found = type->constants.find(p_name);
		return found == type->constants.end() ? nullptr : &found->second;
	}

	static void call_builtin(Variant &p_self, const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error);
	static Variant default_value(Variant::Type p_type);
	static Variant convert(Variant::Type p_type, const Variant &p_value);
	static Variant construct_one(Variant::Type p_type, const Variant &p_value, bool p_strict, Variant::CallError &r_error);
	static Variant construct_registered(Variant::Type p_type, const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	static MethodInfo method_info(const StringName &p_name, const MethodData &p_method);

	static void register_string_methods();
	static void register_vector2_methods();
	static void register_rect2_methods();
	static void register_vector3_methods();
	static void register_transform2d_methods();
	static void register_plane_methods();
	static void register_quat_methods();
	static void register_aabb_methods();
	static void register_basis_methods();
	static void register_transform_methods();
	static void register_color_methods();
	static void register_node_path_methods();
	static void register_rid_methods();
	static void register_dictionary_methods();
	static void register_array_methods();
	template <class T>
	static void register_pool_methods();
	static void register_pool_byte_array_methods();
	static void register_pool_string_array_methods();
	static void register_constructors();
	static void register_constants();
};

_VariantCall::TypeData *_VariantCall::types = nullptr;

// --- String ---

void _VariantCall::register_string_methods() {
	// The receiver is const in all rows of this table except erase, and that alone decides which
	// methods are reported as const. Most rows only forward to the String method of the same name;
	// the others adapt a result or pass the work to a helper.
	add("begins_with", [](const String &p_self, const String &p_text) { return p_self.begins_with(p_text); }, { "text" });
	add("bigrams", [](const String &p_self) { return p_self.bigrams(); });
	add("c_escape", [](const String &p_self) { return p_self.c_escape(); });
	add("c_unescape", [](const String &p_self) { return p_self.c_unescape(); });
	add("capitalize", [](const String &p_self) { return p_self.capitalize(); });
	// The cast fixes the lambda's result, and with it the reported return type, to int regardless
	// of the small type the comparison returns.
	add("casecmp_to", [](const String &p_self, const String &p_to) { return int(p_self.casecmp_to(p_to)); }, { "to" });
	add("dedent", [](const String &p_self) { return p_self.dedent(); });
	add("empty", [](const String &p_self) { return p_self.empty(); });
	add("ends_with", [](const String &p_self, const String &p_text) { return p_self.ends_with(p_text); }, { "text" });
	// The only row here that edits the string in place, hence the non-const receiver and no
	// result. Because the receiver is the payload itself, the change is visible in the value the
	// call was made on.
	add("erase", [](String &p_self, int p_position, int p_chars) { p_self.erase(p_position, p_chars); }, { "position", "chars" });
	// The defaults belong to the last arguments: with two names and one default, the 0 is for
	// from, and what stays required. A call with one argument searches from index 0.
	add("find", [](const String &p_self, const String &p_what, int p_from) { return p_self.find(p_what, p_from); }, { "what", "from" }, { 0 });
	add("find_last", [](const String &p_self, const String &p_what) { return p_self.find_last(p_what); }, { "what" });
	add("findn", [](const String &p_self, const String &p_what, int p_from) { return p_self.findn(p_what, p_from); }, { "what", "from" }, { 0 });
	// Takes the values as a Variant and leaves it to variant_format to look at their type, so one
	// row covers every container that function accepts.
	add("format", [](const String &p_self, const Variant &p_values, const String &p_placeholder) { return variant_format(p_self, p_values, p_placeholder); }, { "values", "placeholder" }, { "{_}" });
	add("get_base_dir", [](const String &p_self) { return p_self.get_base_dir(); });
	add("get_basename", [](const String &p_self) { return p_self.get_basename(); });
	add("get_extension", [](const String &p_self) { return p_self.get_extension(); });
	add("get_file", [](const String &p_self) { return p_self.get_file(); });
	add("hash", [](const String &p_self) { return p_self.hash(); });
	add("hex_to_int", [](const String &p_self) { return p_self.hex_to_int(); });
	add("insert", [](const String &p_self, int p_position, const String &p_what) { return p_self.insert(p_position, p_what); }, { "position", "what" });
	add("is_abs_path", [](const String &p_self) { return p_self.is_abs_path(); });
	add("is_rel_path", [](const String &p_self) { return p_self.is_rel_path(); });
	add("is_subsequence_of", [](const String &p_self, const String &p_text) { return p_self.is_subsequence_of(p_text); }, { "text" });
	add("is_subsequence_ofi", [](const String &p_self, const String &p_text) { return p_self.is_subsequence_ofi(p_text); }, { "text" });
	add("is_valid_float", [](const String &p_self) { return p_self.is_valid_float(); });
	add("is_valid_html_color", [](const String &p_self) { return p_self.is_valid_html_color(); });
	add("is_valid_identifier", [](const String &p_self) { return p_self.is_valid_identifier(); });
	add("is_valid_integer", [](const String &p_self) { return p_self.is_valid_integer(); });
	add("is_valid_ip_address", [](const String &p_self) { return p_self.is_valid_ip_address(); });
	add("json_escape", [](const String &p_self) { return p_self.json_escape(); });
	add("left", [](const String &p_self, int p_position) { return p_self.left(p_position); }, { "position" });
	add("length", [](const String &p_self) { return p_self.length(); });
	add("lstrip", [](const String &p_self, const String &p_chars) { return p_self.lstrip(p_chars); }, { "chars" });
	add("match", [](const String &p_self, const String &p_expr) { return p_self.match(p_expr); }, { "expr" });
	add("matchn", [](const String &p_self, const String &p_expr) { return p_self.matchn(p_expr); }, { "expr" });
	add("md5_buffer", [](const String &p_self) { return p_self.md5_buffer(); });
	add("md5_text", [](const String &p_self) { return p_self.md5_text(); });
	add("nocasecmp_to", [](const String &p_self, const String &p_to) { return int(p_self.nocasecmp_to(p_to)); }, { "to" });
	// Widened to int64_t so the character code is returned and reported as an integer rather than
	// as the character type.
	add("ord_at", [](const String &p_self, int p_at) { return int64_t(p_self.ord_at(p_at)); }, { "at" });
	add("pad_decimals", [](const String &p_self, int p_digits) { return p_self.pad_decimals(p_digits); }, { "digits" });
	add("pad_zeros", [](const String &p_self, int p_digits) { return p_self.pad_zeros(p_digits); }, { "digits" });
	add("percent_decode", [](const String &p_self) { return p_self.percent_decode(); });
	add("percent_encode", [](const String &p_self) { return p_self.percent_encode(); });
	add("plus_file", [](const String &p_self, const String &p_file) { return p_self.plus_file(p_file); }, { "file" });
	add("replace", [](const String &p_self, const String &p_what, const String &p_forwhat) { return p_self.replace(p_what, p_forwhat); }, { "what", "forwhat" });
	add("replacen", [](const String &p_self, const String &p_what, const String &p_forwhat) { return p_self.replacen(p_what, p_forwhat); }, { "what", "forwhat" });
	add("rfind", [](const String &p_self, const String &p_what, int p_from) { return p_self.rfind(p_what, p_from); }, { "what", "from" }, { -1 });
	add("rfindn", [](const String &p_self, const String &p_what, int p_from) { return p_self.rfindn(p_what, p_from); }, { "what", "from" }, { -1 });
	add("right", [](const String &p_self, int p_position) { return p_self.right(p_position); }, { "position" });
	// Three names and two defaults: delimiter is required, allow_empty falls back to true and
	// maxsplit to 0. Passing maxsplit means passing allow_empty too, since arguments are matched
	// by position alone.
	add("rsplit", [](const String &p_self, const String &p_delimiter, bool p_allow_empty, int p_maxsplit) { return p_self.rsplit(p_delimiter, p_allow_empty, p_maxsplit); }, { "delimiter", "allow_empty", "maxsplit" }, { true, 0 });
	add("rstrip", [](const String &p_self, const String &p_chars) { return p_self.rstrip(p_chars); }, { "chars" });
	add("sha256_buffer", [](const String &p_self) { return p_self.sha256_buffer(); });
	add("sha256_text", [](const String &p_self) { return p_self.sha256_text(); });
	add("similarity", [](const String &p_self, const String &p_text) { return p_self.similarity(p_text); }, { "text" });
	add("split", [](const String &p_self, const String &p_delimiter, bool p_allow_empty, int p_maxsplit) { return p_self.split(p_delimiter, p_allow_empty, p_maxsplit); }, { "delimiter", "allow_empty", "maxsplit" }, { true, 0 });
	add("split_floats", [](const String &p_self, const String &p_delimiter, bool p_allow_empty) { return p_self.split_floats(p_delimiter, p_allow_empty); }, { "delimiter", "allow_empty" }, { true });
	// Both arguments have defaults, so the required count is 2 - 2 = 0 and the method can be
	// called without arguments although it takes the overload of add that needs names.
	add("strip_edges", [](const String &p_self, bool p_left, bool p_right) { return p_self.strip_edges(p_left, p_right); }, { "left", "right" }, { true, true });
	add("substr", [](const String &p_self, int p_from, int p_len) { return p_self.substr(p_from, p_len); }, { "from", "len" }, { -1 });
	// The helper drops the terminator and gives unsigned bytes, so the length of the result is the
	// number of encoded bytes. to_utf8 below works the same way and can be longer than the
	// string's character count.
	add("to_ascii", [](const String &p_self) { return char_bytes(p_self.ascii()); });
	// Returns the double version because a REAL payload is stored as a double; a narrower
	// intermediate would lose digits that the value can hold.
	add("to_float", [](const String &p_self) { return p_self.to_double(); });
	add("to_int", [](const String &p_self) { return p_self.to_int(); });
	add("to_lower", [](const String &p_self) { return p_self.to_lower(); });
	add("to_upper", [](const String &p_self) { return p_self.to_upper(); });
	add("to_utf8", [](const String &p_self) { return char_bytes(p_self.utf8()); });
	add("trim_prefix", [](const String &p_self, const String &p_prefix) { return p_self.trim_prefix(p_prefix); }, { "prefix" });
	add("trim_suffix", [](const String &p_self, const String &p_suffix) { return p_self.trim_suffix(p_suffix); }, { "suffix" });
	add("xml_escape", [](const String &p_self) { return p_self.xml_escape(); });
	add("xml_unescape", [](const String &p_self) { return p_self.xml_unescape(); });
}

// --- Vector2, Rect2, Vector3 ---

void _VariantCall::register_vector2_methods() {
	// All receivers are const, so these methods return new values and do not alter the vector they
	// are called on. A script has to assign the result for a change to take effect.
	add("abs", [](const Vector2 &p_self) { return p_self.abs(); });
	add("angle", [](const Vector2 &p_self) { return p_self.angle(); });
	add("angle_to", [](const Vector2 &p_self, const Vector2 &p_to) { return p_self.angle_to(p_to); }, { "to" });
	add("angle_to_point", [](const Vector2 &p_self, const Vector2 &p_to) { return p_self.angle_to_point(p_to); }, { "to" });
	add("aspect", [](const Vector2 &p_self) { return p_self.aspect(); });
	add("bounce", [](const Vector2 &p_self, const Vector2 &p_n) { return p_self.bounce(p_n); }, { "n" });
	add("ceil", [](const Vector2 &p_self) { return p_self.ceil(); });
	// Numeric parameters are declared real_t, which makes the reported argument type a real. An
	// integer argument goes through the conversion operator on its way in.
	add("clamped", [](const Vector2 &p_self, real_t p_length) { return p_self.clamped(p_length); }, { "length" });
	add("cross", [](const Vector2 &p_self, const Vector2 &p_with) { return p_self.cross(p_with); }, { "with" });
	// Four arguments after the receiver. The name list must follow the lambda's parameter order,
	// since only the count is checked and two swapped names would compile.
	add("cubic_interpolate", [](const Vector2 &p_self, const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_t) { return p_self.cubic_interpolate(p_b, p_pre_a, p_post_b, p_t); }, { "b", "pre_a", "post_b", "t" });
	add("distance_squared_to", [](const Vector2 &p_self, const Vector2 &p_to) { return p_self.distance_squared_to(p_to); }, { "to" });
	add("distance_to", [](const Vector2 &p_self, const Vector2 &p_to) { return p_self.distance_to(p_to); }, { "to" });
	add("dot", [](const Vector2 &p_self, const Vector2 &p_with) { return p_self.dot(p_with); }, { "with" });
	add("floor", [](const Vector2 &p_self) { return p_self.floor(); });
	add("is_normalized", [](const Vector2 &p_self) { return p_self.is_normalized(); });
	add("length", [](const Vector2 &p_self) { return p_self.length(); });
	add("length_squared", [](const Vector2 &p_self) { return p_self.length_squared(); });
	add("linear_interpolate", [](const Vector2 &p_self, const Vector2 &p_b, real_t p_t) { return p_self.linear_interpolate(p_b, p_t); }, { "b", "t" });
	add("normalized", [](const Vector2 &p_self) { return p_self.normalized(); });
	add("project", [](const Vector2 &p_self, const Vector2 &p_b) { return p_self.project(p_b); }, { "b" });
	add("reflect", [](const Vector2 &p_self, const Vector2 &p_n) { return p_self.reflect(p_n); }, { "n" });
	add("rotated", [](const Vector2 &p_self, real_t p_phi) { return p_self.rotated(p_phi); }, { "phi" });
	add("round", [](const Vector2 &p_self) { return p_self.round(); });
	add("slerp", [](const Vector2 &p_self, const Vector2 &p_b, real_t p_t) { return p_self.slerp(p_b, p_t); }, { "b", "t" });
	add("slide", [](const Vector2 &p_self, const Vector2 &p_n) { return p_self.slide(p_n); }, { "n" });
	add("snapped", [](const Vector2 &p_self, const Vector2 &p_by) { return p_self.snapped(p_by); }, { "by" });
	add("tangent", [](const Vector2 &p_self) { return p_self.tangent(); });
}

// Margins of Rect2.grow_margin, in the order left, top, right, bottom.
static Rect2 _grow_margin(const Rect2 &p_rect, int p_margin, real_t p_by) {
	// An index outside 0 to 3 reports an error and gives back the rectangle unchanged, which also
	// protects the write into grow below. The method call itself still counts as successful.
	ERR_FAIL_INDEX_V(p_margin, 4, p_rect);
	real_t grow[4] = { 0, 0, 0, 0 };
	// Exactly one side gets the amount and the others stay zero. For margin 2 and amount 5 the
	// array is 0, 0, 5, 0, so only the right side moves.
	grow[p_margin] = p_by;
	return p_rect.grow_individual(grow[0], grow[1], grow[2], grow[3]);
}

void _VariantCall::register_rect2_methods() {
	// As with the vectors, every receiver is const and results are new rectangles.
	add("abs", [](const Rect2 &p_self) { return p_self.abs(); });
	add("clip", [](const Rect2 &p_self, const Rect2 &p_b) { return p_self.clip(p_b); }, { "b" });
	add("encloses", [](const Rect2 &p_self, const Rect2 &p_b) { return p_self.encloses(p_b); }, { "b" });
	add("expand", [](const Rect2 &p_self, const Vector2 &p_to) { return p_self.expand(p_to); }, { "to" });
	add("get_area", [](const Rect2 &p_self) { return p_self.get_area(); });
	add("grow", [](const Rect2 &p_self, real_t p_by) { return p_self.grow(p_by); }, { "by" });
	// The parameter order left, top, right, bottom is the same order that the index of grow_margin
	// counts in, so index 1 there corresponds to the second argument here.
	add("grow_individual", [](const Rect2 &p_self, real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) { return p_self.grow_individual(p_left, p_top, p_right, p_bottom); }, { "left", "top", "right", "bottom" });
	add("grow_margin", [](const Rect2 &p_self, int p_margin, real_t p_by) { return _grow_margin(p_self, p_margin, p_by); }, { "margin", "by" });
	add("has_no_area", [](const Rect2 &p_self) { return p_self.has_no_area(); });
	add("has_point", [](const Rect2 &p_self, const Vector2 &p_point) { return p_self.has_point(p_point); }, { "point" });
	add("intersects", [](const Rect2 &p_self, const Rect2 &p_b) { return p_self.intersects(p_b); }, { "b" });
	add("merge", [](const Rect2 &p_self, const Rect2 &p_b) { return p_self.merge(p_b); }, { "b" });
}

void _VariantCall::register_vector3_methods() {
	// Some argument names differ from those of Vector2 for the same method, for example b instead
	// of to in distance_to. The names are reported to callers that list methods, so aligning them
	// would change what those callers see.
	add("abs", [](const Vector3 &p_self) { return p_self.abs(); });
	add("angle_to", [](const Vector3 &p_self, const Vector3 &p_to) { return p_self.angle_to(p_to); }, { "to" });
	add("bounce", [](const Vector3 &p_self, const Vector3 &p_n) { return p_self.bounce(p_n); }, { "n" });
	add("ceil", [](const Vector3 &p_self) { return p_self.ceil(); });
	add("cross", [](const Vector3 &p_self, const Vector3 &p_b) { return p_self.cross(p_b); }, { "b" });
	add("cubic_interpolate", [](const Vector3 &p_self, const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_t) { return p_self.cubic_interpolate(p_b, p_pre_a, p_post_b, p_t); }, { "b", "pre_a", "post_b", "t" });
	add("distance_squared_to", [](const Vector3 &p_self, const Vector3 &p_b) { return p_self.distance_squared_to(p_b); }, { "b" });
	add("distance_to", [](const Vector3 &p_self, const Vector3 &p_b) { return p_self.distance_to(p_b); }, { "b" });
	add("dot", [](const Vector3 &p_self, const Vector3 &p_b) { return p_self.dot(p_b); }, { "b" });
	add("floor", [](const Vector3 &p_self) { return p_self.floor(); });
	add("inverse", [](const Vector3 &p_self) { return p_self.inverse(); });
	add("is_normalized", [](const Vector3 &p_self) { return p_self.is_normalized(); });
	add("length", [](const Vector3 &p_self) { return p_self.length(); });
	add("length_squared", [](const Vector3 &p_self) { return p_self.length_squared(); });
	add("linear_interpolate", [](const Vector3 &p_self, const Vector3 &p_b, real_t p_t) { return p_self.linear_interpolate(p_b, p_t); }, { "b", "t" });
	// The cast gives a plain index, so the result can be compared with the integer constants
	// AXIS_X, AXIS_Y and AXIS_Z that register_constants stores for this type.
	add("max_axis", [](const Vector3 &p_self) { return int(p_self.max_axis()); });
	add("min_axis", [](const Vector3 &p_self) { return int(p_self.min_axis()); });
	add("normalized", [](const Vector3 &p_self) { return p_self.normalized(); });
	add("outer", [](const Vector3 &p_self, const Vector3 &p_b) { return p_self.outer(p_b); }, { "b" });
	add("project", [](const Vector3 &p_self, const Vector3 &p_b) { return p_self.project(p_b); }, { "b" });
	add("reflect", [](const Vector3 &p_self, const Vector3 &p_n) { return p_self.reflect(p_n); }, { "n" });
	add("rotated", [](const Vector3 &p_self, const Vector3 &p_axis, real_t p_phi) { return p_self.rotated(p_axis, p_phi); }, { "axis", "phi" });
	add("round", [](const Vector3 &p_self) { return p_self.round(); });
	add("slerp", [](const Vector3 &p_self, const Vector3 &p_b, real_t p_t) { return p_self.slerp(p_b, p_t); }, { "b", "t" });
	add("slide", [](const Vector3 &p_self, const Vector3 &p_n) { return p_self.slide(p_n); }, { "n" });
	add("snapped", [](const Vector3 &p_self, const Vector3 &p_by) { return p_self.snapped(p_by); }, { "by" });
	add("to_diagonal_matrix", [](const Vector3 &p_self) { return p_self.to_diagonal_matrix(); });
}

// --- Transform2D, Plane, Quat, AABB, Basis, Transform ---

// Transform2D.xform and xform_inv take a point or a rectangle; anything else gives null.
static Variant _xform_2d(const Transform2D &p_transform, const Variant &p_value, bool p_inverse) {
	// Dispatch happens here at run time because the table holds one body per name. The type tag is
	// tested first, so the conversion in each case takes the value out as the type it already has.
	switch (p_value.get_type()) {
		case Variant::VECTOR2:
			// Both arms of the conditional have the same type, a vector here and a rectangle
			// below, and that result is then wrapped as the return value. The type of the answer
			// therefore follows the type of the argument.
			return p_inverse ? p_transform.xform_inv(Vector2(p_value)) : p_transform.xform(Vector2(p_value));
		case Variant::RECT2:
			return p_inverse ? p_transform.xform_inv(Rect2(p_value)) : p_transform.xform(Rect2(p_value));
		default:
			// The mismatch is not turned into a CallError: the call is reported as done and its
			// result is null, so a caller has to test the result.
			return Variant();
	}
}

void _VariantCall::register_transform2d_methods() {
	// The receiver lives in a heap block, which payload resolves before the lambda runs; the rows
	// look the same as for inline types for that reason. None of them writes to the block.
	add("affine_inverse", [](const Transform2D &p_self) { return p_self.affine_inverse(); });
	add("basis_xform", [](const Transform2D &p_self, const Vector2 &p_v) { return p_self.basis_xform(p_v); }, { "v" });
	add("basis_xform_inv", [](const Transform2D &p_self, const Vector2 &p_v) { return p_self.basis_xform_inv(p_v); }, { "v" });
	add("get_origin", [](const Transform2D &p_self) { return p_self.get_origin(); });
	add("get_rotation", [](const Transform2D &p_self) { return p_self.get_rotation(); });
	add("get_scale", [](const Transform2D &p_self) { return p_self.get_scale(); });
	add("interpolate_with", [](const Transform2D &p_self, const Transform2D &p_transform, real_t p_weight) { return p_self.interpolate_with(p_transform, p_weight); }, { "transform", "weight" });
	add("inverse", [](const Transform2D &p_self) { return p_self.inverse(); });
	add("orthonormalized", [](const Transform2D &p_self) { return p_self.orthonormalized(); });
	add("rotated", [](const Transform2D &p_self, real_t p_phi) { return p_self.rotated(p_phi); }, { "phi" });
	add("scaled", [](const Transform2D &p_self, const Vector2 &p_scale) { return p_self.scaled(p_scale); }, { "scale" });
	add("translated", [](const Transform2D &p_self, const Vector2 &p_offset) { return p_self.translated(p_offset); }, { "offset" });
	// Declared with a Variant parameter and a Variant result, so the reported types of both are
	// NIL, which stands for any type here.
	add("xform", [](const Transform2D &p_self, const Variant &p_v) { return _xform_2d(p_self, p_v, false); }, { "v" });
	add("xform_inv", [](const Transform2D &p_self, const Variant &p_v) { return _xform_2d(p_self, p_v, true); }, { "v" });
}

void _VariantCall::register_plane_methods() {
	add("center", [](const Plane &p_self) { return p_self.center(); });
	add("distance_to", [](const Plane &p_self, const Vector3 &p_point) { return p_self.distance_to(p_point); }, { "point" });
	add("get_any_point", [](const Plane &p_self) { return p_self.get_any_point(); });
	// The tolerance is optional and defaults to the shared comparison constant, so the required
	// count is 2 - 1 = 1.
	add("has_point", [](const Plane &p_self, const Vector3 &p_point, real_t p_epsilon) { return p_self.has_point(p_point, p_epsilon); }, { "point", "epsilon" }, { CMP_EPSILON });
	add("intersect_3", [](const Plane &p_self, const Plane &p_b, const Plane &p_c) {
		Vector3 result;
		// A built-in method has no output parameters, so the success flag and the point are folded
		// into one value: the point on a hit, null on a miss. Both arms are spelled as Variant
		// because a conditional needs a common type. The two ray and segment rows below use the
		// same convention.
		return p_self.intersect_3(p_b, p_c, result) ? Variant(result) : Variant();
	},
			{ "b", "c" });
	add("intersects_ray", [](const Plane &p_self, const Vector3 &p_from, const Vector3 &p_dir) {
		Vector3 result;
		// The local result is read only when the function reports a hit; on a miss whatever it
		// holds is ignored.
		return p_self.intersects_ray(p_from, p_dir, result) ? Variant(result) : Variant();
	},
			{ "from", "dir" });
	add("intersects_segment", [](const Plane &p_self, const Vector3 &p_begin, const Vector3 &p_end) {
		Vector3 result;
		return p_self.intersects_segment(p_begin, p_end, result) ? Variant(result) : Variant();
	},
			{ "begin", "end" });
	add("is_point_over", [](const Plane &p_self, const Vector3 &p_point) { return p_self.is_point_over(p_point); }, { "point" });
	add("normalized", [](const Plane &p_self) { return p_self.normalized(); });
	add("project", [](const Plane &p_self, const Vector3 &p_point) { return p_self.project(p_point); }, { "point" });
}

void _VariantCall::register_quat_methods() {
	add("cubic_slerp", [](const Quat &p_self, const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_t) { return p_self.cubic_slerp(p_b, p_pre_a, p_post_b, p_t); }, { "b", "pre_a", "post_b", "t" });
	add("dot", [](const Quat &p_self, const Quat &p_b) { return p_self.dot(p_b); }, { "b" });
	add("get_euler", [](const Quat &p_self) { return p_self.get_euler(); });
	add("inverse", [](const Quat &p_self) { return p_self.inverse(); });
	add("is_normalized", [](const Quat &p_self) { return p_self.is_normalized(); });
	add("length", [](const Quat &p_self) { return p_self.length(); });
	add("length_squared", [](const Quat &p_self) { return p_self.length_squared(); });
	add("normalized", [](const Quat &p_self) { return p_self.normalized(); });
	// This row and set_euler edit the quaternion in place and return nothing, which their
	// non-const receivers express. The remaining rows of this table leave it alone and return
	// results.
	add("set_axis_angle", [](Quat &p_self, const Vector3 &p_axis, real_t p_angle) { p_self.set_axis_angle(p_axis, p_angle); }, { "axis", "angle" });
	add("set_euler", [](Quat &p_self, const Vector3 &p_euler) { p_self.set_euler(p_euler); }, { "euler" });
	add("slerp", [](const Quat &p_self, const Quat &p_b, real_t p_t) { return p_self.slerp(p_b, p_t); }, { "b", "t" });
	// Takes the same arguments as slerp and is kept as a method of its own, because a name can
	// carry only one body.
	add("slerpni", [](const Quat &p_self, const Quat &p_b, real_t p_t) { return p_self.slerpni(p_b, p_t); }, { "b", "t" });
	add("xform", [](const Quat &p_self, const Vector3 &p_v) { return p_self.xform(p_v); }, { "v" });
}

void _VariantCall::register_aabb_methods() {
	// The leading :: names the global box class. Inside Variant the same word is an enumerator, so
	// the qualified form is used for the class throughout.
	add("encloses", [](const ::AABB &p_self, const ::AABB &p_with) { return p_self.encloses(p_with); }, { "with" });
	add("expand", [](const ::AABB &p_self, const Vector3 &p_to_point) { return p_self.expand(p_to_point); }, { "to_point" });
	add("get_area", [](const ::AABB &p_self) { return p_self.get_area(); });
	// The index is handed on as received; how a value outside the box's corners is treated is
	// decided by get_endpoint.
	add("get_endpoint", [](const ::AABB &p_self, int p_idx) { return p_self.get_endpoint(p_idx); }, { "idx" });
	add("get_longest_axis", [](const ::AABB &p_self) { return p_self.get_longest_axis(); });
	add("get_longest_axis_index", [](const ::AABB &p_self) { return p_self.get_longest_axis_index(); });
	add("get_longest_axis_size", [](const ::AABB &p_self) { return p_self.get_longest_axis_size(); });
	add("get_shortest_axis", [](const ::AABB &p_self) { return p_self.get_shortest_axis(); });
	add("get_shortest_axis_index", [](const ::AABB &p_self) { return p_self.get_shortest_axis_index(); });
	add("get_shortest_axis_size", [](const ::AABB &p_self) { return p_self.get_shortest_axis_size(); });
	add("get_support", [](const ::AABB &p_self, const Vector3 &p_dir) { return p_self.get_support(p_dir); }, { "dir" });
	add("grow", [](const ::AABB &p_self, real_t p_by) { return p_self.grow(p_by); }, { "by" });
	add("has_no_area", [](const ::AABB &p_self) { return p_self.has_no_area(); });
	add("has_no_surface", [](const ::AABB &p_self) { return p_self.has_no_surface(); });
	add("has_point", [](const ::AABB &p_self, const Vector3 &p_point) { return p_self.has_point(p_point); }, { "point" });
	add("intersection", [](const ::AABB &p_self, const ::AABB &p_with) { return p_self.intersection(p_with); }, { "with" });
	add("intersects", [](const ::AABB &p_self, const ::AABB &p_with) { return p_self.intersects(p_with); }, { "with" });
	add("intersects_plane", [](const ::AABB &p_self, const Plane &p_plane) { return p_self.intersects_plane(p_plane); }, { "plane" });
	add("intersects_segment", [](const ::AABB &p_self, const Vector3 &p_from, const Vector3 &p_to) { return p_self.intersects_segment(p_from, p_to); }, { "from", "to" });
	add("merge", [](const ::AABB &p_self, const ::AABB &p_with) { return p_self.merge(p_with); }, { "with" });
}

void _VariantCall::register_basis_methods() {
	// Results are new matrices or vectors; the heap block of the receiver is only read.
	add("determinant", [](const Basis &p_self) { return p_self.determinant(); });
	add("get_euler", [](const Basis &p_self) { return p_self.get_euler(); });
	add("get_orthogonal_index", [](const Basis &p_self) { return p_self.get_orthogonal_index(); });
	add("get_scale", [](const Basis &p_self) { return p_self.get_scale(); });
	add("inverse", [](const Basis &p_self) { return p_self.inverse(); });
	add("orthonormalized", [](const Basis &p_self) { return p_self.orthonormalized(); });
	add("rotated", [](const Basis &p_self, const Vector3 &p_axis, real_t p_phi) { return p_self.rotated(p_axis, p_phi); }, { "axis", "phi" });
	add("scaled", [](const Basis &p_self, const Vector3 &p_scale) { return p_self.scaled(p_scale); }, { "scale" });
	add("slerp", [](const Basis &p_self, const Basis &p_b, real_t p_t) { return p_self.slerp(p_b, p_t); }, { "b", "t" });
	add("tdotx", [](const Basis &p_self, const Vector3 &p_with) { return p_self.tdotx(p_with); }, { "with" });
	add("tdoty", [](const Basis &p_self, const Vector3 &p_with) { return p_self.tdoty(p_with); }, { "with" });
	add("tdotz", [](const Basis &p_self, const Vector3 &p_with) { return p_self.tdotz(p_with); }, { "with" });
	add("transposed", [](const Basis &p_self) { return p_self.transposed(); });
	add("xform", [](const Basis &p_self, const Vector3 &p_v) { return p_self.xform(p_v); }, { "v" });
	add("xform_inv", [](const Basis &p_self, const Vector3 &p_v) { return p_self.xform_inv(p_v); }, { "v" });
}

// Transform.xform and xform_inv take a point, a plane or a box; anything else gives null.
static Variant _xform_3d(const Transform &p_transform, const Variant &p_value, bool p_inverse) {
	// The 3D counterpart of _xform_2d, with one more accepted type. A new accepted type needs a
	// case here, not another row in the table, since a second row with the same name would be
	// refused by add_method.
	switch (p_value.get_type()) {
		case Variant::VECTOR3:
			return p_inverse ? p_transform.xform_inv(Vector3(p_value)) : p_transform.xform(Vector3(p_value));
		case Variant::PLANE:
			return p_inverse ? p_transform.xform_inv(Plane(p_value)) : p_transform.xform(Plane(p_value));
		case Variant::AABB:
			return p_inverse ? p_transform.xform_inv(::AABB(p_value)) : p_transform.xform(::AABB(p_value));
		default:
			// Null with a successful call, exactly as in the 2D version, so the two methods can be
			// handled alike by a caller.
			return Variant();
	}
}

void _VariantCall::register_transform_methods() {
	add("affine_inverse", [](const Transform &p_self) { return p_self.affine_inverse(); });
	add("interpolate_with", [](const Transform &p_self, const Transform &p_transform, real_t p_weight) { return p_self.interpolate_with(p_transform, p_weight); }, { "transform", "weight" });
	add("inverse", [](const Transform &p_self) { return p_self.inverse(); });
	add("looking_at", [](const Transform &p_self, const Vector3 &p_target, const Vector3 &p_up) { return p_self.looking_at(p_target, p_up); }, { "target", "up" });
	add("orthonormalized", [](const Transform &p_self) { return p_self.orthonormalized(); });
	add("rotated", [](const Transform &p_self, const Vector3 &p_axis, real_t p_phi) { return p_self.rotated(p_axis, p_phi); }, { "axis", "phi" });
	add("scaled", [](const Transform &p_self, const Vector3 &p_scale) { return p_self.scaled(p_scale); }, { "scale" });
	add("translated", [](const Transform &p_self, const Vector3 &p_offset) { return p_self.translated(p_offset); }, { "offset" });
	// Both directions share one helper and differ in the flag, so they always accept the same
	// argument types.
	add("xform", [](const Transform &p_self, const Variant &p_v) { return _xform_3d(p_self, p_v, false); }, { "v" });
	add("xform_inv", [](const Transform &p_self, const Variant &p_v) { return _xform_3d(p_self, p_v, true); }, { "v" });
}

// --- Color, NodePath, RID ---

void _VariantCall::register_color_methods() {
	add("blend", [](const Color &p_self, const Color &p_over) { return p_self.blend(p_over); }, { "over" });
	add("contrasted", [](const Color &p_self) { return p_self.contrasted(); });
	add("darkened", [](const Color &p_self, real_t p_amount) { return p_self.darkened(p_amount); }, { "amount" });
	// The new colour is returned and the receiver stays as it was, as its const parameter shows.
	// Alpha is the only optional argument: four names less one default leaves three required.
	add("from_hsv", [](const Color &p_self, real_t p_h, real_t p_s, real_t p_v, real_t p_a) { return p_self.from_hsv(p_h, p_s, p_v, p_a); }, { "h", "s", "v", "a" }, { 1.0 });
	add("gray", [](const Color &p_self) { return p_self.gray(); });
	add("inverted", [](const Color &p_self) { return p_self.inverted(); });
	add("lightened", [](const Color &p_self, real_t p_amount) { return p_self.lightened(p_amount); }, { "amount" });
	add("linear_interpolate", [](const Color &p_self, const Color &p_b, real_t p_t) { return p_self.linear_interpolate(p_b, p_t); }, { "b", "t" });
	add("to_abgr32", [](const Color &p_self) { return p_self.to_abgr32(); });
	add("to_abgr64", [](const Color &p_self) { return p_self.to_abgr64(); });
	add("to_argb32", [](const Color &p_self) { return p_self.to_argb32(); });
	add("to_argb64", [](const Color &p_self) { return p_self.to_argb64(); });
	// With no argument the default true is used, so alpha is included unless the caller passes
	// false.
	add("to_html", [](const Color &p_self, bool p_with_alpha) { return p_self.to_html(p_with_alpha); }, { "with_alpha" }, { true });
	add("to_rgba32", [](const Color &p_self) { return p_self.to_rgba32(); });
	add("to_rgba64", [](const Color &p_self) { return p_self.to_rgba64(); });
}

void _VariantCall::register_node_path_methods() {
	add("get_as_property_path", [](const NodePath &p_self) { return p_self.get_as_property_path(); });
	add("get_concatenated_subnames", [](const NodePath &p_self) { return p_self.get_concatenated_subnames(); });
	// The index is passed through without a range test in this layer, as it is for get_subname.
	add("get_name", [](const NodePath &p_self, int p_idx) { return p_self.get_name(p_idx); }, { "idx" });
	add("get_name_count", [](const NodePath &p_self) { return p_self.get_name_count(); });
	add("get_subname", [](const NodePath &p_self, int p_idx) { return p_self.get_subname(p_idx); }, { "idx" });
	add("get_subname_count", [](const NodePath &p_self) { return p_self.get_subname_count(); });
	add("is_absolute", [](const NodePath &p_self) { return p_self.is_absolute(); });
	add("is_empty", [](const NodePath &p_self) { return p_self.is_empty(); });
}

void _VariantCall::register_rid_methods() {
	// The cast makes the id a signed 64-bit integer, the form in which Variant stores integers.
	add("get_id", [](const RID &p_self) { return int64_t(p_self.get_id()); });
}

// --- Dictionary, Array ---

void _VariantCall::register_dictionary_methods() {
	// The receiver is a handle to storage that other values may share, so clearing is seen through
	// all of them: after b = a, a.clear() empties b as well. Assigning a new dictionary would not
	// have that effect.
	add("clear", [](Dictionary &p_self) { p_self.clear(); });
	// Deep copying is opt-in. With the default false the call asks for a shallow copy, in which
	// nested containers can still be shared with the original.
	add("duplicate", [](const Dictionary &p_self, bool p_deep) { return p_self.duplicate(p_deep); }, { "deep" }, { false });
	add("empty", [](const Dictionary &p_self) { return p_self.empty(); });
	// Returns the result of the removal, unlike the erase of Array below, which returns nothing.
	// The two are reported differently through MethodData::returns.
	add("erase", [](Dictionary &p_self, const Variant &p_key) { return p_self.erase(p_key); }, { "key" });
	// The braces hold one null value, which makes default optional with null as its fallback.
	// Empty braces would mean no defaults at all and make the argument required.
	add("get", [](const Dictionary &p_self, const Variant &p_key, const Variant &p_default) { return p_self.get(p_key, p_default); }, { "key", "default" }, { Variant() });
	add("has", [](const Dictionary &p_self, const Variant &p_key) { return p_self.has(p_key); }, { "key" });
	add("has_all", [](const Dictionary &p_self, const Array &p_keys) { return p_self.has_all(p_keys); }, { "keys" });
	add("hash", [](const Dictionary &p_self) { return p_self.hash(); });
	add("keys", [](const Dictionary &p_self) { return p_self.keys(); });
	add("size", [](const Dictionary &p_self) { return p_self.size(); });
	add("values", [](const Dictionary &p_self) { return p_self.values(); });
}

// Methods that call back into scripts work on their own handle of the
// shared array, so the callee may reassign the value the call started from.
void _VariantCall::register_array_methods() {
	add("append", [](Array &p_self, const Variant &p_value) { p_self.append(p_value); }, { "value" });
	add("back", [](const Array &p_self) { return p_self.back(); });
	// Array(p_self) makes a temporary handle that lives until the search ends. Comparing elements
	// can run code that reassigns the variable holding the array; p_self would then refer to a
	// payload that has changed, while the temporary keeps the storage alive.
	add("bsearch", [](const Array &p_self, const Variant &p_value, bool p_before) { return Array(p_self).bsearch(p_value, p_before); }, { "value", "before" }, { true });
	// Four arguments with one default, so the first three are required. The object and function
	// name are converted from ordinary values like other arguments, and the search itself receives
	// them in the converted form.
	add("bsearch_custom", [](const Array &p_self, const Variant &p_value, Object *p_obj, const StringName &p_func, bool p_before) { return Array(p_self).bsearch_custom(p_value, p_obj, p_func, p_before); }, { "value", "obj", "func", "before" }, { true });
	add("clear", [](Array &p_self) { p_self.clear(); });
	add("count", [](const Array &p_self, const Variant &p_value) { return p_self.count(p_value); }, { "value" });
	add("duplicate", [](const Array &p_self, bool p_deep) { return p_self.duplicate(p_deep); }, { "deep" }, { false });
	add("empty", [](const Array &p_self) { return p_self.empty(); });
	add("erase", [](Array &p_self, const Variant &p_value) { p_self.erase(p_value); }, { "value" });
	add("find", [](const Array &p_self, const Variant &p_what, int p_from) { return p_self.find(p_what, p_from); }, { "what", "from" }, { 0 });
	add("find_last", [](const Array &p_self, const Variant &p_value) { return p_self.find_last(p_value); }, { "value" });
	add("front", [](const Array &p_self) { return p_self.front(); });
	add("has", [](const Array &p_self, const Variant &p_value) { return p_self.has(p_value); }, { "value" });
	add("hash", [](const Array &p_self) { return p_self.hash(); });
	// The result of the container's insert is dropped by the braces without a return, so the
	// method is registered as having no result. The pool array version does return its code.
	add("insert", [](Array &p_self, int p_position, const Variant &p_value) { p_self.insert(p_position, p_value); }, { "position", "value" });
	add("invert", [](Array &p_self) { p_self.invert(); });
	add("max", [](const Array &p_self) { return p_self.max(); });
	add("min", [](const Array &p_self) { return p_self.min(); });
	add("pop_back", [](Array &p_self) { return p_self.pop_back(); });
	add("pop_front", [](Array &p_self) { return p_self.pop_front(); });
	add("push_back", [](Array &p_self, const Variant &p_value) { p_self.push_back(p_value); }, { "value" });
	add("push_front", [](Array &p_self, const Variant &p_value) { p_self.push_front(p_value); }, { "value" });
	add("remove", [](Array &p_self, int p_position) { p_self.remove(p_position); }, { "position" });
	add("resize", [](Array &p_self, int p_size) { p_self.resize(p_size); }, { "size" });
	// The default -1 is passed on as the starting position, the same convention as for
	// String.rfind.
	add("rfind", [](const Array &p_self, const Variant &p_what, int p_from) { return p_self.rfind(p_what, p_from); }, { "what", "from" }, { -1 });
	add("shuffle", [](Array &p_self) { p_self.shuffle(); });
	add("size", [](const Array &p_self) { return p_self.size(); });
	add("sort", [](Array &p_self) { p_self.sort(); });
	// Sorting through the temporary handle still orders the caller's array, because the copy
	// shares the storage and does not duplicate the elements. The receiver is non-const so that
	// the method is reported as modifying, even though only the copy is used.
	add("sort_custom", [](Array &p_self, Object *p_obj, const StringName &p_func) { Array(p_self).sort_custom(p_obj, p_func); }, { "obj", "func" });
}

// --- Pool arrays ---

// The nine methods every pool array has.
template <class T>
void _VariantCall::register_pool_methods() {
	// The receiver type is what files the rows, so each instantiation fills a different type's
	// table. Instantiating it twice for one element type would have every row of the second pass
	// rejected as a duplicate.
	typedef PoolVector<T> Pool;
	// Pool arrays are copy-on-write, so an append changes the value the method is called on and
	// not the copies made of it earlier. This differs from Array, where all holders see the
	// change.
	add("append", [](Pool &p_self, const T &p_value) { p_self.append(p_value); }, { "value" });
	add("append_array", [](Pool &p_self, const Pool &p_array) { p_self.append_array(p_array); }, { "array" });
	// The code returned by insert is made an int here, so it is reported as an integer. A caller
	// compares it with the number for success.
	add("insert", [](Pool &p_self, int p_idx, const T &p_value) { return int(p_self.insert(p_idx, p_value)); }, { "idx", "value" });
	add("invert", [](Pool &p_self) { p_self.invert(); });
	add("push_back", [](Pool &p_self, const T &p_value) { p_self.push_back(p_value); }, { "value" });
	add("remove", [](Pool &p_self, int p_idx) { p_self.remove(p_idx); }, { "idx" });
	add("resize", [](Pool &p_self, int p_size) { p_self.resize(p_size); }, { "size" });
	add("set", [](Pool &p_self, int p_idx, const T &p_value) { p_self.set(p_idx, p_value); }, { "idx", "value" });
	add("size", [](const Pool &p_self) { return p_self.size(); });
}

// The bytes read as 8-bit characters, up to the first zero byte.
static String _string_from_ascii(const PoolByteArray &p_bytes) {
	// Returning early means that no accessor is opened and no pointer is taken from an array
	// without elements.
	if (p_bytes.size() == 0) {
		return String();
	}
	PoolByteArray::Read r = p_bytes.read();
	// String receives only a pointer here, without a length, so the text has to end in a zero. The
	// CharString built from pointer and size stands in between, as the pool's bytes need not
	// contain one. The bytes 72, 105, 0, 33 give "Hi". The accessor r must stay open until this
	// expression has finished.
	return String(CharString(reinterpret_cast<const char *>(r.ptr()), p_bytes.size()).get_data());
}

static String _string_from_utf8(const PoolByteArray &p_bytes) {
	// Same shortcut as for the 8-bit version: an empty array is an empty text.
	if (p_bytes.size() == 0) {
		return String();
	}
	PoolByteArray::Read r = p_bytes.read();
	// The byte count is passed along, so the decoder does not depend on a terminator in the array.
	// The decoding is done while r still holds the array open.
	return String::utf8(reinterpret_cast<const char *>(r.ptr()), p_bytes.size());
}

// The most bytes "decompress" allocates, whatever size the caller asks for.
static const int MAX_DECOMPRESS_BUFFER = 1 << 26;

static PoolByteArray _compress_bytes(const PoolByteArray &p_self, int p_mode) {
	PoolByteArray out;
	// The compressed size is not known in advance, so the buffer is first made as large as the
	// chosen mode may need and cut down afterwards.
	int capacity = Compression::get_max_compressed_buffer_size(p_self.size(), Compression::Mode(p_mode));
	// The sign is tested before the size is used, so resize is not given a negative count. Both
	// failures report an error and return an empty array.
	ERR_FAIL_COND_V(capacity < 0 || out.resize(capacity) != OK, PoolByteArray());
	// Starts as a failure value; the test after the block then needs to look at one number only.
	int size = -1;
	{
		// The block ends the lives of both accessors before out is resized. While w is open its
		// pointer refers to the current buffer, which the resize may replace.
		PoolByteArray::Read r = p_self.read();
		PoolByteArray::Write w = out.write();
		size = Compression::compress(w.ptr(), r.ptr(), p_self.size(), Compression::Mode(p_mode));
	}
	// A negative size means that the compressor failed. Returning here keeps the partly written
	// buffer from reaching the caller, who sees an empty array instead.
	ERR_FAIL_COND_V(size < 0, PoolByteArray());
	// Drops the unused tail. If 400 bytes were reserved and 130 written, the result has exactly
	// 130.
	out.resize(size);
	return out;
}

static PoolByteArray _decompress_bytes(const PoolByteArray &p_self, int p_buffer_size, int p_mode) {
	// Checked before any allocation, since the size comes straight from the caller. The limit is 2
	// to the power of 26, or 67108864 bytes: that size is still accepted and one more is refused,
	// as are zero and negative sizes. The result of a refusal is an empty array plus an error.
	ERR_FAIL_COND_V(p_buffer_size <= 0 || p_buffer_size > MAX_DECOMPRESS_BUFFER, PoolByteArray());
	PoolByteArray out;
	// A request within the limit can still fail for lack of memory, and then nothing has been read
	// from the input yet.
	ERR_FAIL_COND_V(out.resize(p_buffer_size) != OK, PoolByteArray());
	int size = -1;
	{
		// As in _compress_bytes, the accessors are confined to this block so that none is open
		// when the result is shortened.
		PoolByteArray::Read r = p_self.read();
		PoolByteArray::Write w = out.write();
		// The output capacity is passed next to the pointer, so the decompressor knows where the
		// buffer ends. The input length comes from the array itself.
		size = Compression::decompress(w.ptr(), p_buffer_size, r.ptr(), p_self.size(), Compression::Mode(p_mode));
	}
	ERR_FAIL_COND_V(size < 0, PoolByteArray());
	// buffer_size is an upper bound and not the promised length: the array is cut to the size the
	// decompressor reports.
	out.resize(size);
	return out;
}

void _VariantCall::register_pool_byte_array_methods() {
	// The shared rows come first, then the ones that make sense for bytes alone. Because this
	// function registers both, register_variant_methods calls it instead of
	// register_pool_methods<uint8_t>, not in addition to it.
	register_pool_methods<uint8_t>();
	add("compress", [](const PoolByteArray &p_self, int p_mode) { return _compress_bytes(p_self, p_mode); }, { "compression_mode" }, { 0 });
	// The buffer size has no default, since the original length is not looked for in the data
	// here; the caller has to know an upper bound. The mode must be the one the data was
	// compressed with.
	add("decompress", [](const PoolByteArray &p_self, int p_buffer_size, int p_mode) { return _decompress_bytes(p_self, p_buffer_size, p_mode); }, { "buffer_size", "compression_mode" }, { 0 });
	add("get_string_from_ascii", [](const PoolByteArray &p_self) { return _string_from_ascii(p_self); });
	add("get_string_from_utf8", [](const PoolByteArray &p_self) { return _string_from_utf8(p_self); });
	add("subarray", [](const PoolByteArray &p_self, int p_from, int p_to) { return p_self.subarray(p_from, p_to); }, { "from", "to" });
}

void _VariantCall::register_pool_string_array_methods() {
	register_pool_methods<String>();
	// The roles are swapped compared with String's own join: the script calls it on the array and
	// passes the delimiter, while the C++ method belongs to the delimiter and takes the parts.
	add("join", [](const PoolStringArray &p_self, const String &p_delimiter) { return p_delimiter.join(p_self.to_vector()); }, { "delimiter" });
}

// --- Constructors with two or more arguments (and Quat from Euler angles) ---

static Transform2D _transform_2d_from_axes(const Vector2 &p_x_axis, const Vector2 &p_y_axis, const Vector2 &p_origin) {
	// Starts from the default transform and then overwrites all three vectors, so nothing of the
	// default remains in the result. Element 2 is the origin, after the x and y axes.
	Transform2D t;
	t.elements[0] = p_x_axis;
	t.elements[1] = p_y_axis;
	t.elements[2] = p_origin;
	return t;
}

// Basis rows from its three columns.
static Basis _basis_from_axes(const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis) {
	Basis b;
	// The matrix is stored by rows while the arguments are columns, so each row gathers one
	// component from all three axes. For axes (1,2,3), (4,5,6) and (7,8,9) the rows become
	// (1,4,7), (2,5,8) and (3,6,9). Assigning the axes directly would give the transposed matrix.
	b.elements[0] = Vector3(p_x_axis.x, p_y_axis.x, p_z_axis.x);
	b.elements[1] = Vector3(p_x_axis.y, p_y_axis.y, p_z_axis.y);
	b.elements[2] = Vector3(p_x_axis.z, p_y_axis.z, p_z_axis.z);
	return b;
}

void _VariantCall::register_constructors() {
	using V = Variant;
	// No type in this table has two constructors with the same number of arguments, and that has
	// to stay so: construct_registered stops at the first row with a matching count even when its
	// types do not fit, so a second such row could not be reached through it.
	add_constructor(V::VECTOR2, [](real_t p_x, real_t p_y) { return Vector2(p_x, p_y); }, { "x", "y" });
	add_constructor(V::RECT2, [](const Vector2 &p_position, const Vector2 &p_size) { return Rect2(p_position, p_size); }, { "position", "size" });
	// Four numbers against two vectors above: the count alone tells the two apart, and no argument
	// types are compared to decide between them.
	add_constructor(V::RECT2, [](real_t p_x, real_t p_y, real_t p_width, real_t p_height) { return Rect2(p_x, p_y, p_width, p_height); }, { "x", "y", "width", "height" });
	add_constructor(V::TRANSFORM2D, [](real_t p_rotation, const Vector2 &p_position) { return Transform2D(p_rotation, p_position); }, { "rotation", "position" });
	add_constructor(V::TRANSFORM2D, [](const Vector2 &p_x_axis, const Vector2 &p_y_axis, const Vector2 &p_origin) { return _transform_2d_from_axes(p_x_axis, p_y_axis, p_origin); }, { "x_axis", "y_axis", "origin" });
	add_constructor(V::VECTOR3, [](real_t p_x, real_t p_y, real_t p_z) { return Vector3(p_x, p_y, p_z); }, { "x", "y", "z" });
	// Plane has constructors with four, three and two arguments, so each count leads to one
	// meaning: four coefficients, three points, or a normal and a distance.
	add_constructor(V::PLANE, [](real_t p_a, real_t p_b, real_t p_c, real_t p_d) { return Plane(p_a, p_b, p_c, p_d); }, { "a", "b", "c", "d" });
	add_constructor(V::PLANE, [](const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) { return Plane(p_v1, p_v2, p_v3); }, { "v1", "v2", "v3" });
	add_constructor(V::PLANE, [](const Vector3 &p_normal, real_t p_d) { return Plane(p_normal, p_d); }, { "normal", "d" });
	add_constructor(V::QUAT, [](real_t p_x, real_t p_y, real_t p_z, real_t p_w) { return Quat(p_x, p_y, p_z, p_w); }, { "x", "y", "z", "w" });
	add_constructor(V::QUAT, [](const Vector3 &p_axis, real_t p_angle) { return Quat(p_axis, p_angle); }, { "axis", "angle" });
	// The only row with a single argument. It is reached through construct_one, which looks at
	// such rows after ordinary conversion has been ruled out. The angles are applied to a local by
	// set_euler, as the result has to be returned as a whole.
	add_constructor(V::QUAT, [](const Vector3 &p_euler) {
		Quat q;
		q.set_euler(p_euler);
		return q;
	},
			{ "euler" });
	add_constructor(V::COLOR, [](real_t p_r, real_t p_g, real_t p_b, real_t p_a) { return Color(p_r, p_g, p_b, p_a); }, { "r", "g", "b", "a" });
	// Alpha is left to the three-argument Color constructor. Constructors have no default
	// arguments in this registry, so an optional argument is written as a row of its own.
	add_constructor(V::COLOR, [](real_t p_r, real_t p_g, real_t p_b) { return Color(p_r, p_g, p_b); }, { "r", "g", "b" });
	add_constructor(V::AABB, [](const Vector3 &p_position, const Vector3 &p_size) { return ::AABB(p_position, p_size); }, { "position", "size" });
	add_constructor(V::BASIS, [](const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis) { return _basis_from_axes(p_x_axis, p_y_axis, p_z_axis); }, { "x_axis", "y_axis", "z_axis" });
	add_constructor(V::BASIS, [](const Vector3 &p_axis, real_t p_phi) { return Basis(p_axis, p_phi); }, { "axis", "phi" });
	// Shares _basis_from_axes with the Basis row, so both read their axes as columns. Four vectors
	// select this row, a basis and an origin the next.
	add_constructor(V::TRANSFORM, [](const Vector3 &p_x_axis, const Vector3 &p_y_axis, const Vector3 &p_z_axis, const Vector3 &p_origin) { return Transform(_basis_from_axes(p_x_axis, p_y_axis, p_z_axis), p_origin); }, { "x_axis", "y_axis", "z_axis", "origin" });
	add_constructor(V::TRANSFORM, [](const Basis &p_basis, const Vector3 &p_origin) { return Transform(p_basis, p_origin); }, { "basis", "origin" });
}

// --- Constants ---

static Transform2D _flip_2d(int p_axis) {
	// Default construction gives the identity, the same value registered as IDENTITY, so only one
	// diagonal entry has to change. For axis 0 the x axis becomes (-1, 0), and the point (3, 4)
	// maps to (-3, 4).
	Transform2D t;
	t.elements[p_axis][p_axis] = -1;
	return t;
}

static Transform _flip_3d(int p_axis) {
	Transform t;
	// The entry lies on the diagonal, so it makes no difference here whether the matrix is stored
	// by rows or by columns. The axis must be 0, 1 or 2, and the origin stays zero.
	t.basis.elements[p_axis][p_axis] = -1;
	return t;
}

void _VariantCall::register_constants() {
	using V = Variant;
	// A constant need not have the type it is filed under: the axis numbers are integers that
	// belong to Vector3 by name. Callers that read constants should take the type from the value.
	add_constant(V::VECTOR3, "AXIS_X", 0);
	add_constant(V::VECTOR3, "AXIS_Y", 1);
	add_constant(V::VECTOR3, "AXIS_Z", 2);
	add_constant(V::VECTOR3, "ZERO", Vector3(0, 0, 0));
	add_constant(V::VECTOR3, "ONE", Vector3(1, 1, 1));
	add_constant(V::VECTOR3, "INF", Vector3(Math_INF, Math_INF, Math_INF));
	add_constant(V::VECTOR3, "LEFT", Vector3(-1, 0, 0));
	add_constant(V::VECTOR3, "RIGHT", Vector3(1, 0, 0));
	add_constant(V::VECTOR3, "UP", Vector3(0, 1, 0));
	add_constant(V::VECTOR3, "DOWN", Vector3(0, -1, 0));
	// Forward is the negative z direction, so FORWARD and BACK are opposite in sign to what a
	// positive-forward convention would give.
	add_constant(V::VECTOR3, "FORWARD", Vector3(0, 0, -1));
	add_constant(V::VECTOR3, "BACK", Vector3(0, 0, 1));

	// In 2D the y axis points down.
	add_constant(V::VECTOR2, "ZERO", Vector2(0, 0));
	add_constant(V::VECTOR2, "ONE", Vector2(1, 1));
	add_constant(V::VECTOR2, "INF", Vector2(Math_INF, Math_INF));
	add_constant(V::VECTOR2, "LEFT", Vector2(-1, 0));
	add_constant(V::VECTOR2, "RIGHT", Vector2(1, 0));
	add_constant(V::VECTOR2, "UP", Vector2(0, -1));
	add_constant(V::VECTOR2, "DOWN", Vector2(0, 1));

	add_constant(V::TRANSFORM2D, "IDENTITY", Transform2D());
	// The axis in the name is the one whose sign is reversed, not the one mirrored about: FLIP_X
	// negates x and keeps y.
	add_constant(V::TRANSFORM2D, "FLIP_X", _flip_2d(0));
	add_constant(V::TRANSFORM2D, "FLIP_Y", _flip_2d(1));

	add_constant(V::TRANSFORM, "IDENTITY", Transform());
	add_constant(V::TRANSFORM, "FLIP_X", _flip_3d(0));
	add_constant(V::TRANSFORM, "FLIP_Y", _flip_3d(1));
	add_constant(V::TRANSFORM, "FLIP_Z", _flip_3d(2));

	// The name gives the two axes lying in the plane, and the first three numbers are the normal
	// along the remaining axis. The fourth is zero, so each plane passes through the origin.
	add_constant(V::PLANE, "PLANE_YZ", Plane(1, 0, 0, 0));
	add_constant(V::PLANE, "PLANE_XZ", Plane(0, 1, 0, 0));
	add_constant(V::PLANE, "PLANE_XY", Plane(0, 0, 1, 0));

	// A quaternion that rotates nothing has its whole weight in w; all four numbers being zero
	// would not be a rotation.
	add_constant(V::QUAT, "IDENTITY", Quat(0, 0, 0, 1));

	for (int i = 0; i < Color::get_named_color_count(); i++) {
		// The names come from Color's own list, so a colour added there shows up here without a
		// change. A name that occurs twice is refused by add_constant and keeps the first colour.
		add_constant(V::COLOR, Color::get_named_color_name(i), Color::get_named_color(i));
	}
}

// --- Calling ---

void _VariantCall::call_builtin(Variant &p_self, const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret, Variant::CallError &r_error) {
	// Looks the method up by the tag the receiver has at this moment, which is what lets the body
	// treat the payload as its own type. r_error is written on failure only, so the caller must
	// have set it to CALL_OK before.
	const MethodData *method = find_method(p_self.type, p_method);
	if (!method) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return;
	}
	const int arg_count = method->arg_types.size();
	// The number of arguments without a default, and equally the index of the first that has one.
	// For find it is 2 - 1 = 1; for a method without defaults it equals the full count.
	const int first_default = arg_count - method->default_args.size();
	if (p_argcount < first_default) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		// Reports the minimum, which the error text prints as the expected number. Calling find
		// without arguments yields 1 here and "Method expected 1 arguments, but called with 0."
		r_error.argument = first_default;
		return;
	}
	// Large enough for any registered method, because add rejects longer signatures at compile
	// time. It holds pointers, so neither arguments nor defaults are copied.
	const Variant *args[MAX_ARGS];
	for (int i = 0; i < arg_count; i++) {
		// Positions the caller left out are taken from the defaults, shifted by first_default. For
		// split called with two arguments, position 2 reads default_args[2 - 1], which is 0. The
		// defaults are shared by all calls, so a container used as one would be the same object
		// each time; the present tables use numbers, booleans, strings and null.
		args[i] = i < p_argcount ? p_args[i] : &method->default_args[i - first_default];
	}
	// From here on all declared positions are filled, which is what the body relies on when it
	// reads p_args without looking at a count.
	method->func(r_ret, p_self, args);
}

void Variant::call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error) {
	r_error.error = CallError::CALL_OK;
	// The result is collected in a local and copied out at the end. r_ret may therefore point at
	// the receiver or at an argument without being overwritten while the method still uses it.
	Variant ret;
	if (type == OBJECT) {
		// Also gives null for a plain object that has been freed since the value was made, so a
		// stale pointer is not called through. Both cases end as CALL_INSTANCE_IS_NULL, and r_ret
		// is left untouched.
		Object *obj = get_object();
		if (!obj) {
			r_error.error = CallError::CALL_INSTANCE_IS_NULL;
			return;
		}
		// Objects resolve the name and check the arguments themselves and fill in r_error; the
		// tables of this registry and the limit of five arguments play no part for them.
		ret = obj->call(p_method, p_args, p_argcount, r_error);
	} else {
		// Refused before the check so the caller never mistakes it for success.
		r_error.error = CallError::CALL_TOO_MANY_ARGUMENTS;
		// The bound itself is reported as the expected number, so the error text for seven
		// arguments says that five were expected.
		r_error.argument = _VariantCall::MAX_ARGS;
		ERR_FAIL_COND(p_argcount > 5);
		// Replaces the whole struct, since error and argument were both set in advance just above.
		// Without this every successful call would end as CALL_TOO_MANY_ARGUMENTS, because
		// call_builtin does not write to r_error on success.
		r_error = CallError();
		_VariantCall::call_builtin(*this, p_method, p_args, p_argcount, ret, r_error);
	}
	// The result pointer is optional, and a failed call leaves its target as it was. Callers that
	// need a defined value after a failure have to initialise it, as the call overload below does.
	if (r_error.error == CallError::CALL_OK && r_ret) {
		*r_ret = ret;
	}
}

Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	// Starts as null and remains so when the call fails, so r_error is what separates a failure
	// from a method that returned null.
	Variant ret;
	call_ptr(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}

// Passes the values up to the last one that is not null.
Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	// The addresses of the parameters, including the temporaries made for omitted ones, which live
	// until the call has returned.
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	int argcount = 5;
	// Works backwards and stops at the first value that is not null, so a null in the middle is
	// kept: for 5, null, 7 the count is 3. Trailing nulls cannot be told from omitted arguments.
	// To pass one explicitly, use the overload with a count.
	while (argcount > 0 && args[argcount - 1]->get_type() == NIL) {
		argcount--;
	}
	// The outcome is not handed to the caller of this overload, who sees null for a failed call.
	// Code that has to know whether the call worked needs the overload with a CallError.
	CallError error;
	return call(p_method, args, argcount, error);
}

bool Variant::has_method(const StringName &p_method) const {
	if (type == OBJECT) {
		const Object *obj = get_object();
		// An object value is asked about its own methods, which vary from object to object. A null
		// or freed object has none, so the answer is false and not an error.
		return obj && obj->has_method(p_method);
	}
	// For the value types the answer depends on the type alone, and it is false for every name
	// while nothing is registered.
	return _VariantCall::find_method(type, p_method) != nullptr;
}

// --- Method queries ---

Vector<Variant::Type> Variant::get_method_argument_types(Type p_type, const StringName &p_method) {
	const _VariantCall::MethodData *method = _VariantCall::find_method(p_type, p_method);
	// The queries in this group take a type and not a value, so they can be used before any value
	// exists. An unknown method gives an empty list, the same answer as for a method without
	// arguments.
	return method ? method->arg_types : Vector<Type>();
}

Vector<Variant> Variant::get_method_default_arguments(Type p_type, const StringName &p_method) {
	const _VariantCall::MethodData *method = _VariantCall::find_method(p_type, p_method);
	// The list covers the trailing arguments only. To find the default of argument i, subtract the
	// number of arguments without one: for substr the single entry belongs to argument 1.
	return method ? method->default_args : Vector<Variant>();
}

Variant::Type Variant::get_method_return_type(Type p_type, const StringName &p_method, bool *r_has_return) {
	const _VariantCall::MethodData *method = _VariantCall::find_method(p_type, p_method);
	// The flag is optional and separates three cases that share the answer NIL in part: no such
	// method and no result give false, while a method that returns a value of varying type gives
	// true.
	if (r_has_return) {
		*r_has_return = method && method->returns;
	}
	return method ? method->return_type : NIL;
}

Vector<StringName> Variant::get_method_argument_names(Type p_type, const StringName &p_method) {
	const _VariantCall::MethodData *method = _VariantCall::find_method(p_type, p_method);
	// Parallel to the types returned by get_method_argument_types; the same index refers to the
	// same argument in both.
	return method ? method->arg_names : Vector<StringName>();
}

bool Variant::is_method_const(Type p_type, const StringName &p_method) {
	const _VariantCall::MethodData *method = _VariantCall::find_method(p_type, p_method);
	// False for an unknown method as well, so a caller that must tell the two apart has to ask for
	// the method's existence separately.
	return method && method->is_const;
}

static Vector<PropertyInfo> _argument_infos(const Vector<Variant::Type> &p_types, const Vector<StringName> &p_names) {
	Vector<PropertyInfo> arguments;
	// Runs over the types and reads the names at the same index, so p_names must be at least as
	// long. The compile-time count checks in add and add_constructor guarantee that for registered
	// entries.
	for (int i = 0; i < p_types.size(); i++) {
		arguments.push_back(PropertyInfo(p_types[i], p_names[i]));
	}
	return arguments;
}

MethodInfo _VariantCall::method_info(const StringName &p_name, const MethodData &p_method) {
	MethodInfo info;
	info.name = p_name;
	info.return_info.type = p_method.return_type;
	// The cast gives both arms of the conditional the same unsigned type before they are combined
	// with the base flag. The const flag comes from the receiver parameter of the lambda.
	info.flags = METHOD_FLAG_NORMAL | (p_method.is_const ? uint32_t(METHOD_FLAG_CONST) : 0u);
	info.arguments = _argument_infos(p_method.arg_types, p_method.arg_names);
	// Copied as the short trailing list, without padding: it can be shorter than arguments and
	// belongs to the last of them.
	info.default_arguments = p_method.default_args;
	return info;
}

void Variant::get_method_list(Vector<MethodInfo> *r_list) const {
	ERR_FAIL_NULL(r_list);
	const _VariantCall::TypeData *data = _VariantCall::type_data(type);
	if (!data) {
		return;
	}
	for (const StringName &name : data->method_order) {
		// The lookup cannot miss, because add_method puts every listed name into the map too, and
		// so the iterator is used without a test. Entries are appended to r_list; what it already
		// held stays in front.
		r_list->push_back(_VariantCall::method_info(name, data->methods.find(name)->second));
	}
}

void Variant::get_constructor_list(Type p_type, Vector<MethodInfo> *r_list) {
	ERR_FAIL_NULL(r_list);
	const _VariantCall::TypeData *data = _VariantCall::type_data(p_type);
	if (!data) {
		return;
	}
	// Lists the registered rows alone. Construction without arguments, copying and one-argument
	// conversion work without a row and therefore do not show up here.
	for (const _VariantCall::ConstructData &constructor : data->constructors) {
		MethodInfo info;
		// Constructors carry no name of their own, so each gets the name of the type, and several
		// entries with the same name differ by their arguments.
		info.name = get_type_name(p_type);
		info.return_info.type = p_type;
		info.arguments = _argument_infos(constructor.arg_types, constructor.arg_names);
		r_list->push_back(info);
	}
}

// --- Construction ---

Variant _VariantCall::default_value(Variant::Type p_type) {
	// Spelled out per type so that the result carries the requested tag. Returning Variant() for
	// all would give null instead of, for example, an empty array. A type added to the enumeration
	// needs a line here and in convert.
	switch (p_type) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return Variant(false);
		case Variant::INT: return Variant(int64_t(0));
		case Variant::REAL: return Variant(0.0);
		case Variant::STRING: return Variant(String());
		case Variant::VECTOR2: return Variant(Vector2());
		case Variant::RECT2: return Variant(Rect2());
		case Variant::VECTOR3: return Variant(Vector3());
		case Variant::TRANSFORM2D: return Variant(Transform2D());
		case Variant::PLANE: return Variant(Plane());
		case Variant::QUAT: return Variant(Quat());
		case Variant::AABB: return Variant(::AABB());
		case Variant::BASIS: return Variant(Basis());
		case Variant::TRANSFORM: return Variant(Transform());
		case Variant::COLOR: return Variant(Color());
		case Variant::NODE_PATH: return Variant(NodePath());
		case Variant::_RID: return Variant(RID());
		// The cast is necessary: Variant has constructors for several pointer types, and a bare
		// nullptr would be ambiguous among them. The result has the OBJECT type with no object in
		// it, which is not the same as null.
		case Variant::OBJECT: return Variant(static_cast<Object *>(nullptr));
		case Variant::DICTIONARY: return Variant(Dictionary());
		case Variant::ARRAY: return Variant(Array());
		case Variant::POOL_BYTE_ARRAY: return Variant(PoolByteArray());
		case Variant::POOL_INT_ARRAY: return Variant(PoolIntArray());
		case Variant::POOL_REAL_ARRAY: return Variant(PoolRealArray());
		case Variant::POOL_STRING_ARRAY: return Variant(PoolStringArray());
		case Variant::POOL_VECTOR2_ARRAY: return Variant(PoolVector2Array());
		case Variant::POOL_VECTOR3_ARRAY: return Variant(PoolVector3Array());
		case Variant::POOL_COLOR_ARRAY: return Variant(PoolColorArray());
		default: return Variant();
	}
}

// p_value as p_type through the conversion operators.
Variant _VariantCall::convert(Variant::Type p_type, const Variant &p_value) {
	// Each line names its target type twice on purpose: the inner cast selects the conversion
	// operator and the outer one stores the result under the matching tag. As the operators do not
	// fail, this function cannot report an error; callers test can_convert first when a mismatch
	// should count.
	switch (p_type) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return Variant(bool(p_value));
		// Uses the 64-bit operator, the width of the stored integer, so values beyond the range of
		// int are kept. The next line uses double for the same reason.
		case Variant::INT: return Variant(int64_t(p_value));
		case Variant::REAL: return Variant(double(p_value));
		case Variant::STRING: return Variant(String(p_value));
		case Variant::VECTOR2: return Variant(Vector2(p_value));
		case Variant::RECT2: return Variant(Rect2(p_value));
		case Variant::VECTOR3: return Variant(Vector3(p_value));
		case Variant::TRANSFORM2D: return Variant(Transform2D(p_value));
		case Variant::PLANE: return Variant(Plane(p_value));
		case Variant::QUAT: return Variant(Quat(p_value));
		case Variant::AABB: return Variant(::AABB(p_value));
		case Variant::BASIS: return Variant(Basis(p_value));
		case Variant::TRANSFORM: return Variant(Transform(p_value));
		case Variant::COLOR: return Variant(Color(p_value));
		case Variant::NODE_PATH: return Variant(NodePath(p_value));
		case Variant::_RID: return Variant(RID(p_value));
		case Variant::OBJECT: return Variant(static_cast<Object *>(p_value));
		case Variant::DICTIONARY: return Variant(Dictionary(p_value));
		case Variant::ARRAY: return Variant(Array(p_value));
		case Variant::POOL_BYTE_ARRAY: return Variant(PoolByteArray(p_value));
		case Variant::POOL_INT_ARRAY: return Variant(PoolIntArray(p_value));
		case Variant::POOL_REAL_ARRAY: return Variant(PoolRealArray(p_value));
		case Variant::POOL_STRING_ARRAY: return Variant(PoolStringArray(p_value));
		case Variant::POOL_VECTOR2_ARRAY: return Variant(PoolVector2Array(p_value));
		case Variant::POOL_VECTOR3_ARRAY: return Variant(PoolVector3Array(p_value));
		case Variant::POOL_COLOR_ARRAY: return Variant(PoolColorArray(p_value));
		default: return Variant();
	}
}

// One argument: a copy, a conversion, or a registered one-argument constructor
// (Quat from Euler angles) for an argument that has no conversion.
Variant _VariantCall::construct_one(Variant::Type p_type, const Variant &p_value, bool p_strict, Variant::CallError &r_error) {
	const Variant::Type from = p_value.get_type();
	if (from == p_type) {
		// An ordinary copy, so building an Array from an Array gives a second handle to the same
		// elements. duplicate is the way to get separate ones.
		return p_value;
	}
	if (Variant::can_convert(from, p_type)) {
		// Conversion is preferred to a registered constructor. If a conversion to the type were
		// ever added for an argument that a one-argument row also accepts, that row would no
		// longer be used.
		return convert(p_type, p_value);
	}
	const TypeData *data = type_data(p_type);
	// The pointer is tested in the loop condition so that an unregistered state skips the search
	// and falls through to the strictness test.
	for (int i = 0; data && i < data->constructors.size(); i++) {
		const ConstructData &constructor = data->constructors[i];
		// The declared argument type has to be reachable by conversion and not equal: anything
		// that converts to Vector3 can serve as the Euler angles of a Quat. The constructor body
		// performs that conversion itself.
		if (constructor.arg_types.size() == 1 && Variant::can_convert(from, constructor.arg_types[0])) {
			const Variant *args[1] = { &p_value };
			return constructor.func(args);
		}
	}
	if (!p_strict) {
		// Without strictness the conversion is made although it is known not to fit, so the caller
		// gets the default of the type and no error. This is the only place where p_strict has an
		// effect.
		return convert(p_type, p_value);
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

// The first registered constructor with this many arguments, if every
// argument converts to its declared type.
Variant _VariantCall::construct_registered(Variant::Type p_type, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	const TypeData *data = type_data(p_type);
	for (int i = 0; data && i < data->constructors.size(); i++) {
		const ConstructData &constructor = data->constructors[i];
		// Only the count selects a row. Three arguments for a Rect2, which has rows for two and
		// four, pass over both and end as CALL_INVALID_METHOD.
		if (constructor.arg_types.size() != p_argcount) {
			continue;
		}
		for (int j = 0; j < p_argcount; j++) {
			// All arguments are tested before the body runs, because inside it a failed conversion
			// would silently become a default value.
			if (!Variant::can_convert(p_args[j]->get_type(), constructor.arg_types[j])) {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				// The index counts from zero and the first unsuitable argument wins. If the third
				// number of a Vector3 does not fit, this is 2, and the error text shows it as
				// argument 3. Later rows are not tried.
				r_error.argument = j;
				r_error.expected = constructor.arg_types[j];
				return Variant();
			}
		}
		// The arguments are passed on unconverted; the binder turns each into its parameter type
		// when it calls the lambda.
		return constructor.func(p_args);
	}
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

Variant Variant::construct(const Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict) {
	const int type_index = p_type;
	// Refused before the check so the caller never mistakes it for success.
	r_error.error = CallError::CALL_INVALID_METHOD;
	// A number outside the enumeration ends here with the error already set, before it could be
	// used as an index or reach the switch statements.
	ERR_FAIL_INDEX_V(type_index, VARIANT_MAX, Variant());
	r_error.error = CallError::CALL_OK;
	// A zero or negative count means no arguments, and p_args is not read in that case.
	if (p_argcount <= 0) {
		return _VariantCall::default_value(p_type);
	}
	if (p_argcount == 1) {
		// One argument has its own path because it can also mean a copy or a conversion, for which
		// no row is registered.
		return _VariantCall::construct_one(p_type, *p_args[0], p_strict, r_error);
	}
	return _VariantCall::construct_registered(p_type, p_args, p_argcount, r_error);
}

// --- Constants ---

void Variant::get_constants_for_type(Type p_type, Vector<StringName> *r_constants) {
	ERR_FAIL_NULL(r_constants);
	const _VariantCall::TypeData *data = _VariantCall::type_data(p_type);
	if (data) {
		// Appends in registration order, so the list of the caller is extended and not replaced.
		// With nothing registered it is left alone.
		r_constants->append_array(data->constant_order);
	}
}

bool Variant::has_constant(Type p_type, const StringName &p_value) {
	return _VariantCall::find_constant(p_type, p_value) != nullptr;
}

Variant Variant::get_constant_value(Type p_type, const StringName &p_value, bool *r_valid) {
	const Variant *value = _VariantCall::find_constant(p_type, p_value);
	// The flag is optional. It is the way to tell an unknown name from a constant whose value
	// happens to be null.
	if (r_valid) {
		*r_valid = value != nullptr;
	}
	return value ? *value : Variant();
}

// --- Error text ---

static String _call_error_reason(const Variant **p_argptrs, int p_argcount, const Variant::CallError &p_error) {
	switch (p_error.error) {
		case Variant::CallError::CALL_INVALID_ARGUMENT: {
			const int index = p_error.argument;
			// The text may be requested with an incomplete argument list, so the list, the index
			// and the entry are each tested, in an order that makes the next test possible, before
			// the type is read.
			const bool available = p_argptrs && index >= 0 && index < p_argcount && p_argptrs[index];
			const String from = available ? " from " + Variant::get_type_name(p_argptrs[index]->get_type()) + " to " : String(" from [missing argptr, type unknown] to ");
			// The index is raised by one for the reader, who counts arguments from one.
			return "Cannot convert argument " + itos(index + 1) + from + Variant::get_type_name(p_error.expected) + ".";
		}
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			// For these two errors the field argument holds an expected count and not an index, so
			// it is printed as it is. For too few arguments it is the minimum.
			return "Method expected " + itos(p_error.argument) + " arguments, but called with " + itos(p_argcount) + ".";
		case Variant::CallError::CALL_INVALID_METHOD:
			return "Method not found.";
		case Variant::CallError::CALL_INSTANCE_IS_NULL:
			return "Instance is null";
		case Variant::CallError::CALL_OK:
			return "Call OK";
	}
	// Reached for a number outside the enumeration only. The switch has no default case, so a new
	// enumerator needs its own text or it will end here with an empty one.
	return String();
}

// The class part of a call error: the object's class, then the file name of
// its script in brackets when the script was loaded from a resource path.
static String _call_error_class(Object *p_base) {
	// An error can concern a call on a missing object, so null is a normal input here and appears
	// as the word null in front of the method.
	if (!p_base) {
		return "null";
	}
	String name = p_base->get_class();
	// The cast gives null when there is no script or when it is not a resource, and the bracketed
	// part is then left out.
	const Resource *script = Object::cast_to<Resource>(p_base->get_script().get_reference());
	if (script && script->get_path().is_resource_file()) {
		// For an object of class Node with a script file named player.gd this makes
		// Node(player.gd). Only the file name is used, not its directory.
		name += "(" + script->get_path().get_file() + ")";
	}
	return name;
}

String Variant::get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const CallError &ce) {
	// Joins the three parts into a line such as 'Node::jump': Method not found. p_argptrs may be
	// null, as the reason function tests it before use.
	return "'" + _call_error_class(p_base) + "::" + String(p_method) + "': " + _call_error_reason(p_argptrs, p_argcount, ce);
}

// --- Registration ---

void register_variant_methods() {
	// A second call without an unregister in between is refused, so the existing tables, to which
	// pointers may be held, are neither leaked nor replaced.
	ERR_FAIL_COND(_VariantCall::types);
	// Must come before the register functions, which write to this array without testing it. Every
	// type gets an entry, including those without methods, so that a valid type number can be used
	// as an index.
	_VariantCall::types = new _VariantCall::TypeData[Variant::VARIANT_MAX];
	_VariantCall::register_string_methods();
	_VariantCall::register_vector2_methods();
	_VariantCall::register_rect2_methods();
	_VariantCall::register_vector3_methods();
	_VariantCall::register_transform2d_methods();
	_VariantCall::register_plane_methods();
	_VariantCall::register_quat_methods();
	_VariantCall::register_aabb_methods();
	_VariantCall::register_basis_methods();
	_VariantCall::register_transform_methods();
	_VariantCall::register_color_methods();
	_VariantCall::register_node_path_methods();
	_VariantCall::register_rid_methods();
	_VariantCall::register_dictionary_methods();
	_VariantCall::register_array_methods();
	// Already includes the shared pool methods for bytes, just as the string version further down
	// does for strings. That is why the direct calls of register_pool_methods name only the other
	// element types.
	_VariantCall::register_pool_byte_array_methods();
	_VariantCall::register_pool_methods<int>();
	_VariantCall::register_pool_methods<real_t>();
	_VariantCall::register_pool_string_array_methods();
	_VariantCall::register_pool_methods<Vector2>();
	_VariantCall::register_pool_methods<Vector3>();
	_VariantCall::register_pool_methods<Color>();
	// Constructors and constants go into separate containers of the same entries, so their place
	// after the methods is not a requirement. The order of the rows within a type is.
	_VariantCall::register_constructors();
	_VariantCall::register_constants();
}

void unregister_variant_methods() {
	// Frees the registered constants and default values together with the tables. Deleting a null
	// pointer does nothing, so the call is harmless when nothing was registered.
	delete[] _VariantCall::types;
	// Resetting the pointer makes later lookups find nothing instead of reading freed memory, and
	// it allows register_variant_methods to run again.
	_VariantCall::types = nullptr;
}
