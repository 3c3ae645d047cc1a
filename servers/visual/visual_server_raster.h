#pragma once

// STAND-IN for the rendering server over the rasterizer: it only records
// that it was started and stopped. The rendering server replaces it; see
// STUBS.md.

class VisualServerRaster {
	bool initialized = false; // between init and finish

public:
	void init() { initialized = true; }
	void finish() { initialized = false; }
	bool is_initialized() const { return initialized; }
};
