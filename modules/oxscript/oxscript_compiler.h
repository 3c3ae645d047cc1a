#pragma once

// Turns the syntax tree of one script into its runtime objects: the member,
// constant, signal and inner-class tables of the OXScript objects, and one
// compiled OXScriptFunction per function.

#include "modules/oxscript/oxscript.h"
#include "modules/oxscript/oxscript_function.h"
#include "modules/oxscript/oxscript_parser.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

class OXScriptCompiler {
	typedef OXScriptParser P;

	// The state of the code generator of one function.
	struct CodeGen {
		OXScript *script = nullptr; // the script the function belongs to
		const P::ClassNode *class_node = nullptr; // its class
		const P::FunctionNode *function_node = nullptr; // none for the implicit ones
		bool is_static = false; // no instance: self is not available
		bool initializer_mode = false; // inside a member initialiser: locals are not visible
		std::vector<int> opcodes; // the code words
		std::vector<Variant> constants; // the local constant table
		std::unordered_multimap<uint32_t, int> constant_map; // constant hash to its indexes
		std::vector<StringName> names; // the global-name table
		std::unordered_map<StringName, int, StringNameHasher> name_map; // name to its index
		// One scope: a local's name, its stack slot and its declared type.
		struct Local {
			StringName name; // the identifier
			int slot = 0; // its stack slot
			P::DataType type; // the declared type
		};
		std::vector<std::vector<Local>> scopes; // open scopes, innermost last
		int stack_max = 0; // highest stack level used
		int call_max = 0; // largest argument count of any call

		int add_constant(const Variant &p_value);
		int add_name(const StringName &p_name);
		const Local *find_local(const StringName &p_name) const;
		int pos() const { return int(opcodes.size()); }
		void emit(std::initializer_list<int> p_words) { opcodes.insert(opcodes.end(), p_words); }
		void raise_stack(int p_level) { stack_max = p_level > stack_max ? p_level : stack_max; }
		void raise_call(int p_count) { call_max = p_count > call_max ? p_count : call_max; }
	};

	bool error_set = false; // an error was recorded
	String error; // the first error's message
	int error_line = -1; // its line
	int error_column = -1; // its column
	StringName source; // the script's path, for the functions
	const P *parser = nullptr; // the parse being compiled
	// The script object of every class node of this compilation.
	std::unordered_map<const P::ClassNode *, OXScript *> class_scripts;
	std::unordered_set<const P::ClassNode *> compiling; // the classes in the current chain
	std::unordered_set<const P::ClassNode *> compiled; // class levels already done

	void _set_error(const String &p_message, const P::Node *p_node);
	void _set_error_at(const String &p_message, int p_line, int p_column);

	void _make_scripts(OXScript *p_script, const P::ClassNode *p_class);
	Error _parse_class_level(OXScript *p_script, const P::ClassNode *p_class);
	Error _resolve_base(OXScript *p_script, const P::ClassNode *p_class);
	Error _set_script_base(OXScript *p_script, const P::ClassNode *p_class, const P::DataType &p_base);
	Error _parse_class_blocks(OXScript *p_script, const P::ClassNode *p_class);
	Error _parse_function(OXScript *p_script, const P::ClassNode *p_class, const P::FunctionNode *p_func, bool p_for_ready);
	// Whether p_script is one of the classes of this compilation.
	bool _is_compiling(const OXScript *p_script) const;
	bool _convert_type(const P::DataType &p_in, OXScriptDataType &r_out, const P::ClassNode *p_class);

	bool _parse_block(CodeGen &cg, const P::BlockNode *p_block, int p_level, int p_break = -1, int p_continue = -1);
	bool _parse_statement(CodeGen &cg, const P::Node *p_node, int &r_level, int p_break, int p_continue);
	bool _parse_for(CodeGen &cg, const P::ControlFlowNode *p_cf, int p_level, int p_continue_outer);
	bool _parse_match(CodeGen &cg, const P::ControlFlowNode *p_cf, int p_level, int p_break, int p_continue);

	int _parse_expression(CodeGen &cg, const P::Node *p_node, int &r_level, bool p_root = false);
	int _parse_identifier(CodeGen &cg, const P::IdentifierNode *p_id, int &r_level);
	int _parse_global_class(CodeGen &cg, const P::IdentifierNode *p_id);
	int _parse_operator(CodeGen &cg, const P::OperatorNode *p_op, int &r_level, bool p_root);
	int _parse_call(CodeGen &cg, const P::OperatorNode *p_op, int &r_level, bool p_root);
	int _parse_constant(CodeGen &cg, const Variant &p_value, int &r_level);
	int _parse_assignment(CodeGen &cg, const P::OperatorNode *p_op, int &r_level);
	int _parse_chain_assignment(CodeGen &cg, const P::OperatorNode *p_op, int &r_level);
	int _parse_assign_right(CodeGen &cg, const P::OperatorNode *p_op, int p_current, int &r_level);
	bool _parse_arguments(CodeGen &cg, const std::vector<P::Node *> &p_nodes, size_t p_from, std::vector<int> &r_args, int &r_level);
	bool _is_native_property(CodeGen &cg, const StringName &p_name) const;
	static PropertyInfo _member_property(const P::Member &p_member, const OXScriptDataType &p_type);
	const OXScript::MemberInfo *_find_member(CodeGen &cg, const StringName &p_name) const;
	int _emit_typed_assign(CodeGen &cg, const OXScriptDataType &p_type, int p_dst, int p_src, const P::Node *p_at);

public:
	// Fills p_script from the parse; ERR_PARSE_ERROR, ERR_COMPILATION_FAILED
	// or ERR_BUG with the first error on failure.
	Error compile(const OXScriptParser *p_parser, OXScript *p_script, bool p_keep_state = false);

	const String &get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }
};
