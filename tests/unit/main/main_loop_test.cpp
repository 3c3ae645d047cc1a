// MainLoop hands each call to its script instance under the script names
// and takes the script's answer as the request to stop.

#include "core/class_db.h"
#include "core/os/main_loop.h"
#include "core/register_core_types.h"
#include "core/script_instance.h"
#include "core/string_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Records the methods called on it; "_iteration" and "_idle" answer with
// what the test chose.
class LoopScript : public ScriptInstance {
public:
	std::string *calls = nullptr; // method names, each followed by its argument count
	Variant answer; // what "_iteration" and "_idle" return
	bool *destroyed = nullptr; // set when the instance goes
	RefPtr script = RefPtr(memnew(Reference)); // stands for the script resource

	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &, Variant &) const override { return false; }
	void get_property_list(Vector<PropertyInfo> *) const override {}
	Variant call(const StringName &p_method, const Variant **, int p_argcount, Variant::CallError &r_error) override {
		*calls += String(p_method).utf8().get_data() + std::string("/") + std::to_string(p_argcount) + " ";
		r_error.error = Variant::CallError::CALL_OK;
		return p_method == StringName("_iteration") || p_method == StringName("_idle") ? answer : Variant();
	}
	void call_multilevel(const StringName &, const Variant **, int) override {}
	void call_multilevel_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	bool has_method(const StringName &) const override { return true; }
	RefPtr get_script() const override { return script; }
	~LoopScript() override { *destroyed = true; }
};

// Every check of the forwarding; the reasons for a failure go to stderr.
bool check_forwarding() {
	bool passed = true;
	auto expect = [&passed](bool p_ok, const char *p_what) {
		if (!p_ok) {
			fprintf(stderr, "failed: %s\n", p_what);
			passed = false;
		}
	};

	MainLoop *bare = memnew(MainLoop);
	expect(!bare->iteration(0.1f) && !bare->idle(0.1f), "without a script nothing asks to stop");
	bare->init();
	bare->finish();
	memdelete(bare);

	std::string calls;
	bool destroyed = false;
	MainLoop *loop = memnew(MainLoop);
	LoopScript *script = new LoopScript;
	script->calls = &calls;
	script->destroyed = &destroyed;
	loop->set_script_instance(script);

	loop->init();
	script->answer = 0;
	expect(!loop->iteration(0.1f), "a false answer keeps the loop going");
	script->answer = "stop";
	expect(loop->iteration(0.1f), "a true answer (converted to bool) stops it");
	script->answer = true;
	expect(loop->idle(0.1f), "idle answers the same way");
	loop->input_text("typed");
	loop->drop_files({ "a.png", "b.png" }, 1);
	loop->finish();
	expect(calls == "_initialize/0 _iteration/1 _iteration/1 _idle/1 _input_text/1 _drop_files/2 _finalize/0 ", calls.c_str());
	expect(destroyed && !loop->get_script_instance(), "finish removes the script");
	memdelete(loop);
	return passed;
}

[[noreturn]] void run_in_registry(bool (*p_checks)()) {
	StringName::setup();
	ClassDB::init();
	register_core_types();
	bool passed = p_checks();
	unregister_core_types();
	StringName::cleanup();
	_exit(passed ? 0 : 1);
}

TEST(MainLoop, ForwardsToItsScript) {
	EXPECT_EXIT(run_in_registry(check_forwarding), ::testing::ExitedWithCode(0), "");
}

} // namespace
