#pragma once

// Start and end of the script language module: its classes in the class
// registry and its language object.

void register_oxscript_types();
void unregister_oxscript_types();
