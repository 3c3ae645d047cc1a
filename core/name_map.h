#pragma once

// Hash maps keyed by interned names: hashed by the name's stored hash and
// matched by identity, iterated in insertion order.

#include "core/ordered_hash_map.h"
#include "core/string_name.h"

struct NameMapHasher {
	static _FORCE_INLINE_ uint32_t hash(const StringName &p_name) { return p_name.hash(); }
};

struct NameMapComparator {
	static _FORCE_INLINE_ bool compare(const StringName &p_a, const StringName &p_b) { return p_a == p_b; }
};

template <class V>
using NameMap = OrderedHashMap<StringName, V, NameMapHasher, NameMapComparator>;
