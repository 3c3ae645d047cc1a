#include "platform/headless/power_x11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

PowerX11::PowerX11(const String &p_root) :
		root(p_root) {
}

// The first line of a small attribute file, or "" when it cannot be read.
static String read_attribute(const String &p_dir, const char *p_name) {
	FILE *f = fopen(p_dir.plus_file(p_name).utf8().get_data(), "re");
	if (!f) {
		return String();
	}
	char buf[64] = {};
	bool ok = fgets(buf, sizeof(buf), f) != nullptr;
	fclose(f);
	if (!ok) {
		return String();
	}
	buf[strcspn(buf, "\r\n")] = 0;
	return String(buf);
}

// A non-negative decimal attribute, or -1.
static long long read_number(const String &p_dir, const char *p_name) {
	String text = read_attribute(p_dir, p_name);
	if (text.empty()) {
		return -1;
	}
	char *end = nullptr;
	CharString digits = text.ascii();
	long long value = strtoll(digits.get_data(), &end, 10);
	return (end && *end == 0 && value >= 0) ? value : -1;
}

// Seconds until empty from energy (µWh) over power (µW), or charge (µAh) over current (µA).
static int seconds_left_of(const String &p_dir) {
	long long amount = read_number(p_dir, "energy_now");
	long long rate = read_number(p_dir, "power_now");
	if (amount < 0 || rate <= 0) {
		amount = read_number(p_dir, "charge_now");
		rate = read_number(p_dir, "current_now");
	}
	if (amount < 0 || rate <= 0) {
		return -1;
	}
	return int(amount * 3600 / rate);
}

PowerX11::Reading PowerX11::read() const {
	Reading r;
	DIR *dir = opendir(root.utf8().get_data());
	if (!dir) {
		return r;
	}
	bool mains_online = false; // some external supply is connected
	bool have_battery = false; // a battery is present
	bool charging = false; // a battery is charging
	bool discharging = false; // a battery is draining
	while (dirent *entry = readdir(dir)) {
		if (entry->d_name[0] == '.') {
			continue;
		}
		String supply = root.plus_file(String(entry->d_name));
		String type = read_attribute(supply, "type");
		if (type == "Mains" || type == "USB") {
			mains_online = mains_online || read_number(supply, "online") == 1;
			continue;
		}
		if (type != "Battery" || read_number(supply, "present") == 0) {
			continue;
		}
		String status = read_attribute(supply, "status");
		if (!have_battery) {
			r.percent_left = int(read_number(supply, "capacity"));
			if (status == "Discharging") {
				r.seconds_left = seconds_left_of(supply);
			}
		}
		have_battery = true;
		charging = charging || status == "Charging";
		discharging = discharging || status == "Discharging";
	}
	closedir(dir);
	if (!have_battery) {
		r.state = mains_online ? OS::POWERSTATE_NO_BATTERY : OS::POWERSTATE_UNKNOWN;
	} else if (charging) {
		r.state = OS::POWERSTATE_CHARGING;
	} else if (discharging) {
		r.state = OS::POWERSTATE_ON_BATTERY;
	} else {
		r.state = OS::POWERSTATE_CHARGED;
	}
	return r;
}
