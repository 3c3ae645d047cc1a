#pragma once

// The translation server as far as resources need it: the current locale,
// which chooses among the translation remaps. Changing the locale reloads
// every resource that was loaded through a translation remap. Message
// catalogues are not kept here.

#include "core/object.h"

class TranslationServer : public Object {
	OXCLASS(TranslationServer, Object);

	static TranslationServer *singleton; // the one server, or null
	String locale; // the current locale, such as "de_DE"
	String fallback; // the locale used when a message has no translation

protected:
	static void _bind_methods();

public:
	static TranslationServer *get_singleton() { return singleton; }

	// Reads "locale/test" (used as the locale when not empty) and
	// "locale/fallback".
	void setup();
	// Stores p_locale with "-" turned into "_" and reloads the translation
	// remapped resources when it changed.
	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }
	String get_fallback_locale() const { return fallback; }

	// Starts with the OS locale.
	TranslationServer();
	~TranslationServer() override;
};
