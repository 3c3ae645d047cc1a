// The parser: error messages with their lines for each message family, and
// the reduced tree of precedence, folding, rewrites and export hints.

#include "modules/oxscript/oxscript_parser.h"
#include "tests/unit/oxscript_front/front_test_util.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The runtime as the parser sees it: a few global classes, singletons and
// scripts, some of which fail to load. With p_any_global every other name
// counts as a global too, for the cases that are only about tree shapes.
class FakeResolver : public OXScriptParser::Resolver {
	// Each Ref here also serves as the script's identity: get_script_kind and get_subclass compare
	// references, not paths, so load_script has to hand out these same objects.
	std::map<String, Ref<Resource>> scripts; // loadable scripts by path
	// Looked up before scripts. The two error codes are kept apart because the parser words them
	// differently: a variable typed Broken "was found in global scope but its script could not be
	// loaded", while one typed Busy "could not be fully loaded".
	std::map<String, Error> failures; // paths that fail, with their error
	// Kept out of the scripts map so that no path loads it; get_subclass is the one way to reach
	// it.
	Ref<Resource> inner; // the inner class "Inner" of res://b.ox

public:
	// Left false, an unknown name is an error, which the error cases rely on. ReducedTrees sets it
	// to true so that free names such as a, b or x can stand in expressions without being
	// declared.
	bool any_global = false; // every unknown name is a global

	FakeResolver() {
		for (const char *path : { "res://b.ox", "res://glob.ox", "res://auto.ox", "res://dir/rel.ox" }) {
			scripts[path] = Ref<Resource>(memnew(Resource));
		}
		inner = Ref<Resource>(memnew(Resource));
		failures["res://broken.ox"] = ERR_PARSE_ERROR;
		failures["res://busy.ox"] = ERR_BUSY;
	}
	// Finding a name and loading its script are separate steps. Broken and Busy are found here
	// with a path, and it is load_script that then fails for that path, which lets the tests tell
	// a class that cannot be loaded from one that does not exist. On a miss r_path is cleared and
	// the result is false.
	bool get_global_class_path(const StringName &p_name, String &r_path) override {
		static const std::map<String, String> globals = { { "Glob", "res://glob.ox" }, { "Broken", "res://broken.ox" }, { "Busy", "res://busy.ox" } };
		auto found = globals.find(String(p_name));
		r_path = found == globals.end() ? String() : found->second;
		return found != globals.end();
	}
	// The empty path doubles as "not an autoload". BadAuto gets a path whose load fails, which
	// leads to the "Couldn't fully load singleton script" message when the name is used in an
	// expression.
	bool get_autoload_script_path(const StringName &p_name, String &r_path) override {
		r_path = String(p_name) == "Auto" ? "res://auto.ox" : String(p_name) == "BadAuto" ? "res://broken.ox" : "";
		return !r_path.empty();
	}
	// GLOBAL_K is the one plain global that exists even in strict mode, so a test can use a known
	// global next to names that must be rejected.
	bool is_global_name(const StringName &p_name) override { return any_global || String(p_name) == "GLOBAL_K"; }
	Error load_script(const String &p_path, Ref<Resource> &r_script) override {
		auto failed = failures.find(p_path);
		if (failed != failures.end()) {
			return failed->second;
		}
		auto found = scripts.find(p_path);
		if (found == scripts.end()) {
			return ERR_FILE_NOT_FOUND;
		}
		r_script = found->second;
		return OK;
	}
	// Decides by identity. The inner class needs its own test because it is not in the map; a
	// resource that this resolver did not create is not a script.
	ScriptKind get_script_kind(const Ref<Resource> &p_resource) override {
		if (p_resource == inner) {
			return OWN_SCRIPT;
		}
		for (const auto &entry : scripts) {
			if (entry.second == p_resource) {
				return OWN_SCRIPT;
			}
		}
		return NOT_A_SCRIPT;
	}
	Ref<Resource> get_subclass(const Ref<Resource> &p_script, const StringName &p_name) override {
		return p_script == scripts["res://b.ox"] && String(p_name) == "Inner" ? inner : Ref<Resource>();
	}
	// With Resource as the native base of every fake script, a script that extends one of them
	// also sees native members such as resource_name and get_path.
	StringName get_instance_base_type(const Ref<Resource> &) override { return "Resource"; }
	// Answers for any script, whichever one is passed. The name base_var therefore counts as
	// inherited as soon as a script extends a fake one, and declaring it again gives "Member
	// 'base_var' already exists in parent class."
	bool has_member(const Ref<Resource> &, const StringName &p_name) override { return String(p_name) == "base_var"; }
	// The counterpart of has_member for calls and signals; base_func is the only name it knows.
	bool has_function_or_signal(const Ref<Resource> &, const StringName &p_name) override { return String(p_name) == "base_func"; }
};

// The printed tree of a source that parses, or "error LINE: message".
std::string parse_result(const String &p_source, bool p_any_global = false, const String &p_base_path = "res://dir") {
	// The parser reaches its resolver through a static pointer, so this local object is installed
	// for the length of one parse. Each call makes a new resolver and a new parser, and no case
	// can see what an earlier one loaded.
	FakeResolver resolver;
	resolver.any_global = p_any_global;
	OXScriptParser::set_resolver(&resolver);
	OXScriptParser parser;
	Error err = parser.parse(p_source, p_base_path);
	// Cleared before either return, since the resolver dies with this function and a later parse
	// would otherwise call into a dead object. NamesOutsideTheScript also relies on it: its last
	// checks expect that no resolver is set.
	OXScriptParser::set_resolver(nullptr);
	if (err != OK) {
		// Only one error is reported for a source, so a case with two mistakes shows just the one
		// the parser meets first.
		return "error " + std::to_string(parser.get_error_line()) + ": " + to_std(parser.get_error());
	}
	return to_std(OXScriptParser::print_tree(parser.get_parse_tree()));
}

// Errors and trees share one string format, so either table can hold either outcome. "var a = a"
// inside a function sits among the errors although it parses, and an uninferable "var c := x" sits
// among the trees although it fails.
struct ParseCase {
	const char *source; // script text
	const char *result; // what parse_result gives
};

const ParseCase ERROR_CASES[] = {
	// Indentation.
	{ "func f():\n  var x\n    var y\n", "error 3: Unexpected indent." },
	{ "func f():\n\t\tvar x\n\tvar y\n", "error 3: Unindent does not match any outer indentation level." },
	{ "var x\n  var y\n", "error 2: Unexpected indent." },
	{ "func f()\n\tpass\n", "error 1: ':' expected at end of line." },
	{ "func f():\npass\n", "error 2: Indented block expected." },
	{ "func f():\n\tif x:\n\tpass\n", "error 3: Expected indented block after 'if'" },
	// Class body.
	{ "5\n", "error 1: Unexpected constant of type: int" },
	{ "x = 1\n", "error 1: Unexpected token: Identifier:x" },
	{ "var a\nextends Node\n", "error 2: 'extends' must be used before anything else." },
	{ "extends Node\nextends Node\n", "error 2: 'extends' already used for this class." },
	{ "extends 5\n", "error 1: 'extends' constant must be a string." },
	{ "extends +\n", "error 1: Invalid 'extends' syntax, expected string constant (path) and/or identifier (parent class)." },
	{ "extends Node x\n", "error 1: Expected end of statement after extends" },
	{ "tool\ntool\n", "error 2: tool used more than once" },
	{ "class_name 5\n", "error 1: 'class_name' syntax: 'class_name <UniqueName>'" },
	{ "class_name A, 5\n", "error 1: Optional parameter after 'class_name' must be a string constant file path to an icon." },
	{ "class_name A \"i.png\"\n", "error 1: Class icon must be separated by a comma." },
	{ "class B:\n\tclass_name A\n", "error 2: 'class_name' is only valid for the main class namespace." },
	{ "class 5:\n\tpass\n", "error 1: 'class' syntax: 'class <Name>:' or 'class <Name> extends <BaseClass>:'" },
	{ "class B:\n\tvar x\nclass B:\n\tvar y\n", "error 3: Another class named 'B' already exists in this scope (at line 1)." },
	{ "const K = 1\nclass B:\n\tclass K:\n\t\tvar y\n", "error 3: A constant named 'K' already exists in the outer class scope (at line1)." },
	{ "signal 5\n", "error 1: Expected identifier after 'signal'." },
	{ "signal s(5)\n", "error 1: Expected identifier in signal argument." },
	{ "signal s(a b)\n", "error 1: Expected ',' or ')' after signal parameter identifier." },
	{ "signal s x\n", "error 1: Expected end of statement (signal)" },
	{ "static var x\n", "error 1: Expected 'func'." },
	{ "onready func f():\n\tpass\n", "error 1: Expected 'var'." },
	{ "remote const X = 1\n", "error 1: Expected 'var' or 'func'." },
	// Functions.
	{ "func 5():\n\tpass\n", "error 1: Expected identifier after 'func' (syntax: 'func <identifier>([arguments]):' )." },
	{ "func f():\n\tpass\nfunc f():\n\tpass\n", "error 3: Function 'f' already exists in this class (at line: 1)." },
	{ "func f:\n\tpass\n", "error 1: Expected '(' after identifier (syntax: 'func <identifier>([arguments]):' )." },
	{ "func f(5):\n\tpass\n", "error 1: Expected identifier for argument." },
	{ "func f(a: 5):\n\tpass\n", "error 1: Expected type for argument." },
	{ "func f(a = 1, b):\n\tpass\n", "error 1: Default parameter expected." },
	{ "func f(a b):\n\tpass\n", "error 1: Expected ',' or ')'." },
	{ "static func _init():\n\tpass\n", "error 1: Constructor cannot be static." },
	{ "func _init().(1):\n\tpass\n", "error 1: Parent constructor call found for a class without inheritance." },
	{ "extends Node\nfunc _init().x:\n\tpass\n", "error 2: expected '(' for parent constructor arguments." },
	{ "func f() -> 5:\n\tpass\n", "error 1: Expected return type for function." },
	// Members, constants, enumerations, exports.
	{ "var 5\n", "error 1: Expected identifier for member variable name." },
	{ "const A = 1\nvar A\n", "error 2: A constant named 'A' already exists in this class (at line: 1)." },
	{ "var a\nvar a\n", "error 2: Variable 'a' already exists in this class (at line: 1)." },
	{ "var a: 5\n", "error 1: Expected type for class variable." },
	{ "var n = get_node(\"x\")\n", "error 1: Use 'onready var n = get_node(..)' instead" },
	{ "var n = $x\n", "error 1: Use 'onready var n = get_node(..)' instead" },
	{ "var a setget 5\n", "error 1: Expected identifier for setter function after 'setget'." },
	{ "var a setget s, 5\n", "error 1: Expected identifier for getter function after ','." },
	{ "var a b\n", "error 1: Expected end of statement (var)" },
	{ "export var e = f()\n", "error 1: Type-less export needs a constant expression assigned to infer type." },
	{ "export var e = null\n", "error 1: Can't accept a null constant expression for inferring export type." },
	{ "export(Object) var o\n", "error 1: Can't export raw object type." },
	{ "export(Vector2, 1) var v\n", "error 1: Type 'Vector2' can't take hints." },
	{ "export(Color, HSV) var c\n", "error 1: Color type hint expects RGB or RGBA as hints" },
	{ "export(int, FLAGS \"a\") var i\n", "error 1: Expected ',' in bit flags hint." },
	{ "export(int, \"A\" 1) var i\n", "error 1: Expected ')' or ',' in enumeration hint." },
	{ "export(float, x) var i\n", "error 1: Expected a range in numeric hint." },
	{ "export(float, 1, x) var i\n", "error 1: Expected a number as upper bound in numeric range hint." },
	{ "export(float, 1, 2, 3, 4) var i\n", "error 1: Expected ',' or ')' in numeric range hint." },
	{ "export(String, DIR, GLOBAL) var d\n", "error 1: Global filesystem hints may only be used in tool scripts." },
	{ "export(String, FILE, 5) var d\n", "error 1: Expected 'GLOBAL' or string constant with filter" },
	{ "export(int) const X = 1\n", "error 1: Expected 'var', 'onready', 'remote', 'master', 'puppet', 'sync', 'remotesync', 'mastersync', 'puppetsync'." },
	{ "export(5) var x\n", "error 1: Expected type for export." },
	{ "const 5 = 1\n", "error 1: Expected name (identifier) for constant." },
	{ "const A = 1\nconst A = 2\n", "error 2: Constant 'A' already exists in this class (at line: 1)." },
	{ "var A\nconst A = 2\n", "error 2: A variable named 'A' already exists in this class (at line: 1)." },
	{ "const A\n", "error 2: Constant expects assignment." },
	{ "const A = b\n", "error 1: Expected constant expression" },
	{ "const A = 1 1\n", "error 1: Expected end of statement (constant)" },
	{ "enum E X\n", "error 1: Expected '{' in enum declaration" },
	{ "enum {A = \"s\"}\n", "error 1: Expected an int value for enum" },
	{ "enum {A = b}\n", "error 1: Expected constant expression" },
	{ "enum {A, +}\n", "error 1: Unexpected '+', expected identifier" },
	{ "enum {A\n", "error 2: Unexpected end of file." },
	{ "enum {A} x\n", "error 1: Expected end of statement (enum)" },
	// Statements.
	{ "func f():\n\tpass x\n", "error 2: Expected ';' or <NewLine>." },
	{ "func f(a):\n\tvar a\n", "error 2: Variable 'a' already defined in the scope (at line: 1)." },
	{ "func f():\n\tvar a\n\tif a:\n\t\tvar a\n", "error 4: Variable 'a' already defined in the scope (at line: 2)." },
	{ "func f():\n\tvar 5\n", "error 2: Expected identifier for local variable name." },
	{ "func f():\n\tvar a: 5\n", "error 2: Expected type for variable." },
	{ "func f():\n\tvar a b\n", "error 2: Expected end of statement (var)" },
	{ "func f():\n\tvar a = a\n", "class <main> {func f() {(var a); (= a a)}}" },
	{ "func f():\n\tif x: pass\n\telif y:\n\tpass\n", "error 4: Expected indented block after 'elif'" },
	{ "func f():\n\tif x: pass\n\telse:\n", "error 4: Expected indented block after 'else'" },
	{ "func f():\n\tfor 5 in x: pass\n", "error 2: identifier expected after 'for'" },
	{ "func f():\n\tfor i of x: pass\n", "error 2: 'in' expected after identifier" },
	{ "func f():\n\tfor i in x:\n", "error 3: Expected indented block after 'for'" },
	{ "func f():\n\twhile x:\n", "error 3: Expected indented block after 'while'" },
	{ "func f():\n\tbreak 1\n", "error 2: Expected end of statement (break)" },
	{ "func f():\n\tcontinue 1\n", "error 2: Expected end of statement (continue)" },
	{ "func f():\n\treturn 1 2\n", "error 2: Expected end of statement after return expression." },
	{ "func f():\n\tassert(x) y\n", "error 2: Expected end of statement after assert." },
	{ "func f():\n\tbreakpoint 1\n", "error 2: Expected end of statement after breakpoint." },
	{ "func f():\n\tx y\n", "error 2: Expected end of statement after expression." },
	{ "func f():\n\tmatch x: pass\n", "error 2: Expected indented pattern matching block after 'match'" },
	{ "func f():\n\tmatch x:\n\t\t1\n", "error 3: ':' expected at end of line." },
	{ "func f():\n\tmatch x:\n\t\t1:\n\tpass\n", "error 4: Expected block in pattern branch" },
	{ "func f():\n\tmatch x:\n\t\tvar a, 1: pass\n", "error 3: Cannot use bindings with multipattern." },
	{ "func f():\n\tmatch x:\n\t\ta + b: pass\n", "error 3: Invalid operator in pattern. Only index (`A.B`) is allowed" },
	{ "func f():\n\tmatch x:\n\t\t[.., 1]: pass\n", "error 3: '..' pattern only allowed at the end of an array pattern" },
	{ "func f():\n\tmatch x:\n\t\t{a: 1}: pass\n", "error 3: Not a constant expression as key" },
	{ "func f():\n\tmatch x:\n\t\tvar 5: pass\n", "error 3: Expected identifier for binding variable name." },
	// Expressions.
	{ "func f():\n\tx = y = 1\n", "error 2: Unexpected assign." },
	{ "func f():\n\tif a = 1: pass\n", "error 2: Unexpected assign." },
	{ "func f():\n\treturn (1 + 2\n", "error 3: Expected ')' in expression" },
	{ "func f():\n\treturn 1 * * 2\n", "error 2: Unexpected two consecutive operators." },
	{ "func f():\n\treturn 1 if * 2\n", "error 2: Unexpected two consecutive operators after ternary if." },
	{ "func f():\n\treturn 1 if a else * 2\n", "error 2: Unexpected two consecutive operators after ternary else." },
	{ "func f():\n\treturn 1 if a\n", "error 3: Expected else after ternary if." },
	{ "func f():\n\treturn 1 +\n", "error 3: Unexpected end of expression..." },
	{ "func f():\n\treturn * 2\n", "error 2: Unexpected operator" },
	{ "func f():\n\treturn not not a\n", "error 2: Misplaced 'not'." },
	{ "func f():\n\treturn )\n", "error 2: Error parsing expression, misplaced: ')'" },
	{ "func f():\n\treturn as int\n", "error 2: Unexpected 'as'." },
	{ "func f():\n\treturn a as 5\n", "error 2: Expected type after 'as'." },
	{ "func f():\n\treturn [1 2]\n", "error 2: ',' or ']' expected" },
	{ "func f():\n\treturn [, 2]\n", "error 2: expression or ']' expected" },
	{ "func f():\n\treturn [1,\n", "error 3: Unterminated array" },
	{ "func f():\n\treturn {1 2}\n", "error 2: ':' expected" },
	{ "func f():\n\treturn {1: }\n", "error 2: value expected" },
	{ "func f():\n\treturn {:}\n", "error 2: key or '}' expected" },
	{ "func f():\n\treturn {1: 2 3}\n", "error 2: ',' or '}' expected" },
	{ "func f():\n\treturn {1: 2,\n", "error 3: Unterminated dictionary" },
	{ "var d = {\"a\": 1, \"a\": 2}\n", "error 1: Duplicate key found in Dictionary literal" },
	{ "func f():\n\treturn g(1 2)\n", "error 2: Expected ',' or ')'" },
	{ "func f():\n\treturn a[1\n", "error 3: Expected ']'" },
	{ "func f():\n\treturn a.+\n", "error 2: Expected identifier as member" },
	{ "func f():\n\treturn $\n", "error 3: Path expected after $." },
	{ "func f():\n\treturn $5\n", "error 2: Expected string constant or identifier after '$' or '/'." },
	{ "func f():\n\treturn $a/5\n", "error 2: Expected string constant or identifier after '$' or '/'." },
	{ "func f():\n\treturn .x\n", "error 2: Expected '(' for parent function call." },
	{ "static func f():\n\treturn self\n", "error 2: 'self'' not allowed in static function or constant expression" },
	{ "var y = yield()\n", "error 1: yield() can only be used inside function blocks." },
	{ "func f():\n\tyield(a b)\n", "error 2: Expected ',' after first argument of 'yield'" },
	{ "func f():\n\tyield(a, b c)\n", "error 2: Expected ')' after second argument of 'yield'" },
	{ "var p = preload(\"res://none.tres\")\n", "error 1: Can't preload resource at path: res://none.tres" },
	{ "var p = preload(\"user://a.tres\")\n", "error 1: Can't preload resource at path: user://a.tres" },
	{ "export(Reference) var r\n", "error 1: Export hint not a resource type." },
	{ "var p = preload(5)\n", "error 1: expected string constant as 'preload' argument." },
	{ "var p = preload\n", "error 2: Expected '(' after 'preload'" },
	{ "var p = Vector2.NOPE\n", "error 1: Static constant  'NOPE' not present in built-in type Vector2." },
	{ "var p = Vector2.\n", "error 2: Built-in type constant or static function expected after '.'" },
	// Folding.
	{ "var x = \"a\" + 1\n", "error 1: Invalid operands for operator" },
	{ "var x = -\"a\"\n", "error 1: Invalid operand for unary operator" },
	{ "var x = Vector2(1, 2, 3, 4)\n", "error 1: Invalid arguments for 'Vector2' constructor." },
	{ "var x = Vector2([], 2)\n", "error 1: Invalid argument (#1) for 'Vector2' constructor." },
	{ "var x = Transform2D(1)\n", "error 1: Invalid arguments for 'Transform2D' constructor." },
	{ "var x = abs(\"a\")\n", "error 1: Invalid argument (#1) for 'abs' intrinsic function." },
	{ "var x = max(1)\n", "error 1: Too few arguments for 'max' intrinsic function." },
	{ "var x = Color8(1, 2, 3, 4, 5)\n", "error 1: Too many arguments for 'Color8' intrinsic function." },
	{ "var x = [1][3]\n", "error 1: invalid index in constant expression" },
	{ "var x = Vector2(1, 2).q\n", "error 1: invalid index 'q' in constant expression" },
	{ "func f():\n\t1 = 2\n", "error 2: Can't assign to constant" },
	{ "func f():\n\tg() = 2\n", "error 2: Can't assign to an expression" },
	// Inheritance.
	{ "extends \"res://none.ox\"\n", "error 1: Could not load base class: res://none.ox" },
	{ "extends \"user://b.ox\"\n", "error 1: Could not load base class: user://b.ox" },
	{ "extends \"res://busy.ox\"\n", "error 1: Script not fully loaded (cyclic preload?): res://busy.ox" },
	{ "extends \"res://b.ox\".Nope\n", "error 1: Could not find subclass: Nope" },
	{ "extends Broken\n", "error 1: Class 'Broken' could not be fully loaded (script error or cyclic inheritance)." },
	{ "extends BadAuto\n", "error 1: Class 'BadAuto' could not be fully loaded (script error or cyclic inheritance)." },
	{ "extends Glob.Nope\n", "error 1: Could not find subclass: Nope" },
	{ "extends Reference.X\n", "error 1: Invalid inheritance (unknown class + subclasses)" },
	{ "extends Nothing\n", "error 1: Unknown class: 'Nothing'" },
	{ "const C = 5\nclass A extends C:\n\tvar z\n", "error 2: Constant is not a class: C" },
	{ "class A:\n\tclass B extends Nope:\n\t\tvar z\n", "error 2: Unknown class: 'Nope'" },
	{ "class A:\n\tvar z\nclass B extends A.Nope:\n\tvar z\n", "error 3: Could not find subclass: Nope" },
	{ "class A extends B:\n\tvar z\nclass B extends A:\n\tvar z\n", "error 1: Cyclic inheritance." },
	{ "class A extends A:\n\tvar z\n", "error 1: Cyclic inheritance." },
	{ "class_name Reference\n", "error 1: Class 'Reference' shadows a native class." },
	{ "class Resource:\n\tvar z\n", "error 1: Class 'Resource' shadows a native class." },
	{ "class_name Glob\n", "error 1: Unique global class 'Glob' already exists at path: res://glob.ox" },
	{ "class Glob:\n\tvar z\n", "error 1: Can't override name of unique global class 'Glob' already exists at path: res://glob.ox" },
	// Class-level checks.
	{ "extends Resource\nvar resource_name\n", "error 2: Member 'resource_name' already exists in parent class." },
	{ "extends \"res://b.ox\"\nconst base_var = 1\n", "error 2: Member 'base_var' already exists in parent class." },
	{ "class A:\n\tvar x\nclass B extends A:\n\tvar x\n", "error 4: Member 'x' already exists in parent class." },
	{ "var x setget nope\n", "error 1: Setter function is not defined." },
	{ "var x setget s\nstatic func s(v):\n\tpass\n", "error 1: Setter can't be a static function. See 's()' definition at line 2." },
	{ "var x setget s\nfunc s():\n\tpass\n", "error 1: Setter function needs to receive exactly 1 argument. See 's()' definition at line 2." },
	{ "var x setget , g\n", "error 1: Getter function is not defined." },
	{ "var x setget , g\nstatic func g():\n\treturn 1\n", "error 1: Getter can't be a static function. See 'g()' definition at line 2." },
	{ "var x setget , g\nfunc g(a):\n\treturn a\n", "error 1: Getter function can't receive arguments. See 'g()' definition at line 2." },
	{ "func _init() -> int:\n\treturn 1\n", "error 1: Constructor cannot return a value." },
	{ "var x := f()\nfunc f():\n\tpass\n", "error 1: Assigned value does not have a set type, variable type cannot be inferred." },
	{ "var t: Nope\n", "error 1: Identifier 'Nope' is not a valid type (not a script or class), or could not be found on base 'self'." },
	{ "var t: Broken\n", "error 1: Class 'Broken' was found in global scope but its script could not be loaded." },
	{ "func f(a: Busy):\n\tpass\n", "error 1: Class 'Busy' could not be fully loaded (script error or cyclic inheritance)." },
	// Function bodies.
	{ "func f() -> int:\n\tif true:\n\t\treturn 1\n", "error 1: Non-void function must return a value in all possible paths." },
	{ "func f(x) -> int:\n\tmatch x:\n\t\t1: return 1\n", "error 1: Non-void function must return a value in all possible paths." },
	{ "func f() -> void:\n\treturn 1\n", "error 2: Void function cannot return a value." },
	{ "func f() -> int:\n\treturn\n", "error 2: Non-void function must return a value." },
	{ "func f():\n\tvar z := g()\nfunc g():\n\tpass\n", "error 2: Assigned value does not have a set type, variable type cannot be inferred." },
	{ "func f():\n\treturn nope\n", "error 2: Identifier 'nope' is not declared in the current scope." },
	{ "func f():\n\tif true:\n\t\tvar a = 1\n\treturn a\n", "error 4: Identifier 'a' is not declared in the current scope." },
	{ "var m = nope\n", "error 1: Identifier 'nope' is not declared in the current scope." },
	{ "class A:\n\tfunc f():\n\t\treturn [self, nope]\n", "error 3: Identifier 'nope' is not declared in the current scope." },
	{ "func f():\n\tmatch 1:\n\t\tvar v: return w\n", "error 3: Identifier 'w' is not declared in the current scope." },
	{ "func f():\n\tmatch 5:\n\t\t[1]: pass\n", "error 3: Cannot match an array pattern with a non-array expression." },
	{ "func f():\n\tmatch [5]:\n\t\t[1]: pass\n\t\t{\"a\": 1}: pass\n", "error 4: Cannot match an dictionary pattern with a non-dictionary expression." },
	{ "func f():\n\tyield(1, \"s\")\n", "error 2: First argument of 'yield()' must be an object." },
	{ "func f():\n\tvar s := \"a\"\n\ts -= 1\n", "error 3: Invalid operand types ('String' and 'int') to assignment operator '-'." },
	{ "const K = 1\nfunc f():\n\tself.K = 2\n", "error 3: Cannot assign a new value to a constant." },
	{ "func f():\n\treturn Broken\n", "error 2: Class 'Broken' was found in global scope but its script could not be loaded." },
	{ "func f():\n\treturn Busy\n", "error 2: Class 'Busy' could not be fully loaded (script error or cyclic inheritance)." },
	{ "func f():\n\treturn BadAuto\n", "error 2: Couldn't fully load singleton script 'BadAuto' (possible cyclic reference or parse error)." },
	// Lexical errors reach the parse with their own position.
	{ "var x = 1\nvar y = 1.2.3\n", "error 2: Parse Error: Invalid numeric constant at '.'" },
	{ "func f():\n\treturn \"abc", "error 2: Parse Error: Unterminated String" },
	{ "func f():\n\treturn \"abc\n", "error 2: Parse Error: Unexpected EOL at String." },
};

TEST(OXScriptParser, ErrorMessagesAndLines) {
	for (const ParseCase &c : ERROR_CASES) {
		// EXPECT_EQ keeps going after a mismatch, so one run lists every case that differs; the
		// source is added because the message alone may not tell similar cases apart.
		EXPECT_EQ(parse_result(utf8(c.source)), c.result) << c.source;
	}
}

// Trees are written with the operator first, so grouping is explicit: a + b * c - d / e % g
// becomes (- (+ a (* b c)) (% (/ d e) g)), which shows that / and % share a level and group from
// the left. Constant parts are already folded. In ~-1 + -~1 - - -2 the terms are 0, 2 and 2, so
// the tree holds just 0, and sqrt(16) + max(1, 7) is 11.0. A call such as randi() stays in the
// tree, since its value is not constant.
const ParseCase TREE_CASES[] = {
	// Precedence and folding.
	{ "func f():\n\treturn 1 + 2 * 3\n", "class <main> {func f() {(return 7)}}" },
	{ "func f():\n\treturn a + b * c - d / e % g\n", "class <main> {func f() {(return (- (+ a (* b c)) (% (/ d e) g)))}}" },
	{ "func f():\n\treturn -x is int\n", "class <main> {func f() {(return (neg (is x int)))}}" },
	{ "func f():\n\treturn not a == b and c or d\n", "class <main> {func f() {(return (or (and (not (== a b)) c) d))}}" },
	{ "func f():\n\treturn a if b else c if d else e\n", "class <main> {func f() {(return (?: b a (?: d c e)))}}" },
	{ "func f():\n\treturn a | b ^ c & d << 1 + 1\n", "class <main> {func f() {(return (| a (^ b (& c (<< d 2)))))}}" },
	{ "func f():\n\treturn ~-1 + -~1 - - -2\n", "class <main> {func f() {(return 0)}}" },
	{ "func f():\n\treturn a in b == c < d\n", "class <main> {func f() {(return (in a (< (== b c) d)))}}" },
	{ "func f():\n\tx += a.b[1].c(2) as int\n", "class <main> {func f() {(+= x (as (call (index (. a b) 1) c 2) int))}}" },
	{ "func f():\n\tself.x = -y\n", "class <main> {func f() {(= (. self x) (neg y))}}" },
	{ "const A = 2\nconst B = [A * 3, {\"k\": A}, Vector2(1, A)]\nvar c = B[1].k + 1\n",
			"class <main> {const A = 2; const B = [6, {\"k\": 2}, Vector2( 1, 2 )]; var c = 3}" },
	{ "var a = PI > 3 and TAU < 7\nvar b = Vector2.ZERO\nvar c = \"x\" in \"xyz\"\n", "class <main> {var a = true; var b = Vector2( 0, 0 ); var c = true}" },
	{ "var n = Object.NOTIFICATION_PREDELETE\nvar v = Vector2.ONE.rotated(0)\n", "class <main> {var n = 1; var v = (call Vector2( 1, 1 ) rotated 0)}" },
	{ "func f(a = 1 + 1, b = \"s\"):\n\treturn\n", "class <main> {func f(a = 2, b = \"s\") {(return)}}" },
	{ "func f():\n\tvar v: int\n\tvar w\n\tvar z := 2\n", "class <main> {func f() {(var v:int); (= v:int 0); (var w); (= w null); (var z:int); (= z:int 2)}}" },
	{ "func f():\n\treturn $A/\"b c\"/D\n", "class <main> {func f() {(return (call self get_node NodePath(\"A/b c/D\")))}}" },
	{ "func f():\n\treturn print(len(x), .g(1), str(2))\n", "class <main> {func f() {(return (call print (call len x) (parent-call g 1) \"2\"))}}" },
	{ "func f():\n\tyield(self, \"done\")\n\treturn x is Vector2\n", "class <main> {func f() {(yield self \"done\"); (return (is x Vector2))}}" },
	// Lines joined inside brackets, and not outside them.
	{ "func f():\n\tprint(1,\n\t\t2)\n\tvar a = [\n\t\t1,\n\t]\n", "class <main> {func f() {(call print 1 2); (var a); (= a [1])}}" },
	// A block on the line of its ':' holds only that line.
	{ "func f():\n\tif x: pass\n\tprint(1)\n", "class <main> {func f() {(if x {}); (call print 1)}}" },
	{ "func f():\n\tif x: a(); b()\n\tc()\n", "class <main> {func f() {(if x {(call self a); (call self b)}); (call self c)}}" },
	{ "func f():\n\tif x: if y: a()\n\tb()\n", "class <main> {func f() {(if x {(if y {(call self a)})}); (call self b)}}" },
	{ "func f():\n\tif x: a()\n\telif y: b()\n\telse: c()\n\td()\n",
			"class <main> {func f() {(if x {(call self a)} else {(if y {(call self b)} else {(call self c)})}); (call self d)}}" },
	{ "func f():\n\twhile x: for i in y:\n\t\ta()\n\tb()\n", "class <main> {func f() {(while x {(for i y {(call self a)})}); (call self b)}}" },
	{ "func f(): return 1\nfunc g(): return 2\n", "class <main> {func f() {(return 1)}; func g() {(return 2)}}" },
	// range() loops.
	{ "func f():\n\tfor i in range(10): pass\n\tfor j in range(n, m): pass\n\tfor k in range(1, 9, 2): pass\n\tfor l in range(1, 2, 3, 4): pass\n",
			"class <main> {func f() {(for i:int (call int 10) {}); (for j:int (call Vector2 n m) {}); (for k:int (call Vector3 1 9 2) {}); (for l (call range 1 2 3 4) {})}}" },
	// Pattern matching.
	{ "func f():\n\tmatch x:\n\t\t1, \"a\": pass\n\t\t[1, ..]: pass\n\t\t{\"k\": var v, \"j\"}: g(v)\n\t\t_: pass\n",
			"class <main> {func f() {(match x "
			"(case (or (and (== (call typeof #match_value) (call typeof 1)) (== #match_value 1)) (and (== (call typeof #match_value) (call typeof \"a\")) (== #match_value \"a\"))) {}) "
			"(case (and (and (== (call typeof #match_value) 19) (>= (call #match_value size) 1)) (and (== (call typeof (index #match_value 0)) (call typeof 1)) (== (index #match_value 0) 1))) {}) "
			"(case (and (and (and (and (== (call typeof #match_value) 18) (== (call #match_value size) 2)) (call #match_value has \"k\")) true) (call #match_value has \"j\")) {(var v); (= v (index #match_value \"k\")); (call self g v)}) "
			"(case true {}))}}" },
	// Class members.
	{ "extends \"res://b.ox\".Inner\ntool\nclass_name Foo, \"icon.png\"\n\"doc\"\nsignal hit(a, b)\nvar m = 1 setget set_m, get_m\nonready var n = $N\nfunc set_m(v): pass\nfunc get_m(): return m\n",
			"class Foo extends \"res://b.ox\".Inner {var m = 1; var n = (call self get_node NodePath(\"N\")); signal hit; func set_m(v) {}; func get_m() {(return m)}}" },
	{ "enum {A, B = 5, C}\nenum E {X, Y = -1, Z}\n", "class <main> {const A = 0; const B = 5; const C = 6; const E = {\"X\": 0, \"Y\": -1, \"Z\": 0}}" },
	{ "class Inner extends Object:\n\tvar a\n\tfunc g(): pass\nvar b\n", "class <main> {var b; class Inner extends Object {var a; func g() {}}}" },
	{ "class A: var x\nvar y\n", "class <main> {var y; class A {var x}}" },
	{ "extends Object\nfunc _init(a).(a, 2):\n\tpass\n", "class <main> extends Object {func _init(a) {(parent-call _init a 2)}}" },
	{ "static func s() -> void: pass\nremote func r(): pass\n", "class <main> {func r() {}; static func s() -> null {}}" },
	{ "var a = sqrt(16) + max(1, 7)\nvar r = randi()\nvar b = str(1, 2)\n", "class <main> {var a = 11.0; var r = (call randi); var b = \"12\"}" },
	// Types and names.
	{ "extends \"rel.ox\"\nvar y := [1, 2].size()\nvar s := \"a\" + str(1)\nvar v := Vector2(1, 2) * 2\n", "class <main> extends \"rel.ox\" {var y:int = (call [1, 2] size); var s:String = \"a1\"; var v:Vector2 = Vector2( 2, 4 )}" },
	{ "func f(x):\n\tvar a := 1.5\n\tvar b := a * 2\n\tvar c := x\n", "error 4: Assigned value does not have a set type, variable type cannot be inferred." },
	{ "func f() -> int:\n\tvar a := 1.5\n\tvar b := a * 2 > 1\n\tif b:\n\t\treturn 1\n\telse:\n\t\treturn 2\n",
			"class <main> {func f() -> int {(var a:float); (= a:float 1.5); (var b:bool); (= b:bool (> (* a:float 2) 1)); (if b:bool {(return 1)} else {(return 2)})}}" },
	{ "func f(x) -> int:\n\tmatch x:\n\t\t1: return 1\n\t\t_: return 0\n", "class <main> {func f(x) -> int {(match x (case (and (== (call typeof #match_value) (call typeof 1)) (== #match_value 1)) {(return 1)}) (case true {(return 0)}))}}" },
	// Export hints.
	{ "export(Resource) var r\n", "class <main> {var r export(Object, 17, \"Resource\")}" },
	{ "export(int, \"A\", \"B\") var e\nexport(float, -1, 1, 0.1) var f\nexport(int, 10) var g\nexport(Array, int) var a\n",
			"class <main> {var e export(int, 3, \"A,B\"); var f export(float, 1, \"-1,1,0.1\"); var g export(int, 1, \"0,10\"); var a export(Array, 24, \"2:\")}" },
	{ "export(int, FLAGS, \"a\", \"b&c\") var i\nexport(float, EXP, 1, 100) var x\nexport(float, EASE) var e\nexport var s = \"t\"\n",
			"class <main> {var i export(int, 8, \"a,b&amp;c\"); var x export(float, 2, \"1,100\"); var e export(float, 4, \"\"); var s export(String, 0, \"\") = \"t\"}" },
	{ "tool\nexport(String, FILE, GLOBAL, \"*.png\") var p\nexport(String, DIR) var d\nexport(String, MULTILINE) var t\nexport(Color, RGB) var c\n",
			"class <main> {var p export(String, 15, \"*.png\"); var d export(String, 14, \"\"); var t export(String, 18, \"\"); var c export(Color, 20, \"\")}" },
	{ "const E = {\"FirstOne\": 1, \"two\": 2, \"n\": \"x\"}\nexport(E) var e\nexport(Array, Array, String, \"a\") var aa\n",
			"class <main> {const E = {\"FirstOne\": 1, \"two\": 2, \"n\": \"x\"}; var e export(int, 3, \"First One:1,Two:2\"); var aa export(Array, 24, \"19:4/3:a\")}" },
};

// Several constructs appear here in rewritten form. A loop over range with one, two or three
// arguments loops over an int, a Vector2 or a Vector3 instead, while four arguments leave the call
// as it is. A match branch becomes one boolean condition: the literal 1 tests the type and then
// the value, and [1, ..] asks for a size of at least 1, where a closed pattern asks for the exact
// size. A binding becomes a local variable at the start of the branch's block.
TEST(OXScriptParser, ReducedTrees) {
	// Enumeration values count on from the previous entry, so {A, B = 5, C} gives 0, 5, 6 and {X,
	// Y = -1, Z} gives 0, -1, 0. An export from a constant dictionary turns its keys into spaced,
	// capitalized labels: FirstOne and two give "First One:1,Two:2", and the entry n is left out
	// because its value is a string.
	for (const ParseCase &c : TREE_CASES) {
		// The second argument accepts unknown names as globals, so these cases check only the
		// shape of the tree. Type errors still count: a ":=" from an untyped parameter fails even
		// here.
		EXPECT_EQ(parse_result(utf8(c.source), true), c.result) << c.source;
	}
}

// Names that the runtime knows are declared, and what a script cannot see.
TEST(OXScriptParser, NamesOutsideTheScript) {
	// Each name is found by a different route: GLOBAL_K as a plain global, Glob as a global class,
	// Auto as an autoload, Reference as a native class, base_func and base_var through the base
	// script, and resource_name and get_path through that script's native base. Where the parser
	// knows a type, the tree shows it after a colon, as in Glob:Resource.
	EXPECT_EQ(parse_result(utf8("extends \"res://b.ox\"\nvar m = [GLOBAL_K, Glob, Auto, Reference, base_func, base_var, resource_name, get_path]\n")),
			"class <main> extends \"res://b.ox\" {var m = [GLOBAL_K, Glob:Resource, Auto:Resource, Reference:OXScriptNativeClass, base_func, base_var, resource_name:String, get_path]}");
	// The same name without the "extends" line is unknown: base_var exists only on the fake
	// scripts, and the parser asks them only when one is the base.
	EXPECT_EQ(parse_result(utf8("var m = base_var\n")), "error 1: Identifier 'base_var' is not declared in the current scope.");
	// An empty base path leaves nothing to resolve "rel.ox" against, so the parse fails before any
	// script is loaded.
	EXPECT_EQ(parse_result(utf8("extends \"rel.ox\"\n"), false, ""), "error 1: Could not resolve relative path for parent class: rel.ox");
	EXPECT_EQ(parse_result(utf8("extends \"../b.ox\"\n")), "class <main> extends \"../b.ox\" {}");
	// Without a resolver only native classes resolve.
	OXScriptParser parser;
	// parse_result has set the resolver back to null, so this parser, used directly, runs without
	// one. Native classes are still known, both as a base and as a value.
	EXPECT_EQ(parser.parse(utf8("extends Reference\nvar r = Resource\n")), OK);
	// Loading a script by path needs the resolver, so the path that loaded above now fails, with
	// the same message as a script that does not exist.
	EXPECT_EQ(parser.parse(utf8("extends \"res://b.ox\"\n")), ERR_PARSE_ERROR);
	EXPECT_EQ(to_std(parser.get_error()), "Could not load base class: res://b.ox");
}

// Nesting far beyond any script ends in an error, not a stack overflow.
TEST(OXScriptParser, DeepNestingIsAnError) {
	// Joins p_count copies of a piece, so that the nesting depth of each source below can be read
	// from its count.
	auto repeated = [](const char *p_piece, int p_count) {
		std::string out;
		for (int i = 0; i < p_count; i++) {
			out += p_piece;
		}
		return out;
	};
	// Each source grows a different kind of depth: parentheses, arrays, dictionaries, unary
	// operators, a chain of binary operators, a chain of member accesses and nested blocks. Most
	// of them contain a second mistake, such as brackets that are never closed or an undeclared a,
	// and would fail in any case. What matters is therefore which error is reported, and the loop
	// below checks for that.
	const std::string deep[] = {
		"var x = " + repeated("(", 100000) + "1" + repeated(")", 100000) + "\n",
		"var x = " + repeated("[", 100000) + "\n",
		"var x = " + repeated("{1: ", 100000) + "\n",
		"var x = " + repeated("-", 100000) + "1\n",
		"var x = a" + repeated(" + a", 100000) + "\n",
		"var x = a" + repeated(".b", 100000) + "\n",
		"func f():\n" + [&] {
			std::string s;
			// Line i is indented by i tabs, so every "if" sits inside the one before it, 299
			// levels in all. No block is ever filled, but the depth error has to come before the
			// complaint about a missing block.
			for (int i = 1; i < 300; i++) {
				s += std::string(i, '\t') + "if x:\n";
			}
			return s;
		}(),
	};
	for (const std::string &source : deep) {
		std::string result = parse_result(utf8(source.c_str()));
		// Position 0 means that the result starts with "error", so a tree that merely contains the
		// word would not pass.
		EXPECT_EQ(result.find("error"), 0u) << source.substr(0, 40);
		// Tells the depth limit from the ordinary failures these sources also contain:
		// "Unterminated array" or "Identifier 'a' is not declared in the current scope." has no
		// "too" in it.
		EXPECT_NE(result.find("too"), std::string::npos) << result;
	}
	// The limits leave room for ordinary code.
	EXPECT_EQ(parse_result(utf8(("var x = " + repeated("(", 200) + "1" + repeated(")", 200) + "\n").c_str())), "class <main> {var x = 1}");
}

TEST(OXScriptParser, ParsesCompiledTokensAndRefusesDamagedOnes) {
	// A small script that still needs a base class, a constant used in a folded product, a block
	// on the line of its ':' and a string, so that several kinds of token pass through the
	// compiled form.
	const char *source = "extends Object\nconst K = 3\nfunc f(a):\n\tif a: return K * 2\n\treturn [a, \"s\"]\n";
	Vector<uint8_t> bytes = OXScriptTokenizerBuffer::parse_code_string(utf8(source));
	OXScriptParser parser;
	ASSERT_EQ(parser.parse_bytecode(bytes), OK) << to_std(parser.get_error());
	// The tree built from compiled tokens must print exactly like the tree built from the text, so
	// the expected value comes from parse_result and need not be written out here.
	EXPECT_EQ(to_std(OXScriptParser::print_tree(parser.get_parse_tree())), parse_result(utf8(source)));

	// These bytes parsed a moment ago, so replacing the last one is the only difference. The
	// parser has to notice the damage and refuse the data with an error of its own, not return a
	// tree.
	bytes.write(bytes.size() - 1) = OXScriptTokenizer::TK_KW_PASS;
	EXPECT_NE(parser.parse_bytecode(bytes), OK);
	EXPECT_EQ(to_std(parser.get_error()), "Corrupt compiled token file.");
}

} // namespace

// One parser reused for a large script, a failing one and the large one
// again gives the same tree as a fresh parser each time: the tree memory is
// released and reused between parses.
TEST(OXScriptParser, ReusedParserGivesFreshTrees) {
	// The script has 400 classes, each with a member and a function; for i = 2 the member is [2,
	// {"k": str(2)}] and the function returns a * 2 + 1. This makes the tree large, so leftovers
	// of one parse have many places to show up in the next.
	std::string big;
	for (int i = 0; i < 400; i++) {
		std::string n = std::to_string(i);
		big += "class C" + n + ":\n\tvar v = [" + n + ", {\"k\": str(" + n + ")}]\n\tfunc f(a):\n\t\treturn a * " + n + " + 1\n";
	}
	// The last class refers to both ends of the list, C399 as its base and C0 as a type, so names
	// have to resolve across the whole tree on every parse.
	big += "class D extends C399:\n\tvar w: C0\n";
	// parse_result uses a parser of its own, which makes this the tree of a fresh parser that the
	// reused one is measured against.
	std::string expected = parse_result(utf8(big.c_str()));
	// rfind with position 0 looks only at the start of the string, so this is a prefix test. It
	// makes sure that the reference is a tree and not the text of an error.
	ASSERT_EQ(expected.rfind("class <main>", 0), 0u) << expected;
	OXScriptParser parser;
	// Two rounds give the order large, failing, large, failing. The second large parse is the one
	// that matters, because it runs on whatever the failed parse left behind.
	for (int round = 0; round < 2; round++) {
		ASSERT_EQ(parser.parse(utf8(big.c_str()), "res://dir"), OK) << to_std(parser.get_error());
		EXPECT_EQ(to_std(OXScriptParser::print_tree(parser.get_parse_tree())), expected);
		// The source ends inside an open parenthesis, so the parse stops halfway through an
		// expression, with part of a tree already built.
		EXPECT_EQ(parser.parse(utf8("func f():\n\treturn (1 +\n")), ERR_PARSE_ERROR);
	}
}
