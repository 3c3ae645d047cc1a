#pragma once

// The audio drivers this platform offers, and the one in use. Only the
// silent driver exists here.

#include "servers/audio/audio_driver_dummy.h"

class AudioDriverManager {
	static AudioDriverDummy dummy_driver; // the only driver
	static AudioDriverDummy *current; // the driver in use, or null

public:
	static int get_driver_count() { return 1; }
	static const char *get_driver_name(int p_driver);
	// Starts driver p_driver, falling back to the others and then to the silent one.
	static void initialize(int p_driver);
	// Stops the driver in use.
	static void finish();
	static AudioDriverDummy *get_current() { return current; }
};
