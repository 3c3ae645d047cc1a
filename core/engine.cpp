#include "core/engine.h"

#include "core/error_macros.h"

Engine *Engine::singleton = nullptr;

Engine::Engine() {
	singleton = this;
}

Engine::~Engine() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void Engine::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
	singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

bool Engine::has_singleton(const String &p_name) const {
	return singleton_ptrs.count(p_name) != 0;
}

Object *Engine::get_singleton_object(const String &p_name) const {
	auto found = singleton_ptrs.find(p_name);
	const Object *const *E = found == singleton_ptrs.end() ? nullptr : &found->second;
	ERR_FAIL_COND_V(!E, NULL);
	return found->second;
}
