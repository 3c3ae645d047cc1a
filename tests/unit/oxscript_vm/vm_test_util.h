#pragma once

// Hand assembly of compiled functions, running them, and a recording
// object for the tests of the script virtual machine.

#include "core/class_db.h"
#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_function.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace OXScriptOpcodes;
typedef Variant::CallError CE;

// Keeps every value it is called with.
class Recorder : public Object {
	OXCLASS(Recorder, Object);

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("record", "value"), &Recorder::record, DEFVAL(Variant()));
		ClassDB::bind_method(D_METHOD("set_level", "level"), &Recorder::set_level);
		ClassDB::bind_method(D_METHOD("get_level"), &Recorder::get_level);
		ADD_PROPERTY(PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
	}

public:
	Array seen; // the recorded values in call order
	int level = 0; // an engine property for the member opcodes

	void set_level(int p_level) { level = p_level; }
	int get_level() const { return level; }

	void record(const Variant &p_value) { seen.push_back(p_value); }
};

// Address words.
inline int S(int p_slot) { return int(make_address(ADDR_TYPE_STACK, p_slot)); }
inline int M(int p_member) { return int(make_address(ADDR_TYPE_MEMBER, p_member)); }
inline int G(int p_global) { return int(make_address(ADDR_TYPE_GLOBAL, p_global)); }
const int SELF = int(make_address(ADDR_TYPE_SELF, 0));
const int CLASS = int(make_address(ADDR_TYPE_CLASS, 0));
const int NIL = int(make_address(ADDR_TYPE_NIL, 0));

// Builds one function's code, constants and names by hand.
struct Asm {
	OXScriptFunction::Code c; // what setup receives

	explicit Asm(const char *p_name = "f", int p_stack = 4, int p_args = 0) {
		c.name = p_name;
		c.stack_size = p_stack;
		c.argument_count = p_args;
		c.call_size = 4;
		c.is_static = true;
	}
	// The address of a local constant (a new table entry).
	int k(const Variant &p_value) {
		c.constants.push_back(p_value);
		return int(make_address(ADDR_TYPE_LOCAL_CONSTANT, uint32_t(c.constants.size() - 1)));
	}
	// The index of a name in the global-name table.
	int name(const char *p_name) {
		c.global_names.push_back(StringName(p_name));
		return int(c.global_names.size() - 1);
	}
	// A class constant address for a name.
	int cc(const char *p_name) { return int(make_address(ADDR_TYPE_CLASS_CONSTANT, uint32_t(name(p_name)))); }
	// Appends an instruction; returns its position.
	int op(Opcode p_op, std::initializer_list<int> p_operands = {}) {
		int at = here();
		c.code.push_back(int(p_op));
		c.code.insert(c.code.end(), p_operands.begin(), p_operands.end());
		return at;
	}
	int here() const { return int(c.code.size()); }
	void patch(int p_at, int p_value) { c.code[p_at] = p_value; }
	Asm &member() {
		c.is_static = false;
		return *this;
	}

	// A function holding this code; the caller owns it. Setup must succeed.
	OXScriptFunction *build() {
		OXScriptFunction *f = new OXScriptFunction;
		Error err = f->setup(std::move(c));
		EXPECT_EQ(err, OK);
		return f;
	}
	// Files the function in p_script, which owns it from then on.
	OXScriptFunction *into(OXScript *p_script) {
		OXScriptFunction *f = build();
		p_script->add_function(f);
		return f;
	}
};

// What one call gave.
struct Outcome {
	Variant ret; // the result
	CE error; // the call error
};

inline Outcome run(OXScriptFunction *p_function, const std::vector<Variant> &p_args = {}, OXScriptInstance *p_instance = nullptr) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args) {
		ptrs.push_back(&v);
	}
	Outcome out;
	out.ret = p_function->call(p_instance, ptrs.data(), int(ptrs.size()), out.error);
	return out;
}

inline std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Same type and equal (reals compare exactly, NaN matching NaN;
// dictionaries by their contents in order).
inline testing::AssertionResult same(const Variant &p_got, const Variant &p_want) {
	if (p_got.get_type() == p_want.get_type()) {
		if (p_got.get_type() == Variant::REAL && std::isnan(double(p_got)) && std::isnan(double(p_want))) {
			return testing::AssertionSuccess();
		}
		if (p_got.get_type() == Variant::DICTIONARY && p_got.get_construct_string() == p_want.get_construct_string()) {
			return testing::AssertionSuccess(); // dictionaries compare by identity
		}
		if (p_got == p_want) {
			return testing::AssertionSuccess();
		}
		// Values with NaN parts never equal themselves; their text must match.
		const String got_text = p_got.get_construct_string();
		if (got_text.find("nan") >= 0 && got_text == p_want.get_construct_string()) {
			return testing::AssertionSuccess();
		}
	}
	return testing::AssertionFailure() << "got " << text(Variant::get_type_name(p_got.get_type())) << " " << text(p_got)
									   << ", want " << text(Variant::get_type_name(p_want.get_type())) << " " << text(p_want);
}

inline Array arr(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values) {
		a.push_back(v);
	}
	return a;
}

// A new script held by a counted reference.
inline Ref<OXScript> new_script() {
	return Ref<OXScript>(memnew(OXScript));
}
