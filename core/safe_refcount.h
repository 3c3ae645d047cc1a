#pragma once

// Atomic reference counts for shared buffers and interned names.

#include <atomic>
#include <cstdint>

class SafeRefCount {
	std::atomic<uint32_t> count{ 0 }; // number of owners; 0 means dying or unused

public:
	// Raises the count unless it already fell to zero; false when it had.
	bool ref() {
		uint32_t c = count.load(std::memory_order_relaxed);
		while (c != 0) {
			if (count.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
				return true;
			}
		}
		return false;
	}
	// Lowers the count; true when this was the last owner.
	bool unref() { return count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
	uint32_t get() const { return count.load(std::memory_order_acquire); }
	void init(uint32_t p_value = 1) { count.store(p_value, std::memory_order_relaxed); }
};
