#pragma once

// The engine's pseudo-random source: a PCG32 generator (64-bit linear
// congruential state, XSH-RR output). Given the same state and increment it
// produces the same sequence on every machine, so seeding it makes script
// randomness and Array::shuffle repeatable.

#include <cstdint>

class RandomPCG {
public:
	// The increment every generator starts with.
	static constexpr uint64_t DEFAULT_INC = 1442695040888963407ULL;
	// The process-wide generator's state at program start.
	static constexpr uint64_t DEFAULT_STATE = 12047754176567800795ULL;
	// Divisor that maps an output onto [0, 1].
	static constexpr double OUTPUT_MAX = 4294967295.0;

	uint64_t state = DEFAULT_STATE; // advanced by every output
	uint64_t inc = DEFAULT_INC; // added to the state at each step (forced odd)

	constexpr RandomPCG() = default;
	constexpr RandomPCG(uint64_t p_state, uint64_t p_inc = DEFAULT_INC) : state(p_state), inc(p_inc) {}

	// The next 32-bit output.
	constexpr uint32_t rand() {
		uint64_t old = state;
		state = old * 6364136223846793005ULL + (inc | 1);
		uint32_t xorshifted = uint32_t(((old >> 18) ^ old) >> 27);
		uint32_t rot = uint32_t(old >> 59);
		return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31));
	}
	// The next output scaled onto [0, 1].
	double randf() { return rand() / OUTPUT_MAX; }
	// Replaces the state; the increment stays.
	void seed(uint64_t p_state) { state = p_state; }
	// Mixes a clock reading (microseconds) into the state.
	void randomize(uint64_t p_ticks) { state = p_ticks * state + DEFAULT_INC; }

	// The one generator shared by the whole process. Not locked: it is used
	// from the main thread.
	static RandomPCG &global();
};
