#pragma once

// The crash handler of the headless platform installs nothing; it only
// remembers whether the command line disabled it.

class CrashHandler {
	bool disabled = false; // "--disable-crash-handler" was given

public:
	void initialize() {}
	void disable() { disabled = true; }
	bool is_disabled() const { return disabled; }
};
