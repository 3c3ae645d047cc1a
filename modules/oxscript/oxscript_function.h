#pragma once

// A compiled script function and the machine that runs it, and the state
// object a function returns when it suspends itself with yield.

#include "core/os/thread.h"
#include "core/reference.h"
#include "core/variant.h"
#include "modules/oxscript/oxscript_opcodes.h"

#include <atomic>
#include <memory>
#include <vector>

class OXScript;
class OXScriptInstance;
class OXScriptFunctionState;

// The declared type of an argument, a return value or a member.
struct OXScriptDataType {
	enum Kind {
		BUILTIN, // a value type
		NATIVE, // an engine class
		SCRIPT, // a script of any language
		OXSCRIPT, // an OXScript class
	};
	bool has_type = false; // false: any value
	Kind kind = BUILTIN; // which of the three fields below applies
	Variant::Type builtin_type = Variant::NIL; // the value type of BUILTIN
	StringName native_type; // the engine class of NATIVE
	// The script of SCRIPT and OXSCRIPT. Not counted: a function may name
	// its own script, which owns the function; the compiler keeps named
	// scripts loaded through its constants.
	OXScript *script_type = nullptr;
};

class OXScriptFunction {
public:
	// Everything the compiler produces for one function.
	struct Code {
		StringName name; // the function's name
		bool is_static = false; // runs without an instance
		int rpc_mode = 0; // how the function may be called remotely
		int argument_count = 0; // declared arguments, defaults included
		std::vector<OXScriptDataType> argument_types; // one per argument, or empty
		OXScriptDataType return_type; // the declared result type
		std::vector<int> code; // opcode and operand words
		std::vector<Variant> constants; // the local constant table
		std::vector<StringName> global_names; // names used by named operands
		// Where to start for each count of omitted arguments: entry m is the
		// position that runs exactly the last m default assignments.
		std::vector<int> default_arguments;
		int stack_size = 0; // stack slots, arguments included
		int call_size = 0; // the largest argument count of any call in the code
		int initial_line = 0; // the line of the declaration
	};

	// A line of the stack debug records: a local entering or leaving scope.
	struct StackDebug {
		int line = 0; // where it happens
		bool added = false; // true when the identifier enters scope
		StringName identifier; // the local's name
		int pos = 0; // its stack slot
	};

	// The frame of a suspended call, as saved by yield.
	struct CallState {
		Variant *stack = nullptr; // raw storage for stack_size values, cache-line aligned
		int stack_size = 0; // slots in stack
		bool stack_live = false; // stack holds constructed values to destroy
		Ref<OXScript> script; // the running script, kept loaded meanwhile
		StringName function_name; // the suspended function's name, to find it again
		// The instance (not counted: a state never keeps its instance alive)
		// and its owner's id, checked before the call continues; 0 without.
		OXScriptInstance *instance = nullptr;
		ObjectID instance_id = 0;
		int ip = 0; // where the call continues
		int line = 0; // the current line
		int defarg = 0; // trailing arguments the caller omitted
		Variant result; // the value passed in by the resume
		// A counted object whose signal the call waits for is not held by the
		// saved stack, or the two would keep each other alive.
		ObjectID awaited_id = 0; // that object's id; 0 for none
		std::vector<int> awaited_slots; // the slots that held it, refilled when the call continues
		Thread::ID thread_id = 0; // the thread that suspended the call
	};

private:
	friend class OXScript;

	// A remembered target of a call instruction: the function that a call by
	// name on the given script resolved to, while the function epoch held.
	// The same function may run on several threads at once, so a site is a
	// small sequence lock: a writer makes version odd while it stores, and a
	// reader uses what it read only when version was even and unchanged.
	struct CallSite {
		std::atomic<uint32_t> version{ 0 }; // odd while being written
		std::atomic<const OXScript *> script{ nullptr }; // the callee's script
		std::atomic<uint64_t> epoch{ 0 }; // OXScript::function_epoch when resolved; 0 for never
		std::atomic<OXScriptFunction *> target{ nullptr }; // the function found, null for none
		std::atomic<bool> fits{ false }; // target has code and takes the site's argument count
	};

	struct Frame;

	// A run address with bit 31 clear names a stack slot or, with bit 30
	// set, a local constant, by its byte offset in the low 30 bits; both were
	// checked against the table sizes when the code was installed, so the
	// machine reaches them without a test. Any other address is RUN_OTHER
	// with the type (at most ADDR_TYPE_MAX) and index of the address word.
	static constexpr uint32_t RUN_OTHER = 0x80000000u;
	static constexpr uint32_t RUN_CONSTANT = 0x40000000u;
	static constexpr uint32_t RUN_OFFSET_MASK = 0x3fffffffu;

	StringName name = "<anonymous>"; // the function's name
	StringName source; // the path of the script the function came from
	OXScript *_script = nullptr; // the owning script (it owns this function)
	bool _static = false; // runs without an instance
	int rpc_mode = 0; // how the function may be called remotely
	int _argument_count = 0; // declared arguments, defaults included
	std::vector<OXScriptDataType> argument_types; // one per argument, or empty
	OXScriptDataType return_type; // the declared result type
	std::vector<int> code; // opcode and operand words
	// The words the machine runs: code with each address re-encoded (see
	// RUN_OTHER), every other word as it is.
	std::vector<int> run_code;
	std::vector<Variant> constants; // the local constant table
	std::vector<StringName> global_names; // names used by named operands
	std::vector<int> default_arguments; // start positions by omitted count
	int _default_arg_count = 0; // default_arguments.size() - 1, or 0
	int _stack_size = 0; // stack slots, arguments included
	int _call_size = 0; // argument pointers reserved for calls
	int _initial_line = 0; // the line of the declaration
	std::vector<StackDebug> stack_debug; // scope records, kept for a debugger
	std::vector<int> call_site_index; // per code word: its CallSite, or -1
	std::unique_ptr<CallSite[]> call_sites; // one per call instruction
	// A bit (1 << type) for each address type the run code reaches through
	// the frame's tables (see RUN_OTHER).
	uint32_t _address_types = 0;

	Error _verify() const;
	// Makes every call site resolve its target again.
	static void _function_changed();
	void _index_call_sites();
	// The run form of an address word (see RUN_OTHER).
	uint32_t _encode_address(uint32_t p_address) const;
	// Fills run_code from code.
	void _encode_addresses();
	bool _check_arguments(const Variant **p_args, int p_argcount, Variant *p_stack, Variant::CallError &r_error) const;
	// call, leaving the result in r_ret (which the arguments may point to:
	// they are copied before it is written).
	void _checked_call(OXScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error, CallState *p_state, Variant &r_ret);
	// True when the function has code and takes p_argcount arguments.
	bool _accepts_count(int p_argcount) const;
	// _checked_call once the function is known to have code and, for a
	// fresh call, to accept the count and the instance: checks the depth and
	// the native stack, builds the frame and runs it.
	void _call(OXScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error, CallState *p_state, Variant &r_ret);
	void _run(Frame &p_frame, Variant &r_ret);
	Variant *_resolve_slow(Frame &p_frame, uint32_t p_address) const;
	// The function the call at p_ip reaches on p_script, with r_fits telling
	// whether it takes the site's p_argcount arguments.
	OXScriptFunction *_cached_target(int p_ip, const OXScript *p_script, const StringName &p_name, int p_argcount, bool &r_fits) const;
	// The site's target looked up by name and remembered: _cached_target's slow path.
	OXScriptFunction *_resolve_target(CallSite &r_site, uint32_t p_version, uint64_t p_epoch, const OXScript *p_script, const StringName &p_name, int p_argcount, bool &r_fits) const;
	bool _call_parent(Frame &p_frame, const StringName &p_name, const Variant **p_args, int p_argcount, Variant *r_dst) const;
	OXScriptFunctionState *_suspend(Frame &p_frame, int p_resume_ip);
	static void _release_awaited(CallState &p_state, Object *p_source);

public:
	// Installs compiled code after checking that every instruction is
	// complete, every jump and default entry lands inside the code, and
	// every table index is in range. ERR_INVALID_DATA leaves the function
	// without code.
	Error setup(Code &&p_code);

	// Runs the function for p_instance (null for a static call); with
	// p_state, continues the suspended call saved there instead.
	Variant call(OXScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_error, CallState *p_state = nullptr);

	const StringName &get_name() const { return name; }
	const StringName &get_source() const { return source; }
	void set_source(const StringName &p_source) { source = p_source; }
	OXScript *get_script() const { return _script; }
	bool is_static() const { return _static; }
	int get_rpc_mode() const { return rpc_mode; }
	int get_initial_line() const { return _initial_line; }
	const int *get_code() const { return code.data(); }
	int get_code_size() const { return int(code.size()); }
	int get_argument_count() const { return _argument_count; }
	Variant get_constant(int p_idx) const;
	StringName get_global_name(int p_idx) const;
	int get_default_argument_count() const { return _default_arg_count; }
	int get_default_argument_addr(int p_idx) const;
	OXScriptDataType get_argument_type(int p_idx) const;
	OXScriptDataType get_return_type() const { return return_type; }
	int get_max_stack_size() const { return _stack_size; }
	// The locals in scope at p_line as (name, stack slot) pairs.
	std::vector<std::pair<StringName, int>> debug_get_stack_member_state(int p_line) const;
	void set_stack_debug(std::vector<StackDebug> &&p_records) { stack_debug = std::move(p_records); }

	// The script nesting depth of the calling thread.
	static int get_call_depth();
};

// A suspended call. Resuming it continues the function after its yield.
class OXScriptFunctionState : public Reference {
	OXCLASS(OXScriptFunctionState, Reference);

	friend class OXScriptFunction;

	OXScriptFunction *function = nullptr; // the suspended function; null once resumed
	OXScriptFunction::CallState state; // the saved frame
	Ref<OXScriptFunctionState> first_state; // the first state of a chain of yields

	bool _function_still_loaded() const;
	void _refill_awaited();
	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	static void _bind_methods();

public:
	// Continues the call with p_value as the result of its yield; returns
	// what the function returned, or a new state when it yielded again.
	Variant resume(const Variant &p_value = Variant());
	// False once resumed; with p_extended, also when the instance is gone.
	bool is_valid(bool p_extended = false) const;

	~OXScriptFunctionState();
};
