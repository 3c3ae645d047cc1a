#include "servers/audio/audio_driver_manager.h"

#include "core/error_macros.h"

AudioDriverDummy AudioDriverManager::dummy_driver;
AudioDriverDummy *AudioDriverManager::current = nullptr;

const char *AudioDriverManager::get_driver_name(int p_driver) {
	ERR_FAIL_INDEX_V(p_driver, get_driver_count(), "");
	return dummy_driver.get_name();
}

void AudioDriverManager::initialize(int) {
	// With one driver, the requested one, every other one and the fallback
	// are all the silent driver.
	finish();
	Error err = dummy_driver.init();
	ERR_FAIL_COND(err != OK);
	current = &dummy_driver;
}

void AudioDriverManager::finish() {
	if (current) {
		current->finish();
		current = nullptr;
	}
}
