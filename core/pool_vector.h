#pragma once

// Copy-on-write array of plain elements, reached through access objects.
//
// Copies of a PoolVector share one reference-counted block until one of them
// writes. A Read is a snapshot: it holds the block it was taken from, so its
// elements stay valid and unchanged even if the array is changed or destroyed
// meanwhile. A Write first makes the block unique to its array and then
// writes in place. While a Write lives the array cannot change its size
// (resize, insert, remove, push_back and append_array fail with ERR_LOCKED),
// and copies and Reads of the array take their own copy of the elements
// instead of sharing the block, so a Write never reaches anything but its
// own array.

#include "core/error_list.h"
#include "core/error_macros.h"
#include "core/safe_refcount.h"
#include "core/vector.h"

#include <algorithm>
#include <atomic>
#include <utility>

template <class T>
class PoolVector {
	struct Block {
		SafeRefCount refcount; // arrays, Reads and Writes holding the block
		std::atomic<uint32_t> writers{ 0 }; // live Writes (each also counted in refcount)
		Vector<T> elements; // never shared with another block
	};

	Block *_block = nullptr; // null for an empty array with no block

	static void _release(Block *p_block) {
		if (p_block && p_block->refcount.unref()) {
			delete p_block;
		}
	}
	static Block *_acquire(Block *p_block) {
		if (p_block) {
			p_block->refcount.ref();
		}
		return p_block;
	}
	// A fresh block holding its own copy of the elements of p_from.
	static Block *_clone(const Block *p_from) {
		Block *b = new Block;
		b->refcount.init(1);
		if (p_from) {
			b->elements = p_from->elements;
			b->elements.ptrw(); // detach from the source buffer now
		}
		return b;
	}
	// True when no other array or Read shares the block.
	static bool _unique(const Block *p_block) { return p_block->refcount.get() - p_block->writers.load() == 1; }

	// Gives this array a block of its own; after it _block is never null.
	void _copy_on_write() {
		if (_block && _unique(_block)) {
			return;
		}
		Block *fresh = _clone(_block);
		_release(_block);
		_block = fresh;
	}
	bool _locked() const { return _block && _block->writers.load() > 0; }
	// Shares p_from's block, or copies its elements while a Write is busy on it.
	void _share(const PoolVector &p_from) {
		Block *next = p_from._locked() ? _clone(p_from._block) : _acquire(p_from._block);
		_release(_block);
		_block = next;
	}

public:
	// Read access to a snapshot of the elements.
	class Read {
		friend class PoolVector;
		Block *_block = nullptr; // the block read, kept alive by this object

	public:
		_FORCE_INLINE_ const T *ptr() const { return _block ? _block->elements.ptr() : nullptr; }
		_FORCE_INLINE_ int size() const { return _block ? _block->elements.size() : 0; }
		_FORCE_INLINE_ const T &operator[](int p_index) const {
			CRASH_BAD_INDEX(p_index, size());
			return _block->elements.ptr()[p_index];
		}
		Read() {}
		Read(const Read &p_from) : _block(_acquire(p_from._block)) {}
		Read &operator=(const Read &p_from) {
			Block *next = _acquire(p_from._block);
			_release(_block);
			_block = next;
			return *this;
		}
		~Read() { _release(_block); }
	};

	// Write access in place; the array's size is fixed while it lives.
	class Write {
		friend class PoolVector;
		Block *_block = nullptr; // the array's unique block
		T *_ptr = nullptr; // its first element
		int _size = 0; // its element count

		void _drop() {
			if (_block) {
				_block->writers.fetch_sub(1);
				_release(_block);
				_block = nullptr;
			}
		}

	public:
		_FORCE_INLINE_ T *ptr() const { return _ptr; }
		_FORCE_INLINE_ int size() const { return _size; }
		_FORCE_INLINE_ T &operator[](int p_index) const {
			CRASH_BAD_INDEX(p_index, _size);
			return _ptr[p_index];
		}
		Write() {}
		Write(const Write &) = delete;
		Write &operator=(const Write &) = delete;
		Write(Write &&p_from) noexcept : _block(p_from._block), _ptr(p_from._ptr), _size(p_from._size) {
			p_from._block = nullptr;
			p_from._ptr = nullptr;
			p_from._size = 0;
		}
		Write &operator=(Write &&p_from) noexcept {
			if (this != &p_from) {
				_drop();
				std::swap(_block, p_from._block);
				std::swap(_ptr, p_from._ptr);
				std::swap(_size, p_from._size);
			}
			return *this;
		}
		~Write() { _drop(); }
	};

	Read read() const {
		Read r;
		r._block = _locked() ? _clone(_block) : _acquire(_block);
		return r;
	}
	Write write() {
		Write w;
		_copy_on_write();
		_block->writers.fetch_add(1);
		w._block = _acquire(_block);
		w._ptr = _block->elements.ptrw();
		w._size = _block->elements.size();
		return w;
	}

	_FORCE_INLINE_ int size() const { return _block ? _block->elements.size() : 0; }
	_FORCE_INLINE_ bool empty() const { return size() == 0; }
	// Number of arrays and access objects sharing the block (0 without one).
	uint32_t refcount() const { return _block ? _block->refcount.get() : 0; }

	T get(int p_index) const {
		ERR_FAIL_INDEX_V(p_index, size(), T());
		return _block->elements[p_index];
	}
	const T operator[](int p_index) const { return get(p_index); }
	void set(int p_index, const T &p_value) {
		ERR_FAIL_INDEX(p_index, size());
		T copy = p_value; // p_value may live in this array
		_copy_on_write();
		_block->elements.write(p_index) = copy;
	}

	Error resize(int p_size) {
		ERR_FAIL_COND_V(_locked(), ERR_LOCKED);
		if (p_size == size()) {
			return OK;
		}
		_copy_on_write();
		return _block->elements.resize(p_size);
	}
	Error push_back(const T &p_value) {
		ERR_FAIL_COND_V(_locked(), ERR_LOCKED);
		T copy = p_value;
		_copy_on_write();
		return _block->elements.push_back(copy);
	}
	_FORCE_INLINE_ void append(const T &p_value) { push_back(p_value); }
	void append_array(const PoolVector<T> &p_other) {
		ERR_FAIL_COND(_locked());
		if (p_other.empty()) {
			return;
		}
		PoolVector<T> keep = p_other; // p_other may be this array
		_copy_on_write();
		_block->elements.append_array(keep._block->elements);
	}
	Error insert(int p_pos, const T &p_value) {
		ERR_FAIL_COND_V(_locked(), ERR_LOCKED);
		ERR_FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
		T copy = p_value;
		_copy_on_write();
		return _block->elements.insert(p_pos, copy);
	}
	void remove(int p_index) {
		ERR_FAIL_COND(_locked());
		ERR_FAIL_INDEX(p_index, size());
		_copy_on_write();
		_block->elements.remove(p_index);
	}
	void invert() {
		if (size() < 2) {
			return;
		}
		_copy_on_write();
		_block->elements.invert();
	}
	// Elements p_from..p_to inclusive; negative indices count from the end.
	PoolVector<T> subarray(int p_from, int p_to) const {
		int n = size();
		if (p_from < 0) {
			p_from += n;
		}
		if (p_to < 0) {
			p_to += n;
		}
		ERR_FAIL_INDEX_V(p_from, n, PoolVector<T>());
		ERR_FAIL_INDEX_V(p_to, n, PoolVector<T>());
		ERR_FAIL_COND_V(p_to < p_from, PoolVector<T>());
		PoolVector<T> result;
		if (result.resize(p_to - p_from + 1) != OK) {
			return PoolVector<T>();
		}
		T *w = result._block->elements.ptrw();
		for (int i = p_from; i <= p_to; i++) {
			w[i - p_from] = _block->elements[i];
		}
		return result;
	}
	// The elements as a Vector; a busy Write never reaches it.
	Vector<T> to_vector() const {
		if (!_block) {
			return Vector<T>();
		}
		Vector<T> v = _block->elements;
		if (_locked()) {
			v.ptrw(); // take a copy of its own
		}
		return v;
	}
	void clear() { resize(0); }

	bool operator==(const PoolVector<T> &p_other) const {
		if (_block == p_other._block) {
			return true;
		}
		return size() == p_other.size() && (size() == 0 || _block->elements == p_other._block->elements);
	}
	bool operator!=(const PoolVector<T> &p_other) const { return !(*this == p_other); }

	PoolVector() {}
	PoolVector(const Vector<T> &p_from) {
		if (!p_from.empty()) {
			_block = new Block;
			_block->refcount.init(1);
			_block->elements = p_from;
		}
	}
	PoolVector(const PoolVector &p_from) { _share(p_from); }
	PoolVector(PoolVector &&p_from) noexcept {
		if (p_from._locked()) {
			_share(p_from);
		} else {
			std::swap(_block, p_from._block);
		}
	}
	PoolVector &operator=(const PoolVector &p_from) {
		if (this != &p_from) {
			_share(p_from);
		}
		return *this;
	}
	PoolVector &operator=(PoolVector &&p_from) noexcept {
		if (this != &p_from) {
			if (p_from._locked()) {
				_share(p_from);
			} else {
				_release(_block);
				_block = p_from._block;
				p_from._block = nullptr;
			}
		}
		return *this;
	}
	~PoolVector() { _release(_block); }
};
