#include "modules/oxscript/oxscript.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "modules/oxscript/oxscript_function.h"

// --- OXScriptNativeClass ---

Variant OXScriptNativeClass::_new() {
	Object *o = ClassDB::instance(name);
	ERR_FAIL_NULL_V(o, Variant());
	Reference *ref = Object::cast_to<Reference>(o);
	return ref ? Variant(Ref<Reference>(ref)) : Variant(o);
}

void OXScriptNativeClass::_bind_methods() {
	ClassDB::bind_method(D_METHOD("new"), &OXScriptNativeClass::_new);
}

// --- OXScript ---

bool OXScript::_get(const StringName &p_name, Variant &r_ret) const {
	if (const Variant *c = find_constant(p_name)) {
		r_ret = *c;
		return true;
	}
	return false;
}

std::atomic<uint64_t> OXScript::function_epoch{ 1 };

void OXScript::_function_tables_changed() {
	function_epoch.fetch_add(1, std::memory_order_acq_rel);
}

void OXScript::set_base(const Ref<OXScript> &p_base) {
	base = p_base;
	_base = p_base.ptr();
	member_indices.clear();
	if (_base) {
		member_indices = _base->member_indices;
	}
	_function_tables_changed();
}

Ref<OXScriptNativeClass> OXScript::get_native_base() const {
	const OXScript *top = this;
	while (top->_base) {
		top = top->_base;
	}
	return top->native;
}

int OXScript::add_member(const StringName &p_name) {
	int index = int(member_indices.size());
	MemberInfo info;
	info.index = index;
	member_indices.insert(p_name, info);
	return index;
}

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

OXScriptFunction *OXScript::find_function(const StringName &p_name) const {
	for (const OXScript *s = this; s; s = s->_base) {
		if (OXScriptFunction *f = s->get_own_function(p_name)) {
			return f;
		}
	}
	return nullptr;
}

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

bool OXScript::inherits_script(const OXScript *p_script) const {
	for (const OXScript *s = this; s; s = s->_base) {
		if (s == p_script) {
			return true;
		}
	}
	return false;
}

OXScriptInstance *OXScript::instance_create(Object *p_object) {
	ERR_FAIL_NULL_V(p_object, nullptr);
	OXScriptInstance *instance = memnew(OXScriptInstance);
	instance->owner = p_object;
	instance->script = Ref<OXScript>(this);
	instance->members.resize(member_indices.size());
	instance->base_ref = p_object->is_reference();
	p_object->set_script_instance(instance);
	return instance;
}

void OXScript::_clear_tables() {
	for (NameMap<OXScriptFunction *>::Element e = member_functions.front(); e; e = e.next()) {
		memdelete(e.value());
	}
	member_functions.clear();
	initializer = nullptr;
	member_indices.clear();
	constants.clear();
	signals.clear();
	subclasses.clear();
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

Variant OXScript::instance_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	Ref<OXScriptNativeClass> top = get_native_base();
	Object *owner = top.is_valid() ? ClassDB::instance(top->get_name()) : nullptr;
	if (!owner) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	Reference *ref = Object::cast_to<Reference>(owner);
	Ref<Reference> keep = ref ? Ref<Reference>(ref) : Ref<Reference>();
	OXScriptInstance *instance = instance_create(owner);
	if (initializer) {
		initializer->call(instance, p_args, p_argcount, r_error);
		if (r_error.error != Variant::CallError::CALL_OK) {
			if (!ref) {
				memdelete(owner);
			}
			return Variant();
		}
	}
	return ref ? Variant(keep) : Variant(owner);
}

Variant OXScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	return instance_new(p_args, p_argcount, r_error);
}

void OXScript::_bind_methods() {
	ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "new", &OXScript::_new, MethodInfo("new"));
}

OXScript::~OXScript() {
	for (NameMap<OXScriptFunction *>::Element e = member_functions.front(); e; e = e.next()) {
		memdelete(e.value());
	}
	_function_tables_changed();
}

// --- OXScriptInstance ---

OXScriptInstance *OXScriptInstance::of(const Object *p_object) {
	if (!p_object || !p_object->get_script_instance()) {
		return nullptr;
	}
	return dynamic_cast<OXScriptInstance *>(p_object->get_script_instance());
}

bool OXScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	NameMap<OXScript::MemberInfo>::ConstElement e = script->member_indices.find(p_name);
	if (!e) {
		return false;
	}
	if (!e.value().setter.empty()) {
		if (OXScriptFunction *f = script->find_function(e.value().setter)) {
			const Variant *args[1] = { &p_value };
			Variant::CallError error;
			f->call(this, args, 1, error);
			return true;
		}
	}
	members[e.value().index] = p_value;
	return true;
}

bool OXScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	NameMap<OXScript::MemberInfo>::ConstElement e = script->member_indices.find(p_name);
	if (e) {
		if (!e.value().getter.empty()) {
			if (OXScriptFunction *f = script->find_function(e.value().getter)) {
				Variant::CallError error;
				r_ret = f->call(const_cast<OXScriptInstance *>(this), nullptr, 0, error);
				return true;
			}
		}
		r_ret = members[e.value().index];
		return true;
	}
	if (const Variant *c = script->find_constant(p_name)) {
		r_ret = *c;
		return true;
	}
	return false;
}

Variant OXScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	OXScriptFunction *f = script->find_function(p_method);
	if (!f) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	return f->call(this, p_args, p_argcount, r_error);
}

void OXScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	for (OXScript *s = script.ptr(); s; s = s->_base) {
		if (OXScriptFunction *f = s->get_own_function(p_method)) {
			Variant::CallError error;
			f->call(this, p_args, p_argcount, error);
		}
	}
}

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
	call_multilevel_reversed("_notification", args, 1);
}

bool OXScriptInstance::has_method(const StringName &p_method) const {
	return script->find_function(p_method) != nullptr;
}

RefPtr OXScriptInstance::get_script() const {
	return script.get_ref_ptr();
}

// --- OXScriptLanguage ---

OXScriptLanguage *OXScriptLanguage::singleton = nullptr;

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
		if (get_global_index(classes[i]) < 0) {
			add_global(classes[i], Ref<OXScriptNativeClass>(memnew(OXScriptNativeClass(classes[i]))));
		}
	}
}

int OXScriptLanguage::get_global_index(const StringName &p_name) const {
	NameMap<int>::ConstElement e = globals.find(p_name);
	return e ? e.value() : -1;
}

OXScriptLanguage::OXScriptLanguage() {
	ERR_FAIL_COND(singleton);
	singleton = this;
	add_native_class_globals();
	if (ProjectSettings::get_singleton()) {
		max_call_stack = GLOBAL_DEF("debug/settings/oxscript/max_call_stack", 1024);
		ProjectSettings::get_singleton()->set_custom_property_info("debug/settings/oxscript/max_call_stack",
				PropertyInfo(Variant::INT, "debug/settings/oxscript/max_call_stack", PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
	}
}

OXScriptLanguage::~OXScriptLanguage() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
