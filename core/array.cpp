#include "core/array.h"

#include "core/error_macros.h"
#include "core/math/random_pcg.h"
#include "core/object.h"
#include "core/safe_refcount.h"
#include "core/variant.h"
#include "core/variant_internal.h"
#include "core/vector.h"

#include <algorithm>
#include <array>
#include <vector>

// The record every copy of one Array shares.
struct ArrayPrivate {
	SafeRefCount refcount; // Array handles sharing the record
	Vector<Variant> array; // the elements
};

void Array::_ref(const Array &p_from) const {
	ArrayPrivate *next = p_from._p;
	if (next == _p) {
		return;
	}
	next->refcount.ref(); // before letting go: p_from may live inside our elements
	_unref();
	_p = next;
}

void Array::_unref() const {
	if (_p && _p->refcount.unref()) {
		delete _p;
	}
	_p = nullptr;
}

Variant &Array::operator[](int p_idx) {
	return _p->array.write(p_idx);
}

const Variant &Array::operator[](int p_idx) const {
	return _p->array[p_idx];
}

void Array::set(int p_idx, const Variant &p_value) {
	ERR_FAIL_INDEX(p_idx, size());
	_p->array.set(p_idx, p_value);
}

const Variant &Array::get(int p_idx) const {
	static const Variant nil;
	ERR_FAIL_INDEX_V(p_idx, size(), nil);
	return _p->array[p_idx];
}

int Array::size() const {
	return _p->array.size();
}

bool Array::empty() const {
	return _p->array.empty();
}

void Array::clear() {
	Vector<Variant> old = _p->array; // elements die after the array is empty
	_p->array.clear();
}

bool Array::operator==(const Array &p_array) const {
	return _p == p_array._p;
}

uint32_t Array::hash() const {
	return Variant(*this).hash();
}

Array &Array::operator=(const Array &p_array) {
	_ref(p_array);
	return *this;
}

void Array::push_back(const Variant &p_value) {
	_p->array.push_back(p_value);
}

Error Array::resize(int p_new_size) {
	return _p->array.resize(p_new_size);
}

void Array::insert(int p_pos, const Variant &p_value) {
	_p->array.insert(p_pos, p_value);
}

void Array::remove(int p_pos) {
	_p->array.remove(p_pos);
}

Variant Array::front() const {
	ERR_FAIL_COND_V(_p->array.empty(), Variant());
	return _p->array[0];
}

Variant Array::back() const {
	ERR_FAIL_COND_V(_p->array.empty(), Variant());
	return _p->array[_p->array.size() - 1];
}

// Bottom-up stable merge sort of p_items[0, p_n), through p_scratch of the
// same size. Runs of width 1, 2, 4 ... are merged left to right, an element
// of the right run going first only when p_less says it is before the left
// one; so the result depends only on the answers of p_less, and stays a
// permutation of the input whatever it answers (a script comparison, or NaN,
// need not be a consistent order).
template <class T, class Less>
static void merge_sort(T *p_items, T *p_scratch, int p_n, Less p_less) {
	T *src = p_items;
	T *dst = p_scratch;
	for (int width = 1; width < p_n; width *= 2) {
		for (int lo = 0; lo < p_n; lo += 2 * width) {
			int mid = std::min(lo + width, p_n);
			int hi = std::min(lo + 2 * width, p_n);
			int a = lo;
			int b = mid;
			int w = lo;
			while (a < mid && b < hi) {
				dst[w++] = p_less(src[b], src[a]) ? src[b++] : src[a++];
			}
			while (a < mid) {
				dst[w++] = src[a++];
			}
			while (b < hi) {
				dst[w++] = src[b++];
			}
		}
		std::swap(src, dst);
	}
	if (src != p_items) {
		std::copy(src, src + p_n, p_items);
	}
}

// Sorts p_items' elements through pointers to them: a copy of the sorted
// list, built from a snapshot so that a comparison that changes the array
// cannot disturb it.
template <class Less>
static Vector<Variant> sorted(const Vector<Variant> &p_items, Less p_less) {
	int n = p_items.size();
	if (n < 2) {
		return p_items;
	}
	std::vector<const Variant *> order(n);
	std::vector<const Variant *> scratch(n);
	for (int i = 0; i < n; i++) {
		order[i] = &p_items[i];
	}
	merge_sort(order.data(), scratch.data(), n, [&](const Variant *a, const Variant *b) { return p_less(*a, *b); });
	Vector<Variant> result;
	result.resize(n);
	Variant *out = result.ptrw();
	for (int i = 0; i < n; i++) {
		out[i] = *order[i];
	}
	return result;
}

// Variant::operator<, with the usual pairs (two ints, two floats, two
// strings) answered here without a call.
static _FORCE_INLINE_ bool value_less(const Variant &p_a, const Variant &p_b) {
	Variant::Type type = p_a.get_type();
	if (type != p_b.get_type()) {
		return type < p_b.get_type();
	}
	switch (type) {
		case Variant::INT:
			return *VariantInternal::get_int(&p_a) < *VariantInternal::get_int(&p_b);
		case Variant::REAL:
			return *VariantInternal::get_float(&p_a) < *VariantInternal::get_float(&p_b);
		case Variant::STRING:
			return *VariantInternal::get_string(&p_a) < *VariantInternal::get_string(&p_b);
		default:
			return p_a < p_b;
	}
}

// Whether every element holds p_type.
static bool all_of_type(const Vector<Variant> &p_items, Variant::Type p_type) {
	for (int i = 0; i < p_items.size(); i++) {
		if (p_items[i].get_type() != p_type) {
			return false;
		}
	}
	return true;
}

// Sorts p_keys ascending: a least-significant-digit radix sort over the
// eight bytes, with the sign bit flipped so that negatives come first. A
// byte that every key shares is skipped.
static void radix_sort(std::vector<int64_t> &p_keys) {
	const size_t n = p_keys.size();
	std::vector<uint64_t> bits(n);
	std::vector<uint64_t> scratch(n);
	std::vector<std::array<size_t, 256>> counts(8);
	for (std::array<size_t, 256> &c : counts) {
		c.fill(0);
	}
	for (size_t i = 0; i < n; i++) {
		bits[i] = uint64_t(p_keys[i]) ^ (uint64_t(1) << 63);
		for (int d = 0; d < 8; d++) {
			counts[d][(bits[i] >> (8 * d)) & 0xff]++;
		}
	}
	for (int d = 0; d < 8; d++) {
		std::array<size_t, 256> &c = counts[d];
		if (c[(bits[0] >> (8 * d)) & 0xff] == n) {
			continue;
		}
		size_t at = 0;
		for (size_t &slot : c) {
			size_t count = slot;
			slot = at;
			at += count;
		}
		for (size_t i = 0; i < n; i++) {
			scratch[c[(bits[i] >> (8 * d)) & 0xff]++] = bits[i];
		}
		bits.swap(scratch);
	}
	for (size_t i = 0; i < n; i++) {
		p_keys[i] = int64_t(bits[i] ^ (uint64_t(1) << 63));
	}
}

// Sorts a list of ints or of floats (p_type) by their numbers alone, which
// are copied out, sorted and written back. Equal ints cannot be told apart,
// so any order of them is the stable one; floats (-0.0 and 0.0 are equal,
// NaN equals everything) go through the same merge as every other list.
static Vector<Variant> sorted_numbers(const Vector<Variant> &p_items, Variant::Type p_type) {
	int n = p_items.size();
	Vector<Variant> result = p_items;
	Variant *out = result.ptrw();
	if (p_type == Variant::INT) {
		std::vector<int64_t> keys(n);
		for (int i = 0; i < n; i++) {
			keys[i] = *VariantInternal::get_int(&p_items[i]);
		}
		radix_sort(keys);
		for (int i = 0; i < n; i++) {
			*VariantInternal::get_int(&out[i]) = keys[i];
		}
		return result;
	}
	std::vector<double> keys(n);
	std::vector<double> scratch(n);
	for (int i = 0; i < n; i++) {
		keys[i] = *VariantInternal::get_float(&p_items[i]);
	}
	merge_sort(keys.data(), scratch.data(), n, [](double a, double b) { return a < b; });
	for (int i = 0; i < n; i++) {
		*VariantInternal::get_float(&out[i]) = keys[i];
	}
	return result;
}

// Asks p_obj.p_function(a, b) whether a goes before b.
static bool custom_less(Object *p_obj, const StringName &p_function, const Variant &p_a, const Variant &p_b) {
	const Variant *args[2] = { &p_a, &p_b };
	Variant::CallError err;
	Variant res = p_obj->call(p_function, args, 2, err);
	return err.error == Variant::CallError::CALL_OK && res.booleanize();
}

Array &Array::sort() {
	Vector<Variant> snapshot = _p->array;
	if (snapshot.size() < 2) {
		return *this;
	}
	for (Variant::Type type : { Variant::INT, Variant::REAL }) {
		if (all_of_type(snapshot, type)) {
			_p->array = sorted_numbers(snapshot, type);
			return *this;
		}
	}
	_p->array = sorted(snapshot, value_less);
	return *this;
}

Array &Array::sort_custom(Object *p_obj, const StringName &p_function) {
	ERR_FAIL_NULL_V(p_obj, *this);
	Array keep = *this; // the script may drop every other handle meanwhile
	Vector<Variant> snapshot = keep._p->array;
	keep._p->array = sorted(snapshot, [&](const Variant &a, const Variant &b) { return custom_less(p_obj, p_function, a, b); });
	return *this;
}

// Fisher-Yates over the process-wide generator, so that seeding it makes
// shuffles repeatable.
void Array::shuffle() {
	int n = size();
	if (n < 2) {
		return;
	}
	Variant *data = _p->array.ptrw();
	RandomPCG &generator = RandomPCG::global();
	for (int i = n - 1; i > 0; i--) {
		int j = int(generator.rand() % uint32_t(i + 1));
		std::swap(data[i], data[j]);
	}
}

// Binary search over a snapshot: the first position whose element is not
// before p_value (p_before), or the first whose element is after it.
template <class Less>
static int binary_search(const Vector<Variant> &p_items, const Variant &p_value, bool p_before, Less p_less) {
	int lo = 0;
	int hi = p_items.size();
	while (lo < hi) {
		int mid = lo + (hi - lo) / 2;
		bool go_right = p_before ? p_less(p_items[mid], p_value) : !p_less(p_value, p_items[mid]);
		if (go_right) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	return lo;
}

int Array::bsearch(const Variant &p_value, bool p_before) {
	return binary_search(_p->array, p_value, p_before, [](const Variant &a, const Variant &b) { return a < b; });
}

int Array::bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before) {
	ERR_FAIL_NULL_V(p_obj, 0);
	Vector<Variant> snapshot = _p->array;
	return binary_search(snapshot, p_value, p_before, [&](const Variant &a, const Variant &b) { return custom_less(p_obj, p_function, a, b); });
}

Array &Array::invert() {
	_p->array.invert();
	return *this;
}

int Array::find(const Variant &p_value, int p_from) const {
	return _p->array.find(p_value, p_from);
}

int Array::rfind(const Variant &p_value, int p_from) const {
	int n = size();
	if (n == 0) {
		return -1;
	}
	if (p_from < 0) {
		p_from += n;
	}
	if (p_from < 0) {
		return -1;
	}
	for (int i = std::min(p_from, n - 1); i >= 0; i--) {
		if (_p->array[i] == p_value) {
			return i;
		}
	}
	return -1;
}

int Array::find_last(const Variant &p_value) const {
	return rfind(p_value, -1);
}

int Array::count(const Variant &p_value) const {
	int n = 0;
	for (const Variant &v : _p->array) {
		if (v == p_value) {
			n++;
		}
	}
	return n;
}

bool Array::has(const Variant &p_value) const {
	return find(p_value) != -1;
}

void Array::erase(const Variant &p_value) {
	int idx = find(p_value);
	if (idx >= 0) {
		remove(idx);
	}
}

void Array::push_front(const Variant &p_value) {
	insert(0, p_value);
}

Variant Array::pop_back() {
	int n = size();
	if (n == 0) {
		return Variant();
	}
	Variant v = _p->array[n - 1];
	resize(n - 1);
	return v;
}

Variant Array::pop_front() {
	if (empty()) {
		return Variant();
	}
	Variant v = _p->array[0];
	remove(0);
	return v;
}

// Whether a orders before b, for min and max: numbers compare as numbers,
// other values only with their own type. r_valid is false for a pair that
// has no order.
static bool ordered_before(const Variant &p_a, const Variant &p_b, bool &r_valid) {
	r_valid = true;
	if (p_a.get_type() == Variant::INT && p_b.get_type() == Variant::INT) {
		return int64_t(p_a) < int64_t(p_b);
	}
	if (p_a.is_num() && p_b.is_num()) {
		return double(p_a) < double(p_b);
	}
	r_valid = p_a.get_type() == p_b.get_type();
	return r_valid && p_a < p_b;
}

// The element that every other one does not precede (p_max) or follow;
// null when the array is empty or holds values without a common order.
static Variant extreme(const Vector<Variant> &p_items, bool p_max) {
	if (p_items.empty()) {
		return Variant();
	}
	Variant best = p_items[0];
	for (int i = 1; i < p_items.size(); i++) {
		bool valid;
		bool better = p_max ? ordered_before(best, p_items[i], valid) : ordered_before(p_items[i], best, valid);
		if (!valid) {
			return Variant();
		}
		if (better) {
			best = p_items[i];
		}
	}
	return best;
}

Variant Array::min() const {
	return extreme(_p->array, false);
}

Variant Array::max() const {
	return extreme(_p->array, true);
}

Array Array::duplicate(bool p_deep) const {
	if (p_deep) {
		return Variant(*this).duplicate(true);
	}
	Array copy;
	copy._p->array = _p->array;
	return copy;
}

const void *Array::id() const {
	return _p;
}

Array::Array(const Array &p_from) : _p(nullptr) {
	_ref(p_from);
}

Array::Array() : _p(new ArrayPrivate) {
	_p->refcount.init(1);
}

Array::~Array() {
	_unref();
}
