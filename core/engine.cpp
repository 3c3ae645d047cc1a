/*
 * Sets up the global Engine instance, keeps named objects in both an ordered list and a name
 * lookup, and assembles version details from build-time constants.
 */
#include "core/engine.h"

#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/variant.h"
#include "core/version.h"

Engine *Engine::singleton = nullptr;

Engine::Engine() {
	singleton = this;
}

Engine::~Engine() {
	// A newer Engine may have replaced this one as the instance, so only the current holder resets
	// the pointer.
	if (singleton == this) {
		singleton = nullptr;
	}
}

void Engine::add_singleton(const Singleton &p_singleton) {
	singletons.push_back(p_singleton);
	// Registering a name again redirects lookups to the newer object, while the list keeps both
	// entries.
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

Dictionary Engine::get_version_info() const {
	Dictionary info;
	info["major"] = VERSION_MAJOR;
	info["minor"] = VERSION_MINOR;
	info["patch"] = VERSION_PATCH;
	info["status"] = VERSION_STATUS;
	info["build"] = VERSION_BUILD;
	info["year"] = VERSION_YEAR;
	String hash = VERSION_HASH;
	info["hash"] = hash.empty() ? String("unknown") : hash;
	String text = itos(VERSION_MAJOR) + "." + itos(VERSION_MINOR);
	// Major 3, minor 2, patch 0 begins "3.2"; patch 1 begins "3.2.1".
	if (VERSION_PATCH != 0) {
		text += "." + itos(VERSION_PATCH);
	}
	text += String("-") + VERSION_STATUS + " (" + VERSION_BUILD + ")";
	info["string"] = text;
	return info;
}
