/*
 * Looks up bound defaults and describes a binder as a MethodInfo. Defaults are stored last
 * parameter first, so lookups turn a parameter index into argument_count - 1 - index.
 */
#include "core/method_bind.h"

std::atomic<int> MethodBind::last_id{ 0 };

MethodBind::MethodBind() : bind_id(last_id.fetch_add(1, std::memory_order_relaxed)) {}

const Variant &MethodBind::default_or_nil(int p_index) const {
	// With 4 parameters and 2 defaults, parameter 3 maps to slot 0 and parameter 2 to slot 1;
	// parameter 1 maps to slot 2, past the end, and gets Nil.
	const int stored = argument_count - 1 - p_index;
	if (stored >= 0 && stored < default_arguments.size()) {
		return default_arguments[stored];
	}
	// Returned by reference, so this Nil has to outlive the call.
	static const Variant nil;
	return nil;
}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defaults) {
	default_arguments = p_defaults;
	default_count = p_defaults.size();
}

bool MethodBind::has_default_argument(int p_arg) const {
	const int stored = argument_count - 1 - p_arg;
	return p_arg >= 0 && stored >= 0 && stored < default_arguments.size();
}

Variant MethodBind::get_default_argument(int p_arg) const {
	return has_default_argument(p_arg) ? default_arguments[argument_count - 1 - p_arg] : Variant();
}

MethodInfo MethodBind::get_method_info() const {
	MethodInfo info;
	info.name = name;
	info.flags = uint32_t(get_hint_flags());
	info.id = bind_id;
	info.return_info = get_argument_info(-1);
	for (int i = 0; i < argument_count; i++) {
		info.arguments.push_back(get_argument_info(i));
	}
	for (int i = default_arguments.size() - 1; i >= 0; i--) {
		info.default_arguments.push_back(default_arguments[i]);
	}
	return info;
}
