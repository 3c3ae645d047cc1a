/*
 * Keeps the generator in a function-local static, shared by every caller.
 */
#include "core/math/random_pcg.h"

RandomPCG &RandomPCG::global() {
	static RandomPCG generator;
	return generator;
}
