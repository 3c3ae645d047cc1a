/*
 * Implements the built-in functions of the script language, such as sin, range, load and str2var,
 * and the table through which scripts reach them. OXScriptFunctions::call takes an index into that
 * table, clears the error, checks the index and the argument count, and hands the argument
 * pointers to the row's implementation. An implementation writes its result to r_ret and a failure
 * to r_error; on some failures r_ret carries a message instead of nil. get_func_name,
 * is_deterministic and get_info answer from the same rows without running anything. The random
 * functions, apart from rand_seed, share one global generator, so each draw depends on the calls
 * made before it.
 */
#include "modules/oxscript/oxscript_functions.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/func_ref.h"
#include "core/io/json.h"
#include "core/io/resource_loader.h"
#include "core/io/marshalls.h"
#include "core/math/math_funcs.h"
#include "core/math/random_pcg.h"
#include "core/object_db.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/variant_parser.h"
#include "modules/oxscript/oxscript.h"

#include <climits>
#include <cstdio>

typedef OXScriptFunctions::Function Function;

// Reports from this table name this fixed location.
static const char *const SOURCE_PATH = "modules/oxscript/oxscript_functions";
// push_error and push_warning report these line numbers.
static const int PUSH_ERROR_LINE = 729;
static const int PUSH_WARNING_LINE = 743;

// One level of the script language's call stack, as the stack functions show it.
struct StackLevel {
	String source; // script path
	int line = 0; // line in that script
	String function; // function name, "" outside a function
};

// The language object's stack levels, innermost first.
static Vector<StackLevel> language_stack_levels() {
	Vector<StackLevel> levels;
	OXScriptLanguage *language = OXScriptLanguage::get_singleton();
	// Without a language object the count is 0 and the caller gets an empty list: print_debug then
	// leaves out its location, print_stack prints nothing and get_stack returns an empty array.
	int count = language ? language->debug_get_stack_level_count() : 0;
	for (int i = 0; i < count; i++) {
		StackLevel level;
		level.source = language->debug_get_stack_level_source(i);
		level.line = language->debug_get_stack_level_line(i);
		level.function = language->debug_get_stack_level_function(i);
		levels.push_back(level);
	}
	return levels;
}

// Tool texts are looked up for translation; this runtime loads no tool
// translations, so every text stands for itself.
static String RTR(const char *p_text) {
	return String(p_text);
}

// The parameter list shared by the implementations, so that each one, lambdas included, fits
// BuiltinFunc. A lambda used in the table must capture nothing, or it no longer converts to a
// plain function pointer. The maybe_unused marks are there because few bodies read all four
// parameters.
#define BUILTIN_ARGS [[maybe_unused]] const Variant **p_args, [[maybe_unused]] int p_argc, [[maybe_unused]] Variant &r_ret, [[maybe_unused]] Variant::CallError &r_error
typedef void (*BuiltinFunc)(const Variant **, int, Variant &, Variant::CallError &);

// Leaves r_ret alone, so a caller can store a message there before or after this call; a caller
// that wants nil must clear it itself. p_index counts from 0.
static void invalid_argument(Variant::CallError &r_error, int p_index, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	r_error.argument = p_index;
	r_error.expected = p_expected;
}

// Rejects argument p_index unless it has type p_type; the result is then nil.
static bool require_type(const Variant **p_args, int p_index, Variant::Type p_type, Variant &r_ret, Variant::CallError &r_error) {
	// The match is exact and nothing is converted: load, for example, rejects a NodePath even
	// though it could be turned into a String.
	if (p_args[p_index]->get_type() == p_type) {
		return true;
	}
	invalid_argument(r_error, p_index, p_type);
	r_ret = Variant();
	return false;
}

// Here the argument field carries a count, not a position: the least number accepted when too few
// were given, the greatest when too many. Color8 with 2 arguments reports 3, and with 5 arguments
// it reports 4.
static void count_error(Variant::CallError &r_error, Variant::CallError::Error p_kind, int p_count, Variant &r_ret) {
	r_error.error = p_kind;
	r_error.argument = p_count;
	r_ret = Variant();
}

// The String conversions of every argument, each followed by p_separator
// except the last.
static String join_args(const Variant **p_args, int p_argc, const String &p_separator) {
	String text;
	for (int i = 0; i < p_argc; i++) {
		// The separator goes in front of each argument but the first, which leaves none at the
		// end: the ints 1 and 2 become "12" for str and "1 2" for prints. With no arguments the
		// text stays empty, so print() still prints a line.
		if (i > 0) {
			text += p_separator;
		}
		text += String(*p_args[i]);
	}
	return text;
}

// --- Math ---

// A function of one float argument giving a float.
#define UNARY(m_expr) [](BUILTIN_ARGS) { double x = *p_args[0]; r_ret = double(m_expr); }
// A function of two float arguments giving a float.
#define BINARY(m_expr) [](BUILTIN_ARGS) { double a = *p_args[0]; double b = *p_args[1]; r_ret = double(m_expr); }

static double round_half_away(double p_x) {
	// Negative values are mirrored, rounded and mirrored back so that halves move away from zero
	// on both sides: 2.5 gives floor(3.0) = 3, and -2.5 gives -floor(3.0) = -3. Using floor(x +
	// 0.5) for both would turn -2.5 into -2.
	return p_x >= 0 ? Math::floor(p_x + 0.5) : -Math::floor(0.5 - p_x);
}

static void f_abs(BUILTIN_ARGS) {
	const Variant &v = *p_args[0];
	// Ints take their own branch so that they stay ints and keep all 64 bits; a double is exact
	// only up to 2^53. Types other than int and real are rejected instead of converted.
	if (v.get_type() == Variant::INT) {
		r_ret = Math::abs(int64_t(v));
	} else if (v.get_type() == Variant::REAL) {
		r_ret = Math::abs(double(v));
	} else {
		invalid_argument(r_error, 0, Variant::REAL);
		r_ret = Variant();
	}
}

static void f_sign(BUILTIN_ARGS) {
	const Variant &v = *p_args[0];
	if (v.get_type() == Variant::INT) {
		r_ret = Math::sign(int64_t(v));
	} else if (v.get_type() == Variant::REAL) {
		// The value is narrowed to a 32-bit float before its sign is taken, and the result is
		// widened again because script reals are doubles.
		r_ret = double(Math::sign(float(v)));
	} else {
		invalid_argument(r_error, 0, Variant::REAL);
		r_ret = Variant();
	}
}

static void f_lerp(BUILTIN_ARGS) {
	const Variant &from = *p_args[0];
	const Variant &to = *p_args[1];
	double weight = *p_args[2];
	// Vectors and colours are blended as a whole only when both ends have the same type. Every
	// other pair goes to the scalar line at the end, so two ints give a real: lerp(1, 4, 0.5) is
	// 2.5. The weight is passed on without being limited to 0..1.
	if (from.get_type() == to.get_type()) {
		switch (from.get_type()) {
			case Variant::VECTOR2:
				r_ret = Vector2(from).linear_interpolate(Vector2(to), real_t(weight));
				return;
			case Variant::VECTOR3:
				r_ret = Vector3(from).linear_interpolate(Vector3(to), real_t(weight));
				return;
			case Variant::COLOR:
				r_ret = Color(from).linear_interpolate(Color(to), real_t(weight));
				return;
			default:
				break;
		}
	}
	r_ret = Math::lerp(double(from), double(to), weight);
}

// max and min: two ints stay an int; anything else compares in 32-bit floats.
template <bool MAX>
static void f_extreme(BUILTIN_ARGS) {
	const Variant &a = *p_args[0];
	const Variant &b = *p_args[1];
	if (a.get_type() == Variant::INT && b.get_type() == Variant::INT) {
		int64_t x = a;
		int64_t y = b;
		// The comparison is strict, so the second argument is returned on a tie.
		r_ret = (MAX ? x > y : x < y) ? x : y;
	} else {
		float x = a;
		float y = b;
		// One real argument is enough to get here, and the result is then a real even if the int
		// wins: max(3, 2.5) gives 3.0. Ints above 2^24 may be rounded on the way, as 16777217
		// becomes 16777216. Comparisons with NaN are false, so the second argument is returned if
		// either one is NaN.
		r_ret = double((MAX ? x > y : x < y) ? x : y);
	}
}

static void f_clamp(BUILTIN_ARGS) {
	// A single real among the three moves the whole computation to 32-bit floats and makes the
	// result a real: clamp(5, 0, 3) gives the int 3, while clamp(5, 0, 3.0) gives 3.0.
	bool all_ints = true;
	for (int i = 0; i < 3; i++) {
		all_ints = all_ints && p_args[i]->get_type() == Variant::INT;
	}
	if (all_ints) {
		r_ret = Math::clamp(int64_t(*p_args[0]), int64_t(*p_args[1]), int64_t(*p_args[2]));
	} else {
		r_ret = double(Math::clamp(float(*p_args[0]), float(*p_args[1]), float(*p_args[2])));
	}
}

// --- Random numbers ---

static void f_randomize(BUILTIN_ARGS) {
	OS *os = OS::get_singleton();
	// Acts on the generator that randi, randf, rand_range and seed also use, so it changes what
	// all of them return next. Without an OS object the tick count is taken as 0.
	RandomPCG::global().randomize(os ? os->get_ticks_usec() : 0);
	r_ret = Variant();
}

static void f_rand_seed(BUILTIN_ARGS) {
	// A generator local to the call, so rand_seed does not disturb the sequence of the global one
	// and gives the same pair for the same seed.
	RandomPCG generator{ uint64_t(*p_args[0]) };
	// The cast to a signed 32-bit int means the number can come out negative: a draw of 4294967295
	// is returned as -1. The generator's state in the second element is read after this draw, so
	// the order of the two matters.
	int32_t value = int32_t(generator.rand());
	Array pair;
	pair.push_back(value);
	pair.push_back(int64_t(generator.state));
	r_ret = pair;
}

// --- Objects and types ---

static void f_weakref(BUILTIN_ARGS) {
	const Variant &v = *p_args[0];
	if (!require_type(p_args, 0, Variant::OBJECT, r_ret, r_error)) {
		return;
	}
	Object *obj = v.get_object();
	// Nil is the answer for the exits below that set no error, such as a null object.
	r_ret = Variant();
	// Counted and plain objects are registered in the WeakRef by different calls: a counted one
	// through its RefPtr, a plain one through its pointer. The cast guards the first path, so a
	// variant marked as a reference that holds no Reference object yields nil.
	if (v.is_ref()) {
		if (!Object::cast_to<Reference>(obj)) {
			return;
		}
		Ref<WeakRef> ref = memnew(WeakRef);
		ref->set_ref(RefPtr(v));
		r_ret = ref;
	} else if (obj) {
		Ref<WeakRef> ref = memnew(WeakRef);
		ref->set_obj(obj);
		r_ret = ref;
	}
}

static void f_funcref(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::OBJECT, r_ret, r_error)) {
		return;
	}
	Variant::Type name_type = p_args[1]->get_type();
	// A NodePath is accepted as the function name as well as a String, since both convert to
	// String further down. The error names only STRING as the expected type.
	if (name_type != Variant::STRING && name_type != Variant::NODE_PATH) {
		invalid_argument(r_error, 1, Variant::STRING);
		r_ret = Variant();
		return;
	}
	Ref<FuncRef> ref = memnew(FuncRef);
	Object *obj = p_args[0]->get_object();
	// A null object is not an error: the result is then a FuncRef that has a function name but no
	// instance.
	if (obj) {
		ref->set_instance(obj);
	}
	ref->set_function(StringName(String(*p_args[1])));
	r_ret = ref;
}

static void f_convert(BUILTIN_ARGS) {
	int type = *p_args[1];
	// The number must be checked before it is cast to Variant::Type, because a script can pass any
	// int. Valid values run from 0 to VARIANT_MAX - 1; within that range, construct reports its
	// own failures through r_error.
	if (type < 0 || type >= Variant::VARIANT_MAX) {
		r_ret = RTR("Invalid type argument to convert(), use TYPE_* constants.");
		invalid_argument(r_error, 0, Variant::INT);
		return;
	}
	r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error, true);
}

static void f_char(BUILTIN_ARGS) {
	int code = *p_args[0];
	// Code 0 is the string terminator, so it is answered with an empty string and not passed to
	// chr.
	r_ret = code == 0 ? String() : String::chr(CharType(code));
}

static void f_str(BUILTIN_ARGS) {
	// The table row has -1 as its required count, which switches off the check in call, so the
	// minimum of one argument has to be enforced here.
	if (p_argc < 1) {
		count_error(r_error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, r_ret);
		return;
	}
	r_ret = join_args(p_args, p_argc, String());
}

// --- Printing ---

static void f_print(BUILTIN_ARGS) {
	print_line(join_args(p_args, p_argc, String()));
	r_ret = Variant();
}

static void f_printt(BUILTIN_ARGS) {
	print_line(join_args(p_args, p_argc, "\t"));
	r_ret = Variant();
}

static void f_prints(BUILTIN_ARGS) {
	print_line(join_args(p_args, p_argc, " "));
	r_ret = Variant();
}

static void f_printerr(BUILTIN_ARGS) {
	print_error(join_args(p_args, p_argc, String()));
	r_ret = Variant();
}

static void f_printraw(BUILTIN_ARGS) {
	// The CharString must stay in a local variable: get_data points into it, and a temporary would
	// be gone before the text is printed.
	CharString text = join_args(p_args, p_argc, String()).utf8();
	if (OS *os = OS::get_singleton()) {
		// The text is passed as an argument and not as the format, so a percent sign in a script's
		// string is printed as it is.
		os->print("%s", text.get_data());
	} else {
		printf("%s", text.get_data());
	}
	r_ret = Variant();
}

static void f_print_debug(BUILTIN_ARGS) {
	String text = join_args(p_args, p_argc, String());
	Vector<StackLevel> levels = language_stack_levels();
	if (levels.size() > 0) {
		// Level 0 is the innermost, which is the script code that called print_debug.
		const StackLevel &top = levels[0];
		text += "\n   At: " + top.source + ":" + itos(top.line) + ":" + top.function + "()";
	}
	print_line(text);
	r_ret = Variant();
}

// push_error and push_warning.
template <ErrorHandlerType TYPE, int LINE>
static void f_push(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::STRING, r_ret, r_error)) {
		return;
	}
	_err_print_error("call", SOURCE_PATH, LINE, String(*p_args[0]), TYPE);
	r_ret = Variant();
}

static void f_print_stack(BUILTIN_ARGS) {
	Vector<StackLevel> levels = language_stack_levels();
	for (int i = 0; i < levels.size(); i++) {
		const StackLevel &level = levels[i];
		print_line("Frame " + itos(i) + " - " + level.source + ":" + itos(level.line) + " in function '" + level.function + "'");
	}
	r_ret = Variant();
}

static void f_get_stack(BUILTIN_ARGS) {
	Vector<StackLevel> levels = language_stack_levels();
	Array stack;
	for (int i = 0; i < levels.size(); i++) {
		Dictionary frame;
		// These keys are what scripts read from each frame, so renaming one breaks them. The array
		// keeps the order of the levels, innermost first.
		frame["source"] = levels[i].source;
		frame["function"] = levels[i].function;
		frame["line"] = levels[i].line;
		stack.push_back(frame);
	}
	r_ret = stack;
}

// --- Encodings ---

static void f_var2str(BUILTIN_ARGS) {
	String text;
	VariantWriter::write_to_string(*p_args[0], text);
	r_ret = text;
}

// str2var (text, allow_objects = false): like bytes2var, the text may come
// from anywhere, so Object(...) forms build objects only when asked.
static void f_str2var(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::STRING, r_ret, r_error)) {
		return;
	}
	// Only the text is required by the table, so p_args[1] may be read only after the count shows
	// that it exists. An omitted flag counts as false.
	bool allow_objects = p_argc > 1 && p_args[1]->booleanize();
	VariantParser::StreamString stream;
	stream.s = *p_args[0];
	String error_text;
	int line = 0;
	Variant value;
	VariantParser::parse(&stream, value, error_text, line, nullptr, allow_objects);
	r_ret = value;
}

static void f_var2bytes(BUILTIN_ARGS) {
	int length = 0;
	// Encoding takes two passes. With a null buffer the first only measures the length; the second
	// writes into an array resized to that length. If the first pass fails, both branches below
	// are skipped and its error reaches the common check.
	Error err = encode_variant(*p_args[0], nullptr, length);
	PoolByteArray bytes;
	if (err == OK && bytes.resize(length) == OK) {
		// The write access lives only inside this block, so it has ended before the array is
		// handed to r_ret.
		PoolByteArray::Write w = bytes.write();
		err = encode_variant(*p_args[0], w.ptr(), length);
	} else if (err == OK) {
		err = ERR_OUT_OF_MEMORY;
	}
	if (err != OK) {
		r_ret = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
		invalid_argument(r_error, 0, Variant::NIL);
		return;
	}
	r_ret = bytes;
}

// bytes2var (bytes, allow_objects = false): objects are rebuilt only when
// the caller asks for it, since the bytes may come from anywhere.
static void f_bytes2var(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::POOL_BYTE_ARRAY, r_ret, r_error)) {
		return;
	}
	bool allow_objects = p_argc > 1 && p_args[1]->booleanize();
	// The local array and its read access must both outlive decode_variant, which works on the raw
	// pointer taken from them.
	PoolByteArray bytes = *p_args[0];
	PoolByteArray::Read r = bytes.read();
	Variant value;
	if (decode_variant(value, r.ptr(), bytes.size(), nullptr, allow_objects) != OK) {
		r_ret = RTR("Not enough bytes for decoding bytes, or invalid format.");
		invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
		return;
	}
	r_ret = value;
}

// b, b + s, ... up to n (exclusive). The count is worked out first in 64
// bits, so a zero step or a huge span never loops or allocates blindly.
static void fill_range(int32_t p_from, int32_t p_to, int32_t p_step, Variant &r_ret, Variant::CallError &r_error) {
	if (p_step == 0) {
		r_ret = RTR("Step argument is zero!");
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return;
	}
	// The count stays 0 when the step points away from the end, as in range(5, 0) or range(0, 5,
	// -1); the result is then an empty array and not an error.
	int64_t count = 0;
	if (p_step > 0 && p_from < p_to) {
		// Subtracting 1 before dividing and adding 1 after rounds the count up while leaving the
		// end out. For range(0, 10, 3) this is 9 / 3 + 1 = 4, giving 0, 3, 6, 9; for an end of 9
		// it is 8 / 3 + 1 = 3, giving 0, 3, 6.
		count = (int64_t(p_to) - p_from - 1) / p_step + 1;
	} else if (p_step < 0 && p_from > p_to) {
		// The step is widened before it is negated, because the negative of the smallest 32-bit
		// int does not fit in 32 bits. For range(10, 0, -3) the count is 9 / 3 + 1 = 4, giving 10,
		// 7, 4, 1.
		count = (int64_t(p_from) - p_to - 1) / -int64_t(p_step) + 1;
	}
	Array result;
	// The limit must be tested before the cast to int. A span from the smallest to the largest
	// 32-bit int with step 1 has 4294967295 elements, which would not survive the cast.
	if (count > INT_MAX || result.resize(int(count)) != OK) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_ret = Variant();
		return;
	}
	// Kept in 64 bits because the loop adds the step once more after the last element: going from
	// 2147483646 to 2147483647 by 2 yields one element, and the final addition passes the 32-bit
	// limit.
	int64_t value = p_from;
	for (int i = 0; i < int(count); i++, value += p_step) {
		result[i] = value;
	}
	r_ret = result;
}

static void f_range(BUILTIN_ARGS) {
	// The table leaves the count to this function. One argument is the end, with the start at 0;
	// two are start and end; three add the step. The error cases report the nearest accepted
	// count, 1 or 3.
	switch (p_argc) {
		case 0:
			count_error(r_error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, r_ret);
			break;
		case 1:
			fill_range(0, int(*p_args[0]), 1, r_ret, r_error);
			break;
		case 2:
			fill_range(int(*p_args[0]), int(*p_args[1]), 1, r_ret, r_error);
			break;
		case 3:
			fill_range(int(*p_args[0]), int(*p_args[1]), int(*p_args[2]), r_ret, r_error);
			break;
		default:
			count_error(r_error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 3, r_ret);
			break;
	}
}

// --- Resources and instances ---

static void f_load(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::STRING, r_ret, r_error)) {
		return;
	}
	Ref<Resource> res = ResourceLoader::load(*p_args[0]);
	// A failed load gives the script nil and leaves r_error as it is, so the calling script has to
	// test the result.
	r_ret = res.is_valid() ? Variant(res) : Variant();
}

// Stores the message as the result and marks argument 0 as invalid. inst2dict and dict2inst both
// take the value they work on as their first argument, so the index is fixed.
static void dict_failure(const char *p_message, Variant::Type p_expected, Variant &r_ret, Variant::CallError &r_error) {
	r_ret = RTR(p_message);
	invalid_argument(r_error, 0, p_expected);
}

static void f_inst2dict(BUILTIN_ARGS) {
	const Variant &v = *p_args[0];
	// Nil and null objects return with this value and no error; the later failures replace it with
	// a message.
	r_ret = Variant();
	if (v.get_type() == Variant::NIL) {
		return;
	}
	if (v.get_type() != Variant::OBJECT) {
		invalid_argument(r_error, 0, Variant::OBJECT);
		return;
	}
	Object *obj = v.get_object();
	if (!obj) {
		return;
	}
	OXScriptInstance *instance = OXScriptInstance::of(obj);
	if (!instance) {
		dict_failure("Not a script with an instance", Variant::DICTIONARY, r_ret, r_error);
		return;
	}
	OXScript *script = instance->get_oxscript();
	if (!script) {
		dict_failure("Not based on a script", Variant::DICTIONARY, r_ret, r_error);
		return;
	}
	Vector<StringName> inner_names;
	OXScript *outer = script;
	// Climbs from an inner class to the script of the file, putting each name at the front so that
	// the outermost comes first. For class B inside class A the list becomes A, B, the order in
	// which dict2inst walks down again. The file's own script adds no name, so its subpath is
	// empty.
	while (outer->get_owner_script()) {
		inner_names.insert(0, outer->get_class_name_of());
		outer = outer->get_owner_script();
	}
	// dict2inst finds the script again by loading this path, so a script that does not come from a
	// resource file cannot be written to a dictionary.
	if (!outer->get_path().is_resource_file()) {
		dict_failure("Not based on a resource file", Variant::DICTIONARY, r_ret, r_error);
		return;
	}
	Dictionary d;
	d["@subpath"] = NodePath(inner_names, false);
	d["@path"] = outer->get_path();
	for (NameMap<OXScript::MemberInfo>::ConstElement e = script->get_member_indices().front(); e; e = e.next()) {
		Variant value;
		// A key that is already present, such as the two entries above, is not overwritten by a
		// member of the same name, and a member the instance cannot supply is left out.
		if (!d.has(String(e.key())) && instance->get(e.key(), value)) {
			d[String(e.key())] = value;
		}
	}
	r_ret = d;
}

// Only scripts of the project ("res://") may be instanced from a
// dictionary: its "@path" may come from saved or received data.
static void f_dict2inst(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::DICTIONARY, r_ret, r_error)) {
		return;
	}
	Dictionary dict = *p_args[0];
	if (!dict.has("@path")) {
		dict_failure("Invalid instance dictionary format (missing @path)", Variant::OBJECT, r_ret, r_error);
		return;
	}
	String path = dict["@path"];
	// The prefix is tested before the loader is called, so a path outside the project is refused
	// without anything being loaded.
	if (!path.begins_with("res://")) {
		dict_failure("Invalid instance dictionary format (can't load script at @path)", Variant::OBJECT, r_ret, r_error);
		return;
	}
	// Held as a general Script first so that two failures can be told apart: nothing could be
	// loaded, or the script is not an OXScript and the conversion below gives null.
	Ref<Script> loaded = ResourceLoader::load(path);
	if (loaded.is_null()) {
		dict_failure("Invalid instance dictionary format (can't load script at @path)", Variant::OBJECT, r_ret, r_error);
		return;
	}
	Ref<OXScript> script = loaded;
	if (script.is_null()) {
		dict_failure("Invalid instance dictionary format (invalid script at @path)", Variant::OBJECT, r_ret, r_error);
		return;
	}
	if (dict.has("@subpath")) {
		NodePath sub = dict["@subpath"];
		// A name that is not found makes script null. The loop condition tests that before the
		// next step, so get_subclass is not called on a null script, and the check after the loop
		// reports the failure.
		for (int i = 0; i < sub.get_name_count() && script.is_valid(); i++) {
			script = script->get_subclass(sub.get_name(i));
		}
		if (script.is_null()) {
			dict_failure("Invalid instance dictionary (invalid subclasses)", Variant::OBJECT, r_ret, r_error);
			return;
		}
	}
	// The instance is created with no constructor arguments, before any value is restored. If that
	// leaves no script instance, the function returns with r_ret and r_error as instance_new left
	// them.
	r_ret = script->instance_new(nullptr, 0, r_error);
	OXScriptInstance *instance = OXScriptInstance::of(r_ret.get_object());
	if (!instance) {
		return;
	}
	std::vector<Variant> &members = instance->get_members();
	for (NameMap<OXScript::MemberInfo>::ConstElement e = script->get_member_indices().front(); e; e = e.next()) {
		if (dict.has(String(e.key()))) {
			// Values go straight into the member slots by index, after construction, so they
			// replace what the constructor stored. Members missing from the dictionary keep their
			// constructed values, and keys that match no member are ignored.
			members[e.value().index] = dict[String(e.key())];
		}
	}
}

// --- JSON ---

static void f_validate_json(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::STRING, r_ret, r_error)) {
		return;
	}
	String error_text;
	int error_line = 0;
	Variant value;
	// The parsed value is thrown away, as only the outcome matters. An empty string means the text
	// is valid; otherwise the result is the line number, a colon and the parser's message.
	if (JSON::parse(*p_args[0], value, error_text, error_line) == OK) {
		r_ret = String();
	} else {
		r_ret = itos(error_line) + ":" + error_text;
	}
}

static void f_parse_json(BUILTIN_ARGS) {
	if (!require_type(p_args, 0, Variant::STRING, r_ret, r_error)) {
		return;
	}
	String error_text;
	int error_line = 0;
	Variant value;
	// Invalid text gives nil without a call error, and the line and message are dropped;
	// validate_json returns those for the same text.
	r_ret = JSON::parse(*p_args[0], value, error_text, error_line) == OK ? value : Variant();
}

// --- Colours ---

static void f_color8(BUILTIN_ARGS) {
	if (p_argc < 3) {
		count_error(r_error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 3, r_ret);
		return;
	}
	if (p_argc > 4) {
		count_error(r_error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 4, r_ret);
		return;
	}
	// Maps the 0..255 range of each channel to 0..1, so 51 becomes about 0.2. Values outside the
	// range are scaled in the same way and not limited here. Without a fourth argument alpha is
	// 1.0, which matches the default of 255 that get_info announces.
	const float k = 1.0f / 255.0f;
	float alpha = p_argc > 3 ? float(*p_args[3]) * k : 1.0f;
	r_ret = Color(float(*p_args[0]) * k, float(*p_args[1]) * k, float(*p_args[2]) * k, alpha);
}

static void f_colorn(BUILTIN_ARGS) {
	if (p_argc < 1) {
		count_error(r_error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, r_ret);
		return;
	}
	if (p_argc > 2) {
		count_error(r_error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 2, r_ret);
		return;
	}
	if (!require_type(p_args, 0, Variant::STRING, r_ret, r_error)) {
		return;
	}
	Color color = Color::named(*p_args[0]);
	// Alpha is replaced only when it was given; otherwise the one that came with the named colour
	// stays.
	if (p_argc > 1) {
		color.a = float(*p_args[1]);
	}
	r_ret = color;
}

// --- Values ---

// The id is the full 64-bit instance id.
static void f_instance_from_id(BUILTIN_ARGS) {
	if (!p_args[0]->is_num()) {
		invalid_argument(r_error, 0, Variant::INT);
		r_ret = Variant();
		return;
	}
	r_ret = Variant(ObjectDB::get_instance(uint64_t(*p_args[0])));
}

// Counts the characters of a string, the entries of a dictionary or the elements of an array. A
// type without a case, nil included, gets a message as its result and an invalid argument error.
static void f_len(BUILTIN_ARGS) {
	const Variant &v = *p_args[0];
	switch (v.get_type()) {
		case Variant::STRING:
			r_ret = String(v).length();
			return;
		case Variant::DICTIONARY:
			r_ret = Dictionary(v).size();
			return;
		case Variant::ARRAY:
			r_ret = Array(v).size();
			return;
		case Variant::POOL_BYTE_ARRAY:
			r_ret = PoolByteArray(v).size();
			return;
		case Variant::POOL_INT_ARRAY:
			r_ret = PoolIntArray(v).size();
			return;
		case Variant::POOL_REAL_ARRAY:
			r_ret = PoolRealArray(v).size();
			return;
		case Variant::POOL_STRING_ARRAY:
			r_ret = PoolStringArray(v).size();
			return;
		case Variant::POOL_VECTOR2_ARRAY:
			r_ret = PoolVector2Array(v).size();
			return;
		case Variant::POOL_VECTOR3_ARRAY:
			r_ret = PoolVector3Array(v).size();
			return;
		case Variant::POOL_COLOR_ARRAY:
			r_ret = PoolColorArray(v).size();
			return;
		default:
			r_ret = RTR("Object can't provide a length.");
			invalid_argument(r_error, 0, Variant::OBJECT);
			return;
	}
}

static void f_is_instance_valid(BUILTIN_ARGS) {
	const Variant &v = *p_args[0];
	// The type is tested before the object is fetched, so a value that is no object gives false
	// and not an error. A null pointer also gives false and does not reach instance_validate.
	Object *obj = v.get_type() == Variant::OBJECT ? v.get_object() : nullptr;
	r_ret = obj != nullptr && ObjectDB::instance_validate(obj);
}

// --- The table ---

// One argument of a function, for get_info.
struct ArgRow {
	const char *name = nullptr; // argument name; null past the last
	Variant::Type type = Variant::NIL; // NIL for any value
};

// Everything kept per function.
struct FunctionRow {
	const char *name; // script-visible name
	bool deterministic; // result depends on the arguments alone
	int8_t required; // arguments that must be given; -1 when the function checks its own count
	Variant::Type result; // result type, NIL for any value or none
	// Five places are as many as range_lerp needs; a function with more named arguments needs a
	// larger array. Places left out in a row get a null name, which get_info uses to skip them.
	ArgRow args[5]; // the arguments it reads, in order
	BuiltinFunc func; // the implementation
};

static constexpr Variant::Type NIL = Variant::NIL;
static constexpr Variant::Type BOOL = Variant::BOOL;
static constexpr Variant::Type INT = Variant::INT;
static constexpr Variant::Type REAL = Variant::REAL;
static constexpr Variant::Type STRING = Variant::STRING;

// Rows are found by position, so their order must match the Function enum exactly: a row inserted
// in one place only would make scripts run the wrong function. The array has FUNC_MAX elements
// whatever is written here, and a row left out at the end would have a null name and a null
// implementation. The required count excludes optional arguments: str2var lists two but requires
// one.
static const FunctionRow function_table[OXScriptFunctions::FUNC_MAX] = {
	{ "sin", true, 1, REAL, { { "s", REAL } }, UNARY(Math::sin(x)) },
	{ "cos", true, 1, REAL, { { "s", REAL } }, UNARY(Math::cos(x)) },
	{ "tan", true, 1, REAL, { { "s", REAL } }, UNARY(Math::tan(x)) },
	{ "sinh", true, 1, REAL, { { "s", REAL } }, UNARY(Math::sinh(x)) },
	{ "cosh", true, 1, REAL, { { "s", REAL } }, UNARY(Math::cosh(x)) },
	{ "tanh", true, 1, REAL, { { "s", REAL } }, UNARY(Math::tanh(x)) },
	{ "asin", true, 1, REAL, { { "s", REAL } }, UNARY(Math::asin(x)) },
	{ "acos", true, 1, REAL, { { "s", REAL } }, UNARY(Math::acos(x)) },
	{ "atan", true, 1, REAL, { { "s", REAL } }, UNARY(Math::atan(x)) },
	{ "atan2", true, 2, REAL, { { "y", REAL }, { "x", REAL } }, BINARY(Math::atan2(a, b)) },
	{ "sqrt", true, 1, REAL, { { "s", REAL } }, UNARY(Math::sqrt(x)) },
	{ "fmod", true, 2, REAL, { { "a", REAL }, { "b", REAL } }, BINARY(Math::fmod(a, b)) },
	{ "fposmod", true, 2, REAL, { { "a", REAL }, { "b", REAL } }, BINARY(Math::fposmod(a, b)) },
	{ "floor", true, 1, REAL, { { "s", REAL } }, UNARY(Math::floor(x)) },
	{ "ceil", true, 1, REAL, { { "s", REAL } }, UNARY(Math::ceil(x)) },
	{ "round", true, 1, REAL, { { "s", REAL } }, UNARY(round_half_away(x)) },
	{ "abs", true, 1, REAL, { { "s", REAL } }, f_abs },
	{ "sign", true, 1, REAL, { { "s", REAL } }, f_sign },
	{ "pow", true, 2, REAL, { { "base", REAL }, { "exp", REAL } }, BINARY(Math::pow(a, b)) },
	{ "log", true, 1, REAL, { { "s", REAL } }, UNARY(Math::log(x)) },
	{ "exp", true, 1, REAL, { { "s", REAL } }, UNARY(Math::exp(x)) },
	{ "is_nan", true, 1, BOOL, { { "s", REAL } }, [](BUILTIN_ARGS) { r_ret = Math::is_nan(double(*p_args[0])); } },
	{ "is_inf", true, 1, BOOL, { { "s", REAL } }, [](BUILTIN_ARGS) { r_ret = Math::is_inf(double(*p_args[0])); } },
	{ "ease", true, 2, REAL, { { "s", REAL }, { "curve", REAL } }, BINARY(Math::ease(a, b)) },
	{ "decimals", true, 1, INT, { { "step", REAL } }, [](BUILTIN_ARGS) { r_ret = Math::step_decimals(double(*p_args[0])); } },
	{ "stepify", true, 2, REAL, { { "s", REAL }, { "step", REAL } }, BINARY(Math::stepify(a, b)) },
	{ "lerp", true, 3, NIL, { { "from", NIL }, { "to", NIL }, { "weight", REAL } }, f_lerp },
	{ "inverse_lerp", true, 3, REAL, { { "from", REAL }, { "to", REAL }, { "weight", REAL } },
			[](BUILTIN_ARGS) { r_ret = Math::inverse_lerp(double(*p_args[0]), double(*p_args[1]), double(*p_args[2])); } },
	{ "range_lerp", true, 5, REAL, { { "value", REAL }, { "istart", REAL }, { "istop", REAL }, { "ostart", REAL }, { "ostop", REAL } },
			[](BUILTIN_ARGS) { r_ret = Math::range_lerp(double(*p_args[0]), double(*p_args[1]), double(*p_args[2]), double(*p_args[3]), double(*p_args[4])); } },
	{ "dectime", true, 3, REAL, { { "value", REAL }, { "amount", REAL }, { "step", REAL } },
			[](BUILTIN_ARGS) { r_ret = Math::dectime(double(*p_args[0]), double(*p_args[1]), double(*p_args[2])); } },
	{ "randomize", false, 0, NIL, {}, f_randomize },
	{ "randi", false, 0, INT, {}, [](BUILTIN_ARGS) { r_ret = int64_t(RandomPCG::global().rand()); } },
	{ "randf", false, 0, REAL, {}, [](BUILTIN_ARGS) { r_ret = RandomPCG::global().randf(); } },
	{ "rand_range", false, 2, REAL, { { "from", REAL }, { "to", REAL } },
			BINARY(a + (b - a) * RandomPCG::global().randf()) },
	{ "seed", false, 1, NIL, { { "seed", INT } }, [](BUILTIN_ARGS) { RandomPCG::global().seed(uint64_t(*p_args[0])); r_ret = Variant(); } },
	{ "rand_seed", false, 1, Variant::ARRAY, { { "seed", INT } }, f_rand_seed },
	{ "deg2rad", true, 1, REAL, { { "deg", REAL } }, UNARY(Math::deg2rad(x)) },
	{ "rad2deg", true, 1, REAL, { { "rad", REAL } }, UNARY(Math::rad2deg(x)) },
	{ "linear2db", true, 1, REAL, { { "nrg", REAL } }, UNARY(Math::linear2db(x)) },
	{ "db2linear", true, 1, REAL, { { "db", REAL } }, UNARY(Math::db2linear(x)) },
	{ "polar2cartesian", true, 2, Variant::VECTOR2, { { "r", REAL }, { "th", REAL } },
			[](BUILTIN_ARGS) { double r = *p_args[0]; double th = *p_args[1]; r_ret = Vector2(real_t(r * Math::cos(th)), real_t(r * Math::sin(th))); } },
	{ "cartesian2polar", true, 2, Variant::VECTOR2, { { "x", REAL }, { "y", REAL } },
			[](BUILTIN_ARGS) { double x = *p_args[0]; double y = *p_args[1]; r_ret = Vector2(real_t(Math::sqrt(x * x + y * y)), real_t(Math::atan2(y, x))); } },
	{ "wrapi", true, 3, INT, { { "value", INT }, { "min", INT }, { "max", INT } },
			[](BUILTIN_ARGS) { r_ret = Math::wrapi(int(*p_args[0]), int(*p_args[1]), int(*p_args[2])); } },
	{ "wrapf", true, 3, REAL, { { "value", REAL }, { "min", REAL }, { "max", REAL } },
			[](BUILTIN_ARGS) { r_ret = Math::wrapf(double(*p_args[0]), double(*p_args[1]), double(*p_args[2])); } },
	{ "max", true, 2, REAL, { { "a", REAL }, { "b", REAL } }, f_extreme<true> },
	{ "min", true, 2, REAL, { { "a", REAL }, { "b", REAL } }, f_extreme<false> },
	{ "clamp", true, 3, REAL, { { "value", REAL }, { "min", REAL }, { "max", REAL } }, f_clamp },
	{ "nearest_po2", true, 1, INT, { { "value", INT } },
			[](BUILTIN_ARGS) { r_ret = int64_t(Math::nearest_po2(uint32_t(int64_t(*p_args[0])))); } },
	{ "weakref", false, 1, Variant::OBJECT, { { "obj", Variant::OBJECT } }, f_weakref },
	{ "funcref", false, 2, Variant::OBJECT, { { "instance", Variant::OBJECT }, { "funcname", STRING } }, f_funcref },
	{ "convert", true, 2, NIL, { { "what", NIL }, { "type", INT } }, f_convert },
	{ "typeof", true, 1, INT, { { "what", NIL } }, [](BUILTIN_ARGS) { r_ret = int64_t(p_args[0]->get_type()); } },
	{ "type_exists", true, 1, BOOL, { { "type", STRING } },
			[](BUILTIN_ARGS) { r_ret = ClassDB::class_exists(StringName(String(*p_args[0]))); } },
	{ "char", true, 1, STRING, { { "code", INT } }, f_char },
	{ "str", true, -1, STRING, {}, f_str },
	{ "print", false, -1, NIL, {}, f_print },
	{ "printt", false, -1, NIL, {}, f_printt },
	{ "prints", false, -1, NIL, {}, f_prints },
	{ "printerr", false, -1, NIL, {}, f_printerr },
	{ "printraw", false, -1, NIL, {}, f_printraw },
	{ "print_debug", false, -1, NIL, {}, f_print_debug },
	{ "push_error", false, 1, NIL, { { "message", STRING } }, f_push<ERR_HANDLER_ERROR, PUSH_ERROR_LINE> },
	{ "push_warning", false, 1, NIL, { { "message", STRING } }, f_push<ERR_HANDLER_WARNING, PUSH_WARNING_LINE> },
	{ "var2str", false, 1, STRING, { { "var", NIL } }, f_var2str },
	{ "str2var", false, 1, NIL, { { "string", STRING }, { "allow_objects", BOOL } }, f_str2var },
	{ "var2bytes", false, 1, Variant::POOL_BYTE_ARRAY, { { "var", NIL } }, f_var2bytes },
	{ "bytes2var", false, 1, NIL, { { "bytes", Variant::POOL_BYTE_ARRAY }, { "allow_objects", BOOL } }, f_bytes2var },
	{ "range", false, -1, Variant::ARRAY, {}, f_range },
	{ "load", false, 1, Variant::OBJECT, { { "path", STRING } }, f_load },
	{ "inst2dict", false, 1, Variant::DICTIONARY, { { "inst", Variant::OBJECT } }, f_inst2dict },
	{ "dict2inst", false, 1, Variant::OBJECT, { { "dict", Variant::DICTIONARY } }, f_dict2inst },
	{ "validate_json", false, 1, STRING, { { "json", STRING } }, f_validate_json },
	{ "parse_json", false, 1, NIL, { { "json", STRING } }, f_parse_json },
	{ "to_json", false, 1, STRING, { { "var", NIL } }, [](BUILTIN_ARGS) { r_ret = JSON::print(*p_args[0], "", true); } },
	{ "hash", false, 1, INT, { { "var", NIL } }, [](BUILTIN_ARGS) { r_ret = int64_t(p_args[0]->hash()); } },
	{ "Color8", true, -1, Variant::COLOR, { { "r8", INT }, { "g8", INT }, { "b8", INT }, { "a8", INT } }, f_color8 },
	{ "ColorN", false, -1, Variant::COLOR, { { "name", STRING }, { "alpha", REAL } }, f_colorn },
	{ "print_stack", false, 0, NIL, {}, f_print_stack },
	{ "get_stack", false, 0, Variant::ARRAY, {}, f_get_stack },
	{ "instance_from_id", false, 1, Variant::OBJECT, { { "instance_id", INT } }, f_instance_from_id },
	{ "len", true, 1, INT, { { "var", NIL } }, f_len },
	{ "is_instance_valid", false, 1, BOOL, { { "instance", Variant::OBJECT } }, f_is_instance_valid },
};

static bool in_table(Function p_func) {
	// Both ends are tested because a Function can be cast from any int. FUNC_MAX is the number of
	// rows and no valid index itself.
	return p_func >= 0 && p_func < OXScriptFunctions::FUNC_MAX;
}

const char *OXScriptFunctions::get_func_name(Function p_func) {
	if (!in_table(p_func)) {
		_err_print_index_error("get_func_name", SOURCE_PATH, __LINE__, p_func, FUNC_MAX, "p_func", "FUNC_MAX");
		// An empty name is returned instead of null, so callers can use the result as a string
		// without a test. Names from the table are string literals and stay valid for the whole
		// run.
		return "";
	}
	return function_table[p_func].name;
}

bool OXScriptFunctions::is_deterministic(Function p_func) {
	// The range test comes first and guards the table access. An index outside the table gives
	// false without a report, unlike get_func_name.
	return in_table(p_func) && function_table[p_func].deterministic;
}

MethodInfo OXScriptFunctions::get_info(Function p_func) {
	MethodInfo info;
	if (!in_table(p_func)) {
		return info;
	}
	const FunctionRow &row = function_table[p_func];
	info.name = row.name;
	info.return_info.type = row.result;
	// Rows with an empty argument list, such as print, str and range, produce a description
	// without arguments although these functions accept some.
	for (const ArgRow &arg : row.args) {
		if (arg.name) {
			info.arguments.push_back(PropertyInfo(arg.type, arg.name));
		}
	}
	// These defaults only describe what happens when the last argument is omitted; the
	// implementations handle the omission themselves. Both places must be changed together: false
	// matches the p_argc tests in f_str2var and f_bytes2var, and 255 matches the alpha of 1.0 in
	// f_color8.
	switch (p_func) {
		case FUNC_STR2VAR:
		case FUNC_BYTES2VAR:
			info.default_arguments.push_back(false);
			break;
		case FUNC_COLOR8:
			info.default_arguments.push_back(255);
			break;
		case FUNC_COLORN:
			info.default_arguments.push_back(1.0);
			break;
		default:
			break;
	}
	return info;
}

void OXScriptFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret, Variant::CallError &r_error) {
	// Implementations touch r_error only when they fail, so it has to start as CALL_OK, or an
	// error from an earlier call would seem to belong to this one.
	r_error.error = Variant::CallError::CALL_OK;
	if (p_func == FUNC_MAX) {
		_err_print_error("call", SOURCE_PATH, __LINE__, "Method/Function Failed.");
		return;
	}
	if (!in_table(p_func)) {
		return;
	}
	const FunctionRow &row = function_table[p_func];
	// Missing arguments are never read: a short call fails instead.
	if (p_arg_count < row.required) {
		// Reports the number of arguments needed, so lerp called with two reports 3. Rows with -1
		// do not get here, since no count is below that; their functions check for themselves or
		// accept any number.
		count_error(r_error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, row.required, r_ret);
		return;
	}
	// The real count is passed on so that functions with optional arguments can tell which
	// pointers exist. There is no upper limit here: an extra argument to sin, for instance, is not
	// read.
	row.func(p_args, p_arg_count, r_ret, r_error);
}
