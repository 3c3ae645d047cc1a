#include "core/dictionary.h"

#include "core/error_macros.h"
#include "core/ordered_hash_map.h"
#include "core/safe_refcount.h"
#include "core/variant.h"
#include "core/variant_internal.h"

// Places keys in the map. Integers use all 64 bits: their Variant hash keeps
// only the low 32, so keys that differ above bit 31 would share one chain.
// Every other key uses its Variant hash. Keys that match (hash_compare)
// always have the same type, so the two rules never disagree on a match.
struct DictionaryKeyHasher {
	static uint32_t hash(const Variant &p_key) {
		switch (p_key.get_type()) {
			case Variant::INT:
				return int_key_hash(uint64_t(*VariantInternal::get_int(&p_key)));
			case Variant::STRING:
				return VariantInternal::get_string(&p_key)->hash();
			default:
				return p_key.hash();
		}
	}

	// The low half as it is, with the high half spread by a multiply mixed
	// in. For a fixed high half this is one-to-one on the low half, so small
	// keys, positive (high half 0) or negative (all ones), never share a
	// hash. Folding the halves together before multiplying would give n and
	// -n - 1 the same hash.
	static uint32_t int_key_hash(uint64_t p_value) {
		const uint32_t low = uint32_t(p_value);
		const uint32_t high = uint32_t(p_value >> 32);
		return low ^ (high * 0x9e3779b9u);
	}
};

// Matches keys by Variant::hash_compare, answering the usual pairs (two
// ints, two strings) without a call.
struct DictionaryKeyComparator {
	static bool compare(const Variant &p_a, const Variant &p_b) {
		if (p_a.get_type() == p_b.get_type()) {
			if (p_a.get_type() == Variant::INT) {
				return *VariantInternal::get_int(&p_a) == *VariantInternal::get_int(&p_b);
			}
			if (p_a.get_type() == Variant::STRING) {
				return *VariantInternal::get_string(&p_a) == *VariantInternal::get_string(&p_b);
			}
		}
		return p_a.hash_compare(p_b);
	}
};

typedef Dictionary::Map VariantMap;

// The record every copy of one Dictionary shares.
struct DictionaryPrivate {
	SafeRefCount refcount; // Dictionary handles sharing the record
	VariantMap variant_map; // the pairs in insertion order
};

void Dictionary::_ref(const Dictionary &p_from) const {
	DictionaryPrivate *next = p_from._p;
	if (next == _p) {
		return;
	}
	next->refcount.ref(); // before letting go: p_from may live inside our values
	_unref();
	_p = next;
}

void Dictionary::_unref() const {
	if (_p && _p->refcount.unref()) {
		delete _p;
	}
	_p = nullptr;
}

Dictionary::ConstIterator Dictionary::begin() const {
	return ConstIterator(_p->variant_map.front());
}

void Dictionary::get_key_list(Vector<Variant> *r_keys) const {
	for (VariantMap::ConstElement e = _p->variant_map.front(); e; e = e.next()) {
		r_keys->push_back(e.key());
	}
}

// The entry at position p_index in insertion order.
static VariantMap::ConstElement element_at(const VariantMap &p_map, int p_index) {
	VariantMap::ConstElement e = p_map.front();
	for (int i = 0; i < p_index && e; i++) {
		e = e.next();
	}
	return e;
}

Variant Dictionary::get_key_at_index(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, size(), Variant());
	return element_at(_p->variant_map, p_index).key();
}

Variant Dictionary::get_value_at_index(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, size(), Variant());
	return element_at(_p->variant_map, p_index).value();
}

Variant &Dictionary::operator[](const Variant &p_key) {
	return _p->variant_map[p_key];
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	VariantMap::ConstElement e = _p->variant_map.find(p_key);
	return e ? e.value() : nil;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	VariantMap::ConstElement e = _p->variant_map.find(p_key);
	return e ? &e.value() : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	VariantMap::Element e = _p->variant_map.find(p_key);
	return e ? &e.value() : nullptr;
}

Variant Dictionary::get_valid(const Variant &p_key) const {
	return get(p_key, Variant());
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	const Variant *v = getptr(p_key);
	return v ? *v : p_default;
}

int Dictionary::size() const {
	return _p->variant_map.size();
}

bool Dictionary::empty() const {
	return _p->variant_map.empty();
}

void Dictionary::clear() {
	_p->variant_map.clear();
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->variant_map.has(p_key);
}

bool Dictionary::has_all(const Array &p_keys) const {
	for (int i = 0; i < p_keys.size(); i++) {
		if (!has(p_keys[i])) {
			return false;
		}
	}
	return true;
}

bool Dictionary::erase(const Variant &p_key) {
	return _p->variant_map.erase(p_key);
}

bool Dictionary::operator==(const Dictionary &p_dictionary) const {
	return _p == p_dictionary._p;
}

bool Dictionary::operator!=(const Dictionary &p_dictionary) const {
	return _p != p_dictionary._p;
}

uint32_t Dictionary::hash() const {
	return Variant(*this).hash();
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	_ref(p_dictionary);
}

const Variant *Dictionary::next(const Variant *p_key) const {
	if (!p_key) {
		VariantMap::ConstElement first = _p->variant_map.front();
		return first ? &first.key() : nullptr;
	}
	VariantMap::ConstElement e = _p->variant_map.find(*p_key);
	if (!e || !e.next()) {
		return nullptr;
	}
	return &e.next().key();
}

Array Dictionary::keys() const {
	Array result;
	result.resize(size());
	int i = 0;
	for (VariantMap::ConstElement e = _p->variant_map.front(); e; e = e.next()) {
		result[i++] = e.key();
	}
	return result;
}

Array Dictionary::values() const {
	Array result;
	result.resize(size());
	int i = 0;
	for (VariantMap::ConstElement e = _p->variant_map.front(); e; e = e.next()) {
		result[i++] = e.value();
	}
	return result;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	if (p_deep) {
		return Variant(*this).duplicate(true);
	}
	Dictionary copy;
	copy._p->variant_map = _p->variant_map;
	return copy;
}

const void *Dictionary::id() const {
	return _p;
}

Dictionary::Dictionary(const Dictionary &p_from) : _p(nullptr) {
	_ref(p_from);
}

Dictionary::Dictionary() : _p(new DictionaryPrivate) {
	_p->refcount.init(1);
}

Dictionary::~Dictionary() {
	_unref();
}
