#pragma once

// The OXScript parser: turns one script into a syntax tree of a root class,
// folding constant expressions as it goes. The first error stops it.

#include "core/method_info.h"
#include "core/resource.h"
#include "core/string_name.h"
#include "modules/oxscript/oxscript_tokenizer.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

class OXScriptParser {
public:
	// STAND-IN: the remote call modes of the high-level multiplayer API,
	// with its numbering, until that API exists.
	enum RPCMode {
		RPC_MODE_DISABLED,
		RPC_MODE_REMOTE,
		RPC_MODE_MASTER,
		RPC_MODE_PUPPET,
		RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC,
		RPC_MODE_PUPPETSYNC,
	};

	struct ClassNode;
	struct BlockNode;
	struct FunctionNode;

	// What the parser needs from the script runtime to resolve names that
	// live outside the script: global classes, autoloaded singletons, the
	// language's globals and other scripts. A script is handed around as
	// its resource; the runtime installs its resolver with set_resolver.
	class Resolver {
	public:
		// How a resource relates to scripts.
		enum ScriptKind {
			NOT_A_SCRIPT,
			OTHER_SCRIPT, // a script of another language
			OWN_SCRIPT, // a script of this language
		};

		virtual ~Resolver() {}
		// The path of the global class p_name; false when there is none.
		virtual bool get_global_class_path(const StringName &p_name, String &r_path) = 0;
		// The script path of the autoloaded singleton p_name; false when
		// there is no such singleton or it is not a script.
		virtual bool get_autoload_script_path(const StringName &p_name, String &r_path) = 0;
		// Whether the language defines the global name p_name (native
		// classes, engine singletons, global constants, autoloads).
		virtual bool is_global_name(const StringName &p_name) = 0;
		// Loads the script at p_path: OK, ERR_BUSY while the script is still
		// being loaded (a cycle), any other error when it fails to load.
		virtual Error load_script(const String &p_path, Ref<Resource> &r_script) = 0;
		virtual ScriptKind get_script_kind(const Ref<Resource> &p_resource) = 0;
		// The inner class p_name of a script, or null.
		virtual Ref<Resource> get_subclass(const Ref<Resource> &p_script, const StringName &p_name) = 0;
		// The native class that the script's instances are built on.
		virtual StringName get_instance_base_type(const Ref<Resource> &p_script) = 0;
		// Whether the script or a base script has a member variable or a
		// constant named p_name.
		virtual bool has_member(const Ref<Resource> &p_script, const StringName &p_name) = 0;
		// Whether the script or a base script has a function or a signal
		// named p_name.
		virtual bool has_function_or_signal(const Ref<Resource> &p_script, const StringName &p_name) = 0;
	};

	// An optional static type.
	struct DataType {
		enum Kind {
			BUILTIN,
			NATIVE,
			SCRIPT,
			OXSCRIPT,
			CLASS,
			UNRESOLVED,
		};
		Kind kind = UNRESOLVED; // what the type refers to
		bool has_type = false; // false: untyped, shown as "var"
		bool is_constant = false; // the value is known at parse time
		bool is_meta_type = false; // the value is itself a type
		bool infer_type = false; // declared with ":="
		bool may_yield = false; // a call that may yield
		Variant::Type builtin_type = Variant::NIL; // the value type, for BUILTIN
		StringName native_type; // the class name for NATIVE; the name as written for UNRESOLVED
		ClassNode *class_type = nullptr; // the class, for CLASS
		Ref<Resource> script_type; // the script, for SCRIPT and OXSCRIPT

		String to_string() const;
	};

	struct Node {
		enum Type {
			TYPE_CLASS,
			TYPE_FUNCTION,
			TYPE_BUILT_IN_FUNCTION,
			TYPE_BLOCK,
			TYPE_IDENTIFIER,
			TYPE_TYPE,
			TYPE_CONSTANT,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_SELF,
			TYPE_OPERATOR,
			TYPE_CONTROL_FLOW,
			TYPE_LOCAL_VAR,
			TYPE_CAST,
			TYPE_ASSERT,
			TYPE_BREAKPOINT,
			TYPE_NEWLINE,
			TYPE_MATCH,
			TYPE_PATTERN_BRANCH,
			TYPE_PATTERN,
		};
		Type type; // the kind of node
		int line = 0; // line of the token current when the node was made
		int column = 0; // its column
		int depth = 1; // height of the expression tree below and including this node
		Node *next = nullptr; // next node in the parser's allocation list

		explicit Node(Type p_type) : type(p_type) {}
		virtual DataType get_datatype() const { return DataType(); }
		virtual void set_datatype(const DataType &) {}
		virtual ~Node() {}
	};

	// A node that carries a static type.
	struct TypedNode : public Node {
		DataType datatype; // the static type, when known

		explicit TypedNode(Type p_type) : Node(p_type) {}
		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_type) override { datatype = p_type; }
	};

	struct OperatorNode;
	struct ConstantNode;

	// A member variable of a class.
	struct Member {
		PropertyInfo _export; // the exported property (type NIL when not exported)
		Variant default_value; // the exported default
		StringName identifier; // the name
		DataType data_type; // the declared type
		StringName setter; // setter function name, or empty
		StringName getter; // getter function name, or empty
		int line = 0; // line of the declaration
		Node *expression = nullptr; // the initial value, or none
		OperatorNode *initial_assignment = nullptr; // the assignment made in the initializer or ready block
		RPCMode rpc_mode = RPC_MODE_DISABLED; // remote mode of property sets
	};

	// A class constant.
	struct Constant {
		Node *expression = nullptr; // a ConstantNode once folded
		DataType type; // the declared or folded type
		int line = 0; // line of the declaration
	};

	// A signal declared by a class.
	struct Signal {
		StringName name; // the signal name
		std::vector<StringName> arguments; // argument names
		int line = 0; // line of the declaration
	};

	struct ClassNode : public Node {
		bool tool = false; // runs in the editor too
		StringName name; // empty for the main class
		ClassNode *owner = nullptr; // the enclosing class, for inner classes
		bool extends_used = false; // an extends clause was given
		String extends_file; // the path of "extends \"path\"", or empty
		std::vector<StringName> extends_class; // the class chain of "extends A.B"
		DataType base_type; // resolved base type
		bool classname_used = false; // class_name was given
		String icon_path; // the class icon of class_name, made absolute
		std::vector<ClassNode *> subclasses; // inner classes, in order
		std::unordered_map<StringName, ClassNode *, StringNameHasher> subclass_names; // the same inner classes by name
		std::vector<Member> variables; // member variables, in order
		std::unordered_map<StringName, Constant, StringNameHasher> constants; // class constants by name
		std::vector<StringName> constant_order; // constant names in declaration order
		std::vector<FunctionNode *> functions; // member functions
		std::vector<FunctionNode *> static_functions; // static functions
		std::vector<Signal> _signals; // signals, in order
		BlockNode *initializer = nullptr; // member initialisers
		BlockNode *ready = nullptr; // onready initialisers
		int end_line = 0; // last line of the class body

		ClassNode() : Node(TYPE_CLASS) {}
		// The inner class named p_name, or null.
		ClassNode *get_subclass(const StringName &p_name) const {
			auto found = subclass_names.find(p_name);
			return found == subclass_names.end() ? nullptr : found->second;
		}
	};

	struct FunctionNode : public Node {
		bool _static = false; // a static function
		RPCMode rpc_mode = RPC_MODE_DISABLED; // remote call mode
		bool has_yield = false; // the body yields
		StringName name; // the function name
		DataType return_type; // declared return type
		std::vector<StringName> arguments; // argument names
		std::vector<DataType> argument_types; // declared argument types
		std::vector<Node *> default_values; // OP_ASSIGN nodes of the trailing defaulted arguments
		BlockNode *body = nullptr; // the body

		FunctionNode() : Node(TYPE_FUNCTION) {}
	};

	struct BuiltInFunctionNode : public Node {
		int function = 0; // the built-in function index

		BuiltInFunctionNode() : Node(TYPE_BUILT_IN_FUNCTION) {}
	};

	struct LocalVarNode;

	struct BlockNode : public Node {
		ClassNode *parent_class = nullptr; // the class the block belongs to
		BlockNode *parent_block = nullptr; // the enclosing block
		std::vector<Node *> statements; // statements in order
		std::unordered_map<StringName, LocalVarNode *, StringNameHasher> variables; // locals by name
		std::vector<BlockNode *> sub_blocks; // nested blocks
		Node *if_condition = nullptr; // the condition that guards the block, for typing
		bool has_return = false; // every path returns
		int end_line = 0; // last line of the block

		BlockNode() : Node(TYPE_BLOCK) {}
	};

	struct IdentifierNode : public TypedNode {
		StringName name; // the name
		BlockNode *declared_block = nullptr; // the block that declared it, for locals

		IdentifierNode() : TypedNode(TYPE_IDENTIFIER) {}
	};

	struct TypeNode : public Node {
		Variant::Type vtype = Variant::NIL; // the built-in type used as a constructor

		TypeNode() : Node(TYPE_TYPE) {}
	};

	struct ConstantNode : public TypedNode {
		Variant value; // the value

		ConstantNode() : TypedNode(TYPE_CONSTANT) {}
	};

	struct ArrayNode : public TypedNode {
		std::vector<Node *> elements; // the element expressions

		ArrayNode() : TypedNode(TYPE_ARRAY) {}
	};

	struct DictionaryNode : public TypedNode {
		// One key and its value.
		struct Pair {
			Node *key = nullptr; // key expression
			Node *value = nullptr; // value expression
		};
		std::vector<Pair> elements; // entries in order

		DictionaryNode() : TypedNode(TYPE_DICTIONARY) {}
	};

	struct SelfNode : public Node {
		SelfNode() : Node(TYPE_SELF) {}
	};

	struct OperatorNode : public TypedNode {
		enum Operator {
			OP_CALL,
			OP_PARENT_CALL,
			OP_YIELD,
			OP_IS,
			OP_IS_BUILTIN,
			OP_INDEX,
			OP_INDEX_NAMED,
			OP_NEG,
			OP_POS,
			OP_NOT,
			OP_BIT_INVERT,
			OP_IN,
			OP_EQUAL,
			OP_NOT_EQUAL,
			OP_LESS,
			OP_LESS_EQUAL,
			OP_GREATER,
			OP_GREATER_EQUAL,
			OP_AND,
			OP_OR,
			OP_ADD,
			OP_SUB,
			OP_MUL,
			OP_DIV,
			OP_MOD,
			OP_SHIFT_LEFT,
			OP_SHIFT_RIGHT,
			OP_INIT_ASSIGN,
			OP_ASSIGN,
			OP_ASSIGN_ADD,
			OP_ASSIGN_SUB,
			OP_ASSIGN_MUL,
			OP_ASSIGN_DIV,
			OP_ASSIGN_MOD,
			OP_ASSIGN_SHIFT_LEFT,
			OP_ASSIGN_SHIFT_RIGHT,
			OP_ASSIGN_BIT_AND,
			OP_ASSIGN_BIT_OR,
			OP_ASSIGN_BIT_XOR,
			OP_BIT_AND,
			OP_BIT_OR,
			OP_BIT_XOR,
			OP_TERNARY_IF,
			OP_TERNARY_ELSE,
		};
		Operator op = OP_CALL; // the operation
		std::vector<Node *> arguments; // operands, in the layout of the operation

		OperatorNode() : TypedNode(TYPE_OPERATOR) {}
	};

	struct MatchNode;

	struct ControlFlowNode : public Node {
		enum CFType {
			CF_IF,
			CF_FOR,
			CF_WHILE,
			CF_SWITCH,
			CF_BREAK,
			CF_CONTINUE,
			CF_RETURN,
			CF_MATCH,
		};
		CFType cf_type = CF_IF; // the statement
		std::vector<Node *> arguments; // condition, loop variable and container, or return value
		BlockNode *body = nullptr; // the body
		BlockNode *body_else = nullptr; // the else part of an if
		MatchNode *match = nullptr; // the match of CF_MATCH

		ControlFlowNode() : Node(TYPE_CONTROL_FLOW) {}
	};

	struct LocalVarNode : public TypedNode {
		StringName name; // the name
		Node *assign = nullptr; // the initial value
		OperatorNode *assign_op = nullptr; // the assignment statement that sets it
		int assignments = 0; // how many assignments it receives

		LocalVarNode() : TypedNode(TYPE_LOCAL_VAR) {}
	};

	struct CastNode : public Node {
		Node *source_node = nullptr; // the value cast
		DataType cast_type; // the target type
		DataType return_type; // the resulting type

		CastNode() : Node(TYPE_CAST) {}
		DataType get_datatype() const override { return return_type; }
		void set_datatype(const DataType &p_type) override { return_type = p_type; }
	};

	struct AssertNode : public Node {
		Node *condition = nullptr; // the asserted expression

		AssertNode() : Node(TYPE_ASSERT) {}
	};

	struct BreakpointNode : public Node {
		BreakpointNode() : Node(TYPE_BREAKPOINT) {}
	};

	struct NewLineNode : public Node {
		NewLineNode() : Node(TYPE_NEWLINE) {}
	};

	struct PatternNode : public Node {
		enum PatternType {
			PT_CONSTANT,
			PT_BIND,
			PT_DICTIONARY,
			PT_ARRAY,
			PT_IGNORE_REST,
			PT_WILDCARD,
		};
		PatternType pt_type = PT_CONSTANT; // the kind of pattern
		Node *constant = nullptr; // the value of PT_CONSTANT
		StringName bind; // the bound name of PT_BIND
		std::vector<std::pair<ConstantNode *, PatternNode *>> dictionary; // keys and sub-patterns (none for a key alone)
		std::vector<PatternNode *> array; // sub-patterns of PT_ARRAY

		PatternNode() : Node(TYPE_PATTERN) {}
	};

	struct PatternBranchNode : public Node {
		std::vector<PatternNode *> patterns; // alternatives
		BlockNode *body = nullptr; // the branch body

		PatternBranchNode() : Node(TYPE_PATTERN_BRANCH) {}
	};

	struct MatchNode : public Node {
		// A branch turned into a condition and its body.
		struct CompiledPatternBranch {
			Node *compiled_pattern = nullptr; // the condition over "#match_value"
			BlockNode *body = nullptr; // the body to run
		};
		Node *val_to_match = nullptr; // the matched value
		std::vector<PatternBranchNode *> branches; // branches as written
		std::vector<CompiledPatternBranch> compiled_pattern_branches; // branches as conditions

		MatchNode() : Node(TYPE_MATCH) {}
	};

	// Deepest nesting of brackets, unary operators, blocks and classes.
	static constexpr int MAX_NESTING = 256;
	// Tallest expression tree (a long chain of binary operators).
	static constexpr int MAX_TREE_DEPTH = 1024;

	Error parse(const String &p_code, const String &p_base_path = "", bool p_just_validate = false, const String &p_self_path = "", bool p_for_completion = false);
	Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "", const String &p_self_path = "");

	const Node *get_parse_tree() const { return head; }
	bool is_tool_script() const { return head && head->tool; }
	String get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }
	void clear();

	// The value operator that an expression operator evaluates with (the
	// base operation for compound assignments); false for the others.
	static bool get_value_operator(OperatorNode::Operator p_op, Variant::Operator &r_op);

	// The tree in a compact one-line form, for tests and debugging.
	static String print_tree(const Node *p_node);

	// The resolver every parser consults; null (the default) knows no
	// global classes, singletons or scripts, only the native classes.
	static void set_resolver(Resolver *p_resolver) { resolver = p_resolver; }

	OXScriptParser() {}
	OXScriptParser(const OXScriptParser &) = delete;
	OXScriptParser &operator=(const OXScriptParser &) = delete;
	~OXScriptParser() { clear(); }

private:
	// One entry of an expression before reduction: an operand or an operator.
	struct Expression {
		bool is_op = false; // an operator entry
		OperatorNode::Operator op = OperatorNode::OP_CALL; // the operator, for operator entries
		Node *node = nullptr; // the operand, for operand entries
		int line = 0; // where the operator was
		int column = 0; // its column
	};

	// The memory of the syntax tree: nodes are carved one after another from
	// large blocks, and every block is released at once. The arena runs no
	// destructors; the parser does that through its list of nodes first.
	class NodeArena {
		static constexpr size_t BLOCK_SIZE = 64 * 1024;
		std::vector<std::unique_ptr<std::byte[]>> blocks; // every block, the one in use last
		std::byte *cursor = nullptr; // the next free byte of the last block
		size_t left = 0; // free bytes after the cursor

	public:
		// Room for p_size bytes aligned to p_align (a power of two at most
		// that of std::max_align_t); never null.
		void *allocate(size_t p_size, size_t p_align);
		// Gives every block back.
		void release();
	};

	static Resolver *resolver; // the runtime's name resolver, or null

	OXScriptTokenizer *tokenizer = nullptr; // the token source of the current parse
	Node *list = nullptr; // every allocated node, newest first
	NodeArena arena; // the memory of those nodes
	ClassNode *head = nullptr; // the root class
	ClassNode *current_class = nullptr; // the class being parsed
	FunctionNode *current_function = nullptr; // the function being parsed, or none
	BlockNode *current_block = nullptr; // the block being parsed, or none
	std::vector<int> tab_level; // indentation levels of the open blocks
	int parenthesis = 0; // depth of brackets in which newlines are skipped
	int nesting = 0; // current nesting of brackets, unary operators, blocks and classes
	int pending_newline = -1; // line of a new-line marker for the outer block, or -1
	RPCMode rpc_mode = RPC_MODE_DISABLED; // the mode an RPC keyword set for the next member
	bool error_set = false; // an error was found
	String error; // its message
	int error_line = 0; // its line
	int error_column = 0; // its column
	bool validating = false; // the parse only validates
	bool completion = false; // the parse is for code completion
	String base_path; // directory of the script
	String self_path; // path of the script itself

	template <class T>
	T *alloc_node();
	void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
	bool _enter_nesting();
	void _leave_nesting() { nesting--; }

	Error _parse(const String &p_base_path);
	bool _end_statement();
	bool _enter_indent_block(BlockNode *p_block);
	bool _parse_newline();

	void _parse_class(ClassNode *p_class, bool p_single_line = false);
	void _parse_extends(ClassNode *p_class);
	void _parse_class_name(ClassNode *p_class);
	void _parse_inner_class(ClassNode *p_class);
	void _parse_signal(ClassNode *p_class);
	void _parse_function(ClassNode *p_class, bool p_static);
	bool _parse_arguments_of(FunctionNode *p_function);
	void _parse_member(ClassNode *p_class, bool p_onready, const PropertyInfo &p_export, bool p_exported);
	bool _parse_export(PropertyInfo &r_export);
	bool _export_resource_hint(const Variant &p_value, PropertyInfo &r_export, const Node *p_at);
	bool _parse_export_hint(Variant::Type p_type, PropertyInfo &r_export);
	bool _parse_export_range(PropertyInfo &r_export);
	void _parse_constant(ClassNode *p_class);
	void _parse_enum(ClassNode *p_class);
	bool _parse_type(DataType &r_type, bool p_can_be_void = false);
	bool _class_name_taken(ClassNode *p_class, const StringName &p_name);
	bool _class_name_clashes(const StringName &p_name, bool p_inner);

	void _parse_block(BlockNode *p_block, bool p_static, bool p_single_line);
	bool _parse_statement(BlockNode *p_block, bool p_static);
	bool _parse_sub_block(BlockNode *p_parent, BlockNode *p_block, bool p_static, const char *p_error);
	void _parse_local_var(BlockNode *p_block, bool p_static);
	void _parse_if(BlockNode *p_block, bool p_static);
	void _parse_for(BlockNode *p_block, bool p_static);
	void _parse_match(BlockNode *p_block, bool p_static);
	PatternNode *_parse_pattern(bool p_static);
	Node *_generate_pattern(PatternNode *p_pattern, Node *p_value, BlockNode *p_body);
	void _transform_match(MatchNode *p_match);
	bool _local_declared(BlockNode *p_block, const StringName &p_name, int &r_line) const;

	Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign = false, bool p_parsing_constant = false);
	Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const = false, bool p_allow_assign = false);
	Node *_parse_operand(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_postfix(Node *p_operand, Node *p_parent, bool p_static, bool p_parsing_constant);
	bool _parse_call_arguments(Node *p_parent, std::vector<Node *> &r_args, bool p_static, bool p_parsing_constant);
	Node *_parse_array(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_dictionary(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_dollar_path();
	bool _is_object_class_call();
	Node *_parse_built_in_type_member(bool p_static, bool p_parsing_constant);
	Node *_parse_yield(Node *p_parent, bool p_static, bool p_parsing_constant);
	Node *_parse_preload();
	Node *_constant_identifier(const StringName &p_name);
	bool _reduce(std::vector<Expression> &r_expression);
	bool _reduce_unary(std::vector<Expression> &r_expression, int p_index);
	bool _reduce_ternary(std::vector<Expression> &r_expression, int p_index);
	Node *_make_operator(OperatorNode::Operator p_op, std::initializer_list<Node *> p_args, int p_line, int p_column);
	Node *_fold(OperatorNode *p_op);
	Node *_fold_call(OperatorNode *p_op);
	Node *_fold_array(ArrayNode *p_array);
	Node *_fold_dictionary(DictionaryNode *p_dict);
	ConstantNode *_make_constant(const Variant &p_value, const Node *p_at);
	bool _check_depth(Node *p_node);

	// Type resolution (oxscript_parser_types.cpp).
	void _determine_inheritance(ClassNode *p_class);
	bool _resolve_extends(ClassNode *p_class, DataType &r_base);
	bool _extends_from_path(ClassNode *p_class, DataType &r_base);
	bool _extends_from_name(ClassNode *p_class, DataType &r_base);
	bool _script_subclasses(ClassNode *p_class, size_t p_first, DataType &r_base);
	bool _check_cycles(ClassNode *p_class);
	DataType _script_type(const Ref<Resource> &p_script, bool p_meta) const;
	bool _resolve_type(DataType &r_type, int p_line);
	bool _member_in_base(const ClassNode *p_class, const StringName &p_name) const;
	bool _class_has_name(const ClassNode *p_class, const StringName &p_name, DataType *r_type) const;
	void _check_class_level_types(ClassNode *p_class);
	void _check_member(ClassNode *p_class, Member &p_member);
	void _check_accessor(ClassNode *p_class, const Member &p_member, const StringName &p_name, bool p_setter);
	void _check_function_signature(FunctionNode *p_function);
	void _check_class_blocks_types(ClassNode *p_class);
	void _check_function_types(FunctionNode *p_function);
	bool _check_block_types(BlockNode *p_block);
	void _check_statement(Node *p_statement);
	void _check_local_var(LocalVarNode *p_local);
	void _check_return(ControlFlowNode *p_return);
	void _check_match_patterns(MatchNode *p_match);
	DataType _reduce_node_type(Node *p_node);
	DataType _reduce_identifier_type(IdentifierNode *p_id);
	DataType _reduce_operator_type(OperatorNode *p_op);
	DataType _reduce_call_type(OperatorNode *p_op);
	DataType _reduce_assignment(OperatorNode *p_op);
	DataType _member_type(const DataType &p_base, const StringName &p_name) const;
	DataType _method_return_type(const DataType &p_base, const StringName &p_name) const;
	bool _lookup_global(const StringName &p_name, int p_line, DataType &r_type);
	DataType _get_operation_type(Variant::Operator p_op, const DataType &p_a, const DataType &p_b, bool &r_valid) const;
};
