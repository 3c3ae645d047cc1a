#pragma once

// STAND-IN for the project settings, which do not exist yet. Everything
// here answers what an empty project would: no application name (so the
// user data directory is the resource path), the working directory as the
// resource path, the default audio latency and no custom features. The
// settings registry replaces this file; see STUBS.md.

#include "core/ustring.h"

struct UserDataDirSettings;

namespace SettingsStandIn {

// "application/config/name", "application/config/use_custom_user_dir",
// "application/config/custom_user_dir_name" and the resource path.
UserDataDirSettings get_user_data_dir_settings();
// Lets tests pretend to run a named project.
void set_user_data_dir_settings(const UserDataDirSettings &p_settings);
// The project's resource path: the stored one, else the working directory.
String get_resource_path();
// "audio/output_latency" in milliseconds.
int get_audio_output_latency();
// Whether the project lists p_feature among its custom features.
bool has_custom_feature(const String &p_feature);

} // namespace SettingsStandIn
