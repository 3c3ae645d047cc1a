#pragma once

// Copy-on-write element buffer behind String, CharString and Vector.
//
// The handle is one pointer to the first element, or null when empty. Ahead
// of the elements lie two 32-bit words: the atomic reference count and the
// element count. Copies share the buffer; the first write to a shared buffer
// copies it. Capacity is not stored: a buffer always holds the next power of
// two of its byte size, so growth by one element is amortised constant time.

#include "core/error_list.h"
#include "core/error_macros.h"
#include "core/safe_refcount.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class CowData {
	// Header size keeps the elements aligned for any T.
	static constexpr size_t HEADER = alignof(T) > 8 ? alignof(T) : 8;
	// Elements are moved with memcpy/realloc when T allows it.
	static constexpr bool TRIVIAL = std::is_trivially_copyable_v<T>;
	// Largest element count; sizes and byte counts stay inside 32 bits.
	static constexpr uint32_t MAX_SIZE = (0x7fffffffu - HEADER) / sizeof(T);

	mutable T *_ptr = nullptr; // first element, or null for an empty buffer

	static SafeRefCount *_refc(T *p) { return reinterpret_cast<SafeRefCount *>(reinterpret_cast<uint8_t *>(p) - HEADER); }
	static uint32_t *_sizep(T *p) { return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(p) - HEADER + 4); }
	static void *_block(T *p) { return reinterpret_cast<uint8_t *>(p) - HEADER; }
	static T *_elements(void *block) { return reinterpret_cast<T *>(static_cast<uint8_t *>(block) + HEADER); }

	static size_t _alloc_bytes(uint32_t n) {
		size_t bytes = size_t(n) * sizeof(T) + HEADER;
		return bytes <= 16 ? 16 : std::bit_ceil(bytes);
	}

	static void _destroy(T *p, uint32_t from, uint32_t to) {
		if constexpr (!std::is_trivially_destructible_v<T>) {
			for (uint32_t i = from; i < to; i++) {
				p[i].~T();
			}
		}
	}

	void _unref() {
		if (!_ptr) {
			return;
		}
		if (_refc(_ptr)->unref()) {
			_destroy(_ptr, 0, *_sizep(_ptr));
			std::free(_block(_ptr));
		}
		_ptr = nullptr;
	}

	void _ref(const CowData &p_from) {
		if (_ptr == p_from._ptr) {
			return;
		}
		_unref();
		if (p_from._ptr && _refc(p_from._ptr)->ref()) {
			_ptr = p_from._ptr;
		}
	}

	// Gives this handle a buffer of its own. False when out of memory.
	bool _copy_on_write() {
		if (!_ptr || _refc(_ptr)->get() <= 1) {
			return true;
		}
		uint32_t n = *_sizep(_ptr);
		void *block = std::malloc(_alloc_bytes(n));
		if (!block) {
			return false;
		}
		T *fresh = _elements(block);
		reinterpret_cast<SafeRefCount *>(block)->init(1);
		*reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(block) + 4) = n;
		if constexpr (TRIVIAL) {
			std::memcpy(fresh, _ptr, n * sizeof(T));
		} else {
			for (uint32_t i = 0; i < n; i++) {
				new (&fresh[i]) T(_ptr[i]);
			}
		}
		_unref();
		_ptr = fresh;
		return true;
	}

	// Moves the owned buffer to a block of at least p_bytes.
	bool _reallocate(size_t p_bytes) {
		uint32_t n = *_sizep(_ptr);
		void *block;
		if constexpr (TRIVIAL) {
			block = std::realloc(_block(_ptr), p_bytes);
			if (!block) {
				return false;
			}
		} else {
			block = std::malloc(p_bytes);
			if (!block) {
				return false;
			}
			std::memcpy(block, _block(_ptr), HEADER);
			T *fresh = _elements(block);
			for (uint32_t i = 0; i < n; i++) {
				new (&fresh[i]) T(std::move(_ptr[i]));
				_ptr[i].~T();
			}
			std::free(_block(_ptr));
		}
		_ptr = _elements(block);
		return true;
	}

public:
	_FORCE_INLINE_ T *ptrw() {
		_copy_on_write();
		return _ptr;
	}
	_FORCE_INLINE_ const T *ptr() const { return _ptr; }
	_FORCE_INLINE_ int size() const { return _ptr ? int(*_sizep(_ptr)) : 0; }
	_FORCE_INLINE_ bool empty() const { return _ptr == nullptr; }
	_FORCE_INLINE_ void clear() { resize(0); }
	// Number of handles sharing the buffer (0 when empty).
	uint32_t refcount() const { return _ptr ? _refc(_ptr)->get() : 0; }

	_FORCE_INLINE_ const T &get(int p_index) const {
		CRASH_BAD_INDEX(p_index, size());
		return _ptr[p_index];
	}
	_FORCE_INLINE_ T &get_m(int p_index) {
		CRASH_BAD_INDEX(p_index, size());
		_copy_on_write();
		return _ptr[p_index];
	}
	_FORCE_INLINE_ void set(int p_index, const T &p_elem) { get_m(p_index) = p_elem; }

	Error resize(int p_size) {
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		ERR_FAIL_COND_V(uint32_t(p_size) > MAX_SIZE, ERR_OUT_OF_MEMORY);
		int current = size();
		if (p_size == current) {
			return OK;
		}
		if (p_size == 0) {
			_unref();
			return OK;
		}
		if (!_copy_on_write()) {
			return ERR_OUT_OF_MEMORY;
		}
		size_t want = _alloc_bytes(p_size);
		size_t have = _alloc_bytes(current);
		if (!_ptr) {
			void *ptr = std::malloc(want);
			ERR_FAIL_COND_V(!ptr, ERR_OUT_OF_MEMORY);
			reinterpret_cast<SafeRefCount *>(ptr)->init(1);
			*reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(ptr) + 4) = 0;
			_ptr = _elements(ptr);
			have = want; // made at the size asked for
		}
		if (p_size < current) {
			_destroy(_ptr, p_size, current);
			*_sizep(_ptr) = uint32_t(p_size);
		}
		if (want != have) {
			bool _ptrnew = _reallocate(want);
			ERR_FAIL_COND_V(!_ptrnew, ERR_OUT_OF_MEMORY);
		}
		for (int i = current; i < p_size; i++) {
			new (&_ptr[i]) T();
		}
		*_sizep(_ptr) = uint32_t(p_size);
		return OK;
	}

	int find(const T &p_val, int p_from = 0) const {
		int n = size();
		for (int i = p_from < 0 ? 0 : p_from; i < n; i++) {
			if (_ptr[i] == p_val) {
				return i;
			}
		}
		return -1;
	}

	void remove(int p_index) {
		ERR_FAIL_INDEX(p_index, size());
		T *p = ptrw();
		int n = size();
		for (int i = p_index; i < n - 1; i++) {
			p[i] = std::move(p[i + 1]);
		}
		resize(n - 1);
	}

	Error insert(int p_pos, const T &p_val) {
		ERR_FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
		T copy = p_val; // p_val may live inside this buffer
		Error err = resize(size() + 1);
		if (err != OK) {
			return err;
		}
		T *p = _ptr;
		for (int i = size() - 1; i > p_pos; i--) {
			p[i] = std::move(p[i - 1]);
		}
		p[p_pos] = std::move(copy);
		return OK;
	}

	CowData() {}
	CowData(const CowData &p_from) { _ref(p_from); }
	CowData(CowData &&p_from) noexcept : _ptr(p_from._ptr) { p_from._ptr = nullptr; }
	CowData &operator=(const CowData &p_from) {
		_ref(p_from);
		return *this;
	}
	CowData &operator=(CowData &&p_from) noexcept {
		if (this != &p_from) {
			_unref();
			_ptr = p_from._ptr;
			p_from._ptr = nullptr;
		}
		return *this;
	}
	~CowData() { _unref(); }
};
