/*
 * Keeps the current and fallback locale: construction takes the OS locale, setup() lets project
 * settings override it, and set_locale() passes a change on to remapped resources.
 */
#include "core/translation.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/os.h"
#include "core/project_settings.h"

TranslationServer *TranslationServer::singleton = nullptr;

TranslationServer::TranslationServer() {
	singleton = this;
	OS *os = OS::get_singleton();
	locale = os ? os->get_locale() : String("en");
	fallback = "en";
}

TranslationServer::~TranslationServer() {
	// A newer server may have replaced this one, and its pointer must survive.
	if (singleton == this) {
		singleton = nullptr;
	}
}

void TranslationServer::setup() {
	String test = GLOBAL_DEF("locale/test", "");
	test = test.strip_edges();
	if (!test.empty()) {
		set_locale(test);
	}
	fallback = GLOBAL_DEF("locale/fallback", "en");
}

void TranslationServer::set_locale(const String &p_locale) {
	// Normalized before comparing, so "de-DE" while "de_DE" is current reloads nothing.
	String new_locale = p_locale.replace("-", "_");
	if (new_locale == locale) {
		return;
	}
	// Stored before the reload, since the current locale chooses the remaps.
	locale = new_locale;
	ResourceLoader::reload_translation_remaps();
}

void TranslationServer::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_locale", "locale"), &TranslationServer::set_locale);
	ClassDB::bind_method(D_METHOD("get_locale"), &TranslationServer::get_locale);
}
