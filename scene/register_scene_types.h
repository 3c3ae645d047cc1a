#pragma once

// Registers the scene classes with the class registry and declares their
// settings; unregistering releases what registering made.

void register_scene_types();
void unregister_scene_types();
