#pragma once

// A map from values to values, shared by reference, iterating in insertion
// order. Keys match by Variant::hash and Variant::hash_compare.

#include "core/array.h"
#include "core/ordered_hash_map.h"
#include "core/vector.h"

class Variant;
struct DictionaryPrivate;
struct DictionaryKeyHasher;
struct DictionaryKeyComparator;

class Dictionary {
	mutable DictionaryPrivate *_p; // shared record: reference count and the ordered map
	void _ref(const Dictionary &p_from) const;
	void _unref() const;

public:
	typedef OrderedHashMap<Variant, Variant, DictionaryKeyHasher, DictionaryKeyComparator> Map;
	// One pair seen read-only: key() and value() are references into the
	// dictionary, valid until the pair is erased.
	typedef Map::ConstElement Entry;

	// Walks the pairs in insertion order with no lookups, as in
	// `for (const Dictionary::Entry &e : dict)`. Erasing the pair the walk
	// stands on ends the walk's validity; other changes do not.
	class ConstIterator {
		Entry _entry; // the pair the walk stands on, null at the end

	public:
		explicit ConstIterator(Entry p_entry) : _entry(p_entry) {}
		_FORCE_INLINE_ const Entry &operator*() const { return _entry; }
		_FORCE_INLINE_ const Entry *operator->() const { return &_entry; }
		_FORCE_INLINE_ ConstIterator &operator++() {
			_entry = _entry.next();
			return *this;
		}
		_FORCE_INLINE_ bool operator==(const ConstIterator &p_other) const { return _entry == p_other._entry; }
		_FORCE_INLINE_ bool operator!=(const ConstIterator &p_other) const { return !(_entry == p_other._entry); }
	};
	ConstIterator begin() const;
	ConstIterator end() const { return ConstIterator(Entry()); }

	// Keys in insertion order.
	void get_key_list(Vector<Variant> *r_keys) const;
	Variant get_key_at_index(int p_index) const;
	Variant get_value_at_index(int p_index) const;

	Variant &operator[](const Variant &p_key); // inserts a Nil value when missing
	const Variant &operator[](const Variant &p_key) const;
	const Variant *getptr(const Variant &p_key) const;
	Variant *getptr(const Variant &p_key);
	Variant get_valid(const Variant &p_key) const; // Nil when missing
	Variant get(const Variant &p_key, const Variant &p_default) const;

	int size() const;
	bool empty() const;
	void clear();
	bool has(const Variant &p_key) const;
	bool has_all(const Array &p_keys) const;
	bool erase(const Variant &p_key);
	bool operator==(const Dictionary &p_dictionary) const; // identity of the shared record
	bool operator!=(const Dictionary &p_dictionary) const;
	uint32_t hash() const;
	void operator=(const Dictionary &p_dictionary);
	// Insertion-order iteration: next(nullptr) gives the first key, null after the last.
	const Variant *next(const Variant *p_key = nullptr) const;
	Array keys() const;
	Array values() const;
	Dictionary duplicate(bool p_deep = false) const;
	// The dictionary's own identity, for cycle guards.
	const void *id() const;

	Dictionary(const Dictionary &p_from);
	Dictionary();
	~Dictionary();
};
