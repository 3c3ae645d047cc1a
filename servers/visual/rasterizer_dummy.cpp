/*
 * Defines the flag behind is_current, false until make_current runs.
 */
#include "servers/visual/rasterizer_dummy.h"

bool RasterizerDummy::current = false;
