#pragma once

// A map kept as a sorted copy-on-write array of pairs. Lookups are binary
// searches; copying the map only shares the array, so a copy taken before a
// series of edits keeps seeing the old contents.

#include "core/vector.h"

template <class K, class V>
class VMap {
public:
	// One entry of the map.
	struct Pair {
		K key; // the sort key
		V value; // what it maps to
	};

private:
	Vector<Pair> _data; // sorted by key, no duplicates

	// The first position whose key is not below p_key.
	int _lower_bound(const K &p_key) const {
		int low = 0;
		int high = _data.size();
		while (low < high) {
			int middle = low + (high - low) / 2;
			if (_data[middle].key < p_key) {
				low = middle + 1;
			} else {
				high = middle;
			}
		}
		return low;
	}

public:
	// Index of p_key, or -1.
	int find(const K &p_key) const {
		int pos = _lower_bound(p_key);
		return pos < _data.size() && !(p_key < _data[pos].key) ? pos : -1;
	}
	bool has(const K &p_key) const { return find(p_key) != -1; }

	// Inserts or replaces; returns the entry's index.
	int insert(const K &p_key, const V &p_value) {
		int pos = _lower_bound(p_key);
		if (pos < _data.size() && !(p_key < _data[pos].key)) {
			_data.write(pos).value = p_value;
			return pos;
		}
		_data.insert(pos, Pair{ p_key, p_value });
		return pos;
	}
	void erase(const K &p_key) {
		int pos = find(p_key);
		if (pos != -1) {
			_data.remove(pos);
		}
	}

	// The value of p_key for writing, or null; copies a shared array first.
	V *getptr(const K &p_key) {
		int pos = find(p_key);
		return pos == -1 ? nullptr : &_data.write(pos).value;
	}
	const V *getptr(const K &p_key) const {
		int pos = find(p_key);
		return pos == -1 ? nullptr : &_data[pos].value;
	}

	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }
	_FORCE_INLINE_ const K &getk(int p_index) const { return _data[p_index].key; }
	_FORCE_INLINE_ const V &getv(int p_index) const { return _data[p_index].value; }
	_FORCE_INLINE_ V &getv_write(int p_index) { return _data.write(p_index).value; }
	void clear() { _data.clear(); }
};
