#pragma once

// Interned names. Every distinct text has one shared entry in a global table,
// so equality is one pointer comparison. Order follows the interning
// sequence: it is by identity, yet the same in every run.

#include "core/safe_refcount.h"
#include "core/ustring.h"

// A static C string used as a name without copying its text.
struct StaticCString {
	const char *ptr = nullptr; // must outlive every name made from it
	static StaticCString create(const char *p_ptr) {
		StaticCString s;
		s.ptr = p_ptr;
		return s;
	}
};

class StringName {
	enum {
		STRING_TABLE_BITS = 12,
		STRING_TABLE_LEN = 1 << STRING_TABLE_BITS,
		STRING_TABLE_MASK = STRING_TABLE_LEN - 1,
	};

	struct _Data {
		SafeRefCount refcount; // owners of this entry
		const char *static_text = nullptr; // text of a StaticCString name, else null
		String text; // text when static_text is null
		uint32_t bucket = 0; // hash & STRING_TABLE_MASK
		uint32_t hash = 0; // String::hash of the text
		uint64_t order = 0; // interning sequence number; the sort key
		_Data *prev = nullptr; // neighbours in the bucket list
		_Data *next = nullptr;

		String get_name() const { return static_text ? String(static_text) : text; }
	};

	static _Data *_table[STRING_TABLE_LEN];
	static bool configured;
	static uint64_t next_order;

	_Data *_data = nullptr; // null for the empty name

	void unref();
	// Entry with this text in its bucket; the caller holds the table mutex.
	template <class Text>
	static _Data *_find(uint32_t p_hash, const Text &p_text);
	// Entry with this text with its count raised, or null when there is none.
	template <class Text>
	static _Data *_search(uint32_t p_hash, const Text &p_text);
	void _intern(const char *p_cstr, const String *p_text, bool p_static);
	explicit StringName(_Data *p_data) : _data(p_data) {}

public:
	StringName() {}
	StringName(const StringName &p_name);
	StringName(StringName &&p_name) noexcept : _data(p_name._data) { p_name._data = nullptr; }
	StringName(const String &p_name);
	StringName(const char *p_name);
	StringName(const StaticCString &p_static);
	StringName &operator=(const StringName &p_name);
	StringName &operator=(StringName &&p_name) noexcept;
	~StringName() { unref(); }

	// Finds an existing name without creating one; empty when none exists.
	static StringName search(const String &p_name);
	static StringName search(const char *p_name);

	operator String() const;
	bool empty() const { return _data == nullptr; }
	// The stored text hash (0 for the empty name).
	_FORCE_INLINE_ uint32_t hash() const { return _data ? _data->hash : 0; }
	// Stable identity of the entry, for hashing containers.
	_FORCE_INLINE_ const void *data_unique_pointer() const { return _data; }

	_FORCE_INLINE_ bool operator==(const StringName &p_name) const { return _data == p_name._data; }
	_FORCE_INLINE_ bool operator!=(const StringName &p_name) const { return _data != p_name._data; }
	bool operator==(const String &p_name) const;
	bool operator==(const char *p_name) const;
	bool operator!=(const String &p_name) const { return !(*this == p_name); }
	bool operator!=(const char *p_name) const { return !(*this == p_name); }
	// By interning sequence; the empty name sorts first.
	_FORCE_INLINE_ bool operator<(const StringName &p_name) const {
		return (_data ? _data->order : 0) < (p_name._data ? p_name._data->order : 0);
	}

	static void setup();
	static void cleanup();
	// Number of live entries in the table (for tests and statistics).
	static int get_entry_count();
};

struct StringNameHasher {
	size_t operator()(const StringName &p_name) const { return p_name.hash(); }
};

// A name from a literal, made without copying the text.
#define SNAME(m_text) StringName(StaticCString::create(m_text))
