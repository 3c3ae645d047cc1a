/*
 * Interns text: equal texts share one counted entry in a fixed table of hash buckets, each a
 * doubly linked list. Constructors send non-empty text to _intern, which reuses an entry or links
 * a new one, while search only looks. One mutex guards the lists, but the counts also change
 * outside it, so a lookup must win a count through ref() before it uses an entry. setup must run
 * before any non-empty name is made, and after cleanup the remaining handles no longer touch their
 * entries.
 */
#include "core/string_name.h"

#include "core/print_string.h"

#include <cstring>
#include <mutex>

StringName::_Data *StringName::_table[STRING_TABLE_LEN];
bool StringName::configured = false;
// Starts at 1 because operator< gives the empty name 0, which keeps it first.
uint64_t StringName::next_order = 1;

// Guards the table and next_order. Created by setup, released by cleanup.
static std::mutex *table_mutex = nullptr;

// Two C strings need strcmp, since == would compare their addresses.
static bool text_equals(const char *p_a, const char *p_b) {
	return strcmp(p_a, p_b) == 0;
}

static bool text_equals(const String &p_a, const char *p_b) {
	return p_a == p_b;
}

static bool text_equals(const char *p_a, const String &p_b) {
	return p_b == p_a;
}

static bool text_equals(const String &p_a, const String &p_b) {
	return p_a == p_b;
}

void StringName::setup() {
	ERR_FAIL_COND(configured);
	table_mutex = new std::mutex;
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		_table[i] = nullptr;
	}
	configured = true;
}

void StringName::cleanup() {
	if (!configured) {
		return;
	}
	int lost = 0;
	{
		std::lock_guard<std::mutex> lock(*table_mutex);
		for (int i = 0; i < STRING_TABLE_LEN; i++) {
			while (_table[i]) {
				_Data *d = _table[i];
				lost++;
				print_verbose("Orphan StringName: " + d->get_name());
				_table[i] = d->next;
				delete d;
			}
		}
		// From here on unref skips the entry, which is already deleted, and copies of a leftover
		// name come out empty.
		configured = false;
	}
	if (lost) {
		print_verbose("StringName: " + itos(lost) + " unclaimed string names at exit.");
	}
	// Must wait until the block above has closed, because the lock_guard unlocks this mutex on
	// leaving it.
	delete table_mutex;
	table_mutex = nullptr;
}

int StringName::get_entry_count() {
	if (!configured) {
		return 0;
	}
	std::lock_guard<std::mutex> lock(*table_mutex);
	int count = 0;
	for (int i = 0; i < STRING_TABLE_LEN; i++) {
		for (_Data *d = _table[i]; d; d = d->next) {
			count++;
		}
	}
	return count;
}

void StringName::unref() {
	if (!_data) {
		return;
	}
	// After cleanup every entry is gone already; only forget the handle.
	if (configured && _data->refcount.unref()) {
		bool head_mismatch = false;
		{
			std::lock_guard<std::mutex> lock(*table_mutex);
			if (_data->prev) {
				_data->prev->next = _data->next;
			} else {
				head_mismatch = _table[_data->bucket] != _data;
				if (!head_mismatch) {
					_table[_data->bucket] = _data->next;
				}
			}
			if (_data->next) {
				_data->next->prev = _data->prev;
			}
			// Deleted while the mutex is held, so no other thread can be walking this bucket
			// across the entry.
			delete _data;
		}
		if (head_mismatch) {
			ERR_PRINT("BUG!");
		}
	}
	_data = nullptr;
}

template <class Text>
StringName::_Data *StringName::_find(uint32_t p_hash, const Text &p_text) {
	// The low 12 bits pick the bucket: hashes 0x12345 and 0x99345 both land in 0x345, so the full
	// hash is compared before the text.
	for (_Data *d = _table[p_hash & STRING_TABLE_MASK]; d; d = d->next) {
		if (d->hash != p_hash) {
			continue;
		}
		if (d->static_text ? text_equals(p_text, d->static_text) : text_equals(p_text, d->text)) {
			return d;
		}
	}
	return nullptr;
}

// The raised count belongs to the caller; the private _Data constructor adopts it without raising
// it again.
template <class Text>
StringName::_Data *StringName::_search(uint32_t p_hash, const Text &p_text) {
	std::lock_guard<std::mutex> lock(*table_mutex);
	_Data *found = _find(p_hash, p_text);
	return found && found->refcount.ref() ? found : nullptr;
}

void StringName::_intern(const char *p_cstr, const String *p_text, bool p_static) {
	ERR_FAIL_COND(!configured);
	// Both hash calls must agree for equal text, or one text would get two entries.
	uint32_t hash = p_text ? p_text->hash() : String::hash(p_cstr);
	uint32_t bucket = hash & STRING_TABLE_MASK;
	std::lock_guard<std::mutex> lock(*table_mutex);
	_Data *found = p_text ? _find(hash, *p_text) : _find(hash, p_cstr);
	// An entry whose count already reached zero is being released by
	// another thread: never revive it, make a fresh one instead.
	if (found && found->refcount.ref()) {
		_data = found;
		return;
	}
	_Data *d = new _Data;
	d->refcount.init(1);
	if (p_static) {
		d->static_text = p_cstr;
	} else {
		d->text = p_text ? *p_text : String(p_cstr);
	}
	d->hash = hash;
	d->bucket = bucket;
	d->order = next_order++;
	// Linking at the head puts a fresh entry before a dying one with the same text, so _find meets
	// the live one first.
	d->next = _table[bucket];
	if (d->next) {
		d->next->prev = d;
	}
	_table[bucket] = d;
	_data = d;
}

StringName::StringName(const StringName &p_name) {
	if (p_name._data && configured && p_name._data->refcount.ref()) {
		_data = p_name._data;
	}
}

StringName &StringName::operator=(const StringName &p_name) {
	if (this == &p_name || _data == p_name._data) {
		return *this;
	}
	unref();
	if (p_name._data && configured && p_name._data->refcount.ref()) {
		_data = p_name._data;
	}
	return *this;
}

StringName &StringName::operator=(StringName &&p_name) noexcept {
	if (this != &p_name) {
		// If both names share an entry, this drops only our count; the source's count keeps the
		// entry alive and is then taken over.
		unref();
		_data = p_name._data;
		p_name._data = nullptr;
	}
	return *this;
}

StringName::StringName(const String &p_name) {
	if (!p_name.empty()) {
		_intern(nullptr, &p_name, false);
	}
}

StringName::StringName(const char *p_name) {
	if (p_name && p_name[0]) {
		_intern(p_name, nullptr, false);
	}
}

StringName::StringName(const StaticCString &p_static) {
	if (p_static.ptr && p_static.ptr[0]) {
		_intern(p_static.ptr, nullptr, true);
	}
}

StringName StringName::search(const String &p_name) {
	if (p_name.empty() || !configured) {
		return StringName();
	}
	return StringName(_search(p_name.hash(), p_name));
}

StringName StringName::search(const char *p_name) {
	if (!p_name || !p_name[0] || !configured) {
		return StringName();
	}
	return StringName(_search(String::hash(p_name), p_name));
}

StringName::operator String() const {
	return _data ? _data->get_name() : String();
}

bool StringName::operator==(const String &p_name) const {
	if (!_data) {
		return p_name.empty();
	}
	return _data->static_text ? p_name == _data->static_text : p_name == _data->text;
}

bool StringName::operator==(const char *p_name) const {
	if (!_data) {
		return !p_name || !p_name[0];
	}
	if (!p_name) {
		return false;
	}
	return _data->static_text ? strcmp(p_name, _data->static_text) == 0 : _data->text == p_name;
}
