// Built-in methods, constructors, constants, call error texts and the
// formatter bridge of the dynamic value.

#include "core/method_info.h"
#include "core/object.h"
#include "core/variant.h"
#include "core/variant_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef Variant::CallError CE;

std::string text(const Variant &p_value) {
	// The character pointer belongs to a temporary, but the returned string copies the characters
	// before that temporary is destroyed.
	return String(p_value).utf8().get_data();
}

// The result points into p_args and owns nothing, so the arguments must outlive it and must not be
// resized while it is in use.
std::vector<const Variant *> pointers(const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &arg : p_args) {
		ptrs.push_back(&arg);
	}
	return ptrs;
}

// Calls p_method on p_self (which may change) and returns the result.
Variant call(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, CE &r_error) {
	std::vector<const Variant *> ptrs = pointers(p_args);
	// The error is handed back unchecked, unlike a failed expectation, so a test can look at
	// failing calls too.
	return p_self.call(StringName(p_method), ptrs.data(), int(ptrs.size()), r_error);
}

// Strict conversion is the default, and only a table row that asks for loose conversion passes
// false. With no arguments this gives the type's default value.
Variant construct(Variant::Type p_type, const std::vector<Variant> &p_args, CE &r_error, bool p_strict = true) {
	std::vector<const Variant *> ptrs = pointers(p_args);
	return Variant::construct(p_type, ptrs.data(), int(ptrs.size()), r_error, p_strict);
}

PoolByteArray bytes(std::initializer_list<uint8_t> p_bytes) {
	PoolByteArray result;
	for (uint8_t b : p_bytes) {
		result.push_back(b);
	}
	return result;
}

Array array(std::initializer_list<Variant> p_values) {
	Array result;
	for (const Variant &v : p_values) {
		result.push_back(v);
	}
	return result;
}

// The script-visible names of each type's methods, sorted.
std::string method_names(const Variant &p_value) {
	Vector<MethodInfo> methods;
	p_value.get_method_list(&methods);
	std::vector<std::string> names;
	for (const MethodInfo &m : methods) {
		names.push_back(text(m.name));
	}
	// Sorting makes the text independent of the order in which methods were registered.
	std::sort(names.begin(), names.end());
	std::string joined;
	for (const std::string &name : names) {
		joined += (joined.empty() ? "" : ", ") + name;
	}
	return joined;
}

// The whole list is compared as one string, so a method added, removed or renamed in any type has
// to be matched by its row here. The names are the ones scripts see.
TEST(VariantCall, EveryTypeHasItsMethods) {
	const struct {
		Variant::Type type;
		const char *names;
	} cases[] = {
		{ Variant::NIL, "" },
		{ Variant::BOOL, "" },
		{ Variant::INT, "" },
		{ Variant::REAL, "" },
		{ Variant::OBJECT, "" },
		{ Variant::STRING,
				"begins_with, bigrams, c_escape, c_unescape, capitalize, casecmp_to, dedent, empty, ends_with, erase, find, find_last, findn, format, get_base_dir, get_basename, get_extension, get_file, hash, hex_to_int, insert, is_abs_path, is_rel_path, is_subsequence_of, is_subsequence_ofi, is_valid_float, is_valid_html_color, is_valid_identifier, is_valid_integer, is_valid_ip_address, json_escape, left, length, lstrip, match, matchn, md5_buffer, md5_text, nocasecmp_to, ord_at, pad_decimals, pad_zeros, percent_decode, percent_encode, plus_file, replace, replacen, rfind, rfindn, right, rsplit, rstrip, sha256_buffer, sha256_text, similarity, split, split_floats, strip_edges, substr, to_ascii, to_float, to_int, to_lower, to_upper, to_utf8, trim_prefix, trim_suffix, xml_escape, xml_unescape" },
		{ Variant::VECTOR2,
				"abs, angle, angle_to, angle_to_point, aspect, bounce, ceil, clamped, cross, cubic_interpolate, distance_squared_to, distance_to, dot, floor, is_normalized, length, length_squared, linear_interpolate, normalized, project, reflect, rotated, round, slerp, slide, snapped, tangent" },
		{ Variant::RECT2,
				"abs, clip, encloses, expand, get_area, grow, grow_individual, grow_margin, has_no_area, has_point, intersects, merge" },
		{ Variant::VECTOR3,
				"abs, angle_to, bounce, ceil, cross, cubic_interpolate, distance_squared_to, distance_to, dot, floor, inverse, is_normalized, length, length_squared, linear_interpolate, max_axis, min_axis, normalized, outer, project, reflect, rotated, round, slerp, slide, snapped, to_diagonal_matrix" },
		{ Variant::TRANSFORM2D,
				"affine_inverse, basis_xform, basis_xform_inv, get_origin, get_rotation, get_scale, interpolate_with, inverse, orthonormalized, rotated, scaled, translated, xform, xform_inv" },
		{ Variant::PLANE,
				"center, distance_to, get_any_point, has_point, intersect_3, intersects_ray, intersects_segment, is_point_over, normalized, project" },
		{ Variant::QUAT,
				"cubic_slerp, dot, get_euler, inverse, is_normalized, length, length_squared, normalized, set_axis_angle, set_euler, slerp, slerpni, xform" },
		{ Variant::AABB,
				"encloses, expand, get_area, get_endpoint, get_longest_axis, get_longest_axis_index, get_longest_axis_size, get_shortest_axis, get_shortest_axis_index, get_shortest_axis_size, get_support, grow, has_no_area, has_no_surface, has_point, intersection, intersects, intersects_plane, intersects_segment, merge" },
		{ Variant::BASIS,
				"determinant, get_euler, get_orthogonal_index, get_scale, inverse, orthonormalized, rotated, scaled, slerp, tdotx, tdoty, tdotz, transposed, xform, xform_inv" },
		{ Variant::TRANSFORM,
				"affine_inverse, interpolate_with, inverse, looking_at, orthonormalized, rotated, scaled, translated, xform, xform_inv" },
		{ Variant::COLOR,
				"blend, contrasted, darkened, from_hsv, gray, inverted, lightened, linear_interpolate, to_abgr32, to_abgr64, to_argb32, to_argb64, to_html, to_rgba32, to_rgba64" },
		{ Variant::NODE_PATH,
				"get_as_property_path, get_concatenated_subnames, get_name, get_name_count, get_subname, get_subname_count, is_absolute, is_empty" },
		{ Variant::_RID,
				"get_id" },
		{ Variant::DICTIONARY,
				"clear, duplicate, empty, erase, get, has, has_all, hash, keys, size, values" },
		{ Variant::ARRAY,
				"append, back, bsearch, bsearch_custom, clear, count, duplicate, empty, erase, find, find_last, front, has, hash, insert, invert, max, min, pop_back, pop_front, push_back, push_front, remove, resize, rfind, shuffle, size, sort, sort_custom" },
		{ Variant::POOL_BYTE_ARRAY,
				"append, append_array, compress, decompress, get_string_from_ascii, get_string_from_utf8, insert, invert, push_back, remove, resize, set, size, subarray" },
		{ Variant::POOL_INT_ARRAY,
				"append, append_array, insert, invert, push_back, remove, resize, set, size" },
		{ Variant::POOL_REAL_ARRAY,
				"append, append_array, insert, invert, push_back, remove, resize, set, size" },
		{ Variant::POOL_VECTOR2_ARRAY,
				"append, append_array, insert, invert, push_back, remove, resize, set, size" },
		{ Variant::POOL_VECTOR3_ARRAY,
				"append, append_array, insert, invert, push_back, remove, resize, set, size" },
		{ Variant::POOL_COLOR_ARRAY,
				"append, append_array, insert, invert, push_back, remove, resize, set, size" },
		{ Variant::POOL_STRING_ARRAY,
				"append, append_array, insert, invert, join, push_back, remove, resize, set, size" },
	};
	for (const auto &c : cases) {
		CE error;
		const Variant value = construct(c.type, {}, error);
		// Checked first because a failed construction gives null, whose empty method list would
		// pass for the types that have no methods.
		ASSERT_EQ(value.get_type(), c.type);
		EXPECT_EQ(method_names(value), c.names) << text(Variant::get_type_name(c.type));
	}
}

TEST(VariantCall, DefaultsFitTheirArguments) {
	// Walks all types by number, so a new type is covered without a change here.
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		CE error;
		Vector<MethodInfo> methods;
		construct(Variant::Type(t), {}, error).get_method_list(&methods);
		for (const MethodInfo &m : methods) {
			// Defaults belong to the last arguments. With three arguments and two defaults, as for
			// the string method split, first is 1, so the defaults match arguments 1 and 2. A
			// negative result would mean more defaults than arguments.
			const int first = m.arguments.size() - m.default_arguments.size();
			ASSERT_GE(first, 0) << text(m.name);
			for (int i = 0; i < m.default_arguments.size(); i++) {
				// A default must convert to its argument's declared type under the strict rules,
				// although the types need not be identical.
				EXPECT_TRUE(Variant::can_convert_strict(m.default_arguments[i].get_type(), m.arguments[first + i].type)) << text(m.name);
			}
		}
	}
}

// One successful call. The expected value also fixes the type of the result, so 3 and 3.0 are not
// interchangeable in a row.
struct CallCase {
	Variant self; // the value called on
	const char *method;
	std::vector<Variant> args;
	Variant expected;
};

// One or more rows per type; each shows dispatch, argument conversion and defaults.
TEST(VariantCall, MethodsGiveTheirResults) {
	Dictionary dict;
	dict["a"] = 1;
	PoolStringArray names;
	names.push_back("x");
	names.push_back("y");
	// Some rows need a closer look. The format row mixes a plain element, which replaces {0} by
	// its position, with the pair "x", 2, which replaces {x}. In "$_" the underscore stands for
	// the key. For subarray, -2 counts from the end and is inclusive: from index 1 to index 2 of
	// four bytes gives 2 and 3. An xform given a number, and a ray parallel to the plane, both
	// return null while the call itself succeeds.
	const CallCase cases[] = {
		{ "abc", "length", {}, 3 },
		{ "hello", "substr", { 1 }, "ello" },
		{ "hello", "substr", { 1, 2 }, "el" },
		{ "hello", "substr", { 1.9, "2" }, "el" }, // arguments convert, unchecked
		{ "hello", "find", { "l" }, 2 },
		{ "hello", "rfind", { "l" }, 3 },
		{ "a,,b", "split", { "," }, Variant(Vector<String>{ "a", "", "b" }) },
		{ "a,,b", "split", { ",", false }, Variant(Vector<String>{ "a", "b" }) },
		{ "  x ", "strip_edges", {}, "x" },
		{ "A", "ord_at", { 0 }, 65 },
		{ "0x1F", "hex_to_int", {}, 31 },
		{ "abc", "to_utf8", {}, bytes({ 'a', 'b', 'c' }) },
		{ "{0}-{x}", "format", { array({ 1, array({ "x", 2 }) }) }, "1-2" },
		{ "$0", "format", { array({ 7 }), "$_" }, "7" },
		{ Vector2(3, 4), "length", {}, 5.0 },
		{ Vector2(1, 0), "dot", { Vector2(2, 5) }, 2.0 },
		{ Rect2(0, 0, 2, 2), "has_point", { Vector2(1, 1) }, true },
		{ Rect2(0, 0, 2, 2), "grow_margin", { 2, 1 }, Rect2(0, 0, 3, 2) },
		{ Vector3(1, 2, 3), "dot", { Vector3(1, 1, 1) }, 6.0 },
		{ Vector3(1, 5, 3), "max_axis", {}, 1 },
		{ Transform2D(), "xform", { Vector2(1, 2) }, Vector2(1, 2) },
		{ Transform2D(), "xform", { 5 }, Variant() },
		{ Transform2D(), "get_origin", {}, Vector2() },
		{ Plane(0, 1, 0, 0), "has_point", { Vector3(0, 0.000001, 0) }, true },
		{ Plane(0, 1, 0, 0), "has_point", { Vector3(0, 0.1, 0), 0.5 }, true },
		{ Plane(0, 1, 0, 0), "distance_to", { Vector3(0, 3, 0) }, 3.0 },
		{ Plane(0, 1, 0, 0), "intersects_ray", { Vector3(0, 1, 0), Vector3(1, 0, 0) }, Variant() },
		{ Quat(), "length", {}, 1.0 },
		{ ::AABB(Vector3(), Vector3(1, 2, 3)), "get_area", {}, 6.0 },
		{ Basis(), "determinant", {}, 1.0 },
		{ Transform(), "xform", { Vector3(1, 2, 3) }, Vector3(1, 2, 3) },
		{ Color(1, 0, 0, 1), "inverted", {}, Color(0, 1, 1, 1) },
		{ NodePath("a/b:c"), "get_name_count", {}, 2 },
		{ NodePath("a/b:c"), "get_name", { 1 }, "b" },
		{ RID(), "get_id", {}, 0 },
		{ dict, "get", { "a" }, 1 },
		{ dict, "get", { "z" }, Variant() },
		{ dict, "get", { "z", 5 }, 5 },
		{ dict, "has_all", { array({ "a" }) }, true },
		{ array({ 1, 2, 3 }), "find", { 2 }, 1 },
		{ array({ 1, 2, 3 }), "rfind", { 1 }, 0 },
		{ array({ 3, 1, 2 }), "max", {}, 3 },
		{ bytes({ 'h', 'i' }), "get_string_from_utf8", {}, "hi" },
		{ bytes({ 'h', 'i', 0, 'x' }), "get_string_from_ascii", {}, "hi" },
		{ bytes({ 1, 2, 3, 4 }), "subarray", { 1, -2 }, bytes({ 2, 3 }) },
		{ Variant(Vector<int>{ 4, 5 }), "size", {}, 2 },
		{ Variant(Vector<real_t>{ 1.5 }), "size", {}, 1 },
		{ Variant(Vector<Vector2>{ Vector2() }), "size", {}, 1 },
		{ Variant(Vector<Vector3>{ Vector3() }), "size", {}, 1 },
		{ Variant(Vector<Color>{ Color(), Color() }), "size", {}, 2 },
		{ names, "join", { ", " }, "x, y" },
		{ names, "size", {}, 2 },
	};
	for (const CallCase &c : cases) {
		// Calling needs a value that may change, so each row is copied and the table stays
		// constant.
		Variant self = c.self;
		CE error;
		const Variant result = call(self, c.method, c.args, error);
		EXPECT_EQ(error.error, CE::CALL_OK) << c.method;
		// The type is compared separately, so a result of another type fails however the equality
		// below treats mixed types.
		EXPECT_EQ(result.get_type(), c.expected.get_type()) << c.method;
		EXPECT_TRUE(result == c.expected) << c.method << " gave " << text(result) << ", not " << text(c.expected);
	}
}

TEST(VariantCall, MutatingMethodsChangeTheValue) {
	CE error;
	Variant s = "hello";
	// Removes three characters starting at index 1, so "hello" keeps only its first and last
	// letter.
	call(s, "erase", { 1, 3 }, error);
	EXPECT_EQ(text(s), "ho");

	// Starts from a rotation other than the identity, so that setting zero angles has a visible
	// effect.
	Variant q = Quat(0, 0, 1, 0);
	call(q, "set_euler", { Vector3() }, error);
	EXPECT_TRUE(q == Variant(Quat()));

	// The contents go from [4] to [3, 4] after the insert at index 0, then to [3, 9] after the set
	// at index 1.
	Variant pool = PoolIntArray();
	call(pool, "push_back", { 4 }, error);
	call(pool, "insert", { 0, 3 }, error);
	call(pool, "set", { 1, 9 }, error);
	EXPECT_EQ(text(pool), "[3, 9]");

	// Pool arrays copy on write: the copy taken before the change keeps its elements.
	Variant vectors = PoolVector2Array();
	const Variant before = vectors;
	call(vectors, "append", { Vector2(1, 2) }, error);
	// The array is its own argument. The argument list holds a copy taken before the call, so one
	// element becomes two and the append does not read what it is adding.
	call(vectors, "append_array", { vectors }, error);
	EXPECT_EQ(text(vectors), "[(1, 2), (1, 2)]");
	EXPECT_EQ(text(before), "[]");

	// Arrays are shared: the change shows through every copy.
	Array shared;
	// The variant and shared refer to the same array. It goes from [1] to [0, 1], and then the pop
	// returns 1 and leaves [0], with both sizes read through the original.
	Variant a = shared;
	call(a, "append", { 1 }, error);
	call(a, "push_front", { 0 }, error);
	EXPECT_EQ(shared.size(), 2);
	EXPECT_TRUE(call(a, "pop_back", {}, error) == Variant(1));
	EXPECT_EQ(shared.size(), 1);
}

// Failed calls must fill in the error and leave the caller's result alone. That is why this test
// uses call_ptr, which writes into a result the test has preset.
TEST(VariantCall, FailedCallsReportAndKeepTheResult) {
	struct FailCase {
		Variant self;
		const char *method;
		std::vector<Variant> args;
		CE::Error error;
		int argument;
	};
	// The argument field depends on the error. With too few it is the number required: 1 for
	// substr, whose second argument has a default, and 2 for replace. With too many it is the
	// limit of 5, exceeded here by six arguments. In the other rows it stays 0.
	const FailCase cases[] = {
		{ "abc", "nope", {}, CE::CALL_INVALID_METHOD, 0 },
		{ 5, "length", {}, CE::CALL_INVALID_METHOD, 0 },
		{ "abc", "substr", {}, CE::CALL_TOO_FEW_ARGUMENTS, 1 },
		{ "abc", "replace", { "a" }, CE::CALL_TOO_FEW_ARGUMENTS, 2 },
		{ Variant(static_cast<Object *>(nullptr)), "get_class", {}, CE::CALL_INSTANCE_IS_NULL, 0 },
		{ "abc", "length", { 1, 2, 3, 4, 5, 6 }, CE::CALL_TOO_MANY_ARGUMENTS, 5 },
	};
	for (const FailCase &c : cases) {
		Variant self = c.self;
		std::vector<const Variant *> ptrs = pointers(c.args);
		Variant result = "untouched";
		CE error;
		// Stderr is captured for each row, but only the row with too many arguments has its
		// printed message checked.
		testing::internal::CaptureStderr();
		self.call_ptr(StringName(c.method), ptrs.data(), int(ptrs.size()), &result, error);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(error.error, c.error) << c.method;
		EXPECT_EQ(error.argument, c.argument) << c.method;
		EXPECT_EQ(text(result), "untouched") << c.method;
		if (c.error == CE::CALL_TOO_MANY_ARGUMENTS) {
			EXPECT_NE(err.find("Condition ' p_argcount > 5 ' is true."), std::string::npos) << err;
		}
	}
}

// The method takes no arguments, and two extra ones do not cause an error. The previous test shows
// that this tolerance ends above five arguments.
TEST(VariantCall, ExtraArgumentsAreIgnored) {
	Variant s = "abc";
	CE error;
	EXPECT_TRUE(call(s, "length", { 1, 2 }, error) == Variant(3));
	EXPECT_EQ(error.error, CE::CALL_OK);
}

TEST(VariantCall, ObjectsAnswerForThemselves) {
	// The object lives on the stack and is declared before the variant, so it outlives the variant
	// that points to it.
	Object obj;
	Variant v(&obj);
	CE error;
	// Strings have a built-in method of this name, but that does not help an object: the lookup
	// goes to the object, which has no such method.
	call(v, "length", {}, error);
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);
	EXPECT_FALSE(v.has_method("length"));
}

TEST(VariantCall, NothingIsCallableBeforeRegistration) {
	// The method tables are shared by all tests in the program, so they have to be registered
	// again before this test ends. The outcomes are stored first and checked once the tables are
	// back.
	unregister_variant_methods();
	Variant s = "abc";
	CE error;
	call(s, "length", {}, error);
	// Recorded while the tables are gone, since asking after the registration would give the
	// opposite answer.
	const bool listed = s.has_method("length");
	register_variant_methods();
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);
	EXPECT_FALSE(listed);
	EXPECT_TRUE(s.has_method("length"));
}

TEST(VariantCall, SignaturesComeFromTheTable) {
	EXPECT_EQ(Variant::get_method_argument_types(Variant::STRING, "substr"), (Vector<Variant::Type>{ Variant::INT, Variant::INT }));
	EXPECT_EQ(Variant::get_method_argument_names(Variant::STRING, "substr"), (Vector<StringName>{ "from", "len" }));
	// There are two arguments but one default, which belongs to the last: leaving out len means
	// -1.
	EXPECT_TRUE(Variant::get_method_default_arguments(Variant::STRING, "substr") == (Vector<Variant>{ -1 }));
	const Vector<Variant> epsilon = Variant::get_method_default_arguments(Variant::PLANE, "has_point");
	ASSERT_EQ(epsilon.size(), 1);
	// The default is a real number, so it is compared within a small tolerance and not for exact
	// equality.
	EXPECT_NEAR(double(epsilon[0]), 1e-05, 1e-12);

	// A null return type has two meanings, which has_return tells apart: with true the method may
	// return any type, as pop_back does, and with false it returns nothing, as append does. An
	// unknown method also gives null, false and false.
	struct ReturnCase {
		Variant::Type type;
		const char *method;
		Variant::Type returns;
		bool has_return;
		bool is_const;
	};
	const ReturnCase cases[] = {
		{ Variant::STRING, "substr", Variant::STRING, true, true },
		{ Variant::STRING, "erase", Variant::NIL, false, false },
		{ Variant::STRING, "split", Variant::POOL_STRING_ARRAY, true, true },
		{ Variant::STRING, "ord_at", Variant::INT, true, true },
		{ Variant::ARRAY, "pop_back", Variant::NIL, true, false },
		{ Variant::ARRAY, "append", Variant::NIL, false, false },
		{ Variant::PLANE, "intersect_3", Variant::NIL, true, true },
		{ Variant::VECTOR3, "outer", Variant::BASIS, true, true },
		{ Variant::QUAT, "set_euler", Variant::NIL, false, false },
		{ Variant::STRING, "nope", Variant::NIL, false, false },
	};
	for (const ReturnCase &c : cases) {
		// Starts as the opposite of the expected answer, so a lookup that did not write it would
		// fail.
		bool has_return = !c.has_return;
		EXPECT_EQ(Variant::get_method_return_type(c.type, c.method, &has_return), c.returns) << c.method;
		EXPECT_EQ(has_return, c.has_return) << c.method;
		EXPECT_EQ(Variant::is_method_const(c.type, c.method), c.is_const) << c.method;
	}
}

TEST(VariantCall, MethodListDescribesEachMethod) {
	Vector<MethodInfo> methods;
	Variant("").get_method_list(&methods);
	// Points into the list, which must not change while the pointer is in use.
	const MethodInfo *split = nullptr;
	for (const MethodInfo &m : methods) {
		if (m.name == "split") {
			split = &m;
		}
	}
	ASSERT_NE(split, nullptr);
	EXPECT_EQ(split->return_info.type, Variant::POOL_STRING_ARRAY);
	// Being callable without changing the value is carried as a flag next to the normal one, and
	// the whole set of flags is compared.
	EXPECT_EQ(split->flags, uint32_t(METHOD_FLAG_NORMAL | METHOD_FLAG_CONST));
	ASSERT_EQ(split->arguments.size(), 3);
	EXPECT_EQ(text(split->arguments[1].name), "allow_empty");
	EXPECT_EQ(split->arguments[1].type, Variant::BOOL);
	// Two defaults for three arguments: they belong to allow_empty and the argument after it,
	// while the first argument is required.
	EXPECT_TRUE(split->default_arguments == (Vector<Variant>{ true, 0 }));
}

// One construction. The last two fields are compared only when the expected error is an invalid
// argument, and the other rows fill them with 0 and null.
struct ConstructCase {
	Variant::Type type;
	std::vector<Variant> args;
	bool strict;
	Variant expected;
	CE::Error error;
	int argument; // of an invalid argument
	Variant::Type expected_type; // of an invalid argument
};

TEST(VariantCall, ConstructFollowsTheRules) {
	// The constructor takes the three vectors as columns, while the elements are stored as rows.
	// Passing (1, 2, 3), (4, 5, 6) and (7, 8, 9) therefore gives the first row (1, 4, 7).
	Basis columns;
	columns.elements[0] = Vector3(1, 4, 7);
	columns.elements[1] = Vector3(2, 5, 8);
	columns.elements[2] = Vector3(3, 6, 9);
	// Here the elements are the axes and the origin as passed, so no transposing is needed, unlike
	// the basis above.
	Transform2D axes;
	axes.elements[0] = Vector2(1, 2);
	axes.elements[1] = Vector2(3, 4);
	axes.elements[2] = Vector2(5, 6);
	Quat euler;
	euler.set_euler(Vector3(0, 1, 0));
	// One argument is treated as a conversion: an array to a vector is an invalid method under
	// strict rules and gives the default vector under loose ones. Several arguments select a
	// constructor by their number and are then checked one by one. "7" converts to a real, while
	// an array gives an invalid argument with its index, counted from 0, and the type wanted.
	// Three arguments for a two-part vector match no constructor. The integer colour is read as
	// red, green, blue, alpha, so 0x00ff00ff is opaque green.
	const ConstructCase cases[] = {
		{ Variant::VECTOR2, {}, true, Vector2(), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::INT, {}, true, 0, CE::CALL_OK, 0, Variant::NIL },
		{ Variant::VECTOR2, { Vector2(1, 2) }, true, Vector2(1, 2), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::INT, { "12" }, true, 12, CE::CALL_OK, 0, Variant::NIL },
		{ Variant::STRING, { 1.5 }, true, "1.5", CE::CALL_OK, 0, Variant::NIL },
		{ Variant::COLOR, { "#ff0000" }, true, Color(1, 0, 0, 1), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::COLOR, { 0x00ff00ff }, true, Color(0, 1, 0, 1), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::NODE_PATH, { "a/b" }, true, NodePath("a/b"), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::VECTOR2, { Array() }, true, Variant(), CE::CALL_INVALID_METHOD, 0, Variant::NIL },
		{ Variant::VECTOR2, { Array() }, false, Vector2(), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::VECTOR2, { 1, 2 }, true, Vector2(1, 2), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::VECTOR2, { "7", 2 }, true, Vector2(7, 2), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::VECTOR2, { Array(), 2 }, true, Variant(), CE::CALL_INVALID_ARGUMENT, 0, Variant::REAL },
		{ Variant::VECTOR2, { 1, Vector2() }, true, Variant(), CE::CALL_INVALID_ARGUMENT, 1, Variant::REAL },
		{ Variant::VECTOR2, { 1, 2, 3 }, true, Variant(), CE::CALL_INVALID_METHOD, 0, Variant::NIL },
		{ Variant::STRING, { 1, 2 }, true, Variant(), CE::CALL_INVALID_METHOD, 0, Variant::NIL },
		{ Variant::RECT2, { 1, 2, 3, 4 }, true, Rect2(1, 2, 3, 4), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::RECT2, { Vector2(1, 2), Vector2(3, 4) }, true, Rect2(1, 2, 3, 4), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::TRANSFORM2D, { Vector2(1, 2), Vector2(3, 4), Vector2(5, 6) }, true, axes, CE::CALL_OK, 0, Variant::NIL },
		{ Variant::PLANE, { Vector3(0, 1, 0), 2 }, true, Plane(0, 1, 0, 2), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::QUAT, { 1, 2, 3, 4 }, true, Quat(1, 2, 3, 4), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::QUAT, { Vector3(0, 1, 0) }, true, euler, CE::CALL_OK, 0, Variant::NIL },
		{ Variant::COLOR, { 1, 0.5, 0 }, true, Color(1, 0.5, 0, 1), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::BASIS, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9) }, true, columns, CE::CALL_OK, 0, Variant::NIL },
		{ Variant::TRANSFORM, { columns, Vector3(1, 2, 3) }, true, Transform(columns, Vector3(1, 2, 3)), CE::CALL_OK, 0, Variant::NIL },
		{ Variant::TRANSFORM, { Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(1, 2, 3) }, true, Transform(columns, Vector3(1, 2, 3)), CE::CALL_OK, 0, Variant::NIL },
	};
	for (const ConstructCase &c : cases) {
		CE error;
		const Variant result = construct(c.type, c.args, error, c.strict);
		// Names the row by type and argument count, since several rows share a type.
		const std::string label = text(Variant::get_type_name(c.type)) + "/" + std::to_string(c.args.size());
		EXPECT_EQ(error.error, c.error) << label;
		EXPECT_TRUE(result == c.expected) << label << " gave " << text(result);
		// Only this error gives the index and the expected type a meaning, so they are compared
		// for it alone.
		if (c.error == CE::CALL_INVALID_ARGUMENT) {
			EXPECT_EQ(error.argument, c.argument) << label;
			EXPECT_EQ(error.expected, c.expected_type) << label;
		}
	}
}

// VARIANT_MAX is one past the last type. It must be caught by the range check, with a message, a
// null result and an invalid-method error. The argument pointer may be null because the count is
// 0.
TEST(VariantCall, ConstructRefusesUnknownTypes) {
	CE error;
	testing::internal::CaptureStderr();
	const Variant result = Variant::construct(Variant::VARIANT_MAX, nullptr, 0, error);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(result.get_type(), Variant::NIL);
	EXPECT_EQ(error.error, CE::CALL_INVALID_METHOD);
	EXPECT_NE(err.find("out of size"), std::string::npos) << err;
}

TEST(VariantCall, ConstructorListNamesTheArguments) {
	Vector<MethodInfo> list;
	Variant::get_constructor_list(Variant::PLANE, &list);
	// Stops the test when the count is wrong, because the lines below read entries by index. Their
	// order matters too: index 1 is the form with three arguments, and index 2 takes a normal and
	// a number.
	ASSERT_EQ(list.size(), 3);
	EXPECT_EQ(text(list[0].name), "Plane");
	EXPECT_EQ(list[0].return_info.type, Variant::PLANE);
	EXPECT_EQ(list[1].arguments.size(), 3);
	EXPECT_EQ(text(list[2].arguments[0].name), "normal");
	EXPECT_EQ(list[2].arguments[0].type, Variant::VECTOR3);
	EXPECT_EQ(list[2].arguments[1].type, Variant::REAL);
}

TEST(VariantCall, ConstantsPerType) {
	// Both flips start from the default transform and change a single axis, leaving the rest as it
	// was.
	Transform2D flip_x;
	flip_x.elements[0] = Vector2(-1, 0);
	Transform flip_z;
	flip_z.basis.elements[2] = Vector3(0, 0, -1);
	struct ConstantCase {
		Variant::Type type;
		const char *name;
		Variant value;
	};
	// Constants need not have the type they belong to: AXIS_Y is the integer 1. UP has a negative
	// y because the y axis points down in two dimensions.
	const ConstantCase cases[] = {
		{ Variant::VECTOR3, "AXIS_Y", 1 },
		{ Variant::VECTOR3, "FORWARD", Vector3(0, 0, -1) },
		{ Variant::VECTOR3, "ONE", Vector3(1, 1, 1) },
		{ Variant::VECTOR2, "UP", Vector2(0, -1) },
		{ Variant::VECTOR2, "INF", Vector2(Math_INF, Math_INF) },
		{ Variant::TRANSFORM2D, "FLIP_X", flip_x },
		{ Variant::TRANSFORM, "FLIP_Z", flip_z },
		{ Variant::PLANE, "PLANE_XZ", Plane(0, 1, 0, 0) },
		{ Variant::QUAT, "IDENTITY", Quat(0, 0, 0, 1) },
		{ Variant::COLOR, "aliceblue", Color(0.94, 0.97, 1.00) },
		{ Variant::COLOR, "red", Color(1, 0, 0) },
	};
	for (const ConstantCase &c : cases) {
		// Starts false so that the lookup must set it. The failing lookup below starts from true
		// for the same reason.
		bool valid = false;
		EXPECT_TRUE(Variant::has_constant(c.type, c.name)) << c.name;
		EXPECT_TRUE(Variant::get_constant_value(c.type, c.name, &valid) == c.value) << c.name;
		EXPECT_TRUE(valid) << c.name;
	}
	bool valid = true;
	// FORWARD exists for the three-part vector only, so constants are looked up per type and do
	// not leak between similar ones.
	EXPECT_EQ(Variant::get_constant_value(Variant::VECTOR2, "FORWARD", &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
	EXPECT_FALSE(Variant::has_constant(Variant::INT, "ZERO"));

	Vector<StringName> names;
	Variant::get_constants_for_type(Variant::VECTOR2, &names);
	// The order is part of the expectation, and it is not alphabetical.
	EXPECT_EQ(names, (Vector<StringName>{ "ZERO", "ONE", "INF", "LEFT", "RIGHT", "UP", "DOWN" }));
}

TEST(VariantCall, ErrorTexts) {
	Object obj;
	const Variant given = "x";
	// The same single string argument is used for all rows, so the texts that mention a count say
	// "called with 1".
	const Variant *args[1] = { &given };
	CE invalid_argument;
	invalid_argument.error = CE::CALL_INVALID_ARGUMENT;
	invalid_argument.argument = 0;
	invalid_argument.expected = Variant::INT;
	// Index 3 lies beyond the one argument given, so its type cannot be read and the text says
	// that it is missing. Indexes count from 0 and the text from 1, which makes this argument 4.
	CE missing_argument = invalid_argument;
	missing_argument.argument = 3;
	CE too_many;
	too_many.error = CE::CALL_TOO_MANY_ARGUMENTS;
	// For the two count errors this field holds the number of arguments expected, not an index.
	too_many.argument = 0;
	CE too_few;
	too_few.error = CE::CALL_TOO_FEW_ARGUMENTS;
	too_few.argument = 2;
	CE invalid_method;
	invalid_method.error = CE::CALL_INVALID_METHOD;
	CE null_instance;
	null_instance.error = CE::CALL_INSTANCE_IS_NULL;
	struct TextCase {
		CE error;
		const char *text;
	};
	const TextCase cases[] = {
		{ invalid_argument, "'Object::f': Cannot convert argument 1 from String to int." },
		{ missing_argument, "'Object::f': Cannot convert argument 4 from [missing argptr, type unknown] to int." },
		{ too_many, "'Object::f': Method expected 0 arguments, but called with 1." },
		{ too_few, "'Object::f': Method expected 2 arguments, but called with 1." },
		{ invalid_method, "'Object::f': Method not found." },
		{ null_instance, "'Object::f': Instance is null" },
		{ CE(), "'Object::f': Call OK" },
	};
	for (const TextCase &c : cases) {
		EXPECT_EQ(text(Variant::get_call_error_text(&obj, "f", args, 1, c.error)), c.text);
	}
}

TEST(VariantFormat, PercentTakesAnArrayOrOneValue) {
	// Starts true, so the first successful format has to clear it.
	bool error = true;
	// A value that is not an array becomes the only argument, while an array in the next call
	// supplies one argument for each placeholder.
	EXPECT_EQ(text(String("%d apples").sprintf(variant_format_args(3), &error)), "3 apples");
	EXPECT_FALSE(error);
	// A width of five pads "2.2" with two spaces. 2.25 lies exactly between two results at one
	// decimal and comes out as 2.2.
	EXPECT_EQ(text(String("%s-%5.1f-%c").sprintf(variant_format_args(array({ Vector2(1, 2), 2.25, "z" })), &error)), "(1, 2)-  2.2-z");
	EXPECT_FALSE(error);
	// On failure the returned text is the error message itself, so callers need the flag to tell
	// it from a formatted result.
	EXPECT_EQ(text(String("%d").sprintf(variant_format_args("x"), &error)), "a number is required");
	EXPECT_TRUE(error);
}

TEST(VariantFormat, FormatTakesArraysAndDictionaries) {
	Dictionary values;
	// The quotes around the text are removed when it is inserted, as the expected result shows.
	values["who"] = "\"you\"";
	values["n"] = 2;
	EXPECT_EQ(text(variant_format("{who} x{n}", values)), "you x2");
	EXPECT_EQ(text(variant_format("{0}{1}", array({ "a", "b" }))), "ab");

	testing::internal::CaptureStderr();
	// An inner array is read as a key and a value. The first has three elements, so it is reported
	// and skipped, leaving {0} in place, and the pair after it is still applied.
	EXPECT_EQ(text(variant_format("{0}{k}", array({ array({ 1, 2, 3 }), array({ "k", "v" }) }))), "{0}v");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("STRING.format Inner Array size != 2 "), std::string::npos) << err;

	testing::internal::CaptureStderr();
	// A plain number is neither kind of container, so the text comes back unchanged and an error
	// is printed. The percent form above does accept a single value.
	EXPECT_EQ(text(variant_format("{0}", 5)), "{0}");
	err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Invalid type: use Array or Dictionary."), std::string::npos) << err;
}

} // namespace
