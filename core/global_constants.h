#pragma once

// The engine's global constants: the integer names every script language
// sees as globals (error codes, value types, operators, property hints,
// property usage flags and method flags). The table is fixed at build time;
// entries are read by index, from 0 to get_global_constant_count() - 1.

#include <cstdint>

class GlobalConstants {
public:
	static int get_global_constant_count();
	// The constant's name; "" for an index outside the table (reported).
	static const char *get_global_constant_name(int p_idx);
	// The constant's value; 0 for an index outside the table (reported).
	static int64_t get_global_constant_value(int p_idx);
};
