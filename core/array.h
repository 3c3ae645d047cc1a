#pragma once

// An ordered list of values, shared by reference: copies of an Array see the
// same elements; duplicate() makes an independent one.

#include "core/typedefs.h"
#include "core/error_list.h"

class Variant;
class Object;
class StringName;
struct ArrayPrivate;

class Array {
	mutable ArrayPrivate *_p; // shared record: reference count and elements
	void _ref(const Array &p_from) const;
	void _unref() const;

public:
	Variant &operator[](int p_idx);
	const Variant &operator[](int p_idx) const;
	void set(int p_idx, const Variant &p_value);
	const Variant &get(int p_idx) const;

	int size() const;
	bool empty() const;
	void clear();
	bool operator==(const Array &p_array) const; // identity of the shared record
	uint32_t hash() const;
	Array &operator=(const Array &p_array);

	void push_back(const Variant &p_value);
	_FORCE_INLINE_ void append(const Variant &p_value) { push_back(p_value); }
	Error resize(int p_new_size);
	void insert(int p_pos, const Variant &p_value);
	void remove(int p_pos);
	Variant front() const;
	Variant back() const;
	Array &sort();
	Array &sort_custom(Object *p_obj, const StringName &p_function);
	void shuffle();
	int bsearch(const Variant &p_value, bool p_before = true);
	int bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before = true);
	Array &invert();
	int find(const Variant &p_value, int p_from = 0) const;
	int rfind(const Variant &p_value, int p_from = -1) const;
	int find_last(const Variant &p_value) const;
	int count(const Variant &p_value) const;
	bool has(const Variant &p_value) const;
	void erase(const Variant &p_value);
	void push_front(const Variant &p_value);
	Variant pop_back();
	Variant pop_front();
	Variant min() const;
	Variant max() const;
	Array duplicate(bool p_deep = false) const;
	// The array's own identity, for cycle guards.
	const void *id() const;

	Array(const Array &p_from);
	Array();
	~Array();
};
