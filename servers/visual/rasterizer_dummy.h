#pragma once

// STAND-IN for the rasterizer that draws nothing. The rendering server
// replaces it with the full interface; see STUBS.md.

class RasterizerDummy {
	static bool current; // make_current ran

public:
	// Makes this the rasterizer that the rendering server will draw through.
	static void make_current() { current = true; }
	static bool is_current() { return current; }
};
