/*
 * Implements the script resource, the instance attached to an object, and the language object.
 * Source text or token bytes go through the parser to the compiler, which fills the tables of a
 * script; a failed compile empties them and the script stays invalid. Instances hold the member
 * values and find their functions through the script and its `_base` chain, nearest script first.
 * One mutex guards the instance sets of all scripts, and a global epoch grows when functions or
 * bases change. The language object's init registers the globals and gives the parser its
 * resolver, which finish takes away again.
 */
#include "modules/oxscript/oxscript.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/global_constants.h"
#include "core/io/file_access_encrypted.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "modules/oxscript/oxscript_compiler.h"
#include "modules/oxscript/oxscript_function.h"
#include "modules/oxscript/oxscript_functions.h"
#include "modules/oxscript/oxscript_loader.h"
#include "modules/oxscript/oxscript_parser.h"
#include "modules/oxscript/oxscript_tokenizer.h"

#include <cmath>
#include <limits>

// --- OXScriptNativeClass ---

Variant OXScriptNativeClass::_new() {
	// A Reference is returned inside a Ref, so the Variant keeps it alive. Any other object comes
	// back as a plain pointer that somebody has to free.
	Object *o = ClassDB::instance(name);
	ERR_FAIL_NULL_V(o, Variant());
	Reference *ref = Object::cast_to<Reference>(o);
	return ref ? Variant(Ref<Reference>(ref)) : Variant(o);
}

// Offers the integer constants of the class as properties of the wrapper. For any other name the
// result is false and r_ret is left alone.
bool OXScriptNativeClass::_get(const StringName &p_name, Variant &r_ret) const {
	bool found = false;
	int value = ClassDB::get_integer_constant(name, p_name, &found);
	if (found) {
		r_ret = value;
	}
	return found;
}

void OXScriptNativeClass::_bind_methods() {
	ClassDB::bind_method(D_METHOD("new"), &OXScriptNativeClass::_new);
}

// --- OXScript ---

bool OXScript::_get(const StringName &p_name, Variant &r_ret) const {
	// find_constant also covers base scripts and enclosing classes, so inherited constants can be
	// read from the script object.
	if (const Variant *c = find_constant(p_name)) {
		r_ret = *c;
		return true;
	}
	if (p_name == StringName("script/source")) {
		r_ret = source;
		return true;
	}
	return false;
}

// Assigning script/source recompiles at once. True means only that the property name was
// recognised; the result of reload is not passed on.
bool OXScript::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name != StringName("script/source")) {
		return false;
	}
	set_source_code(p_value);
	reload();
	return true;
}

void OXScript::_get_property_list(Vector<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::STRING, "script/source", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

std::atomic<uint64_t> OXScript::function_epoch{ 1 };
std::mutex OXScript::instances_lock;

// Called after a function table or the base chain has changed. A function pointer looked up under
// an older epoch may have been freed or overridden since, so it must be looked up again once the
// number differs.
void OXScript::_function_tables_changed() {
	function_epoch.fetch_add(1, std::memory_order_acq_rel);
}

// Starts the member table as a copy of the base's, so inherited members keep the slot numbers they
// have there. It has to run before add_member, because members added earlier are dropped here.
void OXScript::set_base(const Ref<OXScript> &p_base) {
	base = p_base;
	_base = p_base.ptr();
	member_indices.clear();
	if (_base) {
		member_indices = _base->member_indices;
	}
	_function_tables_changed();
}

// Asks only the topmost script of the chain for its native class. The result is null when that
// script has none, for example after _clear_tables.
Ref<OXScriptNativeClass> OXScript::get_native_base() const {
	const OXScript *top = this;
	while (top->_base) {
		top = top->_base;
	}
	return top->native;
}

// The next slot is the current size of the table: after a base with 3 members, the first own
// member gets slot 3. p_name must be new to the table, inherited members included.
int OXScript::add_member(const StringName &p_name) {
	int index = int(member_indices.size());
	MemberInfo info;
	info.index = index;
	member_indices.insert(p_name, info);
	return index;
}

// Takes ownership of p_function. A function already stored under the same name is deleted here;
// the others are freed by _clear_tables or the destructor. `_init` is also kept as the initializer
// that create_instance runs.
void OXScript::add_function(OXScriptFunction *p_function) {
	ERR_FAIL_NULL(p_function);
	NameMap<OXScriptFunction *>::Element e = member_functions.find(p_function->get_name());
	if (e) {
		memdelete(e.value());
		e.value() = p_function;
	} else {
		member_functions.insert(p_function->get_name(), p_function);
	}
	p_function->_script = this;
	if (p_function->get_name() == StringName("_init")) {
		initializer = p_function;
	}
	_function_tables_changed();
}

OXScriptFunction *OXScript::get_own_function(const StringName &p_name) const {
	NameMap<OXScriptFunction *>::ConstElement e = member_functions.find(p_name);
	return e ? e.value() : nullptr;
}

// Goes from this script up to its bases, so an override is found before the function it replaces.
OXScriptFunction *OXScript::find_function(const StringName &p_name) const {
	for (const OXScript *s = this; s; s = s->_base) {
		if (OXScriptFunction *f = s->get_own_function(p_name)) {
			return f;
		}
	}
	return nullptr;
}

// At each script of the chain the enclosing classes are searched before moving on to the base, so
// a constant of an outer class hides one of the same name in a base script. The returned pointer
// leads into a constants table and must not outlive a change to it.
const Variant *OXScript::find_constant(const StringName &p_name) const {
	for (const OXScript *s = this; s; s = s->_base) {
		for (const OXScript *o = s; o; o = o->_owner) {
			NameMap<Variant>::ConstElement e = o->constants.find(p_name);
			if (e) {
				return &e.value();
			}
		}
	}
	return nullptr;
}

Ref<OXScript> OXScript::get_subclass(const StringName &p_name) const {
	NameMap<Ref<OXScript>>::ConstElement e = subclasses.find(p_name);
	return e ? e.value() : Ref<OXScript>();
}

// A script counts as inheriting from itself.
bool OXScript::inherits_script(const OXScript *p_script) const {
	for (const OXScript *s = this; s; s = s->_base) {
		if (s == p_script) {
			return true;
		}
	}
	return false;
}

// Attaches a new instance to p_object and then runs the initializer. Attaching and listing come
// first, so code in `_init` already finds the object with its script instance in place. When the
// initializer fails, the result is null with the reason in r_error; p_object itself is left for
// the caller to dispose of.
OXScriptInstance *OXScript::create_instance(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	OXScriptInstance *instance = memnew(OXScriptInstance);
	instance->owner = p_object;
	instance->script = Ref<OXScript>(this);
	// One slot per entry of the member table, which includes the inherited members.
	instance->members.resize(member_indices.size());
	instance->base_ref = p_object->is_reference();
	p_object->set_script_instance(instance);
	{
		std::lock_guard<std::mutex> guard(instances_lock);
		instances.insert(p_object);
	}
	if (initializer) {
		initializer->call(instance, p_args, p_argcount, r_error);
		if (r_error.error != Variant::CallError::CALL_OK) {
			// Detaching deletes the instance, which leaves the instance set.
			p_object->set_script_instance(nullptr);
			// __null keeps the printed condition the one tools look for.
			ERR_FAIL_COND_V(r_error.error != Variant::CallError::CALL_OK, __null);
		}
	}
	return instance;
}

// The class of the object must be the native base of the script or derive from it: a script
// extending Reference cannot go on a plain Object. Without a native base the check is skipped.
// `_init` gets no arguments on this route.
OXScriptInstance *OXScript::instance_create(Object *p_object) {
	ERR_FAIL_NULL_V(p_object, nullptr);
	Ref<OXScriptNativeClass> top = get_native_base();
	if (top.is_valid() && !ClassDB::is_parent_class(p_object->get_class_name(), top->get_name())) {
		ERR_PRINT("Script inherits from native type '" + String(top->get_name()) + "', so it can't be instanced in object of type: '" + String(p_object->get_class_name()) + "'");
		return nullptr;
	}
	Variant::CallError error;
	return create_instance(p_object, nullptr, 0, error);
}

bool OXScript::instance_has(const Object *p_this) const {
	std::lock_guard<std::mutex> guard(instances_lock);
	return instances.count(const_cast<Object *>(p_this)) > 0;
}

void OXScript::_remove_instance(Object *p_owner) {
	std::lock_guard<std::mutex> guard(instances_lock);
	instances.erase(p_owner);
}

// Climbs the bases until a script has a native class of its own; the name is empty when none has.
StringName OXScript::get_instance_base_type() const {
	if (native.is_valid()) {
		return native->get_name();
	}
	return base.is_valid() ? base->get_instance_base_type() : StringName();
}

ScriptLanguage *OXScript::get_language() const {
	return OXScriptLanguage::get_singleton();
}

// This is a call on the script object itself, so the function found runs with a null instance.
// Names that no script in the chain defines go on to Script::call.
Variant OXScript::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (OXScriptFunction *f = find_function(p_method)) {
		if (!f->is_static()) {
			WARN_PRINT("Can't call non-static function: '" + String(p_method) + "' in script.");
		}
		return f->call(nullptr, p_args, p_argcount, r_error);
	}
	return Script::call(p_method, p_args, p_argcount, r_error);
}

// The declaration of one function as a method description.
static MethodInfo _function_info(const OXScriptFunction *p_function) {
	MethodInfo mi;
	mi.name = p_function->get_name();
	for (int i = 0; i < p_function->get_argument_count(); i++) {
		// The description names arguments by position, arg0, arg1 and so on. Only builtin types
		// are passed on; an untyped or object-typed argument shows as NIL.
		OXScriptDataType t = p_function->get_argument_type(i);
		mi.arguments.push_back(PropertyInfo(t.has_type && t.kind == OXScriptDataType::BUILTIN ? t.builtin_type : Variant::NIL, "arg" + itos(i)));
	}
	OXScriptDataType rt = p_function->get_return_type();
	if (rt.has_type && rt.kind == OXScriptDataType::BUILTIN) {
		mi.return_info.type = rt.builtin_type;
	}
	return mi;
}

// Looks at this script alone, so an inherited function gives an empty MethodInfo.
MethodInfo OXScript::get_method_info(const StringName &p_method) const {
	const OXScriptFunction *f = get_own_function(p_method);
	return f ? _function_info(f) : MethodInfo();
}

// Goes from derived to base without removing duplicates: a function overridden once is listed
// twice, the override first.
void OXScript::get_script_method_list(Vector<MethodInfo> *p_list) const {
	for (const OXScript *s = this; s; s = s->_base) {
		for (NameMap<OXScriptFunction *>::ConstElement e = s->member_functions.front(); e; e = e.next()) {
			p_list->push_back(_function_info(e.value()));
		}
	}
}

void OXScript::get_script_property_list(Vector<PropertyInfo> *p_list) const {
	std::vector<std::pair<int, PropertyInfo>> ordered;
	for (NameMap<MemberInfo>::ConstElement e = member_indices.front(); e; e = e.next()) {
		ordered.push_back({ e.value().index, e.value().property });
	}
	// The map is walked in its own order, so the entries are sorted by slot. Inherited members
	// have the lower slots and therefore come before the script's own.
	std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
	for (const auto &p : ordered) {
		p_list->push_back(p.second);
	}
}

void OXScript::get_script_signal_list(Vector<MethodInfo> *r_signals) const {
	for (const OXScript *s = this; s; s = s->_base) {
		for (NameMap<std::vector<StringName>>::ConstElement e = s->signals.front(); e; e = e.next()) {
			MethodInfo mi;
			mi.name = e.key();
			for (const StringName &arg : e.value()) {
				mi.arguments.push_back(PropertyInfo(Variant::NIL, arg));
			}
			r_signals->push_back(mi);
		}
	}
}

// Reports the constants of this script alone, unlike find_constant, which also looks at bases and
// outer classes.
void OXScript::get_constants(std::map<StringName, Variant> *r_constants) {
	for (NameMap<Variant>::Element e = constants.front(); e; e = e.next()) {
		(*r_constants)[e.key()] = e.value();
	}
}

// Inherited names are included, because set_base copies the base's table into this one.
void OXScript::get_members(std::set<StringName> *r_members) {
	for (NameMap<MemberInfo>::ConstElement e = member_indices.front(); e; e = e.next()) {
		r_members->insert(e.key());
	}
}

void OXScript::_print_script_error(const char *p_function, int p_line, const String &p_message) const {
	String file = path.length() <= 1 ? String("built-in") : path;
	_err_print_error(p_function, file.utf8().get_data(), p_line, p_message, ERR_HANDLER_SCRIPT);
}

// Sets valid as well as the path, here and in all nested classes, which is why _compile calls it
// only after the compiler has succeeded.
void OXScript::_set_subclass_path(const String &p_path) {
	path = p_path;
	valid = true;
	for (NameMap<Ref<OXScript>>::Element e = subclasses.front(); e; e = e.next()) {
		e.value()->_set_subclass_path(p_path);
	}
}

// Both failure paths empty the tables, so no half-filled script is left behind. An error is
// printed only for code that may run; for a script that is not a tool script, while scripting is
// disabled, the compiler's own error code is returned without a message.
Error OXScript::_compile(const OXScriptParser &p_parser, bool p_keep_state, const char *p_function) {
	bool may_run = ScriptServer::is_scripting_enabled() || p_parser.is_tool_script();
	OXScriptCompiler compiler;
	Error err = compiler.compile(&p_parser, this, p_keep_state);
	if (err != OK) {
		if (may_run) {
			_print_script_error(p_function, compiler.get_error_line(), "Compile Error: " + compiler.get_error());
			_clear_tables();
			return ERR_COMPILATION_FAILED;
		}
		_clear_tables();
		return err;
	}
	_set_subclass_path(path);
	return OK;
}

// The parser's message behind "Parse Error: ". A lexical error already
// arrives with that prefix, and is shown with it once.
static String _parse_error_text(const OXScriptParser &p_parser) {
	static const String prefix = "Parse Error: ";
	String message = p_parser.get_error();
	return message.begins_with(prefix) ? message : prefix + message;
}

// Recompiles from source. Without p_keep_state a script with live instances is refused, since
// their member slots might no longer match the new table. valid turns false before parsing and
// only a successful _compile sets it again.
Error OXScript::reload(bool p_keep_state) {
	bool has_instances;
	{
		// The lock ends with this block, before parsing and compiling. The mutex is not recursive,
		// and an instance destroyed in the meantime takes it in _remove_instance.
		std::lock_guard<std::mutex> guard(instances_lock);
		has_instances = !instances.empty();
	}
	ERR_FAIL_COND_V(!p_keep_state && has_instances, ERR_ALREADY_IN_USE);
	String base_dir = (path.empty() ? Resource::get_path() : path).get_base_dir();
	valid = false;
	OXScriptParser parser;
	Error err = parser.parse(source, base_dir, false, path);
	if (err != OK) {
		_print_script_error("OXScript::reload", parser.get_error_line(), _parse_error_text(parser));
		return ERR_PARSE_ERROR;
	}
	err = _compile(parser, p_keep_state, "OXScript::reload");
	if (err == OK && p_keep_state) {
		// Instances kept across the reload follow the new member table.
		std::lock_guard<std::mutex> guard(instances_lock);
		for (Object *o : instances) {
			if (OXScriptInstance *instance = OXScriptInstance::of(o)) {
				instance->members.resize(member_indices.size());
			}
		}
	}
	return err;
}

// Fills source and path but compiles nothing; reload does that. Both keep their old values when
// the file cannot be opened, read in full or decoded.
Error OXScript::load_source_code(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	ERR_FAIL_COND_V(err, err);
	uint64_t len = f->get_len();
	// The extra byte ends the text with a zero and gives data() a real buffer even for an empty
	// file.
	std::vector<uint8_t> bytes(len + 1, 0);
	uint64_t r = f->get_buffer(bytes.data(), len);
	f->close();
	memdelete(f);
	ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
	String text;
	// parse_utf8 returns true when the text is malformed.
	if (text.parse_utf8(reinterpret_cast<const char *>(bytes.data()), int(len))) {
		ERR_FAIL_V(ERR_INVALID_DATA);
	}
	source = text;
	path = p_path;
	return OK;
}

// Reads the whole of p_file into r_bytes, then closes and frees the file.
// False on a short read or a file too large for one buffer.
static bool read_and_free(FileAccess *p_file, Vector<uint8_t> &r_bytes) {
	uint64_t len = p_file->get_len();
	uint64_t r = 0;
	if (len <= uint64_t(std::numeric_limits<int>::max())) {
		r_bytes.resize(int(len));
		r = p_file->get_buffer(r_bytes.ptrw(), len);
	}
	p_file->close();
	memdelete(p_file);
	// For a file that is too large nothing was read, so r is still 0 and differs from len. An
	// empty file counts as success here; load_byte_code turns it down itself.
	return r == len;
}

// Compiles from stored tokens instead of text. The extension picks the route: `oxe`, in any letter
// case, is decrypted with the script key, and anything else is read as it is. source is left
// untouched.
Error OXScript::load_byte_code(const String &p_path) {
	Vector<uint8_t> bytecode;
	Error err;
	if (p_path.get_extension().to_lower() == "oxe") {
		FileAccess *fa = FileAccess::open(p_path, FileAccess::READ, &err);
		ERR_FAIL_COND_V(!fa, ERR_CANT_OPEN);
		FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
		err = fae->open_and_parse(fa, ResourceFormatLoaderOXScript::get_script_encryption_key(), FileAccessEncrypted::MODE_READ);
		if (err) {
			// The container owns the file only once it opened.
			memdelete(fae);
			memdelete(fa);
		}
		ERR_FAIL_COND_V(err, err);
		// The opened container owns fa, so read_and_free deletes only fae.
		ERR_FAIL_COND_V(!read_and_free(fae, bytecode), ERR_CANT_OPEN);
	} else {
		FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
		ERR_FAIL_COND_V(err, err);
		ERR_FAIL_COND_V(!read_and_free(f, bytecode), ERR_CANT_OPEN);
	}
	ERR_FAIL_COND_V(bytecode.size() == 0, ERR_PARSE_ERROR);
	path = p_path;
	valid = false;
	OXScriptParser parser;
	err = parser.parse_bytecode(bytecode, path.get_base_dir(), path);
	if (err != OK) {
		_print_script_error("OXScript::load_byte_code", parser.get_error_line(), _parse_error_text(parser));
		return ERR_PARSE_ERROR;
	}
	return _compile(parser, false, "OXScript::load_byte_code");
}

Vector<uint8_t> OXScript::get_as_byte_code() const {
	return OXScriptTokenizerBuffer::parse_code_string(source);
}

// Returns the script to its uncompiled state. valid is not changed here: reload and load_byte_code
// have already cleared it before they call _compile.
void OXScript::_clear_tables() {
	for (NameMap<OXScriptFunction *>::Element e = member_functions.front(); e; e = e.next()) {
		memdelete(e.value());
	}
	member_functions.clear();
	// It pointed at one of the functions just freed.
	initializer = nullptr;
	member_indices.clear();
	constants.clear();
	signals.clear();
	subclasses.clear();
	used_scripts.clear();
	base = Ref<OXScript>();
	_base = nullptr;
	native = Ref<OXScriptNativeClass>();
	_function_tables_changed();
}

bool OXScript::has_signal(const StringName &p_signal) const {
	for (const OXScript *s = this; s; s = s->_base) {
		if (s->signals.find(p_signal)) {
			return true;
		}
	}
	return false;
}

// Creates an object of the native base class and attaches a script instance to it, with the
// arguments going to `_init`. A null Variant is returned on each failure, with the reason in
// r_error.
Variant OXScript::instance_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	Ref<OXScriptNativeClass> top = get_native_base();
	if (top.is_null()) {
		// An invalid script has no tables, so no native base either.
		r_error.error = valid ? Variant::CallError::CALL_INSTANCE_IS_NULL : Variant::CallError::CALL_INVALID_METHOD;
		ERR_FAIL_COND_V(top.is_null(), Variant());
	}
	Object *owner = ClassDB::instance(top->get_name());
	if (!owner) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	Reference *ref = Object::cast_to<Reference>(owner);
	// Holds a reference while create_instance runs, so `_init` cannot cause the object to be freed
	// by taking and dropping one. If creation fails, the end of `keep` releases it; an object that
	// is not a Reference has to be deleted explicitly.
	Ref<Reference> keep = ref ? Ref<Reference>(ref) : Ref<Reference>();
	if (!create_instance(owner, p_args, p_argcount, r_error)) {
		if (!ref) {
			memdelete(owner);
		}
		return Variant();
	}
	return ref ? Variant(keep) : Variant(owner);
}

Variant OXScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return instance_new(p_args, p_argcount, r_error);
}

void OXScript::_bind_methods() {
	// Bound with variable arguments, so `new` can take whatever the script's `_init` expects.
	ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "new", &OXScript::_new, MethodInfo("new"));
	ClassDB::bind_method(D_METHOD("get_as_byte_code"), &OXScript::get_as_byte_code);
}

OXScript::~OXScript() {
	for (NameMap<OXScriptFunction *>::Element e = member_functions.front(); e; e = e.next()) {
		memdelete(e.value());
	}
	// Function pointers remembered elsewhere are dead now, so the epoch has to move on here as
	// well.
	_function_tables_changed();
}

// --- OXScriptInstance ---

OXScriptInstance *OXScriptInstance::of(const Object *p_object) {
	if (!p_object || !p_object->get_script_instance()) {
		return nullptr;
	}
	// The object may carry an instance of another script language; the cast turns that into null.
	return dynamic_cast<OXScriptInstance *>(p_object->get_script_instance());
}

// True when p_value has exactly the declared type (no conversion).
static bool _value_is_type(const OXScriptDataType &p_type, const Variant &p_value) {
	if (!p_type.has_type) {
		return true;
	}
	if (p_type.kind == OXScriptDataType::BUILTIN) {
		// An exact match is needed, so an int does not pass for a float.
		return p_value.get_type() == p_type.builtin_type;
	}
	// Null fits any object type, and so does an object Variant whose pointer is null.
	if (p_value.get_type() == Variant::NIL) {
		return true;
	}
	if (p_value.get_type() != Variant::OBJECT) {
		return false;
	}
	Object *object = p_value.operator Object *();
	if (!object) {
		return true;
	}
	if (p_type.kind == OXScriptDataType::NATIVE) {
		return ClassDB::is_parent_class(object->get_class_name(), p_type.native_type);
	}
	OXScriptInstance *instance = OXScriptInstance::of(object);
	if (p_type.kind == OXScriptDataType::OXSCRIPT) {
		// An instance of a derived script passes for the base script's type, but an object without
		// an instance of this language does not.
		return instance && instance->get_oxscript()->inherits_script(p_type.script_type);
	}
	// A script of another language: compare the script objects up its chain.
	for (Ref<Script> s = object->get_script(); s.is_valid(); s = s->get_base_script()) {
		if (s.ptr() == p_type.script_type) {
			return true;
		}
	}
	return false;
}

// Tries the scripts from derived to base and stops at the first call that succeeds; after a failed
// call the base's version gets its turn. When false is returned, r_ret may still have been
// overwritten by a failed call.
bool OXScriptInstance::_call_hook(const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret) const {
	for (const OXScript *s = script.ptr(); s; s = s->_base) {
		if (OXScriptFunction *f = s->get_own_function(p_method)) {
			Variant::CallError error;
			r_ret = f->call(const_cast<OXScriptInstance *>(this), p_args, p_argcount, error);
			if (error.error == Variant::CallError::CALL_OK) {
				return true;
			}
		}
	}
	return false;
}

// A declared name is settled by its setter or its slot and does not reach the `_set` hooks, even
// when the value has the wrong type and is refused. With a setter the result is true whatever the
// call reports, and the type check is left out.
bool OXScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	NameMap<OXScript::MemberInfo>::ConstElement e = script->member_indices.find(p_name);
	if (e) {
		if (!e.value().setter.empty()) {
			const Variant *args[1] = { &p_value };
			Variant::CallError error;
			call(e.value().setter, args, 1, error);
			return true;
		}
		if (!_value_is_type(e.value().data_type, p_value)) {
			return false;
		}
		members[e.value().index] = p_value;
		return true;
	}
	Variant name = p_name;
	const Variant *args[2] = { &name, &p_value };
	for (const OXScript *s = script.ptr(); s; s = s->_base) {
		if (OXScriptFunction *f = s->get_own_function("_set")) {
			Variant::CallError error;
			Variant ret = f->call(this, args, 2, error);
			// Only a real true ends the search. A hook that returns null or false passes the name
			// on to the next base's `_set`.
			if (error.error == Variant::CallError::CALL_OK && ret.get_type() == Variant::BOOL && bool(ret)) {
				return true;
			}
		}
	}
	return false;
}

bool OXScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	NameMap<OXScript::MemberInfo>::ConstElement e = script->member_indices.find(p_name);
	if (e) {
		// When the getter call fails, the raw value of the slot is returned instead.
		if (!e.value().getter.empty()) {
			Variant::CallError error;
			Variant value = const_cast<OXScriptInstance *>(this)->call(e.value().getter, nullptr, 0, error);
			if (error.error == Variant::CallError::CALL_OK) {
				r_ret = value;
				return true;
			}
		}
		r_ret = members[e.value().index];
		return true;
	}
	Variant name = p_name;
	const Variant *args[1] = { &name };
	for (const OXScript *s = script.ptr(); s; s = s->_base) {
		// Each level tries its constants, outer classes included, before its own `_get`. A derived
		// script's `_get` therefore answers ahead of a constant of the base.
		for (const OXScript *o = s; o; o = o->_owner) {
			NameMap<Variant>::ConstElement c = o->constants.find(p_name);
			if (c) {
				r_ret = c.value();
				return true;
			}
		}
		if (OXScriptFunction *f = s->get_own_function("_get")) {
			Variant::CallError error;
			Variant ret = f->call(const_cast<OXScriptInstance *>(this), args, 1, error);
			// Null means that the hook does not know the name, so `_get` cannot deliver a property
			// whose value is null.
			if (error.error == Variant::CallError::CALL_OK && ret.get_type() != Variant::NIL) {
				r_ret = ret;
				return true;
			}
		}
	}
	return false;
}

// One `_get_property_list` entry with its optional hint and usage.
static PropertyInfo _script_property(const Dictionary &p_entry, Variant::Type p_type, const String &p_name) {
	PropertyInfo info;
	info.type = p_type;
	info.name = p_name;
	// Keys missing from the entry leave the defaults of PropertyInfo in place.
	if (p_entry.has("hint")) {
		// A number no hint has stands for no hint.
		const int64_t hint = p_entry["hint"];
		info.hint = hint >= 0 && hint <= PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS ? PropertyHint(hint) : PROPERTY_HINT_NONE;
	}
	if (p_entry.has("hint_string")) {
		info.hint_string = p_entry["hint_string"];
	}
	if (p_entry.has("usage")) {
		info.usage = int(p_entry["usage"]);
	}
	return info;
}

// Appends the entries of one `_get_property_list` result; false when the
// result is not an array.
static bool _append_script_properties(const Variant &p_result, Vector<PropertyInfo> *p_properties) {
	if (p_result.get_type() != Variant::ARRAY) {
		return false; // the caller reports it
	}
	Array list = p_result;
	for (int i = 0; i < list.size(); i++) {
		Dictionary d = list[i];
		// A faulty entry is reported and skipped; the entries after it are still added.
		ERR_CONTINUE(!d.has("name"));
		ERR_CONTINUE(!d.has("type"));
		// The type is checked as a number before it becomes a Variant::Type.
		struct {
			int64_t type; // the type number as given
			String name; // the property name as given
		} pinfo = { int64_t(d["type"]), String() };
		ERR_CONTINUE(pinfo.type < 0 || pinfo.type >= Variant::VARIANT_MAX);
		pinfo.name = d["name"];
		ERR_CONTINUE(pinfo.name == "");
		p_properties->push_back(_script_property(d, Variant::Type(pinfo.type), pinfo.name));
	}
	return true;
}

// Declared members come first, in one pass, as the member table already contains the inherited
// ones. Then each script's own `_get_property_list` is called, derived to base. A failed call is
// passed over, but a result that is not an array ends the walk, so hooks further up are not asked.
void OXScriptInstance::get_property_list(Vector<PropertyInfo> *p_properties) const {
	script->get_script_property_list(p_properties);
	for (const OXScript *s = script.ptr(); s; s = s->_base) {
		OXScriptFunction *f = s->get_own_function("_get_property_list");
		if (!f) {
			continue;
		}
		Variant::CallError error;
		Variant ret = f->call(const_cast<OXScriptInstance *>(this), nullptr, 0, error);
		if (error.error == Variant::CallError::CALL_OK && !_append_script_properties(ret, p_properties)) {
			ERR_FAIL();
		}
	}
}

// NIL alone does not mean that the member is missing, since untyped and object-typed members give
// it as well. r_is_valid, which may be null, tells the two apart.
Variant::Type OXScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	NameMap<OXScript::MemberInfo>::ConstElement e = script->member_indices.find(p_name);
	if (r_is_valid) {
		*r_is_valid = bool(e);
	}
	if (!e) {
		return Variant::NIL;
	}
	const OXScriptDataType &t = e.value().data_type;
	return t.has_type && t.kind == OXScriptDataType::BUILTIN ? t.builtin_type : Variant::NIL;
}

void OXScriptInstance::get_method_list(Vector<MethodInfo> *p_list) const {
	script->get_script_method_list(p_list);
}

ScriptLanguage *OXScriptInstance::get_language() {
	return OXScriptLanguage::get_singleton();
}

// The instance-side remote mode of a mode number the parser gave.
static ScriptInstance::RPCMode _instance_rpc_mode(int p_mode) {
	// The position is the mode number, 0 to 6, so the order must match the parser's numbering.
	// Numbers outside that range count as disabled.
	static const ScriptInstance::RPCMode modes[] = {
		ScriptInstance::RPC_MODE_DISABLED,
		ScriptInstance::RPC_MODE_REMOTE,
		ScriptInstance::RPC_MODE_MASTER,
		ScriptInstance::RPC_MODE_SLAVE,
		ScriptInstance::RPC_MODE_REMOTESYNC,
		ScriptInstance::RPC_MODE_MASTERSYNC,
		ScriptInstance::RPC_MODE_PUPPETSYNC,
	};
	return p_mode >= 0 && p_mode < int(std::size(modes)) ? modes[p_mode] : ScriptInstance::RPC_MODE_DISABLED;
}

ScriptInstance::RPCMode OXScriptInstance::get_rpc_mode(const StringName &p_method) const {
	for (const OXScript *s = script.ptr(); s; s = s->_base) {
		OXScriptFunction *f = s->get_own_function(p_method);
		// A function without a mode does not hide one declared further up: when the base gives it
		// mode 1 and the derived script redefines it without a mode, the answer is
		// RPC_MODE_REMOTE.
		if (f && f->get_rpc_mode() != 0) {
			return _instance_rpc_mode(f->get_rpc_mode());
		}
	}
	return RPC_MODE_DISABLED;
}

ScriptInstance::RPCMode OXScriptInstance::get_rset_mode(const StringName &p_member) const {
	NameMap<OXScript::MemberInfo>::ConstElement e = script->member_indices.find(p_member);
	return e ? _instance_rpc_mode(e.value().rpc_mode) : RPC_MODE_DISABLED;
}

OXScriptInstance::~OXScriptInstance() {
	// Removal goes through the script, so the reference to it must still be held here. Without
	// this step instance_has would go on reporting the object and a later reload would find a
	// dangling pointer.
	if (script.is_valid() && owner) {
		script->_remove_instance(owner);
	}
}

Variant OXScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	OXScriptFunction *f = script->find_function(p_method);
	if (!f) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	return f->call(this, p_args, p_argcount, r_error);
}

// Runs each script's own version of the method, derived first. Errors are dropped, so a failing
// level does not keep the others from running.
void OXScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	for (OXScript *s = script.ptr(); s; s = s->_base) {
		if (OXScriptFunction *f = s->get_own_function(p_method)) {
			Variant::CallError error;
			f->call(this, p_args, p_argcount, error);
		}
	}
}

// The same with the base's version first. The `_base` links only lead upwards, so the chain is
// collected and then walked backwards.
void OXScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	std::vector<OXScript *> chain;
	for (OXScript *s = script.ptr(); s; s = s->_base) {
		chain.push_back(s);
	}
	for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
		if (OXScriptFunction *f = (*it)->get_own_function(p_method)) {
			Variant::CallError error;
			f->call(this, p_args, p_argcount, error);
		}
	}
}

void OXScriptInstance::notification(int p_notification) {
	Variant what = p_notification;
	const Variant *args[1] = { &what };
	// Derived scripts receive the notification before their bases, and a script without
	// `_notification` is passed over.
	call_multilevel("_notification", args, 1);
}

bool OXScriptInstance::has_method(const StringName &p_method) const {
	return script->find_function(p_method) != nullptr;
}

RefPtr OXScriptInstance::get_script() const {
	return script.get_ref_ptr();
}

// --- OXScriptLanguage ---

OXScriptLanguage *OXScriptLanguage::singleton = nullptr;

// A known name keeps its slot and only the value changes, so an index handed out earlier stays
// right and leads to the new value. New names are appended at the end.
int OXScriptLanguage::add_global(const StringName &p_name, const Variant &p_value) {
	NameMap<int>::Element e = globals.find(p_name);
	if (e) {
		global_array[e.value()] = p_value;
		return e.value();
	}
	int index = int(global_array.size());
	global_array.push_back(p_value);
	globals.insert(p_name, index);
	return index;
}

void OXScriptLanguage::add_native_class_globals() {
	Vector<StringName> classes;
	ClassDB::get_class_list(&classes);
	for (int i = 0; i < classes.size(); i++) {
		String name = classes[i];
		// A class registered as `_File` becomes the global `File`, while the wrapper keeps the
		// registered name that ClassDB needs.
		if (name.begins_with("_")) {
			name = name.substr(1, name.length() - 1);
		}
		// Names already taken are left alone, so a second run adds only what is new and overwrites
		// no constant or singleton.
		if (get_global_index(name) < 0) {
			add_global(name, Ref<OXScriptNativeClass>(memnew(OXScriptNativeClass(classes[i]))));
		}
	}
}

// Needs Engine to exist and the native classes to be registered already. The order matters:
// singletons are added after the class wrappers, and because add_global overwrites, a singleton
// replaces a wrapper of the same name.
void OXScriptLanguage::init() {
	for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
		add_global(GlobalConstants::get_global_constant_name(i), GlobalConstants::get_global_constant_value(i));
	}
	add_global("PI", Math_PI);
	add_global("TAU", Math_TAU);
	add_global("INF", std::numeric_limits<double>::infinity());
	add_global("NAN", std::numeric_limits<double>::quiet_NaN());
	add_native_class_globals();
	for (const Engine::Singleton &s : Engine::get_singleton()->get_singletons()) {
		add_global(s.name, s.ptr);
	}
	OXScriptParser::set_resolver(&resolver);
}

void OXScriptLanguage::finish() {
	// The parser must not go on using the resolver once the language is shut down. The globals are
	// left as they are.
	OXScriptParser::set_resolver(nullptr);
}

void OXScriptLanguage::get_reserved_words(Vector<String> *p_words) const {
	static const char *const words[] = {
		"and", "in", "not", "or", "false", "float", "int", "bool", "null", "PI", "TAU", "INF", "NAN", "self", "true", "void",
		"as", "assert", "breakpoint", "class", "class_name", "extends", "is", "func", "preload", "setget", "signal", "tool", "yield",
		"const", "enum", "export", "onready", "static", "var", "break", "continue", "if", "elif", "else", "for", "pass", "return",
		"match", "while", "remote", "sync", "master", "puppet", "slave", "remotesync", "mastersync", "puppetsync"
	};
	for (const char *w : words) {
		p_words->push_back(w);
	}
	// The enum has to be gapless from 0 up to FUNC_MAX, which is the end mark and names no
	// function.
	for (int i = 0; i < OXScriptFunctions::FUNC_MAX; i++) {
		p_words->push_back(OXScriptFunctions::get_func_name(OXScriptFunctions::Function(i)));
	}
}

void OXScriptLanguage::get_comment_delimiters(Vector<String> *p_delimiters) const {
	p_delimiters->push_back("#");
}

// Each entry holds the opening and the closing mark with a space between them.
void OXScriptLanguage::get_string_delimiters(Vector<String> *p_delimiters) const {
	p_delimiters->push_back("\" \"");
	p_delimiters->push_back("' '");
	p_delimiters->push_back("\"\"\" \"\"\"");
}

// Sets the text without compiling it. For the base Node it consists of `extends Node`, a blank
// line and a `_ready` that does nothing.
Ref<Script> OXScriptLanguage::get_template(const String &, const String &p_base_class_name) const {
	Ref<OXScript> script(memnew(OXScript));
	script->set_source_code("extends " + p_base_class_name + "\n\nfunc _ready():\n\tpass\n");
	return script;
}

// Only parses, so an error that the compiler alone would find is not reported. The line, column
// and message are written only when the result is false.
bool OXScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error, const String &p_path, Vector<String> *, Vector<Warning> *, std::set<int> *) const {
	OXScriptParser parser;
	if (parser.parse(p_script, p_path.get_base_dir(), true, p_path) != OK) {
		r_line_error = parser.get_error_line();
		r_col_error = parser.get_error_column();
		r_test_error = parser.get_error();
		return false;
	}
	return true;
}

Script *OXScriptLanguage::create_script() const {
	return memnew(OXScript);
}

String OXScriptLanguage::make_function(const String &, const String &p_name, const PoolStringArray &p_args) const {
	String s = "func " + p_name + "(";
	for (int i = 0; i < p_args.size(); i++) {
		// Arguments may arrive as name:type, and only the name is kept: `speed:int` and `dir` for
		// `move` give `func move(speed, dir):`.
		s += (i > 0 ? ", " : "") + p_args[i].get_slice(":", 0);
	}
	return s + "):\n\tpass # Replace with function body.\n";
}

int OXScriptLanguage::debug_get_stack_level_line(int p_level) const {
	ERR_FAIL_INDEX_V(p_level, 0, -1);
	return -1;
}

String OXScriptLanguage::debug_get_stack_level_function(int p_level) const {
	ERR_FAIL_INDEX_V(p_level, 0, String());
	return String();
}

String OXScriptLanguage::debug_get_stack_level_source(int p_level) const {
	ERR_FAIL_INDEX_V(p_level, 0, String());
	return String();
}

// Reads the class header of a script file without creating a script. The parser's error code is
// not looked at: as long as the tree has a class at its root, its name is returned. A file that
// cannot be read or decoded gives an empty string, and so does a script without a name.
String OXScriptLanguage::get_global_class_name(const String &p_path, String *r_base_type, String *r_icon_path) const {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err != OK) {
		return String();
	}
	uint64_t len = f->get_len();
	std::vector<uint8_t> bytes(len + 1, 0);
	uint64_t r = f->get_buffer(bytes.data(), len);
	f->close();
	memdelete(f);
	String source;
	if (r != len || source.parse_utf8(reinterpret_cast<const char *>(bytes.data()), int(len))) {
		return String();
	}
	OXScriptParser parser;
	parser.parse(source, p_path.get_base_dir(), true, p_path);
	const OXScriptParser::Node *root = parser.get_parse_tree();
	if (!root || root->type != OXScriptParser::Node::TYPE_CLASS) {
		return String();
	}
	const OXScriptParser::ClassNode *c = static_cast<const OXScriptParser::ClassNode *>(root);
	if (r_icon_path) {
		*r_icon_path = c->icon_path;
	}
	// Without extends the base is Reference, and `extends Node` gives Node. A base named by a file
	// or by a dotted path such as A.B leaves it empty.
	if (r_base_type) {
		*r_base_type = !c->extends_used ? String("Reference") : (c->extends_file.empty() && c->extends_class.size() == 1 ? String(c->extends_class[0]) : String());
	}
	return c->name;
}

int OXScriptLanguage::get_global_index(const StringName &p_name) const {
	NameMap<int>::ConstElement e = globals.find(p_name);
	return e ? e.value() : -1;
}

OXScriptLanguage::OXScriptLanguage() {
	// A second language object is refused: it reports an error and takes over neither the
	// singleton nor the setting.
	ERR_FAIL_COND(singleton);
	singleton = this;
	// Without project settings max_call_stack keeps its initial value.
	if (ProjectSettings::get_singleton()) {
		max_call_stack = GLOBAL_DEF("debug/settings/oxscript/max_call_stack", 1024);
		ProjectSettings::get_singleton()->set_custom_property_info("debug/settings/oxscript/max_call_stack",
				PropertyInfo(Variant::INT, "debug/settings/oxscript/max_call_stack", PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
	}
}

OXScriptLanguage::~OXScriptLanguage() {
	// An object that the constructor refused must not clear the singleton or the resolver of the
	// live one.
	if (singleton == this) {
		singleton = nullptr;
		OXScriptParser::set_resolver(nullptr);
	}
}
