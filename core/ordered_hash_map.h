#pragma once

// A hash map that iterates in insertion order.
//
// Each entry is one node, chained into its hash bucket and into a doubly
// linked list in the order of insertion, so references to keys and values
// stay valid until their own entry is erased. Replacing the value of a key
// keeps its place. Buckets are a power of two, at least 8, and double when
// the entries outnumber them. Hasher::hash(key) gives a 32-bit hash and
// Comparator::compare(a, b) decides whether two keys match. The bits of
// the hash above the bucket bits are scrambled into the bucket, so keys whose
// hashes differ only in their high bits (multiples of a power of two) still
// spread out.
//
// Entries live in blocks the map allocates a growing number at a time (a
// block holds as many entries as the map had when it was made, at least 4
// and at most 8192), so a large map costs few allocations; the places of
// erased entries are reused, and every block is released when the map
// becomes empty.

#include "core/typedefs.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <class K, class V, class Hasher, class Comparator>
class OrderedHashMap {
	struct Node {
		K key; // the key, never changed after insertion
		V value; // the value, replaceable
		uint32_t hash; // Hasher::hash(key)
		Node *prev = nullptr; // previous entry in insertion order
		Node *next = nullptr; // next entry in insertion order
		Node *chain = nullptr; // next entry in the same bucket

		Node(const K &p_key, const V &p_value, uint32_t p_hash) : key(p_key), value(p_value), hash(p_hash) {}
	};

	// The place of one entry in a block.
	union Slot {
		Slot *next_free; // while unused after an erasure: the next such place
		Node node; // while in use: the entry

		Slot() {}
		~Slot() {}
	};

	// The blocks of one map and the places in them not in use.
	struct Pool {
		std::vector<std::unique_ptr<Slot[]>> blocks; // every block, oldest first
		Slot *free = nullptr; // places given back by erased entries
		Slot *fresh = nullptr; // next never-used place in the newest block
		Slot *fresh_end = nullptr; // end of the newest block
	};

	static constexpr uint32_t MIN_BUCKETS = 8;
	static constexpr size_t MIN_BLOCK = 4;
	static constexpr size_t MAX_BLOCK = 8192;

	std::vector<Node *> _buckets; // empty until the first insertion
	Node *_first = nullptr; // oldest entry
	Node *_last = nullptr; // newest entry
	int _size = 0; // number of entries
	Pool _pool; // where the entries live

	// A place for a new entry: an erased entry's, else the next in the
	// newest block, else the first of a new block.
	Slot *_take_slot() {
		if (Slot *s = _pool.free) {
			_pool.free = s->next_free;
			return s;
		}
		if (_pool.fresh == _pool.fresh_end) {
			size_t count = std::min(std::max(size_t(_size), MIN_BLOCK), MAX_BLOCK);
			_pool.blocks.emplace_back(new Slot[count]);
			_pool.fresh = _pool.blocks.back().get();
			_pool.fresh_end = _pool.fresh + count;
		}
		return _pool.fresh++;
	}

	// Destroys an entry already unlinked and gives its place back. The key
	// and value are moved out and die last, once the map is in order again,
	// since their destruction may run code that uses this map.
	void _destroy(Node *p_node) {
		[[maybe_unused]] K key(std::move(p_node->key));
		[[maybe_unused]] V value(std::move(p_node->value));
		p_node->~Node();
		Slot *s = reinterpret_cast<Slot *>(p_node);
		s->next_free = _pool.free;
		_pool.free = s;
		if (_size == 0) {
			_pool = Pool();
		}
	}

	// The low bits of the hash pick a bucket, offset by a scramble of the
	// bits above them: consecutive hashes land in neighbouring buckets (so
	// keys made and read in order walk memory in order), while hashes that
	// differ only above the bucket bits still spread out.
	static size_t _bucket_of(uint32_t p_hash, size_t p_count) {
		uint32_t h = p_hash >> std::countr_zero(p_count);
		h ^= h >> 16;
		h *= 0x85ebca6bu;
		h ^= h >> 13;
		h *= 0xc2b2ae35u;
		h ^= h >> 16;
		return (p_hash + h) & (p_count - 1);
	}

	Node *_find(const K &p_key, uint32_t p_hash) const {
		if (_buckets.empty()) {
			return nullptr;
		}
		for (Node *n = _buckets[_bucket_of(p_hash, _buckets.size())]; n; n = n->chain) {
			if (n->hash == p_hash && Comparator::compare(n->key, p_key)) {
				return n;
			}
		}
		return nullptr;
	}

	void _rehash(size_t p_count) {
		_buckets.assign(p_count, nullptr);
		for (Node *n = _first; n; n = n->next) {
			Node *&head = _buckets[_bucket_of(n->hash, p_count)];
			n->chain = head;
			head = n;
		}
	}

	Node *_insert_new(const K &p_key, const V &p_value, uint32_t p_hash) {
		if (_buckets.empty()) {
			_buckets.assign(MIN_BUCKETS, nullptr);
		} else if (size_t(_size) + 1 > _buckets.size()) {
			_rehash(_buckets.size() * 2);
		}
		Node *n = new (&_take_slot()->node) Node(p_key, p_value, p_hash);
		Node *&head = _buckets[_bucket_of(p_hash, _buckets.size())];
		n->chain = head;
		head = n;
		n->prev = _last;
		if (_last) {
			_last->next = n;
		} else {
			_first = n;
		}
		_last = n;
		_size++;
		return n;
	}

	void _unlink(Node *p_node) {
		Node **link = &_buckets[_bucket_of(p_node->hash, _buckets.size())];
		while (*link != p_node) {
			link = &(*link)->chain;
		}
		*link = p_node->chain;
		(p_node->prev ? p_node->prev->next : _first) = p_node->next;
		(p_node->next ? p_node->next->prev : _last) = p_node->prev;
		_size--;
	}

	void _copy_from(const OrderedHashMap &p_from) {
		for (Node *n = p_from._first; n; n = n->next) {
			_insert_new(n->key, n->value, n->hash);
		}
	}

public:
	// A position in the map: an entry, or the end (null).
	class Element {
		friend class OrderedHashMap;
		Node *_node = nullptr; // the entry, or null

		explicit Element(Node *p_node) : _node(p_node) {}

	public:
		Element() {}
		_FORCE_INLINE_ explicit operator bool() const { return _node != nullptr; }
		_FORCE_INLINE_ const K &key() const { return _node->key; }
		_FORCE_INLINE_ V &value() const { return _node->value; }
		_FORCE_INLINE_ Element next() const { return Element(_node->next); }
		_FORCE_INLINE_ Element prev() const { return Element(_node->prev); }
		_FORCE_INLINE_ bool operator==(const Element &p_other) const { return _node == p_other._node; }
	};

	// A read-only position in the map.
	class ConstElement {
		friend class OrderedHashMap;
		const Node *_node = nullptr; // the entry, or null

		explicit ConstElement(const Node *p_node) : _node(p_node) {}

	public:
		ConstElement() {}
		ConstElement(const Element &p_element) : _node(p_element._node) {}
		_FORCE_INLINE_ explicit operator bool() const { return _node != nullptr; }
		_FORCE_INLINE_ const K &key() const { return _node->key; }
		_FORCE_INLINE_ const V &value() const { return _node->value; }
		_FORCE_INLINE_ ConstElement next() const { return ConstElement(_node->next); }
		_FORCE_INLINE_ ConstElement prev() const { return ConstElement(_node->prev); }
		_FORCE_INLINE_ bool operator==(const ConstElement &p_other) const { return _node == p_other._node; }
	};

	Element find(const K &p_key) { return Element(_find(p_key, Hasher::hash(p_key))); }
	ConstElement find(const K &p_key) const { return ConstElement(_find(p_key, Hasher::hash(p_key))); }
	bool has(const K &p_key) const { return _find(p_key, Hasher::hash(p_key)) != nullptr; }

	// Sets the value of p_key, appending the key when it is new.
	Element insert(const K &p_key, const V &p_value) {
		uint32_t h = Hasher::hash(p_key);
		Node *n = _find(p_key, h);
		if (n) {
			n->value = p_value;
			return Element(n);
		}
		return Element(_insert_new(p_key, p_value, h));
	}
	// The value of p_key, appending the key with a default value when it is new.
	V &operator[](const K &p_key) {
		uint32_t h = Hasher::hash(p_key);
		Node *n = _find(p_key, h);
		return n ? n->value : _insert_new(p_key, V(), h)->value;
	}

	bool erase(const K &p_key) {
		Node *n = _find(p_key, Hasher::hash(p_key));
		if (!n) {
			return false;
		}
		_unlink(n);
		_destroy(n);
		return true;
	}
	void erase(const Element &p_element) {
		if (p_element._node) {
			_unlink(p_element._node);
			_destroy(p_element._node);
		}
	}

	Element front() { return Element(_first); }
	ConstElement front() const { return ConstElement(_first); }
	Element back() { return Element(_last); }
	ConstElement back() const { return ConstElement(_last); }

	_FORCE_INLINE_ int size() const { return _size; }
	_FORCE_INLINE_ bool empty() const { return _size == 0; }

	// Empties the map. The entries are detached first, with their blocks,
	// so that code run by their destruction sees an empty map.
	void clear() {
		Node *n = _first;
		Pool old = std::move(_pool);
		_pool = Pool();
		_first = nullptr;
		_last = nullptr;
		_size = 0;
		_buckets.clear();
		while (n) {
			Node *next = n->next;
			n->~Node();
			n = next;
		}
	}

	OrderedHashMap() {}
	OrderedHashMap(const OrderedHashMap &p_from) { _copy_from(p_from); }
	OrderedHashMap(OrderedHashMap &&p_from) noexcept :
			_buckets(std::move(p_from._buckets)), _first(p_from._first), _last(p_from._last), _size(p_from._size), _pool(std::move(p_from._pool)) {
		p_from._first = nullptr;
		p_from._last = nullptr;
		p_from._size = 0;
		p_from._buckets.clear();
		p_from._pool = Pool();
	}
	OrderedHashMap &operator=(const OrderedHashMap &p_from) {
		if (this != &p_from) {
			OrderedHashMap copy(p_from);
			*this = std::move(copy);
		}
		return *this;
	}
	OrderedHashMap &operator=(OrderedHashMap &&p_from) noexcept {
		if (this != &p_from) {
			clear();
			std::swap(_buckets, p_from._buckets);
			std::swap(_first, p_from._first);
			std::swap(_last, p_from._last);
			std::swap(_size, p_from._size);
			std::swap(_pool, p_from._pool);
		}
		return *this;
	}
	~OrderedHashMap() { clear(); }
};
