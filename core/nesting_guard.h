#pragma once

// Guards the recursive walks over arrays and dictionaries (text, hashing,
// comparison, deep copy) against containers that contain themselves and
// against nesting too deep for the stack. Each kind of walk keeps its own
// thread-local VisitStack.

#include "core/typedefs.h"

#include <algorithm>

// The containers one recursive walk is inside of, on one thread.
struct VisitStack {
	static constexpr int MAX_NESTING = 256; // deepest nesting a walk descends into
	const void *ids[MAX_NESTING]; // identities of the containers being visited
	int depth = 0; // number of entries in use
};

// Enters a container for one walk. Entering fails when the container is
// already being visited (it contains itself) or the nesting is too deep;
// the walk then does not descend into it.
class NestingGuard {
	VisitStack &stack; // the walk's stack
	bool entered; // whether this guard pushed an entry

public:
	NestingGuard(VisitStack &p_stack, const void *p_id) : stack(p_stack) {
		const void **end = stack.ids + stack.depth;
		entered = stack.depth < VisitStack::MAX_NESTING && std::find(stack.ids, end, p_id) == end;
		if (entered) {
			stack.ids[stack.depth++] = p_id;
		}
	}
	NestingGuard(const NestingGuard &) = delete;
	NestingGuard &operator=(const NestingGuard &) = delete;
	~NestingGuard() {
		if (entered) {
			stack.depth--;
		}
	}
	bool ok() const { return entered; }
};
