/*
 * Wraps a CowData buffer in an array interface: storage, sharing and reference counting are left
 * to it, while appending, searching, sorting and comparing are built here on top. Growth goes
 * through resize() first, and the new slots are then filled through a writable pointer. Pointers
 * and references into the buffer should be taken again after an edit, since it may move the
 * elements.
 */
#pragma once

// Copy-on-write array. Copies are cheap and share storage until one of them
// is written. Reads never copy; write(i), ptrw() and every edit do.

#include "core/cowdata.h"

#include <algorithm>
#include <initializer_list>

template <class T>
class Vector {
	CowData<T> _cowdata; // shared element storage

public:
	Vector() {}
	Vector(std::initializer_list<T> p_init) {
		resize(int(p_init.size()));
		T *w = ptrw();
		int i = 0;
		for (const T &e : p_init) {
			w[i++] = e;
		}
	}

	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	_FORCE_INLINE_ bool empty() const { return _cowdata.empty(); }
	_FORCE_INLINE_ void clear() { _cowdata.clear(); }
	_FORCE_INLINE_ Error resize(int p_size) { return _cowdata.resize(p_size); }
	_FORCE_INLINE_ const T *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ T *ptrw() { return _cowdata.ptrw(); }
	_FORCE_INLINE_ const T &get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ const T &operator[](int p_index) const { return _cowdata.get(p_index); }
	// Mutable access to one element; copies a shared buffer first.
	_FORCE_INLINE_ T &write(int p_index) { return _cowdata.get_m(p_index); }
	_FORCE_INLINE_ void set(int p_index, const T &p_elem) { _cowdata.set(p_index, p_elem); }
	uint32_t refcount() const { return _cowdata.refcount(); }

	Error push_back(const T &p_elem) {
		T copy = p_elem; // p_elem may live inside this buffer
		Error err = resize(size() + 1);
		ERR_FAIL_COND_V(err, ERR_OUT_OF_MEMORY);
		_cowdata.get_m(size() - 1) = std::move(copy);
		return OK;
	}
	// Both sizes are read before resizing: appending [1, 2] to itself gives from = 2 and n = 2, so
	// slots 2 and 3 are filled from the old contents held by keep.
	void append_array(const Vector<T> &p_other) {
		int from = size();
		int n = p_other.size();
		if (n == 0) {
			return;
		}
		Vector<T> keep = p_other; // p_other may be this vector
		if (resize(from + n) != OK) {
			return;
		}
		T *w = ptrw();
		for (int i = 0; i < n; i++) {
			w[from + i] = keep[i];
		}
	}
	Error insert(int p_pos, const T &p_val) { return _cowdata.insert(p_pos, p_val); }
	void remove(int p_index) { _cowdata.remove(p_index); }
	// Removes at most one element, the one find() returns; further duplicates stay, and a missing
	// value changes nothing.
	void erase(const T &p_val) {
		int idx = find(p_val);
		if (idx >= 0) {
			remove(idx);
		}
	}
	int find(const T &p_val, int p_from = 0) const { return _cowdata.find(p_val, p_from); }
	bool has(const T &p_val) const { return find(p_val) != -1; }
	void invert() { std::reverse(ptrw(), ptrw() + size()); }

	template <class Less>
	void sort_custom(Less p_less) {
		// With fewer than two elements ptrw() is skipped, so a shared buffer isn't copied for
		// nothing. p_less must be a strict ordering, as std::sort requires; equal elements may
		// swap places.
		if (size() > 1) {
			std::sort(ptrw(), ptrw() + size(), p_less);
		}
	}
	void sort() {
		sort_custom([](const T &a, const T &b) { return a < b; });
	}

	bool operator==(const Vector<T> &p_other) const {
		if (size() != p_other.size()) {
			return false;
		}
		for (int i = 0; i < size(); i++) {
			// Needs only == from T.
			if (!(ptr()[i] == p_other.ptr()[i])) {
				return false;
			}
		}
		return true;
	}
	bool operator!=(const Vector<T> &p_other) const { return !(*this == p_other); }

	const T *begin() const { return ptr(); }
	const T *end() const { return ptr() + size(); }
};
