/*
 * Keeps one settings record for the whole process, which the setter replaces whole; the latency
 * and feature answers ignore it.
 */
#include "core/settings_stand_in.h"

#include "core/os/os.h"

#include <climits>
#include <unistd.h>

namespace SettingsStandIn {

static UserDataDirSettings &stored() {
	static UserDataDirSettings settings;
	return settings;
}

UserDataDirSettings get_user_data_dir_settings() {
	UserDataDirSettings settings = stored();
	// Only the copy is filled in, so an empty stored path keeps following later changes of the
	// working directory.
	settings.resource_path = get_resource_path();
	return settings;
}

void set_user_data_dir_settings(const UserDataDirSettings &p_settings) {
	stored() = p_settings;
}

String get_resource_path() {
	if (!stored().resource_path.empty()) {
		return stored().resource_path;
	}
	char buf[PATH_MAX];
	if (!getcwd(buf, sizeof(buf))) {
		// When getcwd fails, callers get an empty path.
		return String();
	}
	return String::utf8(buf);
}

int get_audio_output_latency() {
	return 15;
}

bool has_custom_feature(const String &) {
	return false;
}

} // namespace SettingsStandIn
