#pragma once

// STAND-INS for what start-up calls in subsystems that do not exist yet:
// the project settings registry, the registration of the core types, the
// class registry's instancing of main loops, the deferred-call queue and
// script loading. Each group below is replaced by the real calls when its
// subsystem lands; STUBS.md lists them, and the steps of start-up that call
// into later subsystems (packs, the scene tree, physics, audio, ...) are
// marked STAND-IN where they stand.

#include "core/method_info.h"
#include "core/ustring.h"
#include "core/variant.h"

class MainLoop;

namespace StartupStandIns {

// --- Project settings ---

// Finds the project: p_path (and, with p_upwards, its parents) must hold
// "project.oxbow" or "project.binary"; the files are not read, so every
// setting keeps its default. A main pack cannot be read yet.
Error settings_setup(const String &p_path, const String &p_main_pack, bool p_upwards);
// The value of p_key: one set by a test, else p_default.
Variant global_def(const String &p_key, const Variant &p_default, bool p_restart_if_changed = false);
// The value of p_key without declaring it: null when nobody set it.
Variant global_get(const String &p_key);
void set_custom_property_info(const String &p_key, const PropertyInfo &p_info);
bool is_using_datapack();
// p_path as a "res://" path when it lies inside the project.
String localize_path(const String &p_path);
// Lets tests give settings values, as a project file would.
void set_setting(const String &p_key, const Variant &p_value);
void clear_settings();

// --- Class registry: main loops by class name ---

typedef MainLoop *(*MainLoopFactory)();
// Lets tests offer a main loop class; "MainLoop" itself is always there.
void register_main_loop_type(const String &p_name, MainLoopFactory p_factory);
void unregister_main_loop_type(const String &p_name);
bool class_exists(const String &p_name);
MainLoop *instance_main_loop(const String &p_name);

// --- Deferred-call queue ---

void message_queue_create();
void message_queue_flush();
void message_queue_delete();

// --- Core types ---

// Sets up what the core types need (so far the StringName table).
void register_core_types();
void unregister_core_types();

// --- Resources and scripts ---

// A loaded script resource; a null one when loading failed.
struct ScriptRef {
	bool is_null() const { return true; }
};
// Nothing can load a script yet: every load gives a null reference.
ScriptRef load_script(const String &p_path);

} // namespace StartupStandIns
