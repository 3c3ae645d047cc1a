#pragma once

// Battery and mains state from the Linux power-supply class directory.
// Every query reads the files afresh.

#include "core/os/os.h"

class PowerX11 {
	String root; // directory with one folder per power supply

	// What one reading found.
	struct Reading {
		OS::PowerState state = OS::POWERSTATE_UNKNOWN; // overall state
		int seconds_left = -1; // battery time left, -1 when unknown
		int percent_left = -1; // battery charge, -1 when unknown
	};

	Reading read() const;

public:
	explicit PowerX11(const String &p_root = "/sys/class/power_supply");

	OS::PowerState get_power_state() const { return read().state; }
	int get_power_seconds_left() const { return read().seconds_left; }
	int get_power_percent_left() const { return read().percent_left; }
};
