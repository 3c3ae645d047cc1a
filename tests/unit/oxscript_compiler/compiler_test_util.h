#pragma once

// Compiles a script from text, makes an instance and calls its functions,
// capturing what the script prints.

#include "core/class_db.h"
#include "core/print_string.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_compiler.h"
#include "modules/oxscript/oxscript_parser.h"

#include <gtest/gtest.h>

#include <string>

// An engine object with a signal and a property, for scripts to extend.
class Emitter : public Object {
	OXCLASS(Emitter, Object);

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("set_level", "level"), &Emitter::set_level);
		ClassDB::bind_method(D_METHOD("get_level"), &Emitter::get_level);
		ADD_PROPERTY(PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
		ClassDB::bind_method(D_METHOD("set_spot", "spot"), &Emitter::set_spot);
		ClassDB::bind_method(D_METHOD("get_spot"), &Emitter::get_spot);
		ADD_PROPERTY(PropertyInfo(Variant::VECTOR2, "spot"), "set_spot", "get_spot");
		ADD_SIGNAL(MethodInfo("fired"));
		ClassDB::bind_method(D_METHOD("get_node", "path"), &Emitter::get_node);
	}

public:
	int level = 0; // an engine property
	Vector2 spot; // an engine property of a value type

	void set_level(int p_level) { level = p_level; }
	int get_level() const { return level; }
	void set_spot(const Vector2 &p_spot) { spot = p_spot; }
	Vector2 get_spot() const { return spot; }
	// Stands for a node lookup: tells which path was asked for.
	String get_node(const NodePath &p_path) const { return "node " + String(p_path); }
};

// One compiled script with an instance.
struct Compiled {
	Error err = OK; // the parse or compile result
	String error; // the first error's message
	int line = -1; // its line
	Ref<OXScript> script; // the compiled script
	Variant owner; // the instance's owner
	String printed; // everything printed, one line each

	static void capture(void *p_self, const String &p_text, bool p_error) {
		if (!p_error) {
			static_cast<Compiled *>(p_self)->printed += p_text + "\n";
		}
	}

	explicit Compiled(const std::string &p_source) {
		OXScriptParser parser;
		err = parser.parse(String::utf8(p_source.c_str()));
		if (err != OK) {
			error = parser.get_error();
			line = parser.get_error_line();
			return;
		}
		script = Ref<OXScript>(memnew(OXScript));
		OXScriptCompiler compiler;
		err = compiler.compile(&parser, script.ptr());
		if (err != OK) {
			error = compiler.get_error();
			line = compiler.get_error_line();
			return;
		}
		handler.printfunc = capture;
		handler.userdata = this;
		add_print_handler(&handler);
		Variant::CallError ce;
		owner = script->instance_new(nullptr, 0, ce);
	}

	// Calls a function on the instance.
	Variant call(const char *p_name, const Variant &p_a = Variant(), const Variant &p_b = Variant(), int p_argc = -1) {
		Object *o = owner;
		if (!o) {
			return Variant();
		}
		const Variant *args[2] = { &p_a, &p_b };
		int argc = p_argc >= 0 ? p_argc : p_b.get_type() != Variant::NIL ? 2 : p_a.get_type() != Variant::NIL ? 1 : 0;
		Variant::CallError ce;
		Variant r = o->call(p_name, args, argc, ce);
		last_error = ce.error;
		return r;
	}

	~Compiled() {
		if (handler.printfunc) {
			remove_print_handler(&handler);
		}
		Object *o = owner;
		if (o && !o->is_reference()) {
			owner = Variant();
			memdelete(o);
		}
	}

	PrintHandlerList handler; // the capture of print output
	Variant::CallError::Error last_error = Variant::CallError::CALL_OK; // the last call's outcome
};
