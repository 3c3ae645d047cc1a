#pragma once

// Classes and helpers shared by the object model tests.

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "core/object_db.h"
#include "core/script_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string u8(const String &p_str) {
	return p_str.utf8().get_data();
}

// Everything written to stderr while p_run runs.
template <class F>
std::string captured_errors(F p_run) {
	testing::internal::CaptureStderr();
	p_run();
	return testing::internal::GetCapturedStderr();
}

// How many times p_what occurs in p_text.
inline int occurrences(const std::string &p_text, const std::string &p_what) {
	int n = 0;
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + 1)) {
		n++;
	}
	return n;
}

// The order in which hooks, handlers and targets ran.
inline std::vector<std::string> &trace() {
	static std::vector<std::string> entries;
	return entries;
}

// Three levels of hooks: Level1 and Level3 define all four, Level2 only
// _set and _notification. Each hook records itself and accepts nothing,
// except the names "take1" / "take3" which Level1 / Level3 accept.
class Level1 : public Object {
	OXCLASS(Level1, Object);

protected:
	bool _set(const StringName &p_name, const Variant &) {
		trace().push_back("set1");
		return p_name == StringName("take1");
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		trace().push_back("get1");
		if (p_name == StringName("take1")) {
			r_ret = 1;
			return true;
		}
		return false;
	}
	void _get_property_list(Vector<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::INT, "hook1")); }
	void _notification(int p_what) { trace().push_back("note1:" + std::to_string(p_what)); }
	static void _bind_methods() {}
};

class Level2 : public Level1 {
	OXCLASS(Level2, Level1);

protected:
	bool _set(const StringName &, const Variant &) {
		trace().push_back("set2");
		return false;
	}
	void _notification(int p_what) { trace().push_back("note2:" + std::to_string(p_what)); }
};

class Level3 : public Level2 {
	OXCLASS(Level3, Level2);

protected:
	bool _set(const StringName &p_name, const Variant &) {
		trace().push_back("set3");
		return p_name == StringName("take3");
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		trace().push_back("get3");
		if (p_name == StringName("take3")) {
			r_ret = 3;
			return true;
		}
		return false;
	}
	void _get_property_list(Vector<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::INT, "hook3")); }
	void _notification(int p_what) { trace().push_back("note3:" + std::to_string(p_what)); }
};

// A script instance that records what reaches it. It owns the property
// "script_prop" and the method "script_method".
class FakeScriptInstance : public ScriptInstance {
public:
	RefPtr script; // what get_script reports
	Variant script_prop; // the one property
	bool placeholder = false; // pose as a placeholder
	bool keep_alive = false; // refuse to let a Reference owner die

	bool set(const StringName &p_name, const Variant &p_value) override {
		trace().push_back("script_set");
		if (p_name != StringName("script_prop")) {
			return false;
		}
		script_prop = p_value;
		return true;
	}
	bool get(const StringName &p_name, Variant &r_ret) const override {
		trace().push_back("script_get");
		if (p_name != StringName("script_prop")) {
			return false;
		}
		r_ret = script_prop;
		return true;
	}
	void get_property_list(Vector<PropertyInfo> *p_properties) const override { p_properties->push_back(PropertyInfo(Variant::INT, "script_prop")); }
	Variant call(const StringName &p_method, const Variant **, int, Variant::CallError &r_error) override {
		trace().push_back("script_call");
		if (p_method != StringName("script_method")) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return "from script";
	}
	void call_multilevel(const StringName &, const Variant **, int) override { trace().push_back("script_multilevel"); }
	void call_multilevel_reversed(const StringName &, const Variant **, int) override { trace().push_back("script_multilevel_reversed"); }
	void notification(int p_notification) override { trace().push_back("script_note:" + std::to_string(p_notification)); }
	bool refcount_decremented() override { return !keep_alive; }
	bool is_placeholder() const override { return placeholder; }
	bool has_method(const StringName &p_method) const override { return p_method == StringName("script_method"); }
	RefPtr get_script() const override { return script; }
};

// A signal target whose methods record their calls and can meddle with
// other objects while an emission runs.
class Receiver : public Object {
	OXCLASS(Receiver, Object);

public:
	std::string name; // written into the trace
	Object *victim = nullptr; // freed by "free_victim"
	Object *emitter = nullptr; // the emitter "disconnect_other" and "connect_other" edit
	Object *other = nullptr; // the target they disconnect or connect
	bool reentered = false; // "reemit" has emitted once

	// Records its name and its arguments.
	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		std::string entry = name + "(";
		for (int i = 0; i < p_argcount; i++) {
			entry += (i ? "," : "") + u8(*p_args[i]);
		}
		trace().push_back(entry + ")");
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}
	void free_victim() {
		trace().push_back(name + ".free_victim");
		memdelete(victim);
	}
	void free_self() {
		trace().push_back(name + ".free_self");
		memdelete(this);
	}
	void disconnect_other() {
		trace().push_back(name + ".disconnect_other");
		emitter->disconnect("fired", other, "record");
	}
	void connect_other() {
		trace().push_back(name + ".connect_other");
		emitter->connect("fired", other, "record");
	}
	// Drops its own connection and other's, leaving the signal unconnected.
	void disconnect_all() {
		trace().push_back(name + ".disconnect_all");
		emitter->disconnect("fired", this, "disconnect_all");
		emitter->disconnect("fired", other, "record");
	}
	// The first time emits "fired" again from inside; inside, connects other.
	void reemit() {
		trace().push_back(name + ".reemit");
		if (!reentered) {
			reentered = true;
			emitter->emit_signal("fired");
		} else if (other) {
			emitter->connect("fired", other, "record");
			other = nullptr;
		}
	}

protected:
	static void _bind_methods() {
		ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "record", &Receiver::record);
		ClassDB::bind_method(D_METHOD("free_victim"), &Receiver::free_victim);
		ClassDB::bind_method(D_METHOD("free_self"), &Receiver::free_self);
		ClassDB::bind_method(D_METHOD("disconnect_other"), &Receiver::disconnect_other);
		ClassDB::bind_method(D_METHOD("connect_other"), &Receiver::connect_other);
		ClassDB::bind_method(D_METHOD("disconnect_all"), &Receiver::disconnect_all);
		ClassDB::bind_method(D_METHOD("reemit"), &Receiver::reemit);
	}
};

// An emitter with a declared signal "fired".
class Emitter : public Object {
	OXCLASS(Emitter, Object);

protected:
	static void _bind_methods() { ADD_SIGNAL(MethodInfo("fired")); }
};

// Makes a Receiver that records under p_name.
inline Receiver *make_receiver(const std::string &p_name) {
	Receiver *r = memnew(Receiver);
	r->name = p_name;
	return r;
}
