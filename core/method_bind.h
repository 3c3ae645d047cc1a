#pragma once

// Native methods callable by name. A MethodBind wraps one member function
// of an engine class: call takes dynamic values (missing trailing arguments
// come from the bound defaults), ptrcall takes raw pointers to values of the
// exact parameter types and writes the result through a raw pointer, for
// callers that know the types. Neither allocates per call.
//
// The binders form one family, MethodBind<N>[R][C]: N arguments (0 to 13),
// R when the member returns a value, C when it is a const member.

#include "core/type_info.h"

#include <atomic>
#include <utility>

class MethodBind {
	static std::atomic<int> last_id; // ids handed out so far

	int bind_id; // unique per binder, in creation order from 0
	int method_flags = METHOD_FLAGS_DEFAULT; // MethodFlags
	StringName name; // the script-visible name
	Vector<Variant> default_arguments; // last argument first
	int default_count = 0; // number of bound defaults
	int argument_count = 0; // declared parameters
	bool is_const = false; // binds a const member
	bool has_result = false; // the member returns a value
	Vector<StringName> argument_names; // from the registration, may be empty

protected:
	void set_argument_count(int p_count) { argument_count = p_count; }
	void set_const(bool p_const) { is_const = p_const; }
	void set_returns(bool p_returns) { has_result = p_returns; }
	// The value for parameter p_index: the given argument, else its default, else Nil.
	_FORCE_INLINE_ const Variant &argument_or_default(int p_index, const Variant **p_args, int p_argcount) const {
		return p_index < p_argcount ? *p_args[p_index] : default_or_nil(p_index);
	}
	// The default of parameter p_index, or Nil when it has none.
	const Variant &default_or_nil(int p_index) const;

public:
	// The class whose member this binds.
	virtual StringName get_instance_class() const = 0;
	virtual Variant call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	// p_args[i] points at a value of parameter i's exact type; r_ret at one of
	// the result's type (ignored when there is none).
	virtual void ptrcall(Object *p_object, const void **p_args, void *r_ret) = 0;
	virtual bool is_vararg() const { return false; }
	// The description of parameter p_arg, or of the result for -1.
	virtual PropertyInfo get_argument_info(int p_arg) const = 0;

	int get_method_id() const { return bind_id; }
	int get_hint_flags() const { return method_flags | (is_const ? int(METHOD_FLAG_CONST) : 0); }
	void set_hint_flags(int p_flags) { method_flags = p_flags; }
	const StringName &get_name() const { return name; }
	void set_name(const StringName &p_name) { name = p_name; }
	int get_argument_count() const { return argument_count; }
	bool is_const_method() const { return is_const; }
	bool has_return() const { return has_result; }
	void set_argument_names(const Vector<StringName> &p_names) { argument_names = p_names; }
	const Vector<StringName> &get_argument_names() const { return argument_names; }
	// Defaults in storage order: the first is the last parameter's.
	void set_default_arguments(const Vector<Variant> &p_defaults);
	const Vector<Variant> &get_default_arguments() const { return default_arguments; }
	int get_default_argument_count() const { return default_count; }
	bool has_default_argument(int p_arg) const;
	Variant get_default_argument(int p_arg) const;
	// Name, parameters, defaults in declaration order, result and flags.
	MethodInfo get_method_info() const;

	MethodBind();
	MethodBind(const MethodBind &) = delete;
	MethodBind &operator=(const MethodBind &) = delete;
	virtual ~MethodBind() {}
};

// Binds a member with parameters P... of class T, returning R, const or not.
template <class T, class R, bool CONST, class... P>
class MethodBindT : public MethodBind {
public:
	using Method = std::conditional_t<CONST, R (T::*)(P...) const, R (T::*)(P...)>;

private:
	Method method; // the bound member

	template <size_t... I>
	Variant _call(T *p_instance, const Variant **p_args, int p_argcount, std::index_sequence<I...>) {
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(VariantCaster<P>::cast(argument_or_default(int(I), p_args, p_argcount))...);
			return Variant();
		} else {
			return variant_from<_Bare<R>>((p_instance->*method)(VariantCaster<P>::cast(argument_or_default(int(I), p_args, p_argcount))...));
		}
	}

	template <size_t... I>
	void _ptrcall(T *p_instance, const void **p_args, void *r_ret, std::index_sequence<I...>) {
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(*static_cast<const _Bare<P> *>(p_args[I])...);
		} else {
			*static_cast<_Bare<R> *>(r_ret) = (p_instance->*method)(*static_cast<const _Bare<P> *>(p_args[I])...);
		}
	}

public:
	explicit MethodBindT(Method p_method) : method(p_method) {
		set_argument_count(int(sizeof...(P)));
		set_const(CONST);
		set_returns(!std::is_void_v<R>);
	}

	StringName get_instance_class() const override { return T::get_static_class_name(); }

	Variant call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		return _call(static_cast<T *>(p_object), p_args, p_argcount, std::index_sequence_for<P...>());
	}

	void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
		_ptrcall(static_cast<T *>(p_object), p_args, r_ret, std::index_sequence_for<P...>());
	}

	PropertyInfo get_argument_info(int p_arg) const override {
		if (p_arg < 0) {
			if constexpr (std::is_void_v<R>) {
				return PropertyInfo();
			} else {
				return property_info_of<R>();
			}
		}
		static const PropertyInfo infos[] = { property_info_of<P>()..., PropertyInfo() };
		PropertyInfo info = p_arg < int(sizeof...(P)) ? infos[p_arg] : PropertyInfo();
		if (p_arg < get_argument_names().size()) {
			info.name = get_argument_names()[p_arg];
		}
		return info;
	}
};

// The family names: MethodBind<N> (no result), <N>C (const), <N>R (result),
// <N>RC (const with result); T is the class, R the result, P... the parameters.
template <int N, class T, class R, bool CONST, class... P>
using _MethodBindN = std::enable_if_t<sizeof...(P) == N, MethodBindT<T, R, CONST, P...>>;

#define _OX_METHOD_BIND_FAMILY(m_n)                                            \
	template <class T, class... P>                                             \
	using MethodBind##m_n = _MethodBindN<m_n, T, void, false, P...>;           \
	template <class T, class... P>                                             \
	using MethodBind##m_n##C = _MethodBindN<m_n, T, void, true, P...>;         \
	template <class T, class R, class... P>                                    \
	using MethodBind##m_n##R = _MethodBindN<m_n, T, R, false, P...>;           \
	template <class T, class R, class... P>                                    \
	using MethodBind##m_n##RC = _MethodBindN<m_n, T, R, true, P...>;

_OX_METHOD_BIND_FAMILY(0)
_OX_METHOD_BIND_FAMILY(1)
_OX_METHOD_BIND_FAMILY(2)
_OX_METHOD_BIND_FAMILY(3)
_OX_METHOD_BIND_FAMILY(4)
_OX_METHOD_BIND_FAMILY(5)
_OX_METHOD_BIND_FAMILY(6)
_OX_METHOD_BIND_FAMILY(7)
_OX_METHOD_BIND_FAMILY(8)
_OX_METHOD_BIND_FAMILY(9)
_OX_METHOD_BIND_FAMILY(10)
_OX_METHOD_BIND_FAMILY(11)
_OX_METHOD_BIND_FAMILY(12)
_OX_METHOD_BIND_FAMILY(13)

// The most parameters a bound member may have.
constexpr int METHOD_BIND_MAX_ARGUMENTS = 13;

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	static_assert(sizeof...(P) <= METHOD_BIND_MAX_ARGUMENTS, "too many parameters to bind");
	return new MethodBindT<T, R, false, P...>(p_method);
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	static_assert(sizeof...(P) <= METHOD_BIND_MAX_ARGUMENTS, "too many parameters to bind");
	return new MethodBindT<T, R, true, P...>(p_method);
}

// Binds a member that takes the argument pointers, count and error itself.
template <class T>
class MethodBindVarArg : public MethodBind {
public:
	typedef Variant (T::*NativeCall)(const Variant **, int, Variant::CallError &);

private:
	NativeCall call_method; // the bound member
	MethodInfo info; // the declared parameters and result

public:
	MethodBindVarArg(NativeCall p_method, const MethodInfo &p_info) : call_method(p_method), info(p_info) {
		set_argument_count(p_info.arguments.size());
		set_returns(true);
	}

	StringName get_instance_class() const override { return T::get_static_class_name(); }

	Variant call(Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		return (static_cast<T *>(p_object)->*call_method)(p_args, p_argcount, r_error);
	}

	// The argument count is not known from raw pointers: unsupported.
	void ptrcall(Object *, const void **, void *) override {
		ERR_FAIL();
	}

	bool is_vararg() const override { return true; }

	PropertyInfo get_argument_info(int p_arg) const override {
		if (p_arg < 0) {
			return info.return_info;
		}
		return p_arg < info.arguments.size() ? info.arguments[p_arg] : PropertyInfo();
	}
};
